// The download folder from the desktop's user directories. The process runs
// with XDG_CONFIG_HOME and HOME in its own temporary folder.
#include "app/services/downloads/download_save.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <cstdlib>
#include <string>

using namespace talvero;

TEST(DownloadFolder, FromTheUserDirectoriesFile) {
  const std::string home = g_getenv("HOME");
  const std::string config = g_getenv("XDG_CONFIG_HOME");
  ASSERT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
  ASSERT_EQ(g_mkdir_with_parents(config.c_str(), 0700), 0);
  const std::string dirs = config + "/user-dirs.dirs";

  // No download directory configured: Downloads under HOME.
  ASSERT_TRUE(g_file_set_contents(dirs.c_str(), "XDG_MUSIC_DIR=\"$HOME/m\"\n", -1, nullptr));
  g_reload_user_special_dirs_cache();
  EXPECT_EQ(downloadFolder(), home + "/Downloads/Talvero");

  ASSERT_TRUE(g_file_set_contents(dirs.c_str(), "XDG_DOWNLOAD_DIR=\"$HOME/دانلودها\"\n", -1, nullptr));
  g_reload_user_special_dirs_cache();
  EXPECT_EQ(downloadFolder(), home + "/دانلودها/Talvero");
  const SavedDownload saved = saveDownload(downloadFolder(), "a.txt", "x");
  EXPECT_EQ(saved.path, home + "/دانلودها/Talvero/a.txt");
}
