// Base of the main window's pages: a child dialog from an empty template, in the page
// colour, that knows the application object and owns the page's worker threads. It holds
// what every page says and does the same way: its questions (Ask, which tests replace), its
// steps along the home chain, and its check boxes and enabling by control id.
#pragma once

#include <functional>
#include <string>

#include "framework/dialog.h"
#include "framework/worker_group.h"

class CBrisaneApp;

// The grey of every page, and the background of the controls drawn on it.
inline constexpr COLORREF kPageColour = 0xEDEDED;

class CPageBase : public brisane::fw::Dialog {
 public:
  CPageBase(UINT templateId, CBrisaneApp& app);

  // The page's workers. Start them here (never with a bare thread), let them wait through
  // Workers().SleepUnlessStopped / Wait so that a stop wakes them; the main window shuts
  // every page's group down before any page is destroyed.
  brisane::fw::WorkerGroup& Workers() { return m_workers; }
  bool StartWorker(std::function<void()> body) { return m_workers.Start(std::move(body)); }

  // Placeholder pages name themselves in the middle of the page until they get controls.
  void SetPlaceholderTitle(std::wstring title) { m_placeholderTitle = std::move(title); }

  // Answers the page's questions and reports instead of a message box (tests).
  using AskFn = std::function<int(UINT type, const std::wstring& text)>;
  void SetAsk(AskFn ask) { m_ask = std::move(ask); }

 protected:
  // A message box of `type` with `text` (ShowMessageBox), or the answer of SetAsk's
  // function; a box with `countdownSeconds` closes itself after that many seconds.
  int Ask(UINT type, const std::wstring& text, int countdownSeconds = 0);
  // Asks the main window to show the home chain's page `step` places from this one
  // (kMsgChainStep; negative steps go back).
  void StepChain(int step);

  // Check state and enabling of the page's own controls, by id.
  bool IsChecked(UINT id) const;
  void SetChecked(UINT id, bool checked);
  void EnableControl(UINT id, bool enable);

  CBrisaneApp& m_app;
  brisane::fw::WorkerGroup m_workers;

 private:
  LRESULT OnPaint();
  std::wstring m_placeholderTitle;
  AskFn m_ask;
};
