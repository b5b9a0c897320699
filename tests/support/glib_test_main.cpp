// GoogleTest main for tests without a display.
#include <gtest/gtest.h>
#include <glib.h>
#include <clocale>

#include "session_folders.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  talvero::testsupport::useSessionFolders();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
