// Writes settings in a loop until it is killed or done, printing a line
// after each finished write:
//   settings_writer <folder> <count>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/settings/settings_store.h"

namespace {

talvero::Task<void> writeMany(talvero::SettingsStore& store, int count) {
  const std::string padding(2000, 'x');
  for (int i = 0; i < count; ++i) {
    // Two keys in turn, one of them long, so the file changes size each time.
    std::string key = i % 2 ? "theme_mode" : "proxy_id";
    std::string value = std::to_string(i);
    if (i % 2 == 0) value += padding;
    co_await store.setSetting(std::move(key), std::move(value));
    // Each finished write is reported, one line each.
    std::printf("%d\n", i);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER COUNT\n", argv[0]);
    return 2;
  }
  talvero::SettingsStore store(talvero::SettingsStore::Options{std::filesystem::path(argv[1]), nullptr});
  talvero::runUntilComplete(writeMany(store, std::atoi(argv[2])));
  return 0;
}
