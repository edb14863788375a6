// Verdicts on the server certificate of an HTTPS request, from what WinHTTP and CryptoAPI
// report. WinHTTP checks the certificate, its host name and its dates itself and refuses a
// bad one; the revocation check is ours, so that a status that cannot be learned (the
// revocation server cannot be reached, or the certificate names none) lets the request go
// on, as browsers do, while a revoked certificate is refused.
#pragma once

#include <cstdint>

namespace brisane::catalogue {

enum class SecureVerdict {
  kSafe,               // nothing against the certificate
  kNotCertificate,     // the failure is not about the certificate (network, protocol)
  kRevocationUnknown,  // only the revocation status is unknown: go on, and note it
  kRefused,            // untrusted, for another host, expired, revoked, or otherwise unfit
};

// A failed WinHTTP call: `error` its last error, `flags` the SECURE_FAILURE flags its status
// callback received (0 when none came). A handshake that broke off (12157) is no verdict on
// the certificate: Wine reports every refused certificate so, so the caller looks at the
// certificate itself (JudgeCertificate).
SecureVerdict JudgeSecureFailure(std::uint32_t error, std::uint32_t flags);

// Our own look at a certificate: `chainErrors` the chain's CERT_TRUST_* error bits,
// `policyError` the SSL policy's result for the host name (0 or a CERT_E_*/CRYPT_E_* code).
SecureVerdict JudgeCertificate(std::uint32_t chainErrors, std::uint32_t policyError);

}  // namespace brisane::catalogue
