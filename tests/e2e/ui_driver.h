// Drives a running program from outside: finds its widgets on the
// accessibility bus (role, name, on-screen extents, focus, text) with the
// e2e-a11y-probe helper (path in E2E_A11Y_PROBE) and acts on them with real
// X input (xdotool). The program must run with its accessibility bridge on
// (NO_AT_BRIDGE unset in its environment).
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talvero::e2e {

// Runs the default main context until done() or the time is up.
bool spinUntil(const std::function<bool()>& done, int ms = 20000);

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// A widget as found: what was asked for and what the program showed then.
struct Node {
  std::string role, name;
  int index = 0;
  bool found = false;
  Rect rect;
  bool focused = false;
  std::string text;
  explicit operator bool() const { return found; }
};

// One showing node of the accessibility tree as the probe read it.
struct TreeNode {
  int depth = 0;
  std::string role, name;
  std::vector<std::string> states;     // AT-SPI state nicks: "focusable", "selected", ...
  std::vector<std::string> relations;  // "labelled-by:<target's name>", ...
  int actions = 0;
  bool has(const std::string& state) const;
  bool relation(const std::string& type) const;  // any relation of that type
};

class UiDriver {
 public:
  // The program of process `pid` on the accessibility bus, waiting up to ms.
  static std::unique_ptr<UiDriver> attach(pid_t pid, int ms = 20000);

  // The index-th showing widget (tree order) of the AT-SPI role name
  // ("push button", "label", "text", ...) whose name is exactly `name`; an
  // empty name matches any name.
  Node find(const std::string& role, const std::string& name = {}, int index = 0) const;
  // find() repeated until it answers or ms pass.
  Node waitFor(const std::string& role, const std::string& name = {}, int index = 0, int ms = 15000) const;
  // The same query again, now.
  Node refresh(const Node& node) const { return find(node.role, node.name, node.index); }
  bool showsText(const std::string& text) const { return bool(find("label", text)); }
  // Every showing node of the program, in tree order.
  std::vector<TreeNode> tree() const;
  // The showing node that has the focus (role, name and extents; not found
  // when none has).
  Node focused() const;

  // Real input: a left click in the middle of the widget, on the raised
  // window. False (and no click) for a widget that was not found.
  bool click(const Node& node) const;
  // Types ASCII text into the focused widget.
  static void type(const std::string& text);
  // One key, e.g. "Return" or "Tab".
  static void key(const std::string& keysym);

  void setWindow(unsigned long xid) { window_ = xid; }

 private:
  UiDriver(pid_t pid, std::string probe) : pid_(pid), probe_(std::move(probe)) {}
  pid_t pid_;
  std::string probe_;
  unsigned long window_ = 0;
};

}  // namespace talvero::e2e
