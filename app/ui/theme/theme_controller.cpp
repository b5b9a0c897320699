/*
 * Each change of mode passes through set(), which keeps the dark flag, the process-wide palette
 * and the listeners in step. Loading suspends on the store, so a toggle can run in between. The
 * toggle counter lets the resumed load notice that and drop its result.
 */
#include "app/ui/theme/theme_controller.h"

#include <memory>

#include "app/ui/theme/palette.h"

namespace talvero {

bool themeModeIsDark(const std::optional<std::string>& stored) { return stored && *stored == "dark"; }

void ThemeController::set(bool dark) {
  isDark_ = dark;
  // The palette switches before the listeners run, so one that repaints reads the new colours.
  applyPalette(dark ? Brightness::dark : Brightness::light);
  notifyListeners();
}

Task<void> ThemeController::loadThemeMode() {
  unsigned togglesAtStart = toggles_;
  bool dark = false;
  try {
    if (store_.read) dark = themeModeIsDark(co_await store_.read());
  } catch (const Cancelled&) {
    // Rethrown ahead of the catch-all, which would turn a cancellation into the light mode.
    throw;
  } catch (...) {
    dark = false;
  }
  if (toggles_ != togglesAtStart) co_return;  // the user's toggle wins
  set(dark);
}

Task<void> ThemeController::toggleThemeMode() {
  ++toggles_;
  set(!isDark_);
  if (!store_.write) co_return;
  try {
    co_await store_.write(isDark_ ? "dark" : "light");
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    // The choice stays in memory for the run.
  }
}

std::unique_ptr<ThemeController> createThemeController(ThemeModeStore store) {
  auto controller = std::make_unique<ThemeController>(std::move(store));
  spawn(controller->loadThemeMode());
  return controller;
}

}  // namespace talvero
