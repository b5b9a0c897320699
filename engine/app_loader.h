// Loading of the application library. The runner may start the load on a
// worker thread before GTK initialises (preload), so that the dynamic
// linker's work on the library and its dependencies overlaps GTK's start;
// the view then takes the handle from it.
#pragma once

#include <string>

namespace talvero::engine {

// Starts dlopen(path) on a worker thread; one preload per process, later
// calls do nothing. An empty path does nothing.
void preloadApplicationLibrary(const std::string& path);

// The address of `symbol` in the library at path, which stays loaded: the
// preload's library when one was started for this path (waiting for it),
// else loaded now. Null with the reason in `error` when the library cannot
// be loaded or lacks the symbol. Main thread only.
void* loadApplicationSymbol(const std::string& path, const char* symbol, std::string& error);

}  // namespace talvero::engine
