// The package fetcher against a scripted engine, fake files and a fake clock: each link
// address has a script of engine reports, the files are a map, and time only moves when
// the watcher sleeps.
#include "catalogue/package_fetcher.h"

#include "catalogue/catalogue.h"
#include "util/ascii_case.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace brisane::catalogue {
namespace {

// Sizes here are whole MiB, so the 5 MiB floor can be met exactly or missed by one byte.
constexpr std::uint64_t kMiB = 1024 * 1024;
// Tasks are created with the same folder "D:\\dl", so the engine's files land where the item paths
// point.
const std::wstring kDir = L"D:\\dl";

// What a link does: its reports, one per poll (the last one repeats), and the file it
// leaves when it reports completion.
struct LinkScript {
  // False makes StartTask refuse the task, so the address never appears in started.
  bool starts = true;
  // An empty list makes every query fail, which the watcher sees as no answer.
  std::vector<TaskSnapshot> reports;
  std::uint64_t fileSize = 8 * kMiB;
  // False leaves a file that CheckDownloaded deletes and rejects.
  bool fileGood = true;
  std::wstring fileName;  // the name the engine reports; empty: the item's own
};

// Every report except completion has 2 of 8 MiB done; a failure outcome carries these two numbers.
TaskSnapshot Report(TaskState state, std::int32_t speed = 0, std::int32_t error = 0) {
  TaskSnapshot s;
  s.state = state;
  s.speed = speed;
  s.error = error;
  s.total = 8 * kMiB;
  s.done = state == TaskState::kComplete ? s.total : 2 * kMiB;
  return s;
}
// Downloading at speed 0 counts toward the stall limit, as waiting does; a report with speed above
// 0 resets the count.
const TaskSnapshot kFlowing = Report(TaskState::kDownloading, 4096);
const TaskSnapshot kNoData = Report(TaskState::kDownloading, 0);
const TaskSnapshot kWaiting = Report(TaskState::kWaiting);
const TaskSnapshot kDone = Report(TaskState::kComplete);

struct FakeFile {
  std::uint64_t size = 0;
  bool good = true;
};

// Files are keyed by full path. std::map compares exactly, so names that differ only in letter
// case are separate entries.
class FakeFiles : public FetchFiles {
 public:
  std::map<std::wstring, FakeFile> files;
  std::vector<std::wstring> deleted, moved;

  // An item with no folder of its own falls back to kDir.
  std::wstring ItemPath(const COnlinefileinfo& item) override {
    return (item.folder.empty() ? kDir : item.folder) + L"\\" + item.fileName;
  }
  // Each move is recorded as "from>to". Moving a missing file fails and leaves the map unchanged.
  bool Move(const std::wstring& from, const std::wstring& to) {
    auto it = files.find(from);
    if (it == files.end()) return false;
    files[to] = it->second;
    files.erase(from);
    moved.push_back(from + L">" + to);
    return true;
  }
  std::optional<std::uint64_t> FileSize(const std::wstring& path) override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second.size;
  }
  void Delete(const std::wstring& path) override {
    files.erase(path);
    deleted.push_back(path);
  }
  // Checks the file where the download left it; only an accepted one takes the item's path.
  bool CheckDownloaded(COnlinefileinfo& item, const std::wstring& written) override {
    // A file already under the final name while the check runs is recorded, so a test can require
    // that nothing takes that name before the check ends.
    const std::wstring target = ItemPath(item);
    if (files.count(target)) finalNameDuringCheck.push_back(written);
    // A missing or damaged file is deleted from where it was written, and the check fails.
    if (!files.count(written) || !files[written].good) {
      Delete(written);
      return false;
    }
    // A written path equal to the target, ignoring case, stays where it is. Any other path is
    // moved, and a failed move fails the check.
    if (!EqualsNoCase(written, target) && !Move(written, target)) return false;
    item.state = 3;
    return true;
  }
  std::vector<std::wstring> finalNameDuringCheck;  // checks that found a file under the final name
};

// Tasks follow the script of their address; a completed task leaves its file.
class ScriptedEngine : public FetchEngine {
 public:
  // The scripts and files are held by reference, so scripts added after construction still apply.
  ScriptedEngine(std::map<std::wstring, LinkScript>& scripts, FakeFiles& files) : scripts_(scripts), files_(files) {}
  struct Task {
    std::wstring url, fileName, folder;
    std::size_t polls = 0;
    bool running = false;
  };
  std::map<std::uint32_t, Task> tasks;
  std::vector<std::wstring> started;  // addresses whose task started, in order
  std::set<std::uint32_t> created, deleted;
  int stops = 0;
  bool refuseRestart = false;

  // Handles count up from 100. The UTF-16 parameters are copied unit by unit into wide strings,
  // which holds for the ASCII names used here.
  std::uint32_t CreateTask(const TaskParams& p) override {
    const std::uint32_t h = next_++;
    tasks[h] = {std::wstring(p.url.begin(), p.url.end()), std::wstring(p.fileName.begin(), p.fileName.end()),
                std::wstring(p.folder.begin(), p.folder.end())};
    created.insert(h);
    return h;
  }
  bool StartTask(std::uint32_t h) override {
    Task& t = tasks.at(h);
    // A task counts as a restart once it has been polled or started before. refuseRestart refuses
    // only restarts, so a first start still succeeds.
    const bool restart = t.polls > 0 || started_.count(h);
    if (restart && refuseRestart) return false;
    if (!scripts_[t.url].starts) return false;
    started_.insert(h);
    // Only successful starts are recorded, in the order they happen.
    started.push_back(t.url);
    t.running = true;
    return true;
  }
  void StopTask(std::uint32_t h) override {
    ++stops;
    tasks.at(h).running = false;
  }
  void DeleteTask(std::uint32_t h) override {
    // Each deleted task must have come from CreateTask and may be deleted at most once.
    EXPECT_TRUE(created.count(h));
    EXPECT_FALSE(deleted.count(h)) << "task deleted twice";
    deleted.insert(h);
  }
  bool QueryTaskInfo(std::uint32_t h, TaskSnapshot& info) override {
    Task& t = tasks.at(h);
    const LinkScript& s = scripts_[t.url];
    // With an empty script the query fails every time.
    if (s.reports.empty()) return false;
    // Polls beyond the end of the script repeat its last report.
    info = s.reports[std::min(t.polls, s.reports.size() - 1)];
    ++t.polls;
    // The reported name is the script's name if set, otherwise the name the task was created with.
    const std::wstring name = s.fileName.empty() ? t.fileName : s.fileName;
    if (info.state == TaskState::kComplete) {
      info.fileName = std::u16string(name.begin(), name.end());
      const std::wstring path = t.folder + L"\\" + name;
      // The file appears only at the task's first completed report, and never over an existing
      // file. A file that the check deleted or moved is therefore not recreated by later polls.
      if (!files_.files.count(path) && !completedOnce_.count(h)) files_.files[path] = {s.fileSize, s.fileGood};
      completedOnce_.insert(h);
    }
    return true;
  }

 private:
  std::map<std::wstring, LinkScript>& scripts_;
  FakeFiles& files_;
  std::uint32_t next_ = 100;
  std::set<std::uint32_t> started_, completedOnce_;
};

// Time passes only in Sleep. onTick lets a test act at a set moment, and stopAt makes Sleep return
// false, which ends the watch.
class FakeClock : public FetchClock {
 public:
  unsigned long long now = 0;
  std::function<void(unsigned long long)> onTick;
  bool stopAt = false;
  bool Sleep(unsigned ms) override {
    now += ms;
    if (onTick) onTick(now);
    return !stopAt;
  }
};

class RecordingObserver : public FetchObserver {
 public:
  std::vector<int> percents;
  // checks counts only the calls made with started true.
  int completes = 0, ended = 0, checks = 0, waitingPolls = 0;
  void OnProgress(const Progress& p) override {
    percents.push_back(p.percent);
    waitingPolls += p.waiting;
  }
  void OnTaskEnded(const COnlinefileinfo&) override { ++ended; }
  void OnTaskComplete(const COnlinefileinfo&) override { ++completes; }
  void OnChecking(const COnlinefileinfo&, bool started) override { checks += started; }
};

// ---- one watcher on one task -------------------------------------------------------

struct WatchCase {
  const char* name;
  LinkScript script;
  int maxRetry;
  TaskWatch::Outcome outcome;
  unsigned long long seconds;  // time the watcher slept before deciding
  // Whether D:\\dl\\win10.iso still exists once the watch has ended.
  bool fileKept;
};

class WatchTest : public ::testing::TestWithParam<WatchCase> {};

TEST_P(WatchTest, DecidesLikeThePageExpects) {
  const WatchCase& c = GetParam();
  std::map<std::wstring, LinkScript> scripts{{L"http://h/a", c.script}};
  FakeFiles files;
  ScriptedEngine engine(scripts, files);
  COnlinefileinfo item;
  item.fileName = L"win10.iso";
  item.state = 1;
  const std::uint32_t task = engine.CreateTask({u"http://h/a", u"win10.iso", u"D:\\dl"});
  ASSERT_TRUE(engine.StartTask(task));
  RecordingObserver observer;
  TaskWatch watch(item, kDir, c.maxRetry, files, &observer);
  FakeClock clock;
  std::atomic<int> running{kFetchRunning};
  const auto outcome = WatchTask(engine, task, watch, clock, running);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->event, c.outcome.event);
  EXPECT_EQ(outcome->code, c.outcome.code);
  // The watcher polls at once and then once after each one-second sleep, so seconds counts the
  // polls after the first: three reports finish at 2.
  EXPECT_EQ(clock.now / 1000, c.seconds);
  EXPECT_EQ(files.files.count(L"D:\\dl\\win10.iso") > 0, c.fileKept);
  // Whatever the reports say, every percent given to the observer stays within 0 to 100.
  for (int p : observer.percents) EXPECT_TRUE(p >= 0 && p <= 100);
}

// Builds n copies of s followed by tail; nested calls chain runs of reports.
std::vector<TaskSnapshot> Repeat(TaskSnapshot s, int n, std::vector<TaskSnapshot> tail = {}) {
  std::vector<TaskSnapshot> v(static_cast<std::size_t>(n), s);
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

LinkScript Script(std::vector<TaskSnapshot> reports, std::uint64_t size = 8 * kMiB, bool good = true) {
  LinkScript s;
  s.reports = std::move(reports);
  s.fileSize = size;
  s.fileGood = good;
  return s;
}

// In data_again, polls 0 to 3 bring no data, poll 4 brings data and resets the count, polls 5 to 8
// bring no data again, and completion comes at poll 9, second 9. The size floor is 5 MiB: 5 MiB -
// 1 is too small, exactly 5 MiB goes on to the check, and a file that is too small is deleted.
INSTANTIATE_TEST_SUITE_P(
    Reports, WatchTest,
    ::testing::Values(
        WatchCase{"flowing_then_complete", Script({kFlowing, kFlowing, kDone}), 20, {kFetchItemDone, 0}, 2, true},
        WatchCase{"engine_failure_passes_its_code",
                  Script({kFlowing, Report(TaskState::kFailed, 0, 2)}),
                  20,
                  {kFetchFailed, 2},
                  1,
                  false},
        WatchCase{"ended_passes_its_code", Script({Report(TaskState::kEnded, 0, 8)}), 20, {kFetchEnded, 8}, 0, false},
        // The first waiting report arms the count; twenty more reach the limit.
        WatchCase{
            "waiting_reaches_the_stall_limit", Script({kWaiting}), 20, {kFetchFailed, kFetchCodeStalled}, 20, false},
        WatchCase{"waiting_with_a_lower_limit", Script({kWaiting}), 3, {kFetchFailed, kFetchCodeStalled}, 3, false},
        WatchCase{
            "no_data_while_downloading_stalls", Script({kNoData}), 5, {kFetchFailed, kFetchCodeStalled}, 5, false},
        WatchCase{"data_again_resets_the_count",
                  Script(Repeat(kNoData, 4, Repeat(kFlowing, 1, Repeat(kNoData, 4, {kDone})))),
                  5,
                  {kFetchItemDone, 0},
                  9,
                  true},
        WatchCase{"waiting_then_no_data_share_the_count",
                  Script(Repeat(kWaiting, 3, {kNoData})),
                  3,
                  {kFetchFailed, kFetchCodeStalled},
                  4,
                  false},
        WatchCase{"four_mib_is_deleted", Script({kDone}, 4 * kMiB), 20, {kFetchFailed, kFetchCodeTooSmall}, 0, false},
        WatchCase{
            "just_under_the_floor", Script({kDone}, 5 * kMiB - 1), 20, {kFetchFailed, kFetchCodeTooSmall}, 0, false},
        WatchCase{"exactly_the_floor_is_checked", Script({kDone}, 5 * kMiB), 20, {kFetchItemDone, 0}, 0, true},
        WatchCase{"damaged_file_is_rejected",
                  Script({kDone}, 8 * kMiB, false),
                  20,
                  {kFetchFailed, kFetchCodeBadFile},
                  0,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// A failure carries the size and the bytes the engine had reached: a full disk is then
// described with the space the rest of the file needs.
TEST(WatchTaskTest, AFailureCarriesTheSizeAndTheBytesReached) {
  // Engine error 1 becomes kFetchCodeNoOtherLink. The outcome keeps the last report's total and
  // done, 8 MiB and 2 MiB.
  std::map<std::wstring, LinkScript> scripts{{L"http://h/a", Script({kFlowing, Report(TaskState::kFailed, 0, 1)})}};
  FakeFiles files;
  ScriptedEngine engine(scripts, files);
  COnlinefileinfo item;
  item.fileName = L"win10.iso";
  const std::uint32_t task = engine.CreateTask({u"http://h/a", u"win10.iso", u"D:\\dl"});
  ASSERT_TRUE(engine.StartTask(task));
  TaskWatch watch(item, kDir, 20, files, nullptr);
  FakeClock clock;
  std::atomic<int> running{kFetchRunning};
  const auto outcome = WatchTask(engine, task, watch, clock, running);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->code, kFetchCodeNoOtherLink);
  EXPECT_EQ(outcome->total, 8 * kMiB);
  EXPECT_EQ(outcome->done, 2 * kMiB);
}

// The 5 MiB floor holds for OS images and installer environments as the catalogue gives
// them; an extra may be smaller and is then checked like any other file.
TEST(SizeFloor, HoldsForImagesAndEnvironmentsOnly) {
  // One image section, one section with the "pe_" prefix and one extra. ParseCatalogue gets the
  // same prefix and the list that BuildPeList made.
  const wchar_t* catalogue =
      LR"([OS_win10]
title=Windows 10
fmt=iso
urls=a
url_a=http://h/win10.iso
[pe_10pe]
urls=a
url_a=http://h/10pe.wim
[extra_c]
file=drivers.zip
urlcount=1
url_1=http://h/drivers.zip
)";
  ParsedCatalogue parsed;
  std::vector<COnlinefileinfo> pe = BuildPeList(L"pe_", L"C:\\work");
  // The parse must return 1 and give exactly one image. pe[2] and parsed.infoC are the environment
  // and the extra that the cases use.
  ASSERT_EQ(ParseCatalogue(catalogue, false, nullptr, L"pe_", pe, parsed), 1);
  ASSERT_EQ(parsed.os.size(), 1u);
  struct Case {
    const char* name;
    COnlinefileinfo item;
    std::uint64_t size;
    TaskWatch::Outcome outcome;
  } cases[] = {
      {"image under the floor", parsed.os[0], 4 * kMiB, {kFetchFailed, kFetchCodeTooSmall}},
      {"environment under the floor", pe[2], 4 * kMiB, {kFetchFailed, kFetchCodeTooSmall}},
      {"environment at the floor", pe[2], 5 * kMiB, {kFetchItemDone, 0}},
      {"small extra", parsed.infoC, 300 * 1024, {kFetchItemDone, 0}},
  };
  // Each case gets fresh scripts, files and engine. The task is named after the item's file, so
  // that name must be set.
  for (Case& c : cases) {
    ASSERT_FALSE(c.item.fileName.empty()) << c.name;
    const std::u16string name(c.item.fileName.begin(), c.item.fileName.end());
    std::map<std::wstring, LinkScript> scripts{{L"u", Script({kDone}, c.size)}};
    FakeFiles files;
    ScriptedEngine engine(scripts, files);
    TaskWatch watch(c.item, kDir, 20, files, nullptr);
    FakeClock clock;
    std::atomic<int> running{kFetchRunning};
    const auto task = engine.CreateTask({u"u", name, u"D:\\dl"});
    engine.StartTask(task);
    // The 300 KiB extra is far under the floor and still passes.
    EXPECT_EQ(WatchTask(engine, task, watch, clock, running), c.outcome) << c.name;
  }
}

// The name the engine reports for a finished file: another bare name is moved to the item's
// path; the same name in other letter case is the item's file already; a name with folders
// is never followed.
struct ReportedNameCase {
  const char* name;
  const wchar_t* reported;
  bool itemFileThere;  // the file system already has the item's file (it ignores case)
  TaskWatch::Outcome outcome;
  std::vector<std::wstring> moved;
  // Whether a file stays under the reported name in kDir.
  bool reportedFileStays;
};

class ReportedNameTest : public ::testing::TestWithParam<ReportedNameCase> {};

TEST_P(ReportedNameTest, OnlyABareOtherNameIsMoved) {
  const ReportedNameCase& c = GetParam();
  LinkScript s = Script({kDone});
  s.fileName = c.reported;
  std::map<std::wstring, LinkScript> scripts{{L"u", s}};
  FakeFiles files;
  ScriptedEngine engine(scripts, files);
  COnlinefileinfo item;
  item.fileName = L"win10.iso";
  // With itemFileThere, the item's path already holds a good file, which is what a
  // case-insensitive disk would show for WIN10.ISO.
  if (c.itemFileThere) files.files[L"D:\\dl\\win10.iso"] = {8 * kMiB, true};
  TaskWatch watch(item, kDir, 20, files, nullptr);
  FakeClock clock;
  std::atomic<int> running{kFetchRunning};
  const auto h = engine.CreateTask({u"u", u"win10.iso", u"D:\\dl"});
  engine.StartTask(h);
  EXPECT_EQ(WatchTask(engine, h, watch, clock, running), c.outcome);
  EXPECT_EQ(files.moved, c.moved);
  // The item's path holds a file exactly when the outcome is done.
  EXPECT_EQ(files.files.count(L"D:\\dl\\win10.iso"), c.outcome.event == kFetchItemDone ? 1u : 0u);
  EXPECT_EQ(files.files.count(kDir + L"\\" + c.reported), c.reportedFileStays ? 1u : 0u);
}

// The part-final file is moved and leaves no copy behind. "WIN10.ISO" matches the target ignoring
// case, so nothing moves and both map entries stay. The name with folders fails as a bad file and
// is neither moved nor deleted.
INSTANTIATE_TEST_SUITE_P(Names, ReportedNameTest,
                         ::testing::Values(ReportedNameCase{"another_name_is_moved_to_the_items_path",
                                                            L"WIN10.ISO.part-final",
                                                            false,
                                                            {kFetchItemDone, 0},
                                                            {L"D:\\dl\\WIN10.ISO.part-final>D:\\dl\\win10.iso"},
                                                            false},
                                           ReportedNameCase{"the_same_name_in_other_letter_case_is_not_moved",
                                                            L"WIN10.ISO",
                                                            true,
                                                            {kFetchItemDone, 0},
                                                            {},
                                                            true},
                                           ReportedNameCase{"a_name_with_folders_is_never_moved",
                                                            L"..\\..\\Windows\\evil.dll",
                                                            false,
                                                            {kFetchFailed, kFetchCodeBadFile},
                                                            {},
                                                            true}),
                         [](const auto& info) { return std::string(info.param.name); });

// One task on link "u", started and watched with a fake clock until the watch ends.
struct WatchedTask {
  // Members are built in declaration order: scripts and files before the engine that refers to
  // them, item before the watch, and the task last, once the engine exists.
  WatchedTask(LinkScript script, int maxRetry)
      : scripts{{L"u", std::move(script)}},
        engine(scripts, files),
        watch(item, kDir, maxRetry, files, nullptr),
        task(engine.CreateTask({u"u", u"x", u"D:\\dl"})) {
    engine.StartTask(task);
  }
  // Returns nullopt when the watch ends without an outcome.
  std::optional<TaskWatch::Outcome> Watch() { return WatchTask(engine, task, watch, clock, running); }

  std::map<std::wstring, LinkScript> scripts;
  FakeFiles files;
  ScriptedEngine engine;
  COnlinefileinfo item;
  TaskWatch watch;
  FakeClock clock;
  std::atomic<int> running{kFetchRunning};
  std::uint32_t task;
};

TEST(WatchTaskTest, EndsWithoutAWordWhenTheRunStops) {
  WatchedTask t(Script({kFlowing}), 20);
  t.clock.onTick = [&](unsigned long long now) {
    // A change of run state away from running ends the watch after the sleep in which it happened,
    // with no outcome.
    if (now == 3000) t.running = kFetchPaused;
  };
  EXPECT_FALSE(t.Watch().has_value());
  EXPECT_EQ(t.clock.now, 3000u);
}

TEST(WatchTaskTest, AStopOfThePagesWorkersEndsTheWatchAtOnce) {
  WatchedTask t(Script({kFlowing}), 20);
  // Sleep returns false at 2 s. The watch ends there and leaves the run state as it was.
  t.clock.onTick = [&](unsigned long long now) { t.clock.stopAt = now == 2000; };
  EXPECT_FALSE(t.Watch().has_value());
  EXPECT_EQ(t.clock.now, 2000u);
  EXPECT_EQ(t.running.load(), kFetchRunning);
}

TEST(WatchTaskTest, PollsWithoutAnAnswerChangeNothing) {
  // Polls without an answer leave the stall count at 0, even with a limit of 2 over 30 s. Only the
  // change to idle ends the watch.
  WatchedTask t(Script({}), 2);  // never answers
  t.clock.onTick = [&](unsigned long long now) {
    if (now == 30000) t.running = kFetchIdle;
  };
  EXPECT_FALSE(t.Watch().has_value());
  EXPECT_EQ(t.watch.StallCount(), 0);
}

// The engine is asked for the item's file under its unchecked name; the file is checked
// there, and only one that passes is given the final name. A program ended during the
// check leaves no file under the final name; a rejected file never has it.
TEST(WatchTaskTest, OnlyAnAcceptedFileTakesItsFinalName) {
  for (const bool good : {true, false}) {
    SCOPED_TRACE(good ? "accepted" : "rejected");
    std::map<std::wstring, LinkScript> scripts{{L"http://h/a", Script({kDone}, 8 * kMiB, good)}};
    FakeFiles files;
    ScriptedEngine engine(scripts, files);
    COnlinefileinfo item;
    item.fileName = L"big.iso";
    item.state = 1;
    item.linkIndex = 0;
    item.linkCount = 1;
    const std::vector<CFileLinkInfo> links{{0, L"http://h/a"}};
    // A one-item fetcher over a one-link table. kFetchGo creates and starts the task and returns
    // kWatch.
    PackageFetcher fetcher(&engine, links, kDir);
    fetcher.Begin({&item});
    ASSERT_EQ(fetcher.OnEvent(kFetchGo, 0), PackageFetcher::Step::kWatch);
    // The task's file name carries ".unchecked", so the engine's file arrives under that name.
    EXPECT_EQ(engine.tasks.at(fetcher.Task()).fileName, L"big.iso.unchecked");
    TaskWatch watch(item, kDir, 20, files, nullptr);
    FakeClock clock;
    const auto outcome = WatchTask(engine, fetcher.Task(), watch, clock, fetcher.RunState());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->event, good ? kFetchItemDone : kFetchFailed);
    // No file sat under the final name during the check. The unchecked file is gone either way:
    // moved when good, deleted when not.
    EXPECT_TRUE(files.finalNameDuringCheck.empty());
    EXPECT_EQ(files.files.count(kDir + L"\\big.iso"), good ? 1u : 0u);
    EXPECT_EQ(files.files.count(kDir + L"\\big.iso.unchecked"), 0u);
  }
}

// ---- the queue ---------------------------------------------------------------------

// Items and their links; the driver plays the page: every kWatch runs a watcher to its
// outcome and hands the outcome back.
class QueueTest : public ::testing::Test {
 protected:
  // Appends the item's links to the shared table and gives the item the span from linkIndex to
  // linkIndex + linkCount - 1. A script keyed by address applies to every link with that address.
  COnlinefileinfo& AddItem(const std::wstring& name, std::vector<std::pair<std::wstring, LinkScript>> itemLinks,
                           int required = 1) {
    // Items live behind unique_ptr, so the pointers given to Begin and the references returned
    // here stay valid as items_ grows.
    auto item = std::make_unique<COnlinefileinfo>();
    item->key = name;
    item->fileName = name;
    item->required = required;
    item->state = 1;
    item->linkIndex = static_cast<int>(links_.size());
    item->linkCount = static_cast<int>(itemLinks.size());
    item->linkCursor = 7;  // a previous run's cursor: Begin starts again at 0
    for (auto& [url, script] : itemLinks) {
      links_.push_back({0, url});
      scripts_[url] = script;
    }
    items_.push_back(std::move(item));
    return *items_.back();
  }

  // Plays the driver. Each kWatch gets a fresh TaskWatch, so the stall count starts over for each
  // link, and its outcome goes back through OnEvent. A watch that ends without an outcome returns
  // the kWatch step as it is.
  PackageFetcher::Step Run(int firstEvent = kFetchGo, int firstCode = 0) {
    std::vector<COnlinefileinfo*> queue;
    for (auto& i : items_) queue.push_back(i.get());
    fetcher_.Begin(queue);
    PackageFetcher::Step step = fetcher_.OnEvent(firstEvent, firstCode);
    while (step == PackageFetcher::Step::kWatch) {
      TaskWatch watch(*fetcher_.CurrentItem(), kDir, maxRetry_, files_, nullptr);
      const auto outcome = WatchTask(engine_, fetcher_.Task(), watch, clock_, fetcher_.RunState());
      if (!outcome) return step;
      step = fetcher_.OnEvent(outcome->event, outcome->code);
    }
    return step;
  }

  bool Has(const std::wstring& name) { return files_.files.count(kDir + L"\\" + name) > 0; }

  std::vector<std::unique_ptr<COnlinefileinfo>> items_;
  std::vector<CFileLinkInfo> links_;
  std::map<std::wstring, LinkScript> scripts_;
  FakeFiles files_;
  // engine_ is declared after scripts_ and files_, and fetcher_ after engine_ and links_, so each
  // is built after what it refers to. The single clock_ adds up time over every link of a run.
  ScriptedEngine engine_{scripts_, files_};
  FakeClock clock_;
  int maxRetry_ = 20;
  PackageFetcher fetcher_{&engine_, links_, kDir};
};

// One second of data, then completion.
LinkScript Good() {
  return Script({kFlowing, kDone});
}
// Refuses to start and has no reports.
LinkScript Dead() {
  LinkScript s;
  s.starts = false;
  return s;
}
LinkScript Fails(std::int32_t code) {
  return Script({kFlowing, Report(TaskState::kFailed, 0, code)});
}
LinkScript Damaged() {
  return Script({kFlowing, kDone}, 8 * kMiB, false);
}
// Waits for ever, so it always reaches the stall limit.
LinkScript Stalled() {
  return Script({kWaiting});
}

using Step = PackageFetcher::Step;

struct QueueCase {
  const char* name;
  // per item: links (name, script) and required
  std::vector<std::tuple<std::wstring, std::vector<std::pair<std::wstring, LinkScript>>, int>> items;
  Step step;
  std::vector<std::wstring> started;  // addresses started, in order
  std::vector<std::wstring> present;  // item files in the download folder at the end
  // Checked only when the run ends with kRequiredFailed.
  int failedCode;
};

class QueueTableTest : public QueueTest, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(QueueTableTest, FetchesFromTheLinksInTurn) {
  const QueueCase& c = GetParam();
  for (const auto& [name, links, required] : c.items) AddItem(name, links, required);
  const Step step = Run();
  EXPECT_EQ(step, c.step);
  EXPECT_EQ(engine_.started, c.started);
  std::vector<std::wstring> present;
  for (const auto& [name, links, required] : c.items)
    if (Has(name)) present.push_back(name);
  EXPECT_EQ(present, c.present);
  if (step == Step::kRequiredFailed) {
    EXPECT_EQ(fetcher_.FailedCode(), c.failedCode);
  }
  // Whatever the step, the run must end idle.
  EXPECT_EQ(fetcher_.State(), kFetchIdle);
  // Every task the engine was asked for is given back.
  EXPECT_EQ(engine_.deleted, engine_.created);
}

// A dead link is never recorded as started. A required item that fails on every link ends the run
// before later items start, while an optional one is skipped. Engine code 1 ends an item's links
// at once, so p2 and x2 are never tried. A required item that runs out of links with none started
// reports code 0.
INSTANTIATE_TEST_SUITE_P(
    Runs, QueueTableTest,
    ::testing::Values(
        QueueCase{"image_and_package",
                  {{L"os.iso", {{L"o1", Good()}}, 1}, {L"pe.wim", {{L"p1", Good()}}, 1}},
                  Step::kAllDone,
                  {L"o1", L"p1"},
                  {L"os.iso", L"pe.wim"},
                  0},
        QueueCase{"dead_first_link",
                  {{L"os.iso", {{L"o1", Dead()}, {L"o2", Good()}}, 1}},
                  Step::kAllDone,
                  {L"o2"},
                  {L"os.iso"},
                  0},
        QueueCase{"failing_first_link",
                  {{L"os.iso", {{L"o1", Fails(404)}, {L"o2", Good()}}, 1}},
                  Step::kAllDone,
                  {L"o1", L"o2"},
                  {L"os.iso"},
                  0},
        QueueCase{"ended_first_link",
                  {{L"os.iso", {{L"o1", Script({Report(TaskState::kEnded, 0, 8)})}, {L"o2", Good()}}, 1}},
                  Step::kAllDone,
                  {L"o1", L"o2"},
                  {L"os.iso"},
                  0},
        QueueCase{"damaged_first_link",
                  {{L"os.iso", {{L"o1", Damaged()}, {L"o2", Good()}}, 1}},
                  Step::kAllDone,
                  {L"o1", L"o2"},
                  {L"os.iso"},
                  0},
        QueueCase{"stalled_first_link",
                  {{L"os.iso", {{L"o1", Stalled()}, {L"o2", Good()}}, 1}},
                  Step::kAllDone,
                  {L"o1", L"o2"},
                  {L"os.iso"},
                  0},
        QueueCase{"only_link_damaged",
                  {{L"os.iso", {{L"o1", Damaged()}}, 1}, {L"pe.wim", {{L"p1", Good()}}, 1}},
                  Step::kRequiredFailed,
                  {L"o1"},
                  {},
                  kFetchCodeBadFile},
        QueueCase{
            "no_link_starts", {{L"os.iso", {{L"o1", Dead()}, {L"o2", Dead()}}, 1}}, Step::kRequiredFailed, {}, {}, 0},
        QueueCase{"item_without_links", {{L"os.iso", {}, 1}}, Step::kRequiredFailed, {}, {}, 0},
        QueueCase{"optional_item_skipped",
                  {{L"os.iso", {{L"o1", Good()}}, 1},
                   {L"extra.zip", {{L"x1", Fails(2)}, {L"x2", Damaged()}}, 0},
                   {L"pe.wim", {{L"p1", Good()}}, 1}},
                  Step::kAllDone,
                  {L"o1", L"x1", L"x2", L"p1"},
                  {L"os.iso", L"pe.wim"},
                  0},
        QueueCase{"optional_without_links_skipped",
                  {{L"extra.zip", {}, 0}, {L"pe.wim", {{L"p1", Good()}}, 1}},
                  Step::kAllDone,
                  {L"p1"},
                  {L"pe.wim"},
                  0},
        // The engine's code 1 (the disk is full): no other address can help.
        QueueCase{"code_one_ends_the_links",
                  {{L"os.iso", {{L"o1", Good()}}, 1}, {L"pe.wim", {{L"p1", Fails(1)}, {L"p2", Good()}}, 1}},
                  Step::kRequiredFailed,
                  {L"o1", L"p1"},
                  {L"os.iso"},
                  1},
        QueueCase{"code_one_skips_an_optional_item",
                  {{L"extra.zip", {{L"x1", Fails(1)}, {L"x2", Good()}}, 0}, {L"pe.wim", {{L"p1", Good()}}, 1}},
                  Step::kAllDone,
                  {L"x1", L"p1"},
                  {L"pe.wim"},
                  0},
        QueueCase{"empty_queue", {}, Step::kAllDone, {}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueueTest, ALinkOutsideTheLinkTableIsPassedOver) {
  // os.iso spans indexes 0 to 2 of a table with one entry; o1 succeeds, so the file is fetched.
  COnlinefileinfo& item = AddItem(L"os.iso", {{L"o1", Good()}});
  item.linkCount = 3;  // two more than the table holds
  item.linkIndex = 0;
  // The copy starts at index 5, where the table has no link, so it fails as a required item
  // without starting anything. item stays valid across push_back because it lives in its own
  // allocation.
  items_.push_back(std::make_unique<COnlinefileinfo>(item));
  items_.back()->linkIndex = 5;
  items_.back()->fileName = L"other.iso";
  EXPECT_EQ(Run(), Step::kRequiredFailed);
  EXPECT_TRUE(Has(L"os.iso"));
  EXPECT_EQ(engine_.started, (std::vector<std::wstring>{L"o1"}));
}

TEST_F(QueueTest, TheStallLimitComesFromTheCatalogue) {
  maxRetry_ = 4;
  AddItem(L"os.iso", {{L"o1", Stalled()}, {L"o2", Good()}});
  // o1 only waits: the count is armed at 0 s and o1 stalls at 4 s. o2 then reports data at 4 s and
  // completion at 5 s.
  EXPECT_EQ(Run(), Step::kAllDone);
  // Four seconds of waiting after the first report on the first link, one on the second.
  EXPECT_EQ(clock_.now, 4000u + 1000u);
}

TEST_F(QueueTest, AnUnavailableEngineEndsTheRun) {
  AddItem(L"os.iso", {{L"o1", Good()}});
  // A failure with kFetchCodeEngineUnavailable as the first event ends the run before any task is
  // created.
  EXPECT_EQ(Run(kFetchFailed, kFetchCodeEngineUnavailable), Step::kEngineUnavailable);
  EXPECT_TRUE(engine_.created.empty());
  EXPECT_EQ(fetcher_.State(), kFetchIdle);
}

TEST_F(QueueTest, NoEngineMeansNoLinkStarts) {
  AddItem(L"os.iso", {{L"o1", Good()}});
  // Without an engine no link can start, so the required item fails.
  fetcher_.SetEngine(nullptr);
  EXPECT_EQ(Run(), Step::kRequiredFailed);
}

TEST_F(QueueTest, EventsOutsideARunAreIgnored) {
  AddItem(L"os.iso", {{L"o1", Good()}});
  // Before Begin, events return kNothing and create no task.
  EXPECT_EQ(fetcher_.OnEvent(kFetchGo, 0), Step::kNothing);
  EXPECT_EQ(fetcher_.OnEvent(kFetchItemDone, 0), Step::kNothing);
  EXPECT_TRUE(engine_.created.empty());
}

TEST_F(QueueTest, CancelStopsAndDeletesTheTaskAndKeepsWhatWasFetched) {
  AddItem(L"os.iso", {{L"o1", Good()}});
  AddItem(L"pe.wim", {{L"p1", Script({kFlowing})}});
  // os.iso completes at 1 s. p1 flows for ever, so the Cancel at 10 s is what ends the run.
  clock_.onTick = [&](unsigned long long now) {
    if (now == 10000) fetcher_.Cancel();
  };
  Run();
  EXPECT_EQ(fetcher_.State(), kFetchIdle);
  EXPECT_TRUE(Has(L"os.iso"));
  // The cancelled task is deleted as well, and os.iso is kept.
  EXPECT_EQ(engine_.deleted, engine_.created);
  EXPECT_EQ(fetcher_.OnEvent(kFetchFailed, 2), Step::kNothing);  // a late word changes nothing
}

// Pause and resume by hand: the driver's loop is unrolled.
class PauseTest : public QueueTest {
 protected:
  Step Begin() {
    std::vector<COnlinefileinfo*> queue;
    for (auto& i : items_) queue.push_back(i.get());
    fetcher_.Begin(queue);
    return fetcher_.OnEvent(kFetchGo, 0);
  }
  std::optional<TaskWatch::Outcome> Watch() {
    TaskWatch watch(*fetcher_.CurrentItem(), kDir, maxRetry_, files_, nullptr);
    return WatchTask(engine_, fetcher_.Task(), watch, clock_, fetcher_.RunState());
  }
};

TEST_F(PauseTest, PauseStopsTheTaskAndResumeStartsTheSameOne) {
  AddItem(L"os.iso", {{L"o1", Script({kFlowing, kFlowing, kFlowing, kDone})}});
  ASSERT_EQ(Begin(), Step::kWatch);
  const std::uint32_t task = fetcher_.Task();
  // The pause comes from within the watcher's sleep. The task is stopped and the watch returns
  // without an outcome.
  clock_.onTick = [&](unsigned long long now) {
    if (now == 2000) {
      EXPECT_TRUE(fetcher_.Pause());
    }
  };
  EXPECT_FALSE(Watch().has_value());  // the watcher ends quietly
  EXPECT_EQ(fetcher_.State(), kFetchPaused);
  EXPECT_FALSE(engine_.tasks[task].running);
  clock_.onTick = nullptr;
  // Resume restarts the same handle. Its poll count carries on, so the remaining reports lead to
  // completion.
  ASSERT_EQ(fetcher_.Resume(), Step::kWatch);
  EXPECT_EQ(fetcher_.Task(), task);
  const auto outcome = Watch();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(fetcher_.OnEvent(outcome->event, outcome->code), Step::kAllDone);
  EXPECT_TRUE(Has(L"os.iso"));
}

TEST_F(PauseTest, ARefusedRestartCountsAsAFailedLink) {
  AddItem(L"os.iso", {{L"o1", Script({kFlowing})}, {L"o2", Good()}});
  ASSERT_EQ(Begin(), Step::kWatch);
  ASSERT_TRUE(fetcher_.Pause());
  // The engine refuses to restart o1. Resume then handles o1 as a failed link: it deletes o1's
  // task, starts o2 and still returns kWatch.
  engine_.refuseRestart = true;
  ASSERT_EQ(fetcher_.Resume(), Step::kWatch);
  EXPECT_EQ(engine_.started, (std::vector<std::wstring>{L"o1", L"o2"}));
  EXPECT_EQ(engine_.deleted.size(), 1u);
}

TEST_F(PauseTest, AnOutcomePostedJustBeforeThePauseIsActedOnAtResume) {
  AddItem(L"os.iso", {{L"o1", Good()}});
  AddItem(L"pe.wim", {{L"p1", Good()}});
  ASSERT_EQ(Begin(), Step::kWatch);
  // The outcome exists before Pause but reaches OnEvent only after it.
  const auto outcome = Watch();  // the image is done and its word is on its way
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(fetcher_.Pause());
  // While paused the outcome is held and not applied, so the index stays at 0.
  EXPECT_EQ(fetcher_.OnEvent(outcome->event, outcome->code), Step::kNothing);
  EXPECT_EQ(fetcher_.CurrentIndex(), 0);
  // Resume applies the held outcome first, moving on to pe.wim and starting p1 without restarting
  // o1.
  ASSERT_EQ(fetcher_.Resume(), Step::kWatch);
  EXPECT_EQ(fetcher_.CurrentIndex(), 1);
  EXPECT_EQ(engine_.started, (std::vector<std::wstring>{L"o1", L"p1"}));
}

TEST_F(PauseTest, NothingToPauseOutsideATask) {
  // No task has begun, so Pause refuses and Resume does nothing.
  EXPECT_FALSE(fetcher_.Pause());
  EXPECT_EQ(fetcher_.Resume(), Step::kNothing);
}

}  // namespace
}  // namespace brisane::catalogue
