// The boot redirection as the pages use it: the application's state and the Windows
// actions, and the sound outcome (a redirection that reached no boot partition is taken
// back, and the page must not restart).
#pragma once

#include <string>

class CBrisaneApp;

namespace brisane::reinstall {

struct BootContext;
BootContext BootContextOf(const CBrisaneApp& app);

// Places `environmentImage` (a path, relative to the download folder when it has no drive)
// as the next start-up on every boot partition. True when at least one boot partition got a
// complete entry; otherwise everything added is removed again and the result is false.
// Temporary drive letters are taken back in both cases. Runs on a worker thread.
bool RedirectNextBoot(CBrisaneApp& app, const std::wstring& environmentImage);

// The message for the user when RedirectNextBoot returned false.
const wchar_t* BootNotRedirectedText();

}  // namespace brisane::reinstall
