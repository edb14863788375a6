/*
 * Builds, as plain strings, the argument lists for the boot-configuration tool: the runs that add
 * a ramdisk loader entry to a store, the runs that remove an entry, and the reading and restoring
 * of the boot manager's time-out. RunList puts "/store" and the quoted store path in front of
 * every run, so each run names the store it edits. Nothing runs here. The flags on each ToolRun
 * tell the caller which failures count, which failure ends the plan, and which run to skip after
 * an earlier failure.
 */
#include "reinstall/boot_commands.h"

#include "inventory/disk_records.h"
#include "reinstall/boot_texts.h"
#include "text/stored_text.h"
#include "util/command_line.h"

namespace brisane::reinstall {

using util::QuoteArgument;

std::wstring RootedPath(const std::wstring& folder, const std::wstring& name) {
  // Example: folder "brs", name "pe.wim" gives "\brs\pe.wim"; an empty folder gives "\pe.wim".
  return folder.empty() ? L"\\" + name : L"\\" + folder + L"\\" + name;
}

namespace {

class RunList {
 public:
  explicit RunList(const std::wstring& store) : m_prefix(std::wstring(LW("/store ")) + QuoteArgument(store, true)) {}
  ToolRun& Add(const std::wstring& command) {
    m_plan.runs.push_back(ToolRun{m_prefix + L" " + command});
    return m_plan.runs.back();
  }
  BootEntryPlan& Plan() { return m_plan; }

 private:
  std::wstring m_prefix;
  BootEntryPlan m_plan;
};

}  // namespace

BootEntryPlan PlanBootEntryRuns(const BootEntryPieces& p) {
  const bool gpt = p.style == inventory::kStyleGpt;
  const std::wstring set = std::wstring(LW("/set ")) + p.loaderId + L" ";
  // Always quoted: the folder may hold blanks, and the value ends with the options id (no
  // backslash before the closing quote).
  const std::wstring ramdisk =
      p.imageDrive + L"]" + RootedPath(p.imageFolder, p.imageName) + L"," + p.optionsId + L"\"";
  RunList list(p.store);
  // An entry left over from an earlier run may or may not be there, so these deletions are marked
  // not required. Their failure leaves the entry complete.
  list.Add(std::wstring(LW("/delete ")) + p.loaderId).required = false;
  list.Add(std::wstring(LW("/delete ")) + p.optionsId).required = false;
  list.Add(std::wstring(LW("/create ")) + p.optionsId + LW(" /d ") + QuoteArgument(p.optionsTitle, true) +
           LW(" /device"));
  list.Add(std::wstring(LW("/set ")) + p.optionsId + LW(" ramdisksdidevice partition=") + p.supportDrive);
  list.Add(std::wstring(LW("/set ")) + p.optionsId + LW(" ramdisksdipath ") +
           QuoteArgument(RootedPath(p.supportFolder, SupportFileName())));
  // Every later /set run names this loader id, so the caller stops the plan when its creation
  // fails.
  list.Add(std::wstring(LW("/create ")) + p.loaderId + LW(" /d ") + QuoteArgument(p.title, true) +
           LW(" /application osloader"))
      .stopOnFailure = true;
  list.Add(set + LW("device \"ramdisk=[") + ramdisk);
  // GPT sets path before osdevice, and MBR the other way round. Only the order differs.
  if (gpt) {
    list.Add(set + LW("path ") + LoaderPath(p.style));
    list.Add(set + LW("osdevice \"ramdisk=[") + ramdisk);
  } else {
    list.Add(set + LW("osdevice \"ramdisk=[") + ramdisk);
    list.Add(set + LW("path ") + LoaderPath(p.style));
  }
  list.Add(set + LW("systemroot \\Windows"));
  list.Add(set + LW("detecthal yes"));
  list.Add(set + LW("winpe yes"));
  if (gpt) list.Add(set + LW("locale zh-CN"));
  list.Add(std::wstring(LW("/displayorder ")) + p.loaderId + LW(" /addlast"));
  if (!p.timeout.empty()) list.Add(std::wstring(LW("/timeout ")) + p.timeout);
  // secondCopyBefore takes the run count so far, so the copy is made after the time-out run and
  // before the closing run. Without secondCopy it keeps the largest size_t value, which matches no
  // index.
  if (p.secondCopy) list.Plan().secondCopyBefore = list.Plan().runs.size();
  if (!p.closingCommand.empty()) {
    ToolRun& last = list.Add(p.closingCommand + L" " + p.closingId);
    // The caller skips this run when an earlier required run failed, so the next boot is never
    // pointed at a broken entry.
    last.onlyWhenComplete = true;
  }
  return list.Plan();
}

std::vector<ToolRun> PlanEntryRemoval(const std::wstring& store, const std::wstring& loaderId,
                                      const std::wstring& optionsId) {
  RunList list(store);
  list.Add(std::wstring(LW("/delete ")) + loaderId).required = false;
  list.Add(std::wstring(LW("/delete ")) + optionsId).required = false;
  return list.Plan().runs;
}

std::wstring ManagerEnumArguments(const std::wstring& store) {
  return std::wstring(LW("/store ")) + QuoteArgument(store, true) + LW(" /enum {bootmgr}");
}

// Scans line by line, trimming trailing CR and blanks, for a line that starts with an element name
// followed by a blank. The value is whatever follows the run of blanks. Example: "timeout
// 30" gives "30" with known true. A line holding only the name fails the size check, and output
// with no match returns empty with known false.
std::wstring ManagerTimeoutFrom(const std::wstring& enumOutput, bool& known) {
  known = false;
  // The tool names the element in the system's language.
  const std::wstring names[] = {LW("timeout"), LW("超时")};
  std::size_t start = 0;
  while (start < enumOutput.size()) {
    std::size_t end = enumOutput.find(L'\n', start);
    if (end == std::wstring::npos) end = enumOutput.size();
    std::wstring line = enumOutput.substr(start, end - start);
    // When no newline is left, end equals the size, so start passes it and the loop ends.
    start = end + 1;
    while (!line.empty() && (line.back() == L'\r' || line.back() == L' ')) line.pop_back();
    for (const std::wstring& name : names) {
      if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 || line[name.size()] != L' ') continue;
      std::size_t value = name.size();
      while (value < line.size() && line[value] == L' ') ++value;
      known = true;
      return line.substr(value);
    }
  }
  return {};
}

ToolRun PlanTimeoutRestore(const std::wstring& store, const std::wstring& previous) {
  RunList list(store);
  return list.Add(std::wstring(LW("/timeout ")) + previous);
}

}  // namespace brisane::reinstall
