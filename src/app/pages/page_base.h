// Base of the main window's pages: a child dialog from an empty template, in the page
// colour, that knows the application object.
#pragma once

#include <string>

#include "framework/dialog.h"

class CBrisaneApp;

class CPageBase : public brisane::fw::Dialog {
 public:
  CPageBase(UINT templateId, CBrisaneApp& app);

  // Placeholder pages name themselves in the middle of the page until they get controls.
  void SetPlaceholderTitle(std::wstring title) { m_placeholderTitle = std::move(title); }

 protected:
  CBrisaneApp& m_app;

 private:
  LRESULT OnPaint();
  std::wstring m_placeholderTitle;
};

// The three pages that offer the installer-environment choice (radio buttons 0, 1, 2).
class CEnvironmentChoicePage : public CPageBase {
 public:
  using CPageBase::CPageBase;
  // Ticks the button of `choice` and clears the other two.
  virtual void SetPeChoice(int choice) { m_nPeChoice = choice; }
  virtual void EnablePeRadio(int choice, bool enable) {
    if (choice >= 0 && choice < 3) m_radioEnabled[choice] = enable;
  }
  int PeChoice() const { return m_nPeChoice; }
  bool PeRadioEnabled(int choice) const { return m_radioEnabled[choice]; }

 protected:
  int m_nPeChoice = 2;
  bool m_radioEnabled[3] = {true, true, true};
};
