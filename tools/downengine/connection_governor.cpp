#include "connection_governor.h"

#include <algorithm>

namespace brisane::downengine {

ConnectionGovernor::ConnectionGovernor(GovernorSettings settings) : settings_(settings) {
  settings_.most = std::max(1, settings_.most);
  settings_.start = std::clamp(settings_.start, 1, settings_.most);
  target_ = settings_.start;
  ceiling_ = settings_.most;
  if (target_ >= ceiling_) phase_ = Phase::kHolding;
}

void ConnectionGovernor::Sample(std::uint64_t nowMs, std::uint64_t doneBytes, int flowing) {
  switch (phase_) {
    case Phase::kHolding:
      return;
    case Phase::kSettling:
      // Measure only with every wanted connection flowing; near the end there may never be
      // enough work for all of them, and then nothing changes any more.
      if (flowing < target_) {
        settleStarted_ = false;
        return;
      }
      if (!settleStarted_) {
        settleStarted_ = true;
        phaseStartMs_ = nowMs;
        return;
      }
      // The first count is measured at once (a slow start only makes more connections
      // look better); after a change the new connections get time to get going.
      if (baseCount_ == 0 || nowMs - phaseStartMs_ >= settings_.settleMs) {
        phase_ = Phase::kMeasuring;
        phaseStartMs_ = nowMs;
        windowBytes_ = doneBytes;
      }
      return;
    case Phase::kMeasuring:
      if (nowMs - phaseStartMs_ < settings_.windowMs) return;
      Decide(static_cast<double>(doneBytes - windowBytes_) * 1000.0 / static_cast<double>(nowMs - phaseStartMs_));
      return;
  }
}

void ConnectionGovernor::Decide(double rate) {
  if (baseCount_ == 0) {  // the first measurement: try the most the server may get
    baseCount_ = target_;
    baseRate_ = rate;
    target_ = ceiling_;
    phase_ = target_ > baseCount_ ? Phase::kSettling : Phase::kHolding;
    settleStarted_ = false;
    return;
  }
  const double eachBefore = baseRate_ / baseCount_;
  const int added = target_ - baseCount_;
  if (rate < baseRate_ + settings_.minGain * eachBefore * added) {
    target_ = baseCount_;  // not worth the extra connections
    ceiling_ = baseCount_;
  }
  phase_ = Phase::kHolding;
}

void ConnectionGovernor::Refused(int working) {
  ceiling_ = std::clamp(working, 1, ceiling_);
  target_ = std::min(target_, ceiling_);
  phase_ = Phase::kHolding;
}

void ConnectionGovernor::Hold(int count) {
  ceiling_ = std::clamp(count, 1, settings_.most);
  target_ = ceiling_;
  phase_ = Phase::kHolding;
}

}  // namespace brisane::downengine
