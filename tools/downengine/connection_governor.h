// How many connections one download runs at a time.
//
// A download starts with a few connections. Many hosts hold each connection to a share of
// what the line can take; so once those connections flow, the governor opens more (up to
// a ceiling per server) and measures again: it keeps them when the total speed rose by a
// fair part of what each earlier connection brought, and goes back to the earlier count
// when it did not (the line is full, or the server answers more connections more slowly).
// A server that refuses a further connection while others work lowers the ceiling to the
// connections that work. The governor only counts; the download task opens and closes.
#pragma once

#include <cstdint>

namespace brisane::downengine {

struct GovernorSettings {
  int start = 4;                 // connections at the beginning
  int most = 8;                  // never more to one server
  std::uint64_t settleMs = 200;  // after a change, once all flow, before measuring
  std::uint64_t windowMs = 400;  // the measured stretch
  // The added connections stay when the total grew by at least this part of what the same
  // number of earlier connections brought.
  double minGain = 0.5;
};

class ConnectionGovernor {
 public:
  explicit ConnectionGovernor(GovernorSettings settings = {});

  // Connections to run now.
  int Target() const { return target_; }
  // Called every few tenths of a second: the time, all bytes fetched so far and the
  // number of connections that received data lately.
  void Sample(std::uint64_t nowMs, std::uint64_t doneBytes, int flowing);
  // A connection beyond the `working` ones was refused (an overload answer, or the
  // connection itself was not accepted).
  void Refused(int working);
  // No more changes: for a download that cannot use more than one connection.
  void Hold(int count);

 private:
  enum class Phase { kSettling, kMeasuring, kHolding };
  void Decide(double rate);

  GovernorSettings settings_;
  int target_;
  int ceiling_;
  Phase phase_ = Phase::kSettling;
  bool settleStarted_ = false;
  std::uint64_t phaseStartMs_ = 0;
  std::uint64_t windowBytes_ = 0;
  int baseCount_ = 0;  // the count measured before the last growth, 0 before the first measurement
  double baseRate_ = 0;
};

}  // namespace brisane::downengine
