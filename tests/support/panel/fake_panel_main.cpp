// fake-panel: the stand-alone panel of the demo run.
//
//   fake-panel --ca-out PATH [--port N] [--state-dir DIR]
//              [--password TEXT] [--sms-code DIGITS]
//
// Makes a fresh test CA, writes its certificate to PATH (give it to the
// program as its trusted roots), serves https://panel.talvero.localhost:N/api/app
// on loopback until SIGINT or SIGTERM, and prints the demo accounts. The line
// "fake-panel ready" on standard output means the CA file is written and the
// port is listening.
#include "tests/support/panel/demo_panel.h"
#include "tests/support/panel/fake_panel.h"
#include "talvero/build_config.h"

#include <glib-unix.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;
using talvero::testsupport::TestCa;

// The port the program of this build expects (the demo flavour's own port).
constexpr uint16_t kDefaultPort = talvero::build::kDemoFlavour ? talvero::build::kPanelPort : 8443;

void usage(FILE* out) {
  std::fprintf(out,
               "usage: fake-panel --ca-out PATH [--port N] [--state-dir DIR]\n"
               "                  [--password TEXT] [--sms-code DIGITS]\n"
               "  --ca-out PATH     write the CA certificate (PEM) to PATH\n"
               "  --port N          HTTPS port on loopback (default %u; 0: any free port)\n"
               "  --state-dir DIR   keep accounts and sessions in DIR/panel-state.json\n"
               "  --password TEXT   password of the demo accounts (default demo1234)\n"
               "  --sms-code DIGITS SMS code of every login (default 12345)\n",
               kDefaultPort);
}

gboolean quitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  std::string caOut;
  std::string stateDir;
  long port = kDefaultPort;
  DemoPanel::Options options;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "fake-panel: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--ca-out") {
      caOut = value("--ca-out");
    } else if (arg == "--port") {
      std::string text = value("--port");
      char* end = nullptr;
      port = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || port < 0 || port > 65535) {
        std::fprintf(stderr, "fake-panel: bad port %s\n", text.c_str());
        return 2;
      }
    } else if (arg == "--state-dir") {
      stateDir = value("--state-dir");
    } else if (arg == "--password") {
      options.password = value("--password");
    } else if (arg == "--sms-code") {
      options.smsCode = value("--sms-code");
    } else if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "fake-panel: unknown argument %s\n", arg.c_str());
      usage(stderr);
      return 2;
    }
  }
  if (caOut.empty()) {
    usage(stderr);
    return 2;
  }
  if (!stateDir.empty()) options.statePath = stateDir + "/panel-state.json";

  try {
    DemoPanel demo(options);
    FakePanel::Options panelOptions;
    panelOptions.port = static_cast<uint16_t>(port);
    FakePanel panel(std::move(panelOptions));
    demo.install(panel);
    panel.writeCaPem(caOut);

    std::printf("fake-panel: serving %s\n", panel.apiBase().c_str());
    std::printf("fake-panel: CA certificate in %s\n", caOut.c_str());
    std::printf("fake-panel: demo account: phone %s, password %s, SMS code %s\n", DemoPanel::kDemoPhone,
                options.password.c_str(), options.smsCode.c_str());
    std::printf("fake-panel: device-limit account (both slots taken): phone %s, password %s, SMS code %s\n",
                DemoPanel::kFullPhone, options.password.c_str(), options.smsCode.c_str());
    std::printf("fake-panel ready\n");
    std::fflush(stdout);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGINT, quitLoop, loop);
    g_unix_signal_add(SIGTERM, quitLoop, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake-panel: %s\n", e.what());
    return 1;
  }
  return 0;
}
