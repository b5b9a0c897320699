// GoogleTest main for widget tests: GTK is initialised on the session's
// display before any test runs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <clocale>

#include "session_folders.h"
#include <cstdio>

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  talvero::testsupport::useSessionFolders();
  testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "GTK could not open a display; run through scripts/test\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
