// BitLocker suspensions as the pages use them: which the restart needs on this machine,
// and the runs of the system's BitLocker tool (through the tool runner) recorded in the
// application's ledger. Run on worker threads (the tool waits), or while the program ends.
#pragma once

#include <string>
#include <vector>

#include "reinstall/protection_suspension.h"

class CBrisaneApp;

namespace brisane::reinstall {

// What the restart needs: the download folder's volume when the boot manager cannot read
// it, with `imagesSystemPartition` the system volume when its protection is on, and with
// `replacesSystem` the other data volumes with protection on.
std::vector<Suspension> PendingSuspensions(const CBrisaneApp& app, bool imagesSystemPartition, bool replacesSystem);
// The question for those suspensions on this machine's system.
std::wstring SuspensionQuestionFor(const CBrisaneApp& app, const std::vector<Suspension>& suspensions);
bool SystemDriveEncrypted(const CBrisaneApp& app);

// Suspends them; on a refusal takes back those made and gives the user's message.
bool SuspendForRestart(CBrisaneApp& app, const std::vector<Suspension>& suspensions, std::wstring* failure);
// Turns protection on again wherever this run suspended it.
void ResumeSuspensions(CBrisaneApp& app);

}  // namespace brisane::reinstall
