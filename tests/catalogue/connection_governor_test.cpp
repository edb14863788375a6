// The download engine's connection count and the splitting of the remaining work, driven
// the way the engine drives them: a controller that opens connections while the governor
// wants more, and connections that claim pieces of the plan, in simulated time against
// simulated servers.
#include "connection_governor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/range_plan.h"

namespace brisane::downengine {
namespace {

using catalogue::RangePlan;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kMinPart = 256 * 1024;

TEST(ConnectionGovernorTest, KeepsMoreConnectionsOnlyWhenTheyAddSpeed) {
  struct Case {
    const char* name;
    double rateAtStart, rateAtMost;  // bytes/s measured with 4, then with 8 connections
    int expected;
  };
  const Case cases[] = {
      {"each connection held to a share: twice the speed", 64e6, 128e6, 8},
      {"three quarters of the added share is enough", 64e6, 64e6 + 0.75 * 64e6, 8},
      {"the line is full: no gain", 200e6, 205e6, 4},
      {"the server answers more connections more slowly", 100e6, 70e6, 4},
  };
  for (const Case& c : cases) {
    ConnectionGovernor g;
    EXPECT_EQ(g.Target(), 4) << c.name;
    std::uint64_t t = 0, done = 0;
    auto run = [&](int flowing, double rate, int ms) {
      for (int i = 0; i < ms / 100; ++i) {
        t += 100;
        done += static_cast<std::uint64_t>(rate / 10);
        g.Sample(t, done, flowing);
      }
    };
    run(4, c.rateAtStart, 1000);
    ASSERT_EQ(g.Target(), 8) << c.name;  // tries the most once the first four were measured
    run(8, c.rateAtMost, 1000);
    EXPECT_EQ(g.Target(), c.expected) << c.name;
    run(c.expected, c.rateAtMost, 3000);  // and stays there
    EXPECT_EQ(g.Target(), c.expected) << c.name;
  }
}

TEST(ConnectionGovernorTest, MeasuresOnlyWhileEveryWantedConnectionFlows) {
  ConnectionGovernor g;
  std::uint64_t t = 0;
  for (int i = 0; i < 50; ++i) g.Sample(t += 100, i * kMiB, 3);  // one never gets going
  EXPECT_EQ(g.Target(), 4);
  for (int i = 0; i < 10; ++i) g.Sample(t += 100, (50 + i) * kMiB, 4);
  EXPECT_EQ(g.Target(), 8);
}

TEST(ConnectionGovernorTest, RefusalLowersTheCeilingForGood) {
  ConnectionGovernor g;
  std::uint64_t t = 0, done = 0;
  for (int i = 0; i < 10; ++i) g.Sample(t += 100, done += kMiB, 4);
  ASSERT_EQ(g.Target(), 8);
  g.Refused(6);
  EXPECT_EQ(g.Target(), 6);
  for (int i = 0; i < 30; ++i) g.Sample(t += 100, done += 5 * kMiB, 6);
  EXPECT_EQ(g.Target(), 6);
  g.Refused(0);  // never below one
  EXPECT_EQ(g.Target(), 1);

  ConnectionGovernor single;
  single.Hold(1);  // a server without ranges
  for (int i = 0; i < 30; ++i) single.Sample(t += 100, done += kMiB, 1);
  EXPECT_EQ(single.Target(), 1);
}

// --- The whole download in simulated time ---------------------------------------------

struct Server {
  double perConnection = 1e12;  // bytes/s one connection may take
  // bytes/s of the whole line with n connections open
  std::function<double(int)> line = [](int) { return 1e12; };
  int accepts = 100;        // connections served at once; more get an overload answer
  double slowFactor = 1.0;  // connection 0 runs at this part of the speed of the others
};

struct Outcome {
  double seconds = 0;
  int target = 0;    // the governor's count at the end
  int mostOpen = 0;  // connections fetching at once at most
  std::uint64_t written = 0;
  bool complete = false;
};

Outcome Simulate(const Server& server, std::uint64_t total, int maxSeconds = 600) {
  constexpr int kMost = 8;
  constexpr std::uint64_t kStepMs = 10;
  ConnectionGovernor governor;
  RangePlan plan = RangePlan::Fresh(total, governor.Target(), kMinPart);
  struct Connection {
    bool open = false;
    bool retire = false;
    std::optional<std::size_t> seg;
    std::uint64_t lastDataMs = 0;
    std::uint64_t connectedAt = 0;  // answers come 50 ms after the request
  };
  std::vector<Connection> c(kMost);
  Outcome out;
  auto workForAnother = [&] {
    for (const auto& s : plan.Segments())
      if (s.Remaining() > 0 && (s.owner < 0 || s.Remaining() >= 2 * kMinPart)) return true;
    return false;
  };
  auto flowing = [&](std::uint64_t now, int except) {
    int n = 0;
    for (int id = 0; id < kMost; ++id)
      n += id != except && c[id].open && c[id].lastDataMs && now - c[id].lastDataMs < 1000;
    return n;
  };
  std::uint64_t now = 0;
  for (; now < static_cast<std::uint64_t>(maxSeconds) * 1000 && !plan.Complete(); now += kStepMs) {
    // The controller: open while wanted and useful, ask the newest to end when fewer are wanted.
    int alive = 0;
    for (auto& x : c) alive += x.open && !x.retire;
    for (int id = 0; id < kMost && alive < governor.Target(); ++id) {
      if (c[id].open || !workForAnother()) continue;
      c[id] = Connection{true, false, std::nullopt, 0, now};
      ++alive;
    }
    for (int id = kMost - 1; id >= 0 && alive > governor.Target(); --id) {
      if (c[id].open && !c[id].retire) c[id].retire = true, --alive;
    }
    int open = 0;
    for (auto& x : c) open += x.open;
    // The connections.
    const double each = std::min(server.perConnection, server.line(open) / std::max(open, 1));
    int served = 0;
    for (int id = 0; id < kMost; ++id) {
      Connection& x = c[id];
      if (!x.open) continue;
      if (x.retire) {
        if (x.seg) plan.Release(*x.seg);
        x = Connection{};
        continue;
      }
      if (!x.seg) {
        x.seg = plan.Claim(id, kMinPart);
        if (!x.seg) {
          x = Connection{};
          continue;
        }
        x.connectedAt = now;
      }
      if (now - x.connectedAt < 50) continue;
      if (++served > server.accepts) {  // turned away
        plan.Release(*x.seg);
        const int working = flowing(now, id);
        if (working > 0) governor.Refused(working);
        x = Connection{};
        continue;
      }
      const double rate = id == 0 ? each * server.slowFactor : each;
      std::uint64_t bytes = static_cast<std::uint64_t>(rate * kStepMs / 1000);
      bytes = std::min(bytes, plan.At(*x.seg).Remaining());
      plan.Advance(*x.seg, bytes);
      out.written += bytes;
      if (bytes) x.lastDataMs = now;
      if (plan.At(*x.seg).Remaining() == 0) {  // its piece is done (or was split off): the next one
        plan.Release(*x.seg);
        x.seg.reset();
      }
    }
    int fetching = 0;  // connections with a piece: those hold an HTTP connection
    for (auto& x : c) fetching += x.seg.has_value();
    out.mostOpen = std::max(out.mostOpen, fetching);
    if (now % 100 == 0) governor.Sample(now, plan.Done(), flowing(now, -1));
  }
  out.seconds = now / 1000.0;
  out.target = governor.Target();
  out.complete = plan.Complete();
  return out;
}

TEST(DownloadSchedulingTest, ConnectionCountAndSplittingFitTheServer) {
  struct Case {
    const char* name;
    Server server;
    std::uint64_t total;
    int target;           // the count at the end
    int mostOpen;         // never more at once
    double idealSeconds;  // the best any schedule could do with `target` connections
  };
  const auto full = [](double bytesPerSecond) { return [=](int) { return bytesPerSecond; }; };
  const Case cases[] = {
      {"each connection held to 16 MiB/s", {16.0 * kMiB}, 1024 * kMiB, 8, 8, 1024.0 / 128},
      {"the line is full at 4", {1e12, full(100.0 * kMiB)}, 1024 * kMiB, 4, 8, 1024.0 / 100},
      {"more connections slow the server",
       {1e12, [](int n) { return (n <= 4 ? 100.0 : 60.0) * kMiB; }},
       1024 * kMiB,
       4,
       8,
       1024.0 / 100},
      {"the server serves only 3 at once", {16.0 * kMiB, full(1e12), 3}, 256 * kMiB, 3, 8, 256.0 / 48},
      {"one connection ten times slower", {16.0 * kMiB, full(1e12), 100, 0.1}, 512 * kMiB, 8, 8, 512.0 / 112},
      {"a file smaller than two pieces", {16.0 * kMiB}, 300 * 1024, 4, 1, 300.0 / 1024 / 16},
  };
  for (const Case& c : cases) {
    const Outcome o = Simulate(c.server, c.total);
    EXPECT_TRUE(o.complete) << c.name;
    EXPECT_EQ(o.written, c.total) << c.name;  // every byte fetched once
    EXPECT_EQ(o.target, c.target) << c.name;
    EXPECT_LE(o.mostOpen, c.mostOpen) << c.name;
    // Learning the count and the end-game cost little: no connection idles while another
    // still has a large piece, so a slow one does not hold up the end.
    EXPECT_LT(o.seconds, c.idealSeconds * 1.15 + 0.5) << c.name << ": " << o.seconds << " s";
  }
}

}  // namespace
}  // namespace brisane::downengine
