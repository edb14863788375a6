// The download engine against the loopback test server (started by the ctest fixture,
// which leaves its port in testserver.port beside this program).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/down_wrapper.h"
#include "catalogue/download_task_record.h"
#include "catalogue/http_request.h"
#include "download_task.h"
#include "support/loopback_server.h"
#include "support/test_paths.h"

namespace brisane::catalogue {
namespace {

using test::ExeDir;
using test::Server;
using test::ServerPort;

// The test server's synthetic file content.
std::string Expected(std::uint64_t size, std::uint64_t seed) {
  std::string data(size, '\0');
  for (std::uint64_t i = 0; i < size; ++i) {
    const std::uint64_t j = i % 1048573;
    data[i] = static_cast<char>((31 * j * j + 7 * j + seed) % 251);
  }
  return data;
}

std::string ReadAll(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Get(const std::wstring& url) {
  HttpSession session(L"test");
  HttpRequest request;
  std::string body;
  if (request.Open(session, url) != HttpRequest::Result::kOk) return body;
  char buffer[4096];
  for (long long n; (n = request.Read(buffer, sizeof buffer)) > 0;) body.append(buffer, n);
  return body;
}

// Body bytes the server sent for `path` since the last reset.
long long SentFor(const std::string& path) {
  const std::string stats = Get(Server() + L"/_stats");
  const auto at = stats.find("\"" + path + "\": ");
  return at == std::string::npos ? 0 : std::stoll(stats.substr(at + path.size() + 4));
}

class EngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_GT(ServerPort(), 0) << "no testserver.port beside the test";
    ASSERT_TRUE(test::TrustTestAuthority()) << "no tls\\ca.cer beside the test";
    ASSERT_EQ(EnsureDownloadEngine(engine_, ExeDir() + L"\\" + DownloadEngineFileName()), 1);
  }
  static void TearDownTestSuite() {
    if (engine_ && engine_->UnInit) engine_->UnInit();
    engine_.reset();
  }
  void SetUp() override {
    folder_ = brisane::test::MakeScratchFolder(L"engine");
    Get(Server() + L"/_reset");
  }

  std::uint32_t Create(const std::wstring& url, const std::wstring& name) {
    std::vector<unsigned char> block(task_params::kSize);
    EncodeTaskParams({std::u16string(url.begin(), url.end()), std::u16string(name.begin(), name.end()),
                      std::u16string(folder_.begin(), folder_.end())},
                     block.data());
    const std::uint32_t task = engine_->CreateTask(block.data());
    EXPECT_NE(task, 0u);
    ::DeleteFileW((folder_ + L"\\" + name).c_str());
    ::DeleteFileW((folder_ + L"\\" + name + L".bdpart").c_str());
    ::DeleteFileW((folder_ + L"\\" + name + L".bdpart.state").c_str());
    return task;
  }

  TaskSnapshot Query(std::uint32_t task) {
    std::vector<unsigned char> record(task_info::kSize);
    TaskSnapshot preset;
    EncodeTaskInfo(preset, record.data());
    EXPECT_EQ(engine_->QueryTaskInfo(task, record.data()), 1);
    return DecodeTaskInfo(record.data());
  }

  // Polls until the task leaves the running states; records the most sources seen.
  TaskSnapshot Wait(std::uint32_t task, int* maxSources = nullptr, int seconds = 60) {
    TaskSnapshot s;
    for (int i = 0; i < seconds * 20; ++i) {
      s = Query(task);
      if (maxSources) *maxSources = std::max(*maxSources, s.activeSources);
      if (s.state != TaskState::kDownloading && s.state != TaskState::kWaiting) return s;
      ::Sleep(50);
    }
    ADD_FAILURE() << "task did not end";
    return s;
  }

  std::wstring Path(const std::wstring& name) { return folder_ + L"\\" + name; }

  static std::unique_ptr<DownWrapper> engine_;
  std::wstring folder_;
};
std::unique_ptr<DownWrapper> EngineTest::engine_;

// A server that holds each connection to a small rate: the engine opens more connections
// (up to eight) and the file still comes whole and exact.
TEST_F(EngineTest, FetchesWithMoreConnectionsWhenEachIsHeldBackWhileAnotherThreadQueries) {
  const std::uint64_t size = 6 * 1024 * 1024 + 17;
  const std::uint32_t task = Create(Server() + L"/gen/6291473/5?rate=400000", L"multi.bin");
  std::atomic<bool> done{false};
  std::thread hammer([&] {  // queries from another thread must be safe at any moment
    std::vector<unsigned char> record(task_info::kSize);
    while (!done) engine_->QueryTaskInfo(task, record.data());
  });
  ASSERT_EQ(engine_->StartTask(task), 1);
  int sources = 0;
  const TaskSnapshot s = Wait(task, &sources);
  done = true;
  hammer.join();
  EXPECT_EQ(s.state, TaskState::kComplete) << s.error;
  EXPECT_EQ(s.total, size);
  EXPECT_EQ(s.done, size);
  EXPECT_EQ(s.allowedSources, 8);
  EXPECT_GT(sources, 4);
  EXPECT_TRUE(s.fileName == u"multi.bin");
  EXPECT_TRUE(ReadAll(Path(L"multi.bin")) == Expected(size, 5));
  EXPECT_FALSE(Exists(Path(L"multi.bin.bdpart")));
  EXPECT_FALSE(Exists(Path(L"multi.bin.bdpart.state")));
  EXPECT_EQ(engine_->DeleteTask(task), 1);
}

// A server that turns further connections away (503) while it serves three: the engine
// keeps to three, reports them as allowed, and the refusals do not fail the download.
TEST_F(EngineTest, KeepsToTheConnectionsAServerAccepts) {
  const std::uint64_t size = 4 * 1024 * 1024;
  const std::uint32_t task = Create(Server() + L"/gen/4194304/6?rate=400000&maxconns=3", L"three.bin");
  ASSERT_EQ(engine_->StartTask(task), 1);
  const TaskSnapshot s = Wait(task);
  EXPECT_EQ(s.state, TaskState::kComplete) << s.error;
  EXPECT_EQ(s.allowedSources, 3);
  EXPECT_TRUE(ReadAll(Path(L"three.bin")) == Expected(size, 6));
  EXPECT_EQ(engine_->DeleteTask(task), 1);
}

TEST_F(EngineTest, ResumesAfterStopWithoutFetchingAgain) {
  const std::uint64_t size = 6 * 1024 * 1024;
  const std::uint32_t task = Create(Server() + L"/gen/6291456/9?rate=300000", L"resume.bin");
  ASSERT_EQ(engine_->StartTask(task), 1);
  ::Sleep(1500);
  engine_->StopTask(task);
  TaskSnapshot s = Query(task);
  EXPECT_EQ(s.state, TaskState::kEnded);
  EXPECT_EQ(s.error, kErrStopped);
  EXPECT_GT(s.done, 0u);
  EXPECT_LT(s.done, size);
  EXPECT_FALSE(Exists(Path(L"resume.bin")));  // never under the final name unless complete
  EXPECT_TRUE(Exists(Path(L"resume.bin.bdpart")));
  const long long before = SentFor("/gen/6291456/9");

  ASSERT_EQ(engine_->StartTask(task), 1);
  s = Wait(task);
  EXPECT_EQ(s.state, TaskState::kComplete) << s.error;
  EXPECT_TRUE(ReadAll(Path(L"resume.bin")) == Expected(size, 9));
  // What was on disk is not fetched again (allow a buffer in flight per connection when stopped).
  EXPECT_LT(SentFor("/gen/6291456/9"), static_cast<long long>(size) + 8 * 256 * 1024 + 1) << before;
  engine_->DeleteTask(task);
}

// Where each request for `path` asked to start since the last reset (the first-byte probe,
// "bytes=0-0", left out; a request without a range counts as from 0).
std::vector<std::uint64_t> RangeStartsFor(const std::string& path) {
  const std::string log = Get(Server() + L"/_ranges");
  std::vector<std::uint64_t> starts;
  const auto at = log.find("\"" + path + "\": [");
  if (at == std::string::npos) return starts;
  const std::string list = log.substr(at, log.find(']', at) - at);
  for (std::size_t q = list.find("[\""); q != std::string::npos; q = list.find(", \"", q + 1)) {
    const std::size_t open = list.find('"', q) + 1;
    const std::string header = list.substr(open, list.find('"', open) - open);
    if (header == "bytes=0-0") continue;
    starts.push_back(header.rfind("bytes=", 0) == 0 ? std::stoull(header.substr(6)) : 0);
  }
  return starts;
}

// A resume record that claims more than its partial file holds (forged, or left by a crash
// that lost the file's end) is believed only as far as the file goes: the bytes there are
// kept, the rest is asked for again, and the file ends whole.
TEST_F(EngineTest, AResumeRecordClaimingMoreThanItsPartialFileKeepsOnlyWhatTheFileHolds) {
  const std::uint64_t size = 6 * 1024 * 1024;
  const std::string path = "/gen/6291456/12";
  const std::wstring url = Server() + L"/gen/6291456/12";
  const std::string record = "brisane-partial 2\nurl " + std::string(url.begin(), url.end()) +
                             "\nvalidator \"gen-6291456-12\"\ntotal 6291456\n";
  struct Case {
    const char* name;
    std::string segments;
    std::uint64_t partBytes;  // the partial file: this many bytes of the right data
    std::uint64_t firstAsked;
  };
  const Case cases[] = {
      {"all done over 3.1 MB", "segment 0 6291456 6291456\n", 3100000, 3100000},
      {"two pieces done over 2 MB", "segment 0 3000000 3000000\nsegment 3000000 6291456 3291456\n", 2000000, 2000000},
      {"a partial file longer than the file", "segment 0 6291456 6291456\n", size + 10, 0},
  };
  const std::string expected = Expected(size, 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t task = Create(url, L"forged.bin");
    {
      std::ofstream part(std::filesystem::path(Path(L"forged.bin.bdpart")), std::ios::binary);
      part << expected.substr(0, c.partBytes) << std::string(c.partBytes > size ? c.partBytes - size : 0, 'x');
      std::ofstream state(std::filesystem::path(Path(L"forged.bin.bdpart.state")), std::ios::binary);
      state << record << c.segments << "end\n";
    }
    Get(Server() + L"/_reset");
    ASSERT_EQ(engine_->StartTask(task), 1);
    const TaskSnapshot s = Wait(task);
    EXPECT_EQ(s.state, TaskState::kComplete) << s.error;
    EXPECT_TRUE(ReadAll(Path(L"forged.bin")) == expected);
    const std::vector<std::uint64_t> starts = RangeStartsFor(path);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(*std::min_element(starts.begin(), starts.end()), c.firstAsked);
    engine_->DeleteTask(task);
  }
}

TEST_F(EngineTest, ServersWithoutRangesRedirectsAndBriefDropsStillGiveTheWholeFile) {
  struct Case {
    const wchar_t* path;
    std::uint64_t size, seed;
    int allowed;
  };
  for (const Case& c :
       {Case{L"/gen/1000000/1?noranges=1", 1000000, 1, 1}, Case{L"/redirect/3/gen/2000000/2", 2000000, 2, 4},
        Case{L"/redirect/20/gen/2000000/5", 2000000, 5, 4},  // as many as are followed
        Case{L"/gen/2500000/3?drop=300000&times=4", 2500000, 3, 4},
        Case{L"/gen/900000/4?noranges=1&drop=100000&times=2", 900000, 4, 1}, Case{L"/gen/0/1", 0, 1, 1}}) {
    const std::uint32_t task = Create(Server() + c.path, L"whole.bin");
    ASSERT_EQ(engine_->StartTask(task), 1);
    const TaskSnapshot s = Wait(task);
    EXPECT_EQ(s.state, TaskState::kComplete) << s.error;
    EXPECT_EQ(s.allowedSources, c.allowed);
    EXPECT_TRUE(ReadAll(Path(L"whole.bin")) == Expected(c.size, c.seed));
    engine_->DeleteTask(task);
  }
}

TEST_F(EngineTest, FaultsEndInFailureWithAClearCode) {
  struct Case {
    std::wstring url;
    std::int32_t error;
  };
  const Case cases[] = {
      {Server() + L"/missing.iso", 404},
      {Server() + L"/gen/1000/1?status=403", 403},
      {Server() + L"/gen/2000000/1?drop=0", kErrShortBody},                // the body never comes
      {Server() + L"/gen/2000000/1?noranges=1&drop=5000", kErrShortBody},  // short every time
      {Server() + L"/gen/2000000/1?wronglen=1", kErrWrongLength},
      {Server() + L"/gen/2000000/1?rangeshits=1", kErrRangesRefused},
      {Server() + L"/gen/1125899906842624/1", kErrDiskFull},      // 1 PiB
      {Server() + L"/loop/gen/2000000/1", kErrTooManyRedirects},  // redirects to itself
      {Server() + L"/redirect/60/gen/2000000/1", kErrTooManyRedirects},
      {test::TlsServer("good") + L"/loop/gen/2000000/1", kErrTooManyRedirects},  // through the system's client
      {L"ftp://127.0.0.1/x", kErrBadAddress},
      {L"http://127.0.0.1:1/x", kErrNetwork},  // nobody listens
  };
  for (const Case& c : cases) {
    const std::uint32_t task = Create(c.url, L"fault.bin");
    ASSERT_EQ(engine_->StartTask(task), 1);
    const TaskSnapshot s = Wait(task);
    EXPECT_EQ(s.state, TaskState::kFailed) << std::string(c.url.begin(), c.url.end());
    EXPECT_EQ(s.error, c.error) << std::string(c.url.begin(), c.url.end());
    EXPECT_FALSE(Exists(Path(L"fault.bin")));
    engine_->StopTask(task);
    engine_->DeleteTask(task);
  }
}

// Servers without ranges: every retry starts over, and what ends under the final name is
// exactly one complete 200 body, never an error page or bytes left from an earlier try.
// The task runs in this process with a short receive time-out, so that a server that
// stops sending mid-body ("s": the try fails) costs a second, not fifteen.
TEST_F(EngineTest, PlainDownloadsKeepOnlyOneCompleteBody) {
  struct Case {
    const wchar_t* query;  // on /gen/786432/<seed>?noranges=1
    std::uint64_t seed;
    std::uint64_t wholeBytes;  // 0: the task must fail
    std::int32_t error = kErrNone;
  };
  const Case cases[] = {
      // No length announced: a broken body is not an end; the second try's clean end is.
      {L"&nolength=1&steps=200-500000s,200-300000e", 11, 300000},
      // An error page between tries is not file data.
      {L"&nolength=1&steps=200-500000s,503,200", 12, 786432},
      {L"&steps=200-500000s,503,200", 13, 786432},
      {L"&nolength=1&steps=200-500000s", 14, 0, kErrNetwork},
      {L"&steps=200-100000e,404", 15, 0, 404},
      {L"&chunked=1", 16, 786432},
      {L"&chunked=1&steps=200-200000s,200", 17, 786432},
      {L"&nolength=1", 18, 786432},
  };
  HttpTimeouts quick;
  quick.receiveMs = 1000;
  for (const Case& c : cases) {
    const std::wstring url = Server() + L"/gen/786432/" + std::to_wstring(c.seed) + L"?noranges=1" + c.query;
    const std::string label(url.begin(), url.end());
    ::DeleteFileW(Path(L"plain.bin").c_str());
    downengine::DownloadTask task(url, L"plain.bin", folder_, quick);
    ASSERT_TRUE(task.Start());
    TaskSnapshot s;
    for (int i = 0; i < 1200; ++i) {
      s = task.Snapshot();
      if (s.state != TaskState::kDownloading && s.state != TaskState::kWaiting) break;
      ::Sleep(50);
    }
    if (c.wholeBytes) {
      EXPECT_EQ(s.state, TaskState::kComplete) << label << " error " << s.error;
      EXPECT_EQ(s.done, c.wholeBytes) << label;
      const std::string got = ReadAll(Path(L"plain.bin"));
      EXPECT_EQ(got.size(), c.wholeBytes) << label;
      EXPECT_TRUE(got == Expected(786432, c.seed).substr(0, c.wholeBytes)) << label;
    } else {
      EXPECT_EQ(s.state, TaskState::kFailed) << label;
      EXPECT_EQ(s.error, c.error) << label;
      EXPECT_FALSE(Exists(Path(L"plain.bin"))) << label;
    }
    EXPECT_FALSE(Exists(Path(L"plain.bin.bdpart"))) << label;
  }
}

// The same downloads through the engine's own client (plain addresses) and through WinHTTP
// (what https:// addresses take): several connections, a server without ranges, redirects,
// a chunked body and a stop with a resume.
TEST_F(EngineTest, BothClientsGiveTheSameFiles) {
  struct Case {
    const wchar_t* path;
    std::uint64_t size, seed;
    bool stopOnce;  // stopped after a moment, then started again
  };
  const Case cases[] = {
      {L"/gen/3000017/31?rate=1000000", 3000017, 31, false},
      {L"/redirect/2/gen/1500000/32", 1500000, 32, false},
      {L"/gen/900000/33?noranges=1&chunked=1", 900000, 33, false},
      {L"/gen/2500000/34?rate=250000", 2500000, 34, true},
  };
  for (const bool system : {false, true}) {
    for (const Case& c : cases) {
      const std::wstring url = Server() + c.path;
      const std::string label = std::string(url.begin(), url.end()) + (system ? " (WinHTTP)" : " (own client)");
      ::DeleteFileW(Path(L"both.bin").c_str());
      downengine::DownloadTask task(url, L"both.bin", folder_);
      if (system) task.UseSystemClientOnly();
      ASSERT_TRUE(task.Start()) << label;
      if (c.stopOnce) {
        ::Sleep(700);
        task.Stop();
        EXPECT_EQ(task.Snapshot().state, TaskState::kEnded) << label;
        EXPECT_TRUE(Exists(Path(L"both.bin.bdpart"))) << label;
        ASSERT_TRUE(task.Start()) << label;
      }
      TaskSnapshot s;
      for (int i = 0; i < 1200; ++i) {
        s = task.Snapshot();
        if (s.state != TaskState::kDownloading && s.state != TaskState::kWaiting) break;
        ::Sleep(50);
      }
      EXPECT_EQ(s.state, TaskState::kComplete) << label << " error " << s.error;
      EXPECT_TRUE(ReadAll(Path(L"both.bin")) == Expected(c.size, c.seed)) << label;
    }
  }
}

// Over TLS under the test authority this prefix trusts: several connections, a stop, and a
// resume that fetches nothing twice. The certificate names a revocation list that nobody
// serves: its status cannot be learned, and the download goes on as a browser's would.
TEST_F(EngineTest, HttpsDownloadsWithSeveralConnectionsAndResumes) {
  const std::wstring server = test::TlsServer("good");
  ASSERT_FALSE(server.empty()) << "the test server serves no TLS";
  const std::uint64_t size = 6 * 1024 * 1024;
  const std::uint32_t task = Create(server + L"/gen/6291456/12?rate=300000", L"secure.bin");
  ASSERT_EQ(engine_->StartTask(task), 1);
  ::Sleep(2000);
  engine_->StopTask(task);
  TaskSnapshot s = Query(task);
  EXPECT_EQ(s.state, TaskState::kEnded) << s.error;
  EXPECT_GT(s.done, 0u);
  EXPECT_LT(s.done, size);
  EXPECT_FALSE(Exists(Path(L"secure.bin")));
  EXPECT_TRUE(Exists(Path(L"secure.bin.bdpart")));

  ASSERT_EQ(engine_->StartTask(task), 1);
  int sources = 0;
  s = Wait(task, &sources);
  EXPECT_EQ(s.state, TaskState::kComplete) << s.error;
  EXPECT_GT(sources, 1);
  EXPECT_TRUE(ReadAll(Path(L"secure.bin")) == Expected(size, 12));
  EXPECT_LT(SentFor("/gen/6291456/12"), static_cast<long long>(size) + 8 * 256 * 1024 + 1);
  engine_->DeleteTask(task);
}

// A certificate that is not trusted, is another host's, has expired or is revoked ends the
// task at once with its own code (no retries), before anything is written.
TEST_F(EngineTest, RefusesServersWhoseCertificateIsNotSafe) {
  for (const char* certificate : {"untrusted", "wronghost", "expired", "revoked-engine"}) {
    const std::wstring server = test::TlsServer(certificate);
    ASSERT_FALSE(server.empty()) << certificate;
    const std::uint32_t task = Create(server + L"/gen/2000000/13", L"unsafe.bin");
    ASSERT_EQ(engine_->StartTask(task), 1);
    const TaskSnapshot s = Wait(task);
    EXPECT_EQ(s.state, TaskState::kFailed) << certificate;
    EXPECT_EQ(s.error, kErrNotSafe) << certificate;
    EXPECT_FALSE(Exists(Path(L"unsafe.bin"))) << certificate;
    EXPECT_FALSE(Exists(Path(L"unsafe.bin.bdpart"))) << certificate;
    engine_->DeleteTask(task);
  }
  // At most the first byte the engine's first request asks for (the revocation is judged as
  // that request goes out), never the file.
  EXPECT_LE(SentFor("/gen/2000000/13"), 1);
}

TEST_F(EngineTest, RefusesFileNamesOutsideTheSaveFolderAndDeviceNames) {
  for (const wchar_t* name : {L"..\\escape.bin", L"NUL", L"COM1.iso", L"CONOUT$", L". .", L"a.iso."}) {
    const std::uint32_t task = Create(Server() + L"/gen/100/1", name);
    ASSERT_EQ(engine_->StartTask(task), 1);
    const TaskSnapshot s = Wait(task);
    EXPECT_EQ(s.state, TaskState::kFailed) << std::string(name, name + wcslen(name));
    EXPECT_EQ(s.error, kErrBadTask) << std::string(name, name + wcslen(name));
    engine_->DeleteTask(task);
  }
}

// A disk that takes its time must not freeze the progress display: the query answers while
// a write is held up, with ranges and without.
TEST_F(EngineTest, ProgressQueriesDoNotWaitForTheDisk) {
  const std::pair<const wchar_t*, int> cases[] = {{L"/gen/2000000/21", 21}, {L"/gen/2000000/22?noranges=1", 22}};
  for (const auto& [path, seed] : cases) {
    downengine::DownloadTask task(Server() + path, L"slowdisk.bin", folder_);
    HANDLE writing = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> first{true};
    task.SetWriteHook([&] {
      if (!first.exchange(false)) return;
      ::SetEvent(writing);
      ::WaitForSingleObject(release, 20000);
    });
    ASSERT_TRUE(task.Start());
    ASSERT_EQ(::WaitForSingleObject(writing, 20000), WAIT_OBJECT_0);
    HANDLE answered = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread query([&] {
      task.Snapshot();
      ::SetEvent(answered);
    });
    // Generous: the query either answers at once or waits for the whole held-up write.
    EXPECT_EQ(::WaitForSingleObject(answered, 10000), WAIT_OBJECT_0) << std::string(path, path + wcslen(path));
    ::SetEvent(release);
    query.join();
    TaskSnapshot s;
    for (int i = 0; i < 1200; ++i) {
      s = task.Snapshot();
      if (s.state != TaskState::kDownloading && s.state != TaskState::kWaiting) break;
      ::Sleep(50);
    }
    EXPECT_EQ(s.state, TaskState::kComplete) << s.error;
    EXPECT_TRUE(ReadAll(Path(L"slowdisk.bin")) == Expected(2000000, seed));
    ::DeleteFileW(Path(L"slowdisk.bin").c_str());
    for (HANDLE h : {writing, release, answered}) ::CloseHandle(h);
  }
}

TEST(DownWrapperTest, SecondEnsureKeepsTheLoadedEngine) {
  std::unique_ptr<DownWrapper> engine;
  ASSERT_EQ(EnsureDownloadEngine(engine, ExeDir() + L"\\fake_engine.dll"), 1);
  DownWrapper* first = engine.get();
  EXPECT_EQ(EnsureDownloadEngine(engine, L"C:\\nowhere\\none.dll"), 1);
  EXPECT_EQ(engine.get(), first);
  auto calls = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(::GetProcAddress(engine->Library(), "InitCalls")));
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(calls(), 1);
  EXPECT_NE(engine->UnInit, nullptr);
  EXPECT_EQ(engine->StartTask, nullptr);  // absent entry points stay empty
}

TEST(DownWrapperTest, EngineWithoutInitIsRefusedAndFreed) {
  std::unique_ptr<DownWrapper> engine;
  EXPECT_EQ(EnsureDownloadEngine(engine, ExeDir() + L"\\fake_engine_noinit.dll"), 0);
  EXPECT_EQ(engine, nullptr);
  EXPECT_EQ(::GetModuleHandleW(L"fake_engine_noinit.dll"), nullptr);
  std::wstring error;
  EXPECT_EQ(EnsureDownloadEngine(engine, L"C:\\nowhere\\none.dll", &error), 0);
  EXPECT_FALSE(error.empty());
}

TEST(DownWrapperTest, RecordPolledBeforeTheEngineFillsItReadsEndedAndEmpty) {
  std::vector<unsigned char> record(task_info::kSize, 0);
  const std::int32_t ended = 2;
  std::memcpy(record.data(), &ended, 4);
  const TaskSnapshot s = DecodeTaskInfo(record.data());
  EXPECT_EQ(s.state, TaskState::kEnded);
  EXPECT_EQ(s.total, 0u);
  EXPECT_EQ(s.done, 0u);
}

}  // namespace
}  // namespace brisane::catalogue
