/*
 * Checks the settings store against a scratch folder and a fake secure storage, looking both at
 * what the store answers and at what lands on disk. Plain settings go through a write queue and
 * settings.json.tmp into settings.json; the access token goes to secure storage and memory, not to
 * that file. A value whose write is pending or has failed is answered from memory, and a confirmed
 * write hands reading back to the file. Stores made by the fixture share one folder and one fake,
 * so a second store stands for a restart and shows what outlived the first one's memory.
 */
#include "app/core/settings/settings_store.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "tests/app/core/settings/settings_test_support.h"

using talvero::runUntilComplete;
using talvero::SettingsStore;
using talvero::Task;
using namespace settings_test;

namespace {

// The length check is needed beside the search, which would accept an empty string. This describes
// a generated identifier and is stricter than the store, which keeps a stored value of 32
// characters even if it is not hex.
bool isInstallId(const std::string& id) {
  return id.size() == 32 &&
         id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The fixture owns the folder path and the fake storage. Stores hold a plain pointer to storage_,
// so they must be gone before the fixture is; the tests keep them as locals.
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings folder itself does not exist yet: the store creates it
    // with its parents.
    dir_ = scratchDir("store") / "share" / "com.velmarosh.quorvane";
  }

  std::unique_ptr<SettingsStore> makeStore() {
    return std::make_unique<SettingsStore>(SettingsStore::Options{dir_, &storage_});
  }
  fs::path file() const { return dir_ / "settings.json"; }
  fs::path bad() const { return dir_ / "settings.json.bad"; }

  fs::path dir_;
  FakeSecureStorage storage_;
};

// ------------------------------------------------------------ reading the file

struct ReadCase {
  const char* name;
  std::optional<std::string> content;  // none: no settings.json
  const char* key;
  std::optional<std::string> expected;
  // True when the content is not a JSON object: the file then ends up as settings.json.bad.
  bool movedAside;
};

TEST_F(SettingsStoreTest, ReadsTheFileByItsRules) {
  // Members that are not strings come back as their JSON text, so a stored null reads as "null"
  // while an absent member reads as nothing. In the malformed UTF-8 row, FF and the lone C3 each
  // become one U+FFFD, and the cut-off pair E2 82 becomes a single one, three in all.
  const std::vector<ReadCase> cases = {
      {"missing file", std::nullopt, "theme_mode", std::nullopt, false},
      {"string member", R"({"theme_mode":"dark"})", "theme_mode", "dark", false},
      {"absent member", R"({"theme_mode":"dark"})", "proxy_id", std::nullopt, false},
      {"number as text", R"({"proxy_on":1})", "proxy_on", "1", false},
      {"null as text", R"({"proxy_id":null})", "proxy_id", "null", false},
      {"bool as text", R"({"proxy_on":true})", "proxy_on", "true", false},
      {"nested object as its JSON", R"({"proxy_id":{"a":[1,2]}})", "proxy_id", R"({"a":[1,2]})", false},
      {"malformed UTF-8 replaced", "{\"theme_mode\":\"d\xFF\xC3rk\xE2\x82\"}", "theme_mode",
       "d\xEF\xBF\xBD\xEF\xBF\xBDrk\xEF\xBF\xBD", false},
      {"array", R"(["theme_mode","dark"])", "theme_mode", std::nullopt, true},
      {"broken JSON", R"({"theme_mode":"dark")", "theme_mode", std::nullopt, true},
      {"empty file", "", "theme_mode", std::nullopt, true},
      {"bare string", R"("dark")", "theme_mode", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from an empty folder plus an older bad file, so the checks can tell a
    // replaced bad file from an untouched one.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    writeFile(bad(), "older bad file");
    // This tests for presence, not for emptiness: the "empty file" row does create a file of zero
    // bytes, which is moved aside, unlike a missing one.
    if (c.content) writeFile(file(), *c.content);

    auto store = makeStore();
    EXPECT_EQ(runUntilComplete(store->getSetting(c.key)), c.expected);
    if (c.movedAside) {
      EXPECT_FALSE(fs::exists(file()));
      EXPECT_EQ(readFile(bad()), c.content);  // replaces the older one
      // Every plain key reads as absent and the next write starts afresh.
      EXPECT_EQ(runUntilComplete(store->getSetting("proxy_on")), std::nullopt);
      runUntilComplete(store->setSetting("proxy_on", "0"));
      EXPECT_EQ(readFile(file()), R"({"proxy_on":"0"})");
    } else {
      EXPECT_EQ(readFile(bad()), "older bad file");
      EXPECT_EQ(readFile(file()), c.content);  // reading never rewrites
    }
  }
}

// ------------------------------------------------------------ writing

TEST_F(SettingsStoreTest, QuickWritesAllLandInCallOrder) {
  auto store = makeStore();
  // Started together, awaited in reverse: the queue keeps call order.
  auto a = store->setSetting("theme_mode", "dark");
  auto b = store->setSetting("proxy_on", "1");
  auto c = store->setSetting("theme_mode", "light");
  auto d = store->setSetting("proxy_id", "srv-9");
  // If the order of awaiting decided the result, the first call would land last and theme_mode
  // would end as "dark".
  runUntilComplete(std::move(d));
  runUntilComplete(std::move(c));
  runUntilComplete(std::move(b));
  runUntilComplete(std::move(a));
  // theme_mode keeps its first place although its value comes from the third call: a changed
  // member stays where it was in the file.
  EXPECT_EQ(readFile(file()), R"({"theme_mode":"light","proxy_on":"1","proxy_id":"srv-9"})");

  // A second store sees the file as left.
  auto other = makeStore();
  EXPECT_EQ(runUntilComplete(other->getSetting("theme_mode")), "light");
  EXPECT_FALSE(fs::exists(dir_ / "settings.json.tmp"));
}

TEST_F(SettingsStoreTest, ManyUnawaitedWritesKeepEveryKeyAndTheLastValue) {
  auto store = makeStore();
  std::vector<Task<void>> writes;
  // Key k(i % 5) gets the value i, so each key is written ten times. k0 receives 0, 5 and so on up
  // to 45, and k4 ends with 49.
  for (int i = 0; i < 50; ++i) writes.push_back(store->setSetting("k" + std::to_string(i % 5), std::to_string(i)));
  // This read is awaited before the writes are, and must still give the newest value asked for.
  auto last = store->getSetting("k4");
  EXPECT_EQ(runUntilComplete(std::move(last)), "49");
  for (auto& w : writes) runUntilComplete(std::move(w));
  auto json = nlohmann::json::parse(*readFile(file()));
  EXPECT_EQ(json, (nlohmann::json{{"k0", "45"}, {"k1", "46"}, {"k2", "47"}, {"k3", "48"}, {"k4", "49"}}));
  // Confirmed writes leave memory: the store now reads the file.
  writeFile(file(), R"({"k4":"outside"})");
  EXPECT_EQ(runUntilComplete(store->getSetting("k4")), "outside");
}

// The write is held in open(2) of a FIFO in place of the temporary file: the
// value reads back before anything lands, and stays readable when the write
// then fails (a FIFO cannot be synced).
TEST_F(SettingsStoreTest, ValueIsVisibleBeforeTheWriteLandsAndAfterItFails) {
  fs::create_directories(dir_);
  const auto tmp = dir_ / "settings.json.tmp";
  // Opening a FIFO for writing blocks until someone opens it for reading, which holds the store's
  // write at a known point. The read below can finish only if that wait does not block the thread
  // running the tasks.
  ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0);

  auto store = makeStore();
  auto write = store->setSetting("theme_mode", "dark");
  EXPECT_EQ(runUntilComplete(store->getSetting("theme_mode")), "dark");
  EXPECT_FALSE(fs::exists(file()));

  // Let the blocked writer through and take what it wrote.
  const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string written;
  char buffer[256];
  // read returns 0 once the writer has closed its end, so the loop collects the whole text however
  // it is split up.
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) written.append(buffer, got);
  ::close(fd);
  EXPECT_EQ(written, R"({"theme_mode":"dark"})");

  runUntilComplete(std::move(write));  // never fails for a plain key
  // The failed write must not put anything in place of settings.json; the value read next can come
  // only from memory.
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(runUntilComplete(store->getSetting("theme_mode")), "dark");

  // Once a write is confirmed the store reads the file again.
  fs::remove(tmp);
  // The same value is written again on purpose. Memory already holds "dark", but the file does not
  // exist, so the store must not skip the write as unchanged.
  runUntilComplete(store->setSetting("theme_mode", "dark"));
  EXPECT_EQ(readFile(file()), R"({"theme_mode":"dark"})");
  writeFile(file(), R"({"theme_mode":"light"})");
  EXPECT_EQ(runUntilComplete(store->getSetting("theme_mode")), "light");
}

TEST_F(SettingsStoreTest, WithoutAUsableFolderReadsFailAndWritesStayInMemory) {
  const auto blocker = scratchDir("blocked") / "not-a-folder";
  writeFile(blocker, "x");
  // The folder would have to lie beneath a regular file, so creating it fails whatever rights the
  // test runs with.
  SettingsStore store(SettingsStore::Options{blocker / "com.velmarosh.quorvane", &storage_});

  // Nothing is in memory yet, so the read reports the unusable folder. After the write below the
  // same read succeeds, and the write itself raises no error.
  EXPECT_THROW(runUntilComplete(store.getSetting("theme_mode")), std::exception);
  runUntilComplete(store.setSetting("theme_mode", "dark"));
  EXPECT_EQ(runUntilComplete(store.getSetting("theme_mode")), "dark");

  // The identifier is made up and kept for the run.
  const auto id = runUntilComplete(store.installId());
  EXPECT_TRUE(isInstallId(id)) << id;
  EXPECT_EQ(runUntilComplete(store.installId()), id);
  EXPECT_EQ(runUntilComplete(store.cachedInstallId()), id);

  // An empty path counts as no folder: reading fails instead of turning to the default directory.
  SettingsStore none(SettingsStore::Options{fs::path(), &storage_});
  EXPECT_THROW(runUntilComplete(none.getSetting("theme_mode")), std::exception);
}

TEST_F(SettingsStoreTest, FileAndFolderEndRestrictedEvenWhenTheyExistedWider) {
  // With the mask at 0, modes asked for by the store are not narrowed by the process, so 0700 and
  // 0600 must be the store's own doing. The mask belongs to the whole process, hence it is put
  // back after the write.
  const mode_t old = ::umask(0);
  fs::create_directories(dir_);
  ::chmod(dir_.c_str(), 0777);
  writeFile(file(), R"({"proxy_on":"0"})");
  ::chmod(file().c_str(), 0666);
  // A leftover temporary file with mode 0666 must not pass its mode or its text on to
  // settings.json.
  writeFile(dir_ / "settings.json.tmp", "stale");
  ::chmod((dir_ / "settings.json.tmp").c_str(), 0666);

  auto store = makeStore();
  runUntilComplete(store->setSetting("theme_mode", "dark"));
  ::umask(old);

  EXPECT_EQ(modeOf(dir_), 0700u);
  EXPECT_EQ(modeOf(file()), 0600u);
  EXPECT_FALSE(fs::exists(dir_ / "settings.json.tmp"));
  EXPECT_EQ(readFile(file()), R"({"proxy_on":"0","theme_mode":"dark"})");
}

TEST_F(SettingsStoreTest, NewFolderAndFileAreRestricted) {
  // Nothing exists yet here, so the modes come from creation. With no mask, ordinary defaults
  // would show as 0777 and 0666.
  const mode_t old = ::umask(0);
  auto store = makeStore();
  runUntilComplete(store->setSetting("theme_mode", "dark"));
  ::umask(old);
  EXPECT_EQ(modeOf(dir_), 0700u);
  EXPECT_EQ(modeOf(file()), 0600u);
}

TEST_F(SettingsStoreTest, SaveProxyStateWritesTheFlagAndOnlyAGivenId) {
  auto store = makeStore();
  runUntilComplete(store->saveProxyState(true, "p-7"));
  EXPECT_EQ(readFile(file()), R"({"proxy_on":"1","proxy_id":"p-7"})");
  // Without an id only the flag changes; the "p-7" from the call before stays in the file.
  runUntilComplete(store->saveProxyState(false));
  EXPECT_EQ(readFile(file()), R"({"proxy_on":"0","proxy_id":"p-7"})");
}

// ------------------------------------------------------------ install identifier

TEST_F(SettingsStoreTest, InstallIdKeepsA32CharacterValueAndReplacesOthers) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    bool kept;
  };
  // Length alone decides: 31 and 33 characters are replaced, while 32 times Z is kept. Tightening
  // the rule to hex would give such an installation a new identifier.
  const std::vector<Case> cases = {
      {"none stored", std::nullopt, false},
      {"31 characters", std::string(31, 'a'), false},
      {"33 characters", std::string(33, 'a'), false},
      {"empty", std::string(), false},
      {"32 characters", "0123456789abcdef0123456789abcdef", true},
      {"32 characters, not hex", std::string(32, 'Z'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    if (c.stored) writeFile(file(), nlohmann::json{{"install_id", *c.stored}, {"theme_mode", "dark"}}.dump());

    auto store = makeStore();
    const auto id = runUntilComplete(store->installId());
    if (c.kept) {
      EXPECT_EQ(id, *c.stored);
    } else {
      EXPECT_TRUE(isInstallId(id)) << id;
      auto json = nlohmann::json::parse(*readFile(file()));
      // The fallback "" turns a missing member into a failed comparison instead of an exception.
      EXPECT_EQ(json.value("install_id", ""), id);
      if (c.stored) {
        // Replacing the identifier must leave the other settings in the file alone.
        EXPECT_EQ(json.value("theme_mode", ""), "dark");
      }
    }
    // It survives a restart.
    auto next = makeStore();
    EXPECT_EQ(runUntilComplete(next->installId()), id);
  }
}

TEST_F(SettingsStoreTest, CachedInstallIdIsComputedOnceForConcurrentCallers) {
  auto store = makeStore();
  // Both calls start before either is awaited. Two separate computations would make two random
  // identifiers, so equal results show that the callers share one.
  auto a = store->cachedInstallId();
  auto b = store->cachedInstallId();
  const auto second = runUntilComplete(std::move(b));
  const auto first = runUntilComplete(std::move(a));
  EXPECT_TRUE(isInstallId(first)) << first;
  EXPECT_EQ(first, second);
  EXPECT_EQ(runUntilComplete(store->cachedInstallId()), first);
  EXPECT_EQ(nlohmann::json::parse(*readFile(file())).value("install_id", ""), first);
}

TEST(GenerateInstallId, IsLowercaseHexAndFresh) {
  std::set<std::string> seen;
  int nibbles[16] = {};
  for (int i = 0; i < 2000; ++i) {
    const auto id = talvero::generateInstallId();
    ASSERT_TRUE(isInstallId(id)) << id;
    seen.insert(id);
    // Maps 0 to 9 onto slots 0 to 9 and a to f onto 10 to 15. The assertion above keeps the index
    // within the array.
    for (char ch : id) ++nibbles[ch <= '9' ? ch - '0' : ch - 'a' + 10];
  }
  EXPECT_EQ(seen.size(), 2000u);
  // 64,000 digits: each of the 16 values near 4,000 (far beyond 10 sigma apart).
  for (int n : nibbles) {
    // The limits catch a digit that is fixed in every identifier: it would add 2,000 to one slot,
    // giving about 5,875 instead of 4,000.
    EXPECT_GT(n, 3400);
    EXPECT_LT(n, 4600);
  }
}

// ------------------------------------------------------------ access token

struct TokenCase {
  const char* name;
  // Both flags are copied to the fake's fields of the same names before the store is made; the
  // four rows below are all their combinations.
  bool failing;
  bool inlineAnswers;
};

class TokenTest : public SettingsStoreTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenTest, SaveReadDelete) {
  storage_.failing = GetParam().failing;
  storage_.inlineAnswers = GetParam().inlineAnswers;
  auto store = makeStore();

  // An empty or failing storage both read as no token, without an exception.
  EXPECT_EQ(runUntilComplete(store->readAccessToken()), std::nullopt);
  runUntilComplete(store->saveAccessToken("tok-1"));
  EXPECT_EQ(runUntilComplete(store->readAccessToken()), "tok-1");
  // The general getter finds the token under its key as well, although the key is not in the file.
  EXPECT_EQ(runUntilComplete(store->getSetting("access_token")), "tok-1");

  // Only secure storage carries it past this store; never the file.
  auto restarted = makeStore();
  // With failing storage the first store still answers from its memory, but a new store has
  // nothing to find.
  EXPECT_EQ(runUntilComplete(restarted->readAccessToken()),
            GetParam().failing ? std::nullopt : std::optional<std::string>("tok-1"));
  EXPECT_FALSE(fs::exists(file()));

  runUntilComplete(store->deleteAccessToken());
  EXPECT_EQ(runUntilComplete(store->readAccessToken()), std::nullopt);
  EXPECT_TRUE(storage_.items.empty());
}

// The row names become part of the test names, where GoogleTest wants them unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Storage, TokenTest,
                         ::testing::Values(TokenCase{"works", false, false}, TokenCase{"fails", true, false},
                                           TokenCase{"works_inline", false, true},
                                           TokenCase{"fails_inline", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsStoreTest, EveryTokenWriteRetriesTheKeyring) {
  storage_.failing = true;
  auto store = makeStore();
  runUntilComplete(store->saveAccessToken("kept-in-memory"));
  EXPECT_EQ(runUntilComplete(store->readAccessToken()), "kept-in-memory");

  // The keyring comes back: reads keep using memory until the next write.
  storage_.failing = false;
  // The value alone would not show where it came from; an unchanged call count shows that storage
  // was not asked.
  const int callsBefore = storage_.calls();
  EXPECT_EQ(runUntilComplete(store->readAccessToken()), "kept-in-memory");
  EXPECT_EQ(storage_.calls(), callsBefore);

  runUntilComplete(store->saveAccessToken("in-keyring"));
  EXPECT_EQ(storage_.items["access_token"], "in-keyring");
  EXPECT_FALSE(storage_.failing);

  // A failed delete still forgets the token held in memory.
  storage_.failing = true;
  runUntilComplete(store->saveAccessToken("again-in-memory"));
  // The delete completes without an error although storage fails, and the read then gives neither
  // this token nor the earlier "in-keyring".
  runUntilComplete(store->deleteAccessToken());
  EXPECT_EQ(runUntilComplete(store->readAccessToken()), std::nullopt);
}

// The keyring is the token's store across runs; within a run the token,
// once written or read, is kept in memory, so a keyring that goes away
// mid-run ends nothing. A delete forgets it, and a read that a write or a
// delete overtook does not bring an old token back.
TEST_F(SettingsStoreTest, TheTokenOfThisRunOutlivesTheKeyring) {
  struct Case {
    const char* name;
    // Chooses how the token gets into memory: saved through the store, or found in storage by the
    // first read.
    bool fromLogin;
  } cases[] = {{"written at login", true}, {"read at start", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    storage_.failing = false;
    storage_.items.clear();
    if (!c.fromLogin) storage_.items["access_token"] = "tok";
    auto store = makeStore();
    if (c.fromLogin) runUntilComplete(store->saveAccessToken("tok"));
    // In the "read at start" row this read is what puts the token in memory, so it has to come
    // before storage fails.
    EXPECT_EQ(runUntilComplete(store->readAccessToken()), "tok");

    storage_.failing = true;  // the keyring daemon is gone
    // With storage both failing and emptied, "tok" can come only from memory. The second read
    // shows that the first one did not drop it.
    storage_.items.clear();
    EXPECT_EQ(runUntilComplete(store->readAccessToken()), "tok");
    EXPECT_EQ(runUntilComplete(store->readAccessToken()), "tok");

    runUntilComplete(store->deleteAccessToken());
    EXPECT_EQ(runUntilComplete(store->readAccessToken()), std::nullopt);
  }

  // A read still waiting on the keyring when a delete lands is not kept.
  storage_.failing = false;
  storage_.items = {{"access_token", "old"}};
  auto store = makeStore();
  // The read starts first and the delete overtakes it. The read's own result is left unchecked;
  // what counts is that "old" does not return to memory and appear in the last read.
  auto read = store->readAccessToken();
  auto removed = store->deleteAccessToken();
  runUntilComplete(std::move(read));
  runUntilComplete(std::move(removed));
  EXPECT_EQ(runUntilComplete(store->readAccessToken()), std::nullopt);
}

TEST_F(SettingsStoreTest, NoSecureStoragePluginKeepsTheTokenInMemory) {
  // No storage configured and none registered in the process's registry.
  SettingsStore store(SettingsStore::Options{dir_, nullptr});
  runUntilComplete(store.saveAccessToken("t"));
  EXPECT_EQ(runUntilComplete(store.readAccessToken()), "t");
  runUntilComplete(store.deleteAccessToken());
  EXPECT_EQ(runUntilComplete(store.readAccessToken()), std::nullopt);
}

// The predicate separates the token's key from the keys kept in settings.json; a new secret key
// would need to be refused here too.
TEST(SettingsKeys, OnlyTheAccessTokenIsSecure) {
  EXPECT_FALSE(talvero::isPlainSettingKey("access_token"));
  for (const char* key : {"install_id", "proxy_on", "proxy_id", "theme_mode"}) {
    EXPECT_TRUE(talvero::isPlainSettingKey(key)) << key;
  }
}

TEST(SettingsDirectory, DefaultsToTheUserDataFolder) {
  // Comparing with GLib's own answer, not a fixed path, keeps this right where XDG_DATA_HOME is
  // set.
  EXPECT_EQ(SettingsStore::defaultDirectory(), fs::path(g_get_user_data_dir()) / "com.velmarosh.quorvane");
}

}  // namespace
