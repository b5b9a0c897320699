// The light or dark choice: loaded at start, toggled from the title bar.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/core/async/task.h"
#include "app/core/notifiers/value_notifier.h"

namespace talvero {

// Where theme_mode lives: the run's settings store.
struct ThemeModeStore {
  std::function<Task<std::optional<std::string>>()> read;  // settings.getSetting("theme_mode")
  std::function<Task<void>(std::string)> write;            // settings.setSetting("theme_mode", v)
};

class ThemeController : public ChangeNotifier {
 public:
  explicit ThemeController(ThemeModeStore store) : store_(std::move(store)) {}

  bool isDark() const { return isDark_; }

  // isDark = the stored mode is "dark"; a failed read means light. A toggle
  // made while the read is pending wins over the stored value.
  Task<void> loadThemeMode();
  // Flips at once (palette, then listeners), then saves "dark" or "light";
  // a failed save is ignored.
  Task<void> toggleThemeMode();

 private:
  void set(bool dark);
  ThemeModeStore store_;
  bool isDark_ = false;
  unsigned toggles_ = 0;
};

// isDark for a stored theme_mode value.
bool themeModeIsDark(const std::optional<std::string>& stored);

// A controller with isDark false that starts loadThemeMode without waiting.
std::unique_ptr<ThemeController> createThemeController(ThemeModeStore store);

}  // namespace talvero
