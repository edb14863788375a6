// The boot redirection as the pages use it: the application's state and the Windows
// actions, and the sound outcome. Every road that writes a boot entry goes through here:
// right before the store is touched, the installer-environment package must still be the
// file this run fetched and checked; otherwise nothing is redirected and the user is told.
// A redirection that reached no boot partition is taken back, and the page must not restart.
#pragma once

#include <string>

class CBrisaneApp;
struct COnlinefileinfo;

namespace brisane::reinstall {

struct BootContext;
struct ReinstallBootResult;
BootContext BootContextOf(const CBrisaneApp& app);

// Places the package's file as the next start-up on every boot partition. True when at
// least one boot partition got a complete entry; otherwise everything added is removed
// again, the result is false and `failure` (when given) gets the message for the user.
// Temporary drive letters are taken back in both cases. Runs on a worker thread.
// `made`, when given, receives what was changed, for TakeBackNextBoot.
bool RedirectNextBoot(CBrisaneApp& app, const COnlinefileinfo& package, ReinstallBootResult* made = nullptr,
                      std::wstring* failure = nullptr);

// Removes what a successful RedirectNextBoot added (the stores' backups stay), for a
// restart that does not follow after all. Runs on a worker thread, or while the program ends.
void TakeBackNextBoot(CBrisaneApp& app, const ReinstallBootResult& made);

// The message for the user when the store edits reached no boot partition.
const wchar_t* BootNotRedirectedText();

// The USB maker's permanent menu entry. Install: true when the entry was completed;
// otherwise what was added is removed again and `failure` gets the message for the user.
bool InstallLocalBootEntry(CBrisaneApp& app, const COnlinefileinfo& package, std::wstring* failure);
void RemoveLocalBootEntry(CBrisaneApp& app, const COnlinefileinfo& package);

}  // namespace brisane::reinstall
