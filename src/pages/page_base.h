// Base of the main window's pages: a child dialog from an empty template, in the page
// colour, that knows the application object and owns the page's worker threads.
#pragma once

#include <functional>
#include <string>

#include "framework/dialog.h"
#include "framework/worker_group.h"

class CBrisaneApp;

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

 protected:
  CBrisaneApp& m_app;
  brisane::fw::WorkerGroup m_workers;

 private:
  LRESULT OnPaint();
  std::wstring m_placeholderTitle;
};
