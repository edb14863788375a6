/*
 * Connects the portable BitLocker suspension helpers to the application's state. It reads the
 * partition inventory, the system partition index, the download folder, the OS short name and the
 * system tool folder from CBrisaneApp, and passes them on. Each run of the tool goes through
 * RunProcessWait and gets a line in the action log under one kind, saying whether it suspended,
 * was refused or resumed. SuspendForRestart and ResumeSuspensions both work through
 * app.m_suspensions, which gets the tool folder and hands each run back to the lambda given here.
 */
#include "reinstall/app_protection.h"

#include "state/app_state.h"
#include "util/action_log.h"
#include "util/process_runner.h"

namespace brisane::reinstall {
namespace {

const wchar_t* const kLogKind = L"bitlocker";

int RunTool(const std::wstring& program, const std::wstring& arguments) {
  return RunProcessWait(program, arguments);
}

// A resume run's arguments end with the volume's letter.
void LogResume(const std::wstring& arguments, int exitCode) {
  const std::size_t blank = arguments.find_last_of(L' ');
  // The text after the last blank is logged as the letter: arguments ending in " D:" log "D:", and
  // arguments without a blank are logged whole.
  LogAction(kLogKind, ResumedLogText(arguments.substr(blank == std::wstring::npos ? 0 : blank + 1), exitCode));
}

}  // namespace

std::vector<Suspension> PendingSuspensions(const CBrisaneApp& app, bool imagesSystemPartition, bool replacesSystem) {
  return SuspensionsForRestart(app.m_pDiskInfo->m_arrPartitions, app.m_nSysPartIndex, app.m_strDownloadDir,
                               imagesSystemPartition, replacesSystem);
}

std::wstring SuspensionQuestionFor(const CBrisaneApp& app, const std::vector<Suspension>& suspensions) {
  return SuspensionQuestion(suspensions, SupportsRebootCount(app.m_strOsShortName));
}

bool SystemDriveEncrypted(const CBrisaneApp& app) {
  return SystemDriveEncrypted(app.m_pDiskInfo->m_arrPartitions, app.m_nSysPartIndex);
}

// The action log has every run as a tool line; these lines say what each meant.
bool SuspendForRestart(CBrisaneApp& app, const std::vector<Suspension>& suspensions, std::wstring* failure) {
  const bool rebootCount = SupportsRebootCount(app.m_strOsShortName);
  std::wstring letter;
  int code = 0;
  const bool done = app.m_suspensions.SuspendAll(
      [&](const std::wstring& program, const std::wstring& arguments) {
        const int exitCode = RunTool(program, arguments);
        // The suspensions come first; a resume here is the taking back after a refusal.
        for (const Suspension& s : suspensions) {
          // A run is told apart by its exact argument text. Arguments that match no planned
          // suspension's SuspendArguments are logged as a resume.
          if (arguments == SuspendArguments(s, rebootCount)) {
            LogAction(kLogKind,
                      exitCode == 0 ? SuspendedLogText(s, rebootCount) : SuspensionRefusedLogText(s.letter, exitCode));
            return exitCode;
          }
        }
        LogResume(arguments, exitCode);
        return exitCode;
      },
      app.m_strSystemToolDir, suspensions, rebootCount, &letter, &code);
  if (done) return true;
  // SuspendAll fills letter and code with the refused volume and its exit code. failure may be
  // null when the caller needs no text.
  if (failure) *failure = SuspensionFailedText(letter, code);
  return false;
}

void ResumeSuspensions(CBrisaneApp& app) {
  app.m_suspensions.ResumeAll(
      [](const std::wstring& program, const std::wstring& arguments) {
        const int exitCode = RunTool(program, arguments);
        LogResume(arguments, exitCode);
        return exitCode;
      },
      app.m_strSystemToolDir);
}

}  // namespace brisane::reinstall
