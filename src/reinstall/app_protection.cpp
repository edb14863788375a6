#include "reinstall/app_protection.h"

#include "app/brisane_app.h"
#include "util/process_runner.h"

namespace brisane::reinstall {
namespace {

int RunTool(const std::wstring& program, const std::wstring& arguments) {
  return RunProcessWait(program, arguments);
}

}  // namespace

std::vector<Suspension> PendingSuspensions(const CBrisaneApp& app, bool imagesSystemPartition) {
  return SuspensionsForRestart(app.m_pDiskInfo->m_arrPartitions, app.m_nSysPartIndex, app.m_strDownloadDir,
                               imagesSystemPartition);
}

std::wstring SuspensionQuestionFor(const CBrisaneApp& app, const std::vector<Suspension>& suspensions) {
  return SuspensionQuestion(suspensions, SupportsRebootCount(app.m_strOsShortName));
}

bool SystemDriveEncrypted(const CBrisaneApp& app) {
  return SystemDriveEncrypted(app.m_pDiskInfo->m_arrPartitions, app.m_nSysPartIndex);
}

bool SuspendForRestart(CBrisaneApp& app, const std::vector<Suspension>& suspensions, std::wstring* failure) {
  std::wstring letter;
  int code = 0;
  if (app.m_suspensions.SuspendAll(&RunTool, app.m_strWinDir, suspensions, SupportsRebootCount(app.m_strOsShortName),
                                   &letter, &code))
    return true;
  if (failure) *failure = SuspensionFailedText(letter, code);
  return false;
}

void ResumeSuspensions(CBrisaneApp& app) {
  app.m_suspensions.ResumeAll(&RunTool, app.m_strWinDir);
}

}  // namespace brisane::reinstall
