// The boot redirection as the pages use it: the application's state and the Windows
// actions, and the sound outcome (a redirection that reached no boot partition is taken
// back, and the page must not restart).
#pragma once

#include <string>

class CBrisaneApp;

namespace brisane::reinstall {

struct BootContext;
struct ReinstallBootResult;
BootContext BootContextOf(const CBrisaneApp& app);

// Places `environmentImage` (a path, relative to the download folder when it has no drive)
// as the next start-up on every boot partition. True when at least one boot partition got a
// complete entry; otherwise everything added is removed again and the result is false.
// Temporary drive letters are taken back in both cases. Runs on a worker thread.
// `made`, when given, receives what was changed, for TakeBackNextBoot.
bool RedirectNextBoot(CBrisaneApp& app, const std::wstring& environmentImage, ReinstallBootResult* made = nullptr);

// Removes what a successful RedirectNextBoot added (the stores' backups stay), for a
// restart that does not follow after all. Runs on a worker thread, or while the program ends.
void TakeBackNextBoot(CBrisaneApp& app, const ReinstallBootResult& made);

// The message for the user when RedirectNextBoot returned false.
const wchar_t* BootNotRedirectedText();

}  // namespace brisane::reinstall
