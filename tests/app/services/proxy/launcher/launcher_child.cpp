// Stands in for the application in CoreLauncherTest.CoreDiesWithTheApplication:
// starts a core, writes its pid to the file named by argv[1], then runs the
// main loop until it is killed.
#include <glib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/services/proxy/launcher/core_launcher.h"
#include "tests/support/proxy_fixtures/proxy_fixtures.h"

int main(int argc, char** argv) {
  using namespace talvero;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PID_FILE\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  testsupport::StandinDir dir("child-app");
  testsupport::CoreCheckChannel check;
  CoreLauncher::Options o;
  o.corePath = testsupport::standinCorePath();
  o.messenger = &check.messenger();
  auto session = runUntilComplete(CoreLauncher::startCore(testsupport::vlessLinkTo(9), false, o));
  {
    std::ofstream f(out + ".tmp");
    f << session->pid();
  }
  std::rename((out + ".tmp").c_str(), out.c_str());
  for (;;) g_main_context_iteration(nullptr, TRUE);
}
