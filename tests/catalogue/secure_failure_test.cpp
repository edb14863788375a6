/*
 * Checks two classifiers that turn platform certificate failures into a SecureVerdict.
 * JudgeSecureFailure weighs a WinHTTP error code together with its failure flags, and
 * JudgeCertificate weighs a chain's error bits together with a policy error code. Each test feeds
 * a table of cases to one function and compares verdicts, printing the inputs in hex so a failing
 * row can be matched to its constants. Across both tables, any refusing bit or code wins over the
 * rest, and an absent reason is never read as success.
 */
#include "catalogue/secure_failure.h"

#include <gtest/gtest.h>

namespace brisane::catalogue {
namespace {

// The same error 12175 gets different verdicts from its flags alone. Only kChannel by itself gives
// kNotCertificate; no flags, a revoked bit, or kInvalidCa even together with kChannel gives
// kRefused.
TEST(SecureFailureTest, WinHttpRefusalsAreToldFromNetworkFaults) {
  struct Case {
    std::uint32_t error, flags;
    SecureVerdict verdict;
  };
  // The last case shows the flags are weighed as well as the code: kInvalidCa turns error 12030
  // into kRefused.
  constexpr std::uint32_t kRevoked = 0x4, kInvalidCa = 0x8, kChannel = 0x80000000u;
  const Case cases[] = {
      {12037, 0, SecureVerdict::kRefused},  // expired
      {12038, 0, SecureVerdict::kRefused},  // another host's
      {12045, 0, SecureVerdict::kRefused},  // unknown authority
      {12057, 0, SecureVerdict::kRefused},  // revocation failed (the system's own check)
      {12169, 0, SecureVerdict::kRefused},
      {12170, 0, SecureVerdict::kRefused},  // revoked
      {12179, 0, SecureVerdict::kRefused},
      {12175, kRevoked, SecureVerdict::kRefused},
      {12175, kInvalidCa | kChannel, SecureVerdict::kRefused},
      {12175, 0, SecureVerdict::kRefused},  // no reason given: not taken for safe
      {12175, kChannel, SecureVerdict::kNotCertificate},
      {12157, 0, SecureVerdict::kNotCertificate},  // the handshake broke off: look at the certificate
      {12029, 0, SecureVerdict::kNotCertificate},  // cannot connect
      {12002, 0, SecureVerdict::kNotCertificate},  // timed out
      {12030, kInvalidCa, SecureVerdict::kRefused},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JudgeSecureFailure(c.error, c.flags), c.verdict) << c.error << " flags " << std::hex << c.flags;
}

// Only a revocation status that cannot be learned lets a certificate through with a note.
TEST(SecureFailureTest, OnlyAnUnknownRevocationStatusLetsTheCertificateThrough) {
  struct Case {
    std::uint32_t chainErrors, policyError;
    SecureVerdict verdict;
  };
  // Chain error bits are combined with policy codes below. A revocation-unknown or offline bit, or
  // an offline policy code, yields kRevocationUnknown only while no other bit or code in that case
  // refuses the certificate.
  constexpr std::uint32_t kTimeInvalid = 0x1, kRevoked = 0x4, kUntrustedRoot = 0x20, kRevUnknown = 0x40,
                          kOffline = 0x1000000, kPartialChain = 0x10000;
  constexpr std::uint32_t kNoCheck = 0x80092012u, kRevOffline = 0x80092013u, kCnNoMatch = 0x800B010Fu,
                          kExpired = 0x800B0101u, kUntrusted = 0x800B0109u, kRevokedPolicy = 0x80092010u;
  const Case cases[] = {
      {0, 0, SecureVerdict::kSafe},
      {kRevUnknown | kOffline, 0, SecureVerdict::kRevocationUnknown},
      {kRevUnknown | kOffline, kNoCheck, SecureVerdict::kRevocationUnknown},
      {kOffline, kRevOffline, SecureVerdict::kRevocationUnknown},
      {kRevUnknown, kCnNoMatch, SecureVerdict::kRefused},  // another host's, whatever its revocation
      {0, kCnNoMatch, SecureVerdict::kRefused},
      {kRevoked, 0, SecureVerdict::kRefused},
      {kRevoked | kRevUnknown, kRevokedPolicy, SecureVerdict::kRefused},
      {kTimeInvalid, kExpired, SecureVerdict::kRefused},
      {kUntrustedRoot | kRevUnknown, kUntrusted, SecureVerdict::kRefused},
      {kPartialChain, 0, SecureVerdict::kRefused},
  };
  // Both inputs are printed in hex so a failure reads like the constants above.
  for (const Case& c : cases)
    EXPECT_EQ(JudgeCertificate(c.chainErrors, c.policyError), c.verdict)
        << std::hex << c.chainErrors << " policy " << c.policyError;
}

}  // namespace
}  // namespace brisane::catalogue
