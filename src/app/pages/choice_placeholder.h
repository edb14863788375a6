// Stand-in for the environment radio buttons of a placeholder page: remembers what the hub
// set until the real page draws the buttons.
#pragma once

#include "app/pages/page_roles.h"

template <typename Role>
class CChoicePlaceholder : public CPageBase, public Role {
 public:
  using CPageBase::CPageBase;
  void SetPeChoice(int choice) override { m_nPeChoice = choice; }
  void EnablePeRadio(int choice, bool enable) override {
    if (choice >= 0 && choice < 3) m_radioEnabled[choice] = enable;
  }

 protected:
  int m_nPeChoice = 2;
  bool m_radioEnabled[3] = {true, true, true};
};
