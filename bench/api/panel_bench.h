// Shared by the benchmarks that fetch from a local fake panel: a meter of the
// main loop's longest stall, and a client aimed at the panel.
#pragma once

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/api/api_client.h"
#include "app/core/settings/settings_store.h"
#include "tests/support/fakes/fake_plugins.h"
#include "tests/support/panel/fake_panel.h"

namespace talvero::bench {

// Records the longest gap between runs of a 1 ms timer on the loop.
class StallMeter {
 public:
  using Clock = std::chrono::steady_clock;

  StallMeter() {
    last_ = Clock::now();
    id_ = g_timeout_add(1, tick, this);
  }
  ~StallMeter() { g_source_remove(id_); }
  StallMeter(const StallMeter&) = delete;
  StallMeter& operator=(const StallMeter&) = delete;

  double longestMs() {
    tick(this);  // the gap up to now counts too
    return std::chrono::duration<double, std::milli>(longest_).count();
  }

 private:
  static gboolean tick(gpointer data) {
    auto* self = static_cast<StallMeter*>(data);
    auto now = Clock::now();
    self->longest_ = std::max(self->longest_, now - self->last_);
    self->last_ = now;
    return G_SOURCE_CONTINUE;
  }
  guint id_ = 0;
  Clock::time_point last_;
  Clock::duration longest_{};
};

// A fake panel that answers GET <apiPath> with `body`, and a client that
// trusts it, over a settings store in a temporary folder.
struct PanelSetup {
  testsupport::FakePanel panel;
  testsupport::MemorySecureStorage keyring;
  std::filesystem::path dir;
  std::unique_ptr<SettingsStore> settings;
  std::unique_ptr<ApiClient> client;

  PanelSetup(const std::string& apiPath, const std::string& body) {
    gchar* made = g_dir_make_tmp("panel-bench-XXXXXX", nullptr);
    dir = made;
    g_free(made);
    settings = std::make_unique<SettingsStore>(SettingsStore::Options{dir, &keyring});
    panel.onApi("GET", apiPath, testsupport::Answer::raw(200, body, "application/json"));
    ApiConfig config;
    config.baseUrl = panel.apiBase();
    config.rootsPem = panel.ca().caPem;
    config.settings = settings.get();
    client = std::make_unique<ApiClient>(config);
  }
  ~PanelSetup() { std::filesystem::remove_all(dir); }
};

}  // namespace talvero::bench
