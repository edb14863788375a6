// Protected values as they come from catalogues and settings files; and the round trip of
// any text through the protection.
#include <cstdlib>

#include "fuzz_input.h"
#include "util/protected_text.h"

using namespace brisane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string password(in.Piece(64));
  const std::string_view rest = in.Rest();
  util::UnprotectBytes(rest, password);
  // A text without NUL comes back as it was.
  const std::string plain(rest.substr(0, rest.find('\0')));
  if (!password.empty() && util::UnprotectBytes(util::ProtectBytes(plain, password), password) != plain) std::abort();
  return 0;
}
