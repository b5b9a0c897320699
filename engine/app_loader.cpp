#include "engine/app_loader.h"

#include <fontconfig/fontconfig.h>
#include <gmodule.h>

#include <future>
#include <thread>

namespace talvero::engine {

namespace {

struct Loaded {
  GModule* module = nullptr;
  std::string error;
};

// Through GModule, whose lock is taken before the dynamic linker's: a
// library constructor that opens a module (libsoup's does) while GTK opens
// its modules on the main thread would otherwise take the two locks in the
// opposite order.
Loaded openLibrary(const std::string& path) {
  Loaded loaded;
  loaded.module = g_module_open(path.c_str(), GModuleFlags(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
  if (!loaded.module) {
    const char* why = g_module_error();
    loaded.error = why ? why : "unknown error";
  }
  return loaded;
}

// Fontconfig reads its configuration and caches (several ms) the first time
// text is measured; a worker does it while the application library loads.
void warmUpFonts() {
  std::thread([] { FcInit(); }).detach();
}

struct Preload {
  std::string path;
  std::future<Loaded> result;
};

Preload& preload() {
  static auto* p = new Preload();
  return *p;
}

}  // namespace

void preloadApplicationLibrary(const std::string& path) {
  Preload& p = preload();
  if (path.empty() || p.result.valid()) return;
  p.path = path;
  std::promise<Loaded> promise;
  p.result = promise.get_future();
  std::thread([path, promise = std::move(promise)]() mutable { promise.set_value(openLibrary(path)); }).detach();
  warmUpFonts();
}

void* loadApplicationSymbol(const std::string& path, const char* symbol, std::string& error) {
  Preload& p = preload();
  const bool preloaded = p.result.valid() && p.path == path;
  if (!preloaded) warmUpFonts();
  Loaded loaded = preloaded ? p.result.get() : openLibrary(path);
  if (!loaded.module) {
    error = "loading " + path + " failed: " + loaded.error;
    return nullptr;
  }
  // The library stays loaded: its code may be referenced by callbacks.
  g_module_make_resident(loaded.module);
  gpointer address = nullptr;
  if (!g_module_symbol(loaded.module, symbol, &address) || !address) {
    error = path + " has no entry point " + symbol;
    return nullptr;
  }
  return address;
}

}  // namespace talvero::engine
