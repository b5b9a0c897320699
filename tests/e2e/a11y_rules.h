// What the accessibility tree of a screen must hold, checked on the nodes the
// probe read: every interactive object has a name, every text field a
// labelled-by relation, every page tab its selectable state (and one tab of
// a strip the selected one), and of the navigation items (rail, bottom bar,
// menu) only the current section's is selected.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tests/e2e/ui_driver.h"
#include "tests/support/text/without_zwnj.h"

namespace talvero::e2e {

inline bool isTextField(const TreeNode& n) {
  return n.role == "text" || n.role == "password text" || n.role == "entry" || n.role == "spin button";
}

inline bool isInteractive(const TreeNode& n) {
  static const std::set<std::string> kRoles = {"push button", "toggle button", "check box", "radio button",
                                               "page tab",    "link",          "menu item", "combo box",
                                               "slider",      "switch"};
  return kRoles.count(n.role) || isTextField(n) || (n.has("focusable") && n.actions > 0);
}

inline bool blank(const std::string& text) { return text.find_first_not_of(" \u200c") == std::string::npos; }

// The section label a navigation item is named by ("هدیه" for "هدیه، ۲ مورد"),
// or empty when the node is not one.
inline std::string sectionOf(const TreeNode& n, const std::vector<std::string>& sections) {
  if (n.role == "label" || n.role == "heading" || isTextField(n)) return {};
  const std::string name = testsupport::withoutZwnj(n.name);
  for (const auto& s : sections) {
    const std::string label = testsupport::withoutZwnj(s);
    if (name == label || name.rfind(label + "،", 0) == 0 || name.rfind(label + " (", 0) == 0) return s;
  }
  return {};
}

// One line per offender, each naming the screen (`where`), the rule and the
// node; empty when the tree keeps every rule. `current`: the section shown
// (its navigation items must be selected, no other's); empty: no section.
inline std::vector<std::string> a11yOffenders(const std::string& where, const std::vector<TreeNode>& nodes,
                                              const std::vector<std::string>& sections,
                                              const std::string& current) {
  std::vector<std::string> out;
  auto offend = [&](const std::string& rule, const TreeNode& n) {
    out.push_back(where + ": " + rule + ": [" + n.role + "] '" + n.name + "'");
  };
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const TreeNode& n = nodes[i];
    if (isInteractive(n) && !isTextField(n) && blank(n.name)) offend("interactive object without a name", n);
    if (isTextField(n) && n.has("editable") && !n.relation("labelled-by")) {
      offend("text field without a labelled-by relation", n);
    }
    if (n.role == "page tab" && !n.has("selectable")) offend("page tab without the selectable state", n);
    const std::string section = sectionOf(n, sections);
    if (!section.empty() && isInteractive(n)) {
      if (section == current && !n.has("selected")) offend("the current section's item is not selected", n);
      if (section != current && n.has("selected")) offend("another section's item is selected", n);
    }
  }
  // Each strip of page tabs (siblings at one depth, one after the other):
  // exactly one selected.
  for (std::size_t i = 0; i < nodes.size();) {
    if (nodes[i].role != "page tab") {
      ++i;
      continue;
    }
    const int depth = nodes[i].depth;
    int selected = 0;
    std::size_t j = i;
    for (; j < nodes.size() && nodes[j].depth >= depth; ++j) {
      if (nodes[j].depth == depth && nodes[j].role == "page tab" && nodes[j].has("selected")) ++selected;
    }
    if (selected != 1) {
      out.push_back(where + ": a strip of page tabs with " + std::to_string(selected) + " selected, from '" +
                    nodes[i].name + "'");
    }
    i = j;
  }
  return out;
}

}  // namespace talvero::e2e
