// Which addresses the program hands to the browser (portable).
#pragma once

#include <string_view>

namespace brisane::util {

// True for an http or https address (scheme in any letter case, "://", a host) without
// control characters. Links from the catalogue and the update address are opened only then.
bool IsWebAddress(std::wstring_view address);

}  // namespace brisane::util
