// brisane-sim.exe starts on a simulated machine, says in its title that it is a demo
// machine, shows the home page, and closes without running or restarting anything.
#include <windows.h>

#include <gtest/gtest.h>

#include "e2e/driver/sim_driver.h"

namespace {

using brisane::e2e::SimSession;

TEST(SimulatedStart, TheProgramRunsOnTheMachineAndEndsWithoutARestart) {
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  wchar_t title[256] = {};
  ::GetWindowTextW(sim.MainWindow(), title, 256);
  EXPECT_NE(std::wstring(title).find(L"演示机器"), std::wstring::npos);
  EXPECT_TRUE(SimSession::WaitUntil([&] { return sim.ShownPage() == 130; }, 10000));
  EXPECT_TRUE(sim.Page(130));
  sim.Screenshot(L"sim-start");
  EXPECT_TRUE(sim.Close());
  for (const auto& run : sim.ToolLog()) EXPECT_FALSE(run.restart);
}

}  // namespace
