#include "tests/e2e/ui_driver.h"
#include "tests/support/main_loop.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace talvero::e2e {

namespace {

int run(const std::string& command) { return std::system(command.c_str()); }

std::string quoted(const std::string& text) {
  gchar* q = g_shell_quote(text.c_str());
  std::string out = q;
  g_free(q);
  return out;
}

}  // namespace

bool spinUntil(const std::function<bool()>& done, int ms) {
  return testsupport::waitFor(done, std::chrono::milliseconds(ms));
}

void sleepMs(int ms) { spinUntil([] { return false; }, ms); }

std::unique_ptr<UiDriver> UiDriver::attach(pid_t pid, int ms) {
  const char* probe = g_getenv("E2E_A11Y_PROBE");
  if (!probe) return nullptr;
  std::unique_ptr<UiDriver> driver(new UiDriver(pid, probe));
  if (!driver->waitFor("frame", {}, 0, ms)) return nullptr;
  return driver;
}

Node UiDriver::find(const std::string& role, const std::string& name, int index) const {
  Node node;
  node.role = role;
  node.name = name;
  node.index = index;
  const std::string pid = std::to_string(pid_), at = std::to_string(index);
  const gchar* argv[] = {probe_.c_str(), pid.c_str(), role.c_str(), name.c_str(), at.c_str(), nullptr};
  gchar* out = nullptr;
  gint status = 0;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
                    nullptr, &status, nullptr)) {
    return node;
  }
  if (g_spawn_check_wait_status(status, nullptr) && out) {
    int focused = 0;
    // The text starts after the first line's newline, its own leading
    // blanks included (a "\n" in the format would skip them).
    const char* text = std::strchr(out, '\n');
    if (std::sscanf(out, "%d %d %d %d %d", &node.rect.x, &node.rect.y, &node.rect.width, &node.rect.height,
                    &focused) == 5) {
      node.found = true;
      node.focused = focused != 0;
      node.text = text ? text + 1 : "";
    }
  }
  g_free(out);
  return node;
}

Node UiDriver::waitFor(const std::string& role, const std::string& name, int index, int ms) const {
  Node found;
  spinUntil(
      [&] {
        found = find(role, name, index);
        if (!found) g_usleep(20000);
        return bool(found);
      },
      ms);
  return found;
}

bool UiDriver::click(const Node& node) const {
  if (!node) return false;
  if (window_) run("xdotool windowactivate --sync " + std::to_string(window_) + " >/dev/null 2>&1");
  const int x = node.rect.x + node.rect.width / 2, y = node.rect.y + node.rect.height / 2;
  return run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1") == 0;
}

void UiDriver::type(const std::string& text) { run("xdotool type --delay 25 -- " + quoted(text)); }

void UiDriver::key(const std::string& keysym) { run("xdotool key -- " + quoted(keysym)); }

}  // namespace talvero::e2e
