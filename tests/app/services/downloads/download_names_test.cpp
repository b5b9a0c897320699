/*
 * Checks how a download gets its name, its bytes and its place on disk, without a panel or a
 * controller. A name is first chosen from the address, headers and media type, then turned into a
 * plain file name split into base and extension, and at last saved under the first free number.
 * Data and blob addresses are decoded in memory and held to a size cap. The tests that write use a
 * fixture with a temporary folder of its own, while the others are tables of inputs and expected
 * results.
 */
#include "app/services/downloads/download_names.h"

#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/services/downloads/download_controller.h"
#include "app/services/downloads/download_save.h"
#include "app/services/downloads/download_sources.h"
#include "app/services/downloads/downloads_texts.h"

using namespace talvero;

namespace {

using Opt = std::optional<std::string>;

// U+200C takes three bytes in UTF-8, hence the erase of 3. The search starts again from the front
// until no joiner is left.
std::string withoutJoiners(std::string text) {
  for (std::size_t at; (at = text.find("\u200c")) != std::string::npos;) text.erase(at, 3);
  return text;
}

// The rows walk through the sources of a name: a blank suggestion gives way to the header's file
// name, then comes the last path segment of the address, and at the end "talvero-" with the time
// passed in. A broken escape such as %ZZ is kept as it stands.
TEST(DownloadNames, FileNameTable) {
  struct Case {
    Opt type, suggested;
    const char* address;
    Opt disposition;
    std::string name;
  };
  const std::string persian = "گزارش ماهانه";
  const std::vector<Case> cases = {
      {std::nullopt, "report.pdf", "https://a.x.com/f", std::nullopt, "report.pdf"},
      {"application/pdf", "  ", "https://a.x.com/f", std::string("attachment; filename=\"q.pdf\""), "q.pdf"},
      // RFC 5987 filename* with a Persian name.
      {std::nullopt, std::nullopt, "https://a.x.com/f",
       std::string("attachment; filename*=UTF-8''%DA%AF%D8%B2%D8%A7%D8%B1%D8%B4%20%D9%85%D8%A7%D9%87%D8%A7%D9%86%D9%87.csv"),
       persian + ".csv"},
      {std::nullopt, std::nullopt, "https://a.x.com/f", std::string("inline; FILENAME*=utf-8''%ZZ.txt"), "%ZZ.txt"},
      // Path separators never survive.
      {std::nullopt, std::nullopt, "https://a.x.com/f", std::string("attachment; filename=\"../../evil.sh\""),
       ".._.._evil.sh"},
      {std::nullopt, "a\\b:c*d?e\"f<g>h|i\x01.txt", "", std::nullopt, "a_b_c_d_e_f_g_h_i_.txt"},
      // The last path segment, decoded.
      {std::nullopt, std::nullopt, "https://a.x.com/files/%D9%81%D8%A7%DB%8C%D9%84.zip?x=1", std::nullopt,
       "فایل.zip"},
      // No extension: one from the media type, when known.
      {"application/pdf; charset=x", std::nullopt, "https://a.x.com/export", std::nullopt, "export.pdf"},
      {"application/x-unknown", std::nullopt, "https://a.x.com/export", std::nullopt, "export"},
      {"IMAGE/PNG", "", "blob:https://a.x.com/1", std::nullopt, "talvero-1700000000000.png"},
      {std::nullopt, "/", "https://a.x.com/", std::nullopt, "talvero-1700000000000"},
      {std::nullopt, std::nullopt, "data:text/plain,x", std::nullopt, "talvero-1700000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(downloadFileName(c.type, c.suggested, c.address, c.disposition, 1700000000000), c.name) << c.name;
  }
}

// The limit counts characters, not bytes. 130 letters and ".txt" make 134, so 14 letters go from
// the front and 116 letters plus the extension remain.
TEST(DownloadNames, LongNamesKeepTheirLastCharacters) {
  std::string name;
  for (int i = 0; i < 130; ++i) name += "ف";
  const std::string result = downloadFileName(std::nullopt, name + ".txt", "", std::nullopt, 0);
  EXPECT_EQ(g_utf8_strlen(result.c_str(), -1), 120);
  EXPECT_TRUE(result.ends_with("ف.txt"));
}

// Separators and control characters become "_" and leading dots and spaces are dropped, so
// "../../evil.sh" turns into "_.._evil" and ".sh". A name with nothing left becomes "file", and an
// ending of 20 letters counts as part of the base.
TEST(DownloadNames, SaveNamesArePlainFileNames) {
  struct Case {
    std::string name, base, extension;
  };
  std::string longBase;
  for (int i = 0; i < 150; ++i) longBase += "ی";  // 2 bytes each
  const std::vector<Case> cases = {
      {"report.pdf", "report", ".pdf"},
      {".._.._evil.sh", "_.._evil", ".sh"},
      {"../../evil.sh", "_.._evil", ".sh"},
      {"...", "file", ""},
      {"  .bashrc", "bashrc", ""},
      {"a\x7f/b", "a__b", ""},
      {"archive.averyveryverylongext", "archive.averyveryverylongext", ""},
      {longBase + ".txt", longBase.substr(0, 196), ".txt"},  // 98 characters fit 196 bytes
  };
  for (const auto& c : cases) {
    const SaveName plain = saveName(c.name);
    EXPECT_EQ(plain.base, c.base) << c.name;
    EXPECT_EQ(plain.extension, c.extension) << c.name;
  }
}

// Whether a file may be opened depends on its extension in either case; a bare "pdf" without a dot
// has none. An unspecific type such as application/octet-stream gives no extension.
TEST(DownloadNames, MediaTypesAndOpenableFiles) {
  EXPECT_EQ(normalizeMimeType(std::string(" Text/HTML ; charset=utf-8")), "text/html");
  EXPECT_EQ(normalizeMimeType(std::nullopt), "");
  EXPECT_EQ(mimeExtension(std::string("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")), "xlsx");
  EXPECT_EQ(mimeExtension(std::string("image/jpeg")), "jpg");
  EXPECT_FALSE(mimeExtension(std::string("application/octet-stream")));
  EXPECT_TRUE(isOpenableFileName("Photo.JPEG"));
  EXPECT_TRUE(isOpenableFileName("x (1).pdf"));
  EXPECT_FALSE(isOpenableFileName("run.sh"));
  EXPECT_FALSE(isOpenableFileName("pdf"));
}

TEST(DownloadSources, DataAddresses) {
  auto text = decodeDataUrl("data:text/plain;charset=utf-8,%D8%B3%D9%84%D8%A7%D9%85%20x");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->bytes, "سلام x");
  EXPECT_EQ(text->contentType, "text/plain");
  // The scheme is matched in either case, and the space and line break inside the base64 text are
  // skipped.
  auto png = decodeDataUrl("DATA:image/png;base64,iVBO Rw0K\nGgo=");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->bytes, std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png->contentType, "image/png");
  auto plain = decodeDataUrl("data:,hi");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->contentType, "text/plain");
  EXPECT_FALSE(decodeDataUrl("data:image/png;base64,a$b="));
  // Without a comma there is no data part, so nothing is decoded.
  EXPECT_FALSE(decodeDataUrl("data:text/plain"));
  EXPECT_FALSE(decodeDataUrl("https://a.x.com/"));
}

TEST(DownloadSources, BlobAnswers) {
  const std::size_t max = 6;
  // Eight base64 characters hold exactly 6 bytes, which the cap still allows. Both the answer and
  // its data address leave the type empty, so the type given by the caller is used.
  auto file = readBlobAnswer({{"type", ""}, {"data", "data:;base64,AAECAwQF"}}, std::string("image/gif"), max);
  EXPECT_EQ(file.bytes.size(), 6u);
  EXPECT_EQ(file.contentType, "image/gif");
  EXPECT_THROW(readBlobAnswer({{"tooBig", true}}, std::nullopt, max), DownloadTooBig);
  // A page that lies about the size is held to the cap.
  EXPECT_THROW(readBlobAnswer({{"data", "data:;base64,AAECAwQFBg=="}}, std::nullopt, max), DownloadTooBig);
  EXPECT_THROW(readBlobAnswer("data:,x", std::nullopt, max), DownloadFailed);
  EXPECT_THROW(readBlobAnswer({{"data", "https://a.x.com/"}}, std::nullopt, max), DownloadFailed);
  EXPECT_THROW(readBlobAnswer(nlohmann::json::object(), std::nullopt, max), DownloadFailed);
}

// A null or empty directory falls back to Downloads under the home folder; with no home folder
// either there is no result.
TEST(DownloadSave, DownloadDirectoryAndItsFallback) {
  EXPECT_EQ(downloadDirectoryFrom("/home/u/دانلودها", "/home/u"), "/home/u/دانلودها");
  EXPECT_EQ(downloadDirectoryFrom(nullptr, "/home/u"), "/home/u/Downloads");
  EXPECT_EQ(downloadDirectoryFrom("", "/home/u"), "/home/u/Downloads");
  EXPECT_FALSE(downloadDirectoryFrom(nullptr, ""));
  EXPECT_FALSE(downloadDirectoryFrom(nullptr, nullptr));
}

// Only root is created here. The folder inside it is left for saveDownload to make, unless a test
// makes it first.
struct SaveFolder : ::testing::Test {
  std::string root, folder;
  void SetUp() override {
    char* dir = g_dir_make_tmp("save-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root = dir;
    folder = root + "/Talvero";
    g_free(dir);
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0); }
  // A folder that does not exist gives an empty set, the same as an empty folder.
  std::set<std::string> names() const {
    std::set<std::string> out;
    if (GDir* d = g_dir_open(folder.c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(d)) out.insert(name);
      g_dir_close(d);
    }
    return out;
  }
};

TEST_F(SaveFolder, SavesOfOneNameAtOnceGetTheirOwnFiles) {
  std::mutex mutex;
  std::set<std::string> paths;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // i is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] {
      const SavedDownload saved = saveDownload(folder, "same.txt", std::to_string(i));
      // Taken after the save, so the lock guards only the set and the saves themselves can
      // overlap.
      std::lock_guard lock(mutex);
      paths.insert(saved.path);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(paths.size(), 8u);
  EXPECT_EQ(names(), (std::set<std::string>{"same.txt", "same (1).txt", "same (2).txt", "same (3).txt",
                                            "same (4).txt", "same (5).txt", "same (6).txt", "same (7).txt"}));
}

// The folder is made beforehand, so the empty listing at the end speaks of the file and not of a
// missing folder.
TEST_F(SaveFolder, AFileThatCannotBeWrittenWholeIsRemoved) {
  ASSERT_EQ(g_mkdir_with_parents(folder.c_str(), 0755), 0);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with an error that saveDownload can handle.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  // Only the soft limit is lowered, to 10 of the 100 bytes to be written; the hard limit stays, so
  // the old value can be set again.
  small.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(saveDownload(folder, "big.zip", std::string(100, 'x')), DownloadFailed);
  // The limit holds for the whole process, and later tests write larger files.
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(names().empty());
}

// In bytes the two caps are 20971520 and 62914560.
TEST(DownloadLimitsTest, ProductionValues) {
  const DownloadLimits limits;
  EXPECT_EQ(limits.objectUrlBytes, 20u * 1024 * 1024);
  EXPECT_EQ(limits.httpBytes, 60u * 1024 * 1024);
  EXPECT_EQ(limits.maxRedirects, 5);
}

TEST(DownloadTexts, AsWritten) {
  EXPECT_EQ(withoutJoiners(downloads_text::kNotDownloadable), "این فایل در اپ دانلود نمیشود.");
  EXPECT_EQ(withoutJoiners(downloads_text::kUnsupported), "ذخیرهٔ فایل در این نسخه پشتیبانی نمیشود.");
  // The comparisons above would pass without joiners too; this one requires the joiner to be in
  // its place.
  EXPECT_EQ(std::string(downloads_text::kNotDownloadable).find("نمی\u200cشود") != std::string::npos, true);
}

}  // namespace
