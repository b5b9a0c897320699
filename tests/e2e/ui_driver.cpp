/*
 * Observes and drives another process by running child programs: the accessibility probe for
 * queries, xdotool for input. attach() yields a driver once a frame shows; find() and waitFor()
 * return Node snapshots, and click() aims at the rectangle stored in the one it is given, so a
 * node read before the layout moved points at the old place. The driver keeps the pid, probe path
 * and window id, no widget data. type() and key() name no target, so focus must be settled first.
 */
#include "tests/e2e/ui_driver.h"
#include "tests/support/main_loop.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace talvero::e2e {

namespace {

// Blocks until the shell command ends and returns its raw wait status, 0 meaning success. The
// shell parses the string, so free text has to pass through quoted() first.
int run(const std::string& command) { return std::system(command.c_str()); }

std::string quoted(const std::string& text) {
  gchar* q = g_shell_quote(text.c_str());
  std::string out = q;
  g_free(q);
  return out;
}

// Runs the probe with these arguments; its standard output in `out`, false
// when it failed.
bool probe(const std::string& exe, const std::vector<std::string>& args, std::string& out) {
  // These pointers borrow from `exe` and `args`, which outlive the synchronous spawn; the closing
  // null ends the list. PATH is not searched, so `exe` must be a path.
  std::vector<const gchar*> argv{exe.c_str()};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  gchar* text = nullptr;
  gint status = 0;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                    &text, nullptr, &status, nullptr)) {
    return false;
  }
  // Copied before the exit status is judged, so `out` may hold text even when the result is false.
  out = text ? text : "";
  g_free(text);
  return g_spawn_check_wait_status(status, nullptr);
}

// Keeps empty pieces: "a,,b" gives "a", "", "b", and empty text gives one empty string, not an
// empty vector.
std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find(by, at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace

bool TreeNode::has(const std::string& state) const {
  for (const auto& s : states) {
    if (s == state) return true;
  }
  return false;
}

bool TreeNode::relation(const std::string& type) const {
  for (const auto& r : relations) {
    // rfind at position 0 matches just a prefix. The colon forces the whole type to match:
    // "labelled" does not match "labelled-by:Name".
    if (r.rfind(type + ":", 0) == 0) return true;
  }
  return false;
}

bool spinUntil(const std::function<bool()>& done, int ms) {
  return testsupport::waitFor(done, std::chrono::milliseconds(ms));
}

std::unique_ptr<UiDriver> UiDriver::attach(pid_t pid, int ms) {
  const char* probe = g_getenv("E2E_A11Y_PROBE");
  if (!probe) return nullptr;
  // The constructor is private, which rules out std::make_unique here.
  std::unique_ptr<UiDriver> driver(new UiDriver(pid, probe));
  if (!driver->waitFor("frame", {}, 0, ms)) return nullptr;
  return driver;
}

Node UiDriver::find(const std::string& role, const std::string& name, int index) const {
  Node node;
  // The query is stored before the lookup, so even a miss can be handed to refresh().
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
    // Output "10 20 80 30 1", a newline, then "Hi" gives that rectangle, focus and the text "Hi".
    // With fewer than five numbers the node stays not found, though some rectangle fields may be
    // set.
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
  // Each look spawns the probe: at most one every 20 ms.
  testsupport::pollFor(
      [&] {
        // Each look replaces the previous one, so a timeout returns the latest miss.
        found = find(role, name, index);
        return bool(found);
      },
      std::chrono::milliseconds(20), std::chrono::milliseconds(ms));
  return found;
}

std::vector<TreeNode> UiDriver::tree() const {
  std::vector<TreeNode> nodes;
  std::string out;
  if (!probe(probe_, {std::to_string(pid_), "--tree"}, out)) return nodes;
  for (const std::string& line : split(out, '\n')) {
    const std::vector<std::string> f = split(line, '\t');
    // Drops the empty piece after a final newline, and any line whose tabs do not make exactly six
    // fields.
    if (f.size() != 6) continue;
    TreeNode n;
    n.depth = std::atoi(f[0].c_str());
    n.role = f[1];
    n.name = f[2];
    // Without the check, split() would turn an empty field into one state with an empty name.
    if (!f[3].empty()) n.states = split(f[3], ',');
    if (!f[4].empty()) n.relations = split(f[4], ',');
    n.actions = std::atoi(f[5].c_str());
    nodes.push_back(std::move(n));
  }
  return nodes;
}

Node UiDriver::focused() const {
  Node node;
  std::string out;
  if (!probe(probe_, {std::to_string(pid_), "--focused"}, out)) return node;
  int focused = 0;
  // The fifth number must parse for the line to count, but its value is not used.
  if (std::sscanf(out.c_str(), "%d %d %d %d %d", &node.rect.x, &node.rect.y, &node.rect.width, &node.rect.height,
                  &focused) != 5) {
    return node;
  }
  const std::size_t line = out.find('\n');
  const std::vector<std::string> f = split(line == std::string::npos ? "" : out.substr(line + 1), '\t');
  node.found = true;
  node.focused = true;
  node.role = f.empty() ? "" : f[0];
  node.name = f.size() > 1 ? f[1] : "";
  return node;
}

bool UiDriver::click(const Node& node) const {
  // A missed node has an all-zero rectangle, which would send the click to the screen's corner.
  if (!node) return false;
  // --sync waits for the activation, so the window is up before the pointer moves. An id of 0
  // skips this step, and its result does not affect the return value.
  if (window_) run("xdotool windowactivate --sync " + std::to_string(window_) + " >/dev/null 2>&1");
  const int x = node.rect.x + node.rect.width / 2, y = node.rect.y + node.rect.height / 2;
  return run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1") == 0;
}

// The -- ends xdotool's options, so text starting with a dash is still typed.
void UiDriver::type(const std::string& text) { run("xdotool type --delay 25 -- " + quoted(text)); }

void UiDriver::key(const std::string& keysym) { run("xdotool key -- " + quoted(keysym)); }

}  // namespace talvero::e2e
