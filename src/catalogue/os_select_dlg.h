// OS selection page (position 2 of the home chain): the catalogue's images in category tabs,
// the install options handed to the installer environment, and the choice of installer
// environment. A row's install button starts the download run.
#pragma once

#include <array>

#include "catalogue/os_list_ctrl.h"
#include "pages/page_roles.h"
#include "ui/color_button.h"
#include "ui/labels.h"

class COsSelectDlg : public CPageBase, public IOsSelectPage {
 public:
  static constexpr UINT kIdGroupOptions = 510, kIdGroupDrivers = 520;
  static constexpr UINT kIdBox512 = 512, kIdBox513 = 513, kIdBox514 = 514, kIdBox521 = 521, kIdBox522 = 522;
  static constexpr UINT kIdRadio523 = 523, kIdRadio524 = 524;
  static constexpr UINT kIdFirstTab = 502;          // 502..505: tabs 1..4
  static constexpr UINT kIdFirstEnvironment = 507;  // 507..509: choices 0..2
  static constexpr UINT kIdBack = 10112;

  explicit COsSelectDlg(CBrisaneApp& app);
  ~COsSelectDlg() override;

  // IOsSelectPage
  void FillImageList() override;
  void CollectInstallOptions() override;
  int CurrentTab() const override { return m_currentTab; }
  void FocusImageList() override;
  // IEnvironmentChoice
  void SetPeChoice(int choice) override;
  void EnablePeRadio(int choice, bool enable) override;
  void SetPeRadioTip(int choice, const std::wstring& why) override;

  // For tests.
  CMyOsListCtrl& List() { return m_list; }
  int CurrentEnvironment() const { return m_currentEnvironment; }
  HWND Tab(int tab) const;

 protected:
  BOOL OnInitDialog() override;

 private:
  void OnTab(int tab);
  void OnEnvironment(int choice);
  void OnBox521();
  bool Ticked(UINT id) const;
  void PaintTabs();

  CBrisaneApp& App() { return m_app; }

  int m_currentTab = -1;
  int m_currentEnvironment = 2;
  bool m_environmentEnabled[3] = {true, true, true};
  std::wstring m_environmentTips[3];
  CMyOsListCtrl m_list;
  brisane::ui::CXPGroupBox m_groupOptions, m_groupDrivers;
  std::array<brisane::ui::CMyRadioButton, 8> m_boxes;  // 512, 521, 513, 514, 522, 523, 524 (+ spare)
  std::array<brisane::ui::CColorButton, 4> m_tabs;
  std::array<brisane::ui::CMyRadioButton, 3> m_environments;
  brisane::ui::CColorButton m_btnBack;
};
