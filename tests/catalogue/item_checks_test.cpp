/*
 * Tests ItemChecks, which decides whether a catalogue item's file can be used, found again
 * elsewhere, recorded or deleted, against an in-memory ItemFileSystem. The fake maps each path to
 * a digest and logs every delete and hold. It keys profile entries by file, section and key, and
 * it "protects" a value by prefixing P(password), so an intact record reads P(key) followed by the
 * digest. The fixture's store names D:\dl as the download folder, E:\old as a second folder, the
 * record file inside D:\dl, its section and the password. Each test sets up files, digests and
 * records, then checks the return value, the item's state and unchecked fields, and which files
 * were deleted, held or recorded.
 */
#include "catalogue/item_checks.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

namespace brisane::catalogue {
namespace {

// Files are names mapped to their digests; records are kept in a map.
class FakeFiles : public ItemFileSystem {
 public:
  std::map<std::wstring, std::wstring> files;  // path -> digest ("" = unreadable)
  std::set<std::wstring> folders;
  std::map<std::wstring, std::wstring> profile;  // file|section|key -> stored value
  std::vector<std::wstring> deleted, held;

  bool FileExists(const std::wstring& p) override { return files.count(p) > 0; }
  bool FolderExists(const std::wstring& p) override { return folders.count(p) > 0; }
  // A missing path and a path mapped to "" both hash to "", so the checks cannot tell an absent
  // file from an unreadable one.
  std::wstring Md5Hex(const std::wstring& p) override { return files.count(p) ? files[p] : L""; }
  void Delete(const std::wstring& p) override {
    files.erase(p);
    deleted.push_back(p);
  }
  bool Copy(const std::wstring& from, const std::wstring& to) override {
    // Copy always succeeds; copying a path that is not in the map creates the target with an empty
    // digest.
    files[to] = files[from];
    return true;
  }
  bool Move(const std::wstring& from, const std::wstring& to) override {
    // A refused or missing source leaves both names untouched; this models a rename that fails.
    if (!files.count(from) || refuseMoves) return false;
    files[to] = files[from];
    files.erase(from);
    return true;
  }
  bool refuseMoves = false;
  void Hold(COnlinefileinfo& item, const std::wstring& p) override {
    // Hold touches no file. It gives the item a non-null handle and size 42 and logs the path, so
    // tests can see which file was held.
    item.fileHandle = reinterpret_cast<void*>(0x10);
    item.fileSize = 42;
    held.push_back(p);
  }
  std::optional<std::wstring> ReadProfile(const std::wstring& f, const std::wstring& s,
                                          const std::wstring& k) override {
    auto it = profile.find(f + L"|" + s + L"|" + k);
    if (it == profile.end()) return std::nullopt;
    return it->second;
  }
  bool WriteProfile(const std::wstring& f, const std::wstring& s, const std::wstring& k,
                    const std::wstring& v) override {
    profile[f + L"|" + s + L"|" + k] = v;
    files[f];  // the settings file now exists
    return true;
  }
  std::wstring Protect(const std::wstring& v, const std::wstring& pw) override { return L"P(" + pw + L")" + v; }
  std::optional<std::wstring> Unprotect(const std::wstring& s, const std::wstring& pw) override {
    const std::wstring prefix = L"P(" + pw + L")";
    // Anything without the exact P(password) prefix fails to decrypt. A value cut after the prefix
    // still decrypts, to a shortened digest.
    if (s.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return s.substr(prefix.size());
  }
};

// Two different 32-digit digests: a file hashing to kBad never matches a kGood expectation.
const std::wstring kGood = L"0123456789ABCDEF0123456789ABCDEF";
const std::wstring kBad = L"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

class ItemChecksTest : public ::testing::Test {
 protected:
  // checks_ sees later edits to store_ (the test at 529 clears downloadDir after construction), so
  // it refers to the fixture's store and fake rather than copying them.
  ItemChecksTest() : checks_(store_, fs_) {
    store_ = {L"D:\\dl", L"E:\\old", L"D:\\dl\\bri_md5.ini", L"bri_digests", L"key"};
    fs_.folders.insert(L"D:\\dl");
    item_.key = L"OS_win10";
    item_.fileName = L"win10.iso";
    // The expected digest is a comma list, and the good file matches only its second entry.
    item_.expectedDigest = L"AAAA," + kGood;
  }
  FileStoreSettings store_;
  FakeFiles fs_;
  ItemChecks checks_;
  COnlinefileinfo item_;
};

TEST_F(ItemChecksTest, ItemPathPrefersTheItemsOwnFolder) {
  // The item's own folder wins over the download folder. With neither, the path is the bare file
  // name.
  EXPECT_EQ(checks_.ItemPath(item_), L"D:\\dl\\win10.iso");
  item_.folder = L"C:\\work\\ud";
  EXPECT_EQ(checks_.ItemPath(item_), L"C:\\work\\ud\\win10.iso");
  item_.folder.clear();
  store_.downloadDir.clear();
  EXPECT_EQ(checks_.ItemPath(item_), L"win10.iso");
}

TEST_F(ItemChecksTest, GoodCopyInTheDownloadFolderIsValidAndHeld) {
  fs_.files[L"D:\\dl\\win10.iso"] = kGood;
  // false means a usable copy was found: the state becomes 2, the digest is kept and the file is
  // held.
  EXPECT_FALSE(checks_.FindValidCopy(item_));
  EXPECT_EQ(item_.state, 2);
  EXPECT_EQ(item_.digest, kGood);
  EXPECT_EQ(fs_.held, std::vector<std::wstring>{L"D:\\dl\\win10.iso"});
}

TEST_F(ItemChecksTest, GoodCopyElsewhereIsBroughtIntoTheDownloadFolder) {
  item_.folder = L"F:\\own";
  fs_.files[L"F:\\own\\win10.iso"] = kGood;
  // Here a good file in the item's own folder is copied into D:\dl and its digest recorded,
  // protected, under the item's key.
  EXPECT_FALSE(checks_.FindValidCopy(item_, true));
  EXPECT_EQ(item_.state, 2);
  EXPECT_EQ(fs_.files[L"D:\\dl\\win10.iso"], kGood);
  EXPECT_EQ(fs_.profile[L"D:\\dl\\bri_md5.ini|bri_digests|OS_win10"], L"P(key)" + kGood);
}

TEST_F(ItemChecksTest, StrictModeDeletesADamagedDownloadButLeavesOtherCopies) {
  item_.checkMode = 2;
  fs_.files[L"D:\\dl\\win10.iso"] = kBad;
  fs_.files[L"E:\\old\\win10.iso"] = kBad;
  // true means nothing usable was found. Only the D:\dl copy is deleted, though the E:\old copy is
  // just as bad.
  EXPECT_TRUE(checks_.FindValidCopy(item_));
  EXPECT_EQ(item_.state, 1);
  EXPECT_EQ(fs_.deleted, std::vector<std::wstring>{L"D:\\dl\\win10.iso"});
  EXPECT_TRUE(fs_.FileExists(L"E:\\old\\win10.iso"));
}

TEST_F(ItemChecksTest, RecordedDigestsRescueModeOneOnly) {
  // The record sits in E:\old's record file and vouches for kBad, so records beside the second
  // folder are consulted too.
  fs_.profile[L"E:\\old\\bri_md5.ini|bri_digests|OS_win10"] = L"P(key)" + kBad;
  fs_.files[L"E:\\old\\bri_md5.ini"] = L"";
  fs_.files[L"D:\\dl\\win10.iso"] = kBad;
  COnlinefileinfo strict = item_;
  strict.checkMode = 2;
  EXPECT_FALSE(checks_.FindValidCopy(item_));  // mode 1: the recorded digest vouches for it
  // Strict mode ignores the record, rejects the file and deletes it from D:\dl.
  EXPECT_TRUE(checks_.FindValidCopy(strict));
  // Mode 0 takes any file; an unknown mode none.
  COnlinefileinfo trusting = item_, odd = item_;
  trusting.checkMode = 0;
  odd.checkMode = 7;
  // The bad file is put back, because the strict call above deleted it.
  fs_.files[L"D:\\dl\\win10.iso"] = kBad;
  EXPECT_TRUE(checks_.ValidateFile(trusting, L"D:\\dl\\win10.iso", true));
  EXPECT_FALSE(checks_.ValidateFile(odd, L"D:\\dl\\win10.iso", true));
}

TEST_F(ItemChecksTest, UnreadableFileIsNeitherValidNorDeleted) {
  // An empty digest proves nothing, so the copy is neither used nor deleted.
  fs_.files[L"D:\\dl\\win10.iso"] = L"";
  EXPECT_TRUE(checks_.FindValidCopy(item_));
  EXPECT_TRUE(fs_.deleted.empty());
}

TEST_F(ItemChecksTest, VerifyDownloadedAcceptsRecordsAndHoldsOrRejectsAndDeletes) {
  struct Case {
    int mode;
    std::wstring digest;
    int cursor, count;
    int expected;
  };
  // Each case is mode, file digest, link cursor, link count and the expected result. In modes 1
  // and 2, kBad is rejected and deleted even at the last link. Mode 0 accepts kBad, and no record
  // is written for it.
  for (const Case& c : {Case{1, kGood, 0, 1, 1}, Case{2, kGood, 1, 1, 1}, Case{1, kBad, 0, 1, 0},
                        Case{1, kBad, 1, 1, 0},  // the last link's file is checked too
                        Case{0, kBad, 1, 1, 1}}) {
    // A fresh fake and ItemChecks per case keep one case's deletes, holds and records out of the
    // next.
    FakeFiles fs;
    ItemChecks checks(store_, fs);
    COnlinefileinfo item = item_;
    item.state = 1;
    item.checkMode = c.mode;
    item.linkCursor = c.cursor;
    item.linkCount = c.count;
    fs.files[L"D:\\dl\\win10.iso"] = c.digest;
    EXPECT_EQ(checks.VerifyDownloaded(item), c.expected) << c.mode << " " << c.cursor;
    if (c.expected) {
      EXPECT_EQ(item.state, 3);
      EXPECT_EQ(fs.held.size(), 1u);
      if (c.mode != 0) {
        EXPECT_EQ(fs.profile[L"D:\\dl\\bri_md5.ini|bri_digests|OS_win10"], L"P(key)" + c.digest);
      }
    } else {
      EXPECT_FALSE(fs.FileExists(L"D:\\dl\\win10.iso"));
    }
  }
  COnlinefileinfo done = item_;
  done.state = 2;
  // The fixture's fake has no such file at all, so the 1 comes from state 2 alone, without any
  // hashing.
  EXPECT_EQ(checks_.VerifyDownloaded(done), 1);  // already valid: nothing to check
}

// A download is checked under the name the engine left it, and takes the item's path only
// once accepted; its digest is recorded only then.
TEST_F(ItemChecksTest, ADownloadTakesItsFinalNameOnlyOnceAccepted) {
  struct Case {
    const char* name;
    int mode;
    std::wstring digest;
    bool refuseMove;
    int expected;
    bool finalThere, partThere;
  };
  const Case cases[] = {{"accepted", 2, kGood, false, 1, true, false},
                        {"rejected", 2, kBad, false, 0, false, false},
                        {"not_checked", 0, kBad, false, 1, true, false},
                        {"accepted_but_the_rename_fails", 2, kGood, true, 0, false, true}};
  // The download sits under a name different from the item's path, and VerifyDownloaded is given
  // that name.
  const std::wstring part = L"D:\\dl\\win10.iso.unchecked", target = L"D:\\dl\\win10.iso";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFiles fs;
    fs.refuseMoves = c.refuseMove;
    ItemChecks checks(store_, fs);
    COnlinefileinfo item = item_;
    item.state = 1;
    item.checkMode = c.mode;
    fs.files[part] = c.digest;
    EXPECT_EQ(checks.VerifyDownloaded(item, part), c.expected);
    EXPECT_EQ(fs.FileExists(target), c.finalThere);
    EXPECT_EQ(fs.FileExists(part), c.partThere);
    EXPECT_EQ(fs.held, c.expected ? std::vector<std::wstring>{target} : std::vector<std::wstring>{});
    // A record is written only for an accepted file checked in a nonzero mode. A refused rename
    // returns 0 and leaves the download where it was, unheld and unrecorded.
    EXPECT_EQ(fs.profile.count(L"D:\\dl\\bri_md5.ini|bri_digests|OS_win10"), c.expected && c.mode ? 1u : 0u);
  }
}

TEST_F(ItemChecksTest, ADownloadWithoutADigestIsNotTakenButKept) {
  item_.state = 1;
  item_.checkMode = 2;
  // This differs from kBad: an empty digest returns 0 but keeps the file, and the state stays 1.
  fs_.files[L"D:\\dl\\win10.iso"] = L"";  // unreadable, or the check was stopped
  EXPECT_EQ(checks_.VerifyDownloaded(item_), 0);
  EXPECT_TRUE(fs_.FileExists(L"D:\\dl\\win10.iso"));
  EXPECT_EQ(item_.state, 1);
}

// A record that cannot vouch for a file (unreadable, cut short, one digit changed, missing)
// never gets an intact file deleted: with no catalogue digest the download-folder copy is
// kept and used unchecked, and nothing is recorded for it; with the catalogue's digest the
// file is judged by that digest, and a good file gets its record written anew.
TEST_F(ItemChecksTest, ARecordThatCannotVouchNeverDeletesAFile) {
  struct Case {
    const char* name;
    std::optional<std::wstring> record;  // stored value; none: no record at all
  };
  // intact is 38 characters. cut_short keeps 19, which still decrypts but to 13 digits.
  // changedDigit turns the final F into E, a well-formed but wrong digest. The unreadable value
  // lacks the prefix, so it does not decrypt.
  const std::wstring intact = L"P(key)" + kGood;
  std::wstring changedDigit = intact;
  changedDigit.back() = L'E';
  const Case cases[] = {{"unreadable", std::wstring(L"\x7f\x01garbage")},
                        {"cut_short", intact.substr(0, intact.size() / 2)},
                        {"one_digit_changed", changedDigit},
                        {"missing", std::nullopt}};
  const std::wstring file = L"D:\\dl\\win10.iso", record = L"D:\\dl\\bri_md5.ini|bri_digests|OS_win10";
  for (const Case& c : cases) {
    for (const bool withCatalogue : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (withCatalogue ? " with catalogue" : " offline"));
      FakeFiles fs;
      ItemChecks checks(store_, fs);
      fs.files[file] = kGood;
      if (c.record) {
        fs.profile[record] = *c.record;
        fs.files[L"D:\\dl\\bri_md5.ini"] = L"";
      }
      COnlinefileinfo item = item_;
      // An empty expected digest stands for having no catalogue digest.
      if (!withCatalogue) item.expectedDigest.clear();
      EXPECT_FALSE(checks.FindValidCopy(item, true));
      EXPECT_EQ(item.state, 2);
      EXPECT_TRUE(fs.deleted.empty());
      EXPECT_EQ(fs.files[file], kGood);
      EXPECT_EQ(fs.held, std::vector<std::wstring>{file});
      // unchecked is set only when no catalogue digest judged the file.
      EXPECT_EQ(item.unchecked, !withCatalogue);
      if (withCatalogue) {
        EXPECT_EQ(fs.profile[record], intact);  // recomputed and recorded again
      } else if (c.record) {
        EXPECT_EQ(fs.profile[record], *c.record);  // left as found: no vouching for it
      } else {
        EXPECT_EQ(fs.profile.count(record), 0u);
      }
    }
  }
}

TEST_F(ItemChecksTest, OnlyTheCataloguesDigestProvesAFileBad) {
  struct Case {
    const char* name;
    int mode;
    std::wstring expected;
    bool kept, usable, unchecked;
  };
  // The record vouches for kGood while both files hash to kBad. A catalogue digest gets the D:\dl
  // copy deleted in either mode. Without one, mode 1 keeps the file and uses it unchecked, and
  // mode 2 keeps it but finds nothing usable.
  const Case cases[] = {
      {"catalogue_refutes_mode_1", 1, kGood, false, false, false},
      {"catalogue_refutes_mode_2", 2, kGood, false, false, false},
      {"no_catalogue_mode_1", 1, L"", true, true, true},
      {"no_catalogue_strict_mode", 2, L"", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFiles fs;
    ItemChecks checks(store_, fs);
    fs.files[L"D:\\dl\\win10.iso"] = kBad;
    fs.files[L"E:\\old\\win10.iso"] = kBad;
    fs.profile[L"D:\\dl\\bri_md5.ini|bri_digests|OS_win10"] = L"P(key)" + kGood;  // names another file
    fs.files[L"D:\\dl\\bri_md5.ini"] = L"";
    COnlinefileinfo item = item_;
    item.checkMode = c.mode;
    item.expectedDigest = c.expected;
    EXPECT_EQ(checks.FindValidCopy(item), !c.usable);
    EXPECT_EQ(fs.FileExists(L"D:\\dl\\win10.iso"), c.kept);
    EXPECT_TRUE(fs.FileExists(L"E:\\old\\win10.iso"));  // copies elsewhere are never deleted
    EXPECT_EQ(item.unchecked, c.unchecked);
  }
}

TEST_F(ItemChecksTest, UndecryptableRecordBecomesAPlaceholder) {
  fs_.profile[L"D:\\dl\\bri_md5.ini|bri_digests|OS_win10"] = L"garbage";
  fs_.files[L"D:\\dl\\bri_md5.ini"] = L"";
  // "garbage" lacks the prefix and fails to decrypt. The item's record list then holds the key
  // followed by "?|" in place of a digest, and no match is possible.
  EXPECT_FALSE(checks_.StoredDigestMatches(item_, kBad));
  EXPECT_EQ(item_.storedDigests, L"OS_win10?|");
}

TEST_F(ItemChecksTest, RecordDigestWritesTheProtectedDigestToTheGivenFile) {
  fs_.files[L"D:\\dl\\win10.iso"] = kGood;
  // The digest is written to the file passed in, not to the store's own record file.
  checks_.RecordDigest(item_, L"U:\\usb.ini");
  EXPECT_EQ(fs_.profile[L"U:\\usb.ini|bri_digests|OS_win10"], L"P(key)" + kGood);
}

}  // namespace
}  // namespace brisane::catalogue
