#include "catalogue/secure_failure.h"

namespace brisane::catalogue {
namespace {

// WinHTTP's error codes (12000 + n) and SECURE_FAILURE flags, as in winhttp.h.
constexpr std::uint32_t kCertDateInvalid = 12037;
constexpr std::uint32_t kCertCnInvalid = 12038;
constexpr std::uint32_t kInvalidCa = 12045;
constexpr std::uint32_t kCertRevFailed = 12057;
constexpr std::uint32_t kInvalidCert = 12169;
constexpr std::uint32_t kCertRevoked = 12170;
constexpr std::uint32_t kSecureFailure = 12175;
constexpr std::uint32_t kCertWrongUsage = 12179;
constexpr std::uint32_t kFlagChannelError = 0x80000000u;

// CryptoAPI's chain error bits and policy results, as in wincrypt.h and winerror.h.
constexpr std::uint32_t kTrustIsRevoked = 0x4;
constexpr std::uint32_t kTrustRevocationUnknown = 0x40;
constexpr std::uint32_t kTrustOfflineRevocation = 0x1000000;
constexpr std::uint32_t kNoRevocationCheck = 0x80092012u;  // CRYPT_E_NO_REVOCATION_CHECK
constexpr std::uint32_t kRevocationOffline = 0x80092013u;  // CRYPT_E_REVOCATION_OFFLINE

}  // namespace

SecureVerdict JudgeSecureFailure(std::uint32_t error, std::uint32_t flags) {
  const std::uint32_t certificateFlags = flags & ~kFlagChannelError;
  switch (error) {
    case kSecureFailure:  // the reasons are in the flags; none given is not taken for safe
      return certificateFlags || !flags ? SecureVerdict::kRefused : SecureVerdict::kNotCertificate;
    case kCertDateInvalid:
    case kCertCnInvalid:
    case kInvalidCa:
    case kCertRevFailed:
    case kInvalidCert:
    case kCertRevoked:
    case kCertWrongUsage:
      return SecureVerdict::kRefused;
    default:
      return certificateFlags ? SecureVerdict::kRefused : SecureVerdict::kNotCertificate;
  }
}

SecureVerdict JudgeCertificate(std::uint32_t chainErrors, std::uint32_t policyError) {
  const std::uint32_t unknown = kTrustRevocationUnknown | kTrustOfflineRevocation;
  if (chainErrors & kTrustIsRevoked) return SecureVerdict::kRefused;
  if (chainErrors & ~unknown) return SecureVerdict::kRefused;
  if (policyError != 0 && policyError != kNoRevocationCheck && policyError != kRevocationOffline)
    return SecureVerdict::kRefused;
  return chainErrors & unknown ? SecureVerdict::kRevocationUnknown : SecureVerdict::kSafe;
}

}  // namespace brisane::catalogue
