// Fetching catalogues from the loopback test server (the ctest fixture starts it). Each
// test first uploads the files it needs with PUT.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "catalogue/catalogue_fetch.h"
#include "catalogue/http_request.h"
#include "support/loopback_server.h"
#include "support/test_paths.h"
#include "util/ini_file.h"

namespace brisane::catalogue {
namespace {

using test::Server;

void Upload(const std::wstring& path, const std::string& body) {
  ASSERT_TRUE(test::Upload(path, body));
}

std::string Utf8(const std::wstring& text) {
  return NarrowUtf8(text);
}

class CatalogueFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.workDir = brisane::test::MakeScratchFolder(L"catalogue-fetch");
    settings_.namePrefix = L"bri";
    settings_.password = L"catalogue-pass";
    pe_ = BuildPeList(L"bri", settings_.workDir);
  }
  bool WorkDirEmpty() { return std::filesystem::is_empty(std::filesystem::path(settings_.workDir)); }

  CatalogueFetchSettings settings_;
  std::vector<COnlinefileinfo> pe_;
  ParsedCatalogue out_;
};

const char kPlain[] =
    "\xEF\xBB\xBF\r\n;brisane-catalogue\r\n[os_win7]\r\ntitle=Windows 7 "
    "旗舰版\r\nurls=m\r\nurl_m=http://127.0.0.1/w7.iso\r\n"
    "[pe_10pe]\r\nmd5=abcd\r\n[options]\r\nretry=7\r\n";

TEST_F(CatalogueFetchTest, SkipsDeadAndUnmarkedMirrorsAndParsesTheFirstGoodOne) {
  Upload(L"/junk.ini", "<html>not a catalogue</html>");
  Upload(L"/plain.ini", kPlain);
  settings_.urls = {L"http://127.0.0.1:1/none.ini", Server() + L"/missing.ini", Server() + L"/junk.ini",
                    Server() + L"/redirect/2/plain.ini"};
  ASSERT_EQ(FetchCatalogue(settings_, pe_, out_), 1);
  ASSERT_EQ(out_.os.size(), 1u);
  EXPECT_EQ(out_.os[0].title, L"Windows 7 旗舰版");
  EXPECT_EQ(out_.links[out_.os[0].linkIndex].url, L"http://127.0.0.1/w7.iso");
  EXPECT_EQ(pe_[2].expectedDigest, L"ABCD");
  EXPECT_EQ(out_.options.maxRetry, 7);
  EXPECT_TRUE(WorkDirEmpty());  // the temporary file is gone
}

TEST_F(CatalogueFetchTest, ReadsTheProtectedForm) {
  auto P = [&](const wchar_t* text) { return Utf8(EncryptText(text, settings_.password)); };
  std::string text;
  for (const std::string& part :
       {std::string("\r\n\r\n;"), P(L"brisane-catalogue"), std::string("\r\n["), P(L"OS_x64"), std::string("]\r\n"),
        P(L"title"), std::string("="), P(L"Protected image"), std::string("\r\n"), P(L"check"), std::string("="),
        P(L"2"), std::string("\r\n["), P(L"options"), std::string("]\r\n"), P(L"retry"), std::string("="), P(L"9"),
        std::string("\r\n")})
    text.append(part);
  Upload(L"/protected.ini", text);
  settings_.urls = {Server() + L"/protected.ini"};
  ASSERT_EQ(FetchCatalogue(settings_, pe_, out_), 1);
  ASSERT_EQ(out_.os.size(), 1u);
  EXPECT_EQ(out_.os[0].title, L"Protected image");
  EXPECT_EQ(out_.os[0].checkMode, 2);
  EXPECT_EQ(out_.options.maxRetry, 9);
  // With another password the marker is not recognised at all.
  settings_.password = L"wrong";
  EXPECT_EQ(FetchCatalogue(settings_, pe_, out_), 0);
  EXPECT_TRUE(WorkDirEmpty());
}

// When no mirror gives a catalogue, the worst cause is told: a protected catalogue made with
// another password, then a file that is no catalogue, then "not found", then no answer.
TEST_F(CatalogueFetchTest, TellsWhyNoCatalogueWasRead) {
  Upload(L"/other-password.ini", "\r\n;" + Utf8(EncryptText(L"brisane-catalogue", L"another")) + "\r\n[AB]\r\n");
  Upload(L"/damaged.ini", "\x1F\x8B\x08 not a catalogue");
  const std::wstring dead = L"http://127.0.0.1:1/none.ini", missing = Server() + L"/missing.ini",
                     damaged = Server() + L"/damaged.ini", other = Server() + L"/other-password.ini";
  struct Case {
    std::vector<std::wstring> urls;
    CatalogueFailure failure;
  };
  const Case cases[] = {
      {{dead}, CatalogueFailure::kUnreachable},
      {{Server() + L"/gen/10/1?status=500"}, CatalogueFailure::kUnreachable},
      {{dead, missing}, CatalogueFailure::kNotFound},
      {{damaged, missing, dead}, CatalogueFailure::kDamaged},
      {{dead, other, damaged}, CatalogueFailure::kWrongPassword},
      {{other, Server() + L"/plain.ini"}, CatalogueFailure::kNone},
  };
  Upload(L"/plain.ini", kPlain);
  for (const Case& c : cases) {
    settings_.urls = c.urls;
    CatalogueFailure failure = CatalogueFailure::kNone;
    EXPECT_EQ(FetchCatalogue(settings_, pe_, out_, &failure), c.failure == CatalogueFailure::kNone ? 1 : 0);
    EXPECT_EQ(failure, c.failure) << Utf8(c.urls.front());
  }
  EXPECT_TRUE(WorkDirEmpty());
}

std::vector<std::wstring> notes;
void KeepNote(const std::wstring& text) {
  notes.push_back(text);
}

// Over TLS under the test authority this prefix trusts, the catalogue is read; its server's
// certificate names a revocation list nobody serves, which is noted once and let through.
// A certificate that is untrusted, another host's, expired or revoked is refused, and the
// home page says the connection is not safe.
TEST_F(CatalogueFetchTest, ReadsOverHttpsAndRefusesCertificatesThatAreNotSafe) {
  ASSERT_TRUE(test::TrustTestAuthority()) << "no tls\\ca.cer beside the test";
  Upload(L"/plain.ini", kPlain);
  notes.clear();
  SetCertificateNoteSink(&KeepNote);
  settings_.urls = {test::TlsServer("good") + L"/plain.ini"};
  CatalogueFailure failure = CatalogueFailure::kUnreachable;
  EXPECT_EQ(FetchCatalogue(settings_, pe_, out_, &failure), 1);
  EXPECT_EQ(failure, CatalogueFailure::kNone);
  ASSERT_EQ(out_.os.size(), 1u);
  EXPECT_EQ(out_.os[0].title, L"Windows 7 旗舰版");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find(L"127.0.0.1"), std::wstring::npos);

  for (const char* certificate : {"untrusted", "wronghost", "expired", "revoked-fetch"}) {
    settings_.urls = {L"http://127.0.0.1:1/none.ini", test::TlsServer(certificate) + L"/plain.ini"};
    EXPECT_EQ(FetchCatalogue(settings_, pe_, out_, &failure), 0) << certificate;
    EXPECT_EQ(failure, CatalogueFailure::kNotSafe) << certificate;
  }
  SetCertificateNoteSink(nullptr);
  EXPECT_EQ(notes.size(), 1u);  // a refusal is no note: it is the failure itself
  EXPECT_NE(std::wstring(CatalogueFailureText(CatalogueFailure::kNotSafe)).find(L"连接不安全"), std::wstring::npos);
  EXPECT_TRUE(WorkDirEmpty());
}

TEST_F(CatalogueFetchTest, OversizedAndMissingCataloguesFailCleanly) {
  std::string body;
  EXPECT_FALSE(FetchToMemory(Utf8(Server() + L"/gen/9437184/1"), body));  // 9 MiB: over the cap
  body.clear();
  EXPECT_TRUE(FetchToMemory(Utf8(Server() + L"/gen/1000/1"), body));
  EXPECT_EQ(body.size(), 1000u);
  body.clear();
  EXPECT_FALSE(FetchToMemory(Utf8(Server() + L"/missing"), body));
  EXPECT_FALSE(FetchToMemory("not an address", body));
  settings_.urls = {Server() + L"/gen/9437184/1", Server() + L"/missing"};
  EXPECT_EQ(FetchCatalogue(settings_, pe_, out_), 0);
  EXPECT_TRUE(WorkDirEmpty());
  EXPECT_EQ(ParseCatalogue(settings_.workDir + L"\\absent.ini", false, settings_, pe_, out_), 0);
}

TEST_F(CatalogueFetchTest, DeadOrTricklingMirrorsCannotHoldTheStartUp) {
  // A server that accepts but does not answer: the receive time-out ends the wait.
  HttpSession session(L"test", HttpTimeouts{2000, 2000, 2000, 1000});
  HttpRequest request;
  const ULONGLONG started = ::GetTickCount64();
  EXPECT_EQ(request.Open(session, Server() + L"/gen/10/1?stall=6"), HttpRequest::Result::kNetwork);
  EXPECT_LT(::GetTickCount64() - started, 5000u);
  // A body that trickles in is given up at the deadline.
  std::string body;
  EXPECT_FALSE(FetchToMemory(Utf8(Server() + L"/gen/100000/1?rate=2000"), body, kMaxCatalogueBytes, 1500));
  EXPECT_LT(body.size(), 100000u);
}

TEST_F(CatalogueFetchTest, AStopEndsTheFetchWithoutACatalogue) {
  // Both mirrors serve a good catalogue, the first after a pause. The page goes away while
  // the first has not answered: the fetch breaks off (where the system lets a blocked
  // request be closed, at once; else when the answer comes) and asks no further mirror.
  Upload(L"/plain.ini", kPlain);
  settings_.urls = {Server() + L"/plain.ini?stall=3", Server() + L"/plain.ini"};
  HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  settings_.stopEvent = stop;
  std::thread stopper([stop] {
    ::Sleep(500);
    ::SetEvent(stop);
  });
  EXPECT_EQ(FetchCatalogue(settings_, pe_, out_), 0);
  stopper.join();
  EXPECT_TRUE(out_.os.empty());
  EXPECT_TRUE(WorkDirEmpty());
  // Already stopped: nothing is asked at all.
  EXPECT_EQ(FetchCatalogue(settings_, pe_, out_), 0);
  ::CloseHandle(stop);
}

TEST(CatalogueTextTest, DecodesEachEncoding) {
  EXPECT_EQ(DecodeCatalogueText(std::string("\xFF\xFE"
                                            "a\0b\0",
                                            6)),
            L"ab");
  EXPECT_EQ(DecodeCatalogueText("\xEF\xBB\xBF\xE4\xB8\xAD"), L"中");
  EXPECT_EQ(DecodeCatalogueText("\xE4\xB8\xAD"), L"中");
  EXPECT_EQ(DecodeCatalogueText(""), L"");
  EXPECT_FALSE(DecodeCatalogueText("\xC4\xE3").empty());  // not UTF-8: read in the ANSI code page
}

}  // namespace
}  // namespace brisane::catalogue
