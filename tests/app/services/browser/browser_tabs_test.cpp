// The browser's tab model: placement, the order of tabs and views, and the
// shortcuts' keys.
#include "app/services/browser/browser_tabs.h"

#include <gtest/gtest.h>

#include "tests/app/services/browser/tab_fixtures.h"

namespace talvero {
namespace {

using namespace tab_fixtures;

// A tab's key decides which tabs count as the same one. A workspace link gives "sub:" plus the
// subscription id, any other workspace "ck:" plus the name of its choice cookie. The rows show
// that a link needs both the panel's host and the proxy path, and that extra leading dots in the
// cookie domain do not matter.
TEST(TabKeyTest, WorkspaceLinksAreKeyedBySubscriptionOthersByChoiceCookie) {
  struct Case {
    Workspace workspace;
    bool link;
    std::string key;
  } cases[] = {
      {linkWorkspace("7"), true, "sub:s1"},
      {serviceWorkspace("zr_ws_chat"), false, "ck:zr_ws_chat"},
      // The proxy path on another host is not a link of this panel.
      {[] { auto w = linkWorkspace("7"); w.url = "https://other.talvero.localhost/api/workspace/7/proxy"; return w; }(),
       false, "ck:zr_ws_link"},
      {[] { auto w = linkWorkspace("7"); w.url = "https://panel.talvero.localhost/api/other"; return w; }(), false,
       "ck:zr_ws_link"},
      {[] { auto w = linkWorkspace("7"); w.cookieDomain = "..talvero.localhost"; return w; }(), true, "sub:s1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isWorkspaceLink(c.workspace), c.link) << c.workspace.url;
    EXPECT_EQ(tabKey(sub("s1"), c.workspace), c.key) << c.workspace.url;
  }
  // A workspace that is itself keyed by cookie can carry a pinned panel address. Its variant goes
  // through that address and so is keyed as a link: "ck:zr_ws_chat" becomes "sub:s2". The
  // variant's own pinnedUrl is empty, so it cannot be pinned a second time.
  auto pinned = pinnedVariant(serviceWorkspace("zr_ws_chat", "https://panel.talvero.localhost/api/workspace/9/proxy"));
  // Must be an ASSERT: the next lines dereference the optional, and an EXPECT would carry on with
  // an empty one.
  ASSERT_TRUE(pinned);
  EXPECT_TRUE(pinned->viaPinnedUrl);
  EXPECT_FALSE(pinned->pinnedUrl);
  EXPECT_EQ(tabKey(sub("s2"), *pinned), "sub:s2");
  EXPECT_FALSE(pinnedVariant(serviceWorkspace("zr_ws_chat")));
}

// The rows share one model, so they rely on placeTab answering without opening anything: for each
// row the open tabs are still "a", keyed by cookie, and "b", keyed by subscription.
TEST(TabModelTest, PlacementTable) {
  TabModel model;
  model.openTab(sub("a"), serviceWorkspace("zr_ws_chat"), nullptr);
  model.openTab(sub("b"), linkWorkspace("1"), nullptr);
  struct Case {
    const char* name;
    Subscription subscription;
    Workspace workspace;
    // Subscription id of the open tab that must give way, or nullopt if the workspace gets a tab
    // of its own.
    std::optional<std::string> replaces;
    // Whether the placement hands back the pinned variant instead of the workspace passed in. In
    // the third row "ck:zr_ws_chat" is taken by "a", but the variant's key "sub:c" is free, so
    // nothing is replaced.
    bool pinned;
  } cases[] = {
      {"new key", sub("c"), serviceWorkspace("zr_ws_other"), std::nullopt, false},
      {"same cookie, no pinned address: replace", sub("c"), serviceWorkspace("zr_ws_chat"), "a", false},
      {"same cookie with a pinned address: own tab", sub("c"),
       serviceWorkspace("zr_ws_chat", "https://panel.talvero.localhost/api/workspace/3/proxy"), std::nullopt, true},
      {"another link: own key", sub("c"), linkWorkspace("2"), std::nullopt, false},
  };
  for (const auto& c : cases) {
    TabPlacement p = model.placeTab(c.subscription, c.workspace);
    EXPECT_EQ(p.tabToReplace ? std::optional(p.tabToReplace->subscription->id) : std::nullopt, c.replaces) << c.name;
    EXPECT_EQ(p.workspace.viaPinnedUrl, c.pinned) << c.name;
    EXPECT_FALSE(p.tooMany) << c.name;
  }
}

TEST(TabModelTest, SixServiceTabsAtMostEmptyTabsAside) {
  TabModel model;
  for (int i = 0; i < 6; ++i) model.openTab(sub(std::to_string(i)), linkWorkspace(std::to_string(i)), nullptr);
  // The strip now holds seven tabs, but the empty one has no service and stays out of the count.
  model.newTab();
  EXPECT_EQ(model.serviceTabCount(), 6);
  EXPECT_TRUE(model.placeTab(sub("x"), linkWorkspace("x")).tooMany);
  // A replacement never counts as one more.
  model.openTab(sub("c0"), serviceWorkspace("zr_ws_c"), model.tabs()[0]);
  // The model is still full, as "c0" took the place of tab 0. The new workspace has the same
  // cookie key as "c0", so it takes over that tab and the limit does not apply.
  TabPlacement replace = model.placeTab(sub("c1"), serviceWorkspace("zr_ws_c"));
  EXPECT_TRUE(replace.tabToReplace);
  EXPECT_FALSE(replace.tooMany);
}

TEST(TabModelTest, ReplacedTabKeepsItsStripIndexAndItsSuccessorJoinsTheViewsLast) {
  TabModel model;
  model.openTab(sub("a"), linkWorkspace("a"), nullptr);
  model.newTab();
  // Keep hold of the empty tab now, because opening "c" moves the selection away from it.
  TabPtr empty = model.current();
  model.openTab(sub("c"), linkWorkspace("c"), nullptr);
  // With "a" selected, the tab being replaced is not the current one, so the last check proves
  // that openTab itself selects the successor.
  model.selectTab(model.tabs()[0]);
  TabPtr opened = model.openTab(sub("b"), linkWorkspace("b"), empty);
  EXPECT_EQ(ids(model.tabs()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ids(model.viewOrder()), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(model.current(), opened);
  // A second new tab selects the first empty tab instead of adding one.
  model.newTab();
  // The first call adds a fourth tab next to a, b and c; this one finds it and leaves the count at
  // four.
  model.newTab();
  EXPECT_EQ(model.tabs().size(), 4u);
}

TEST(TabModelTest, ClosingCurrentSelectsFollowerOrNewLast) {
  struct Case {
    int close;
    // The tab that moves into the closed index, or the new last one: closing 0 selects "b",
    // closing 3 leaves no follower and selects "c".
    std::string next;
  } cases[] = {{0, "b"}, {1, "c"}, {3, "c"}};
  for (const auto& c : cases) {
    TabModel model;
    for (const char* id : {"a", "b", "c", "d"}) model.openTab(sub(id), linkWorkspace(id), nullptr);
    TabPtr tab = model.tabs()[static_cast<std::size_t>(c.close)];
    // Opening left "d" selected, so the tab has to be selected first for its removal to move the
    // selection.
    model.selectTab(tab);
    model.removeTab(tab);
    EXPECT_EQ(model.current()->subscription->id, c.next) << c.close;
    EXPECT_EQ(model.tabs().size(), 3u);
    EXPECT_EQ(model.viewOrder().size(), 3u);
  }
  // Closing one that is not current keeps the selection.
  TabModel model;
  for (const char* id : {"a", "b"}) model.openTab(sub(id), linkWorkspace(id), nullptr);
  model.removeTab(model.tabs()[0]);
  EXPECT_EQ(model.current()->subscription->id, "b");
}

TEST(TabModelTest, CycleWrapsAndReorderLeavesViewsAlone) {
  TabModel model;
  for (const char* id : {"a", "b", "c"}) model.openTab(sub(id), linkWorkspace(id), nullptr);
  // The last opened tab, "c", is current, so one step forward wraps to "a" and one step back
  // returns to "c".
  model.cycleTab(+1);
  EXPECT_EQ(model.current()->subscription->id, "a");
  model.cycleTab(-1);
  EXPECT_EQ(model.current()->subscription->id, "c");
  struct Case {
    // `to` is a gap between tabs, counted before the moved tab is taken out. From 0 to 3, removing
    // "a" shifts the gap to index 2 and gives b, c, a. From 0 to 1 the gap shifts to index 0, so
    // nothing moves. Moving left needs no shift.
    int from, to;
    std::vector<std::string> tabs;
  } cases[] = {
      {0, 3, {"b", "c", "a"}},  // dropped after the last: index 2
      {2, 0, {"c", "a", "b"}},
      {0, 1, {"a", "b", "c"}},  // the same place
      {5, 0, {"a", "b", "c"}},  // out of range
  };
  for (const auto& c : cases) {
    TabModel m;
    for (const char* id : {"a", "b", "c"}) m.openTab(sub(id), linkWorkspace(id), nullptr);
    TabPtr current = m.current();
    m.reorderTabs(c.from, c.to);
    EXPECT_EQ(ids(m.tabs()), c.tabs) << c.from << "->" << c.to;
    // Views keep the order in which they were opened, whatever happens in the strip.
    EXPECT_EQ(ids(m.viewOrder()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(m.current(), current);
  }
}

TEST(TabStatusTest, NotifiesChangesOnlyWhileNotDisposed) {
  TabStatus status;
  int calls = 0;
  auto listener = status.listen([&] { ++calls; });
  status.setProgress(0.5);
  // Setting the same value again is silent, so the two calls counted come from the first progress
  // value and from ready.
  status.setProgress(0.5);
  status.setReady(true);
  EXPECT_EQ(calls, 2);
  status.markDisposed();
  // The value differs from 0.5, so it is the disposal that keeps the listener quiet.
  status.setProgress(1);
  EXPECT_EQ(calls, 2);
}

// Modifiers have to match exactly: an extra Shift, Alt or Meta cancels a letter shortcut, and F5
// works only bare. Shift is accepted with Ctrl+Tab, where it reverses the direction. Holding the
// key repeats tab switching, but not closing or reloading.
TEST(BrowserKeyTest, ShortcutTable) {
  // Shift+Tab arrives with a key value of its own, leftTab, though the hardware code is 23 as for
  // Tab.
  constexpr unsigned t = 0x74, w = 0x77, r = 0x72, tab = 0xff09, leftTab = 0xfe20, f5 = 0xffc2;
  constexpr unsigned persianF = 0x6f1;  // what the T key types on a Persian layout ("ف")
  struct Case {
    const char* name;
    KeyPress key;
    BrowserKey action;
  } cases[] = {
      {"Ctrl+T", {.keyval = t, .keycode = 28, .control = true}, BrowserKey::newTab},
      {"Ctrl+T on a Persian layout", {.keyval = persianF, .keycode = 28, .control = true}, BrowserKey::newTab},
      {"Ctrl+Shift+T", {.keyval = 'T', .keycode = 28, .control = true, .shift = true}, BrowserKey::none},
      {"Ctrl+Alt+T", {.keyval = t, .keycode = 28, .control = true, .alt = true}, BrowserKey::none},
      {"Ctrl+W", {.keyval = w, .keycode = 25, .control = true}, BrowserKey::closeTab},
      {"Ctrl+W held", {.keyval = w, .keycode = 25, .control = true, .repeat = true}, BrowserKey::none},
      {"Ctrl+Tab", {.keyval = tab, .keycode = 23, .control = true}, BrowserKey::nextTab},
      {"Ctrl+Tab held", {.keyval = tab, .keycode = 23, .control = true, .repeat = true}, BrowserKey::nextTab},
      {"Ctrl+Shift+Tab", {.keyval = leftTab, .keycode = 23, .control = true, .shift = true},
       BrowserKey::previousTab},
      {"Tab alone", {.keyval = tab, .keycode = 23}, BrowserKey::none},
      {"Ctrl+R", {.keyval = r, .keycode = 27, .control = true}, BrowserKey::reload},
      {"F5", {.keyval = f5, .keycode = 71}, BrowserKey::reload},
      {"Shift+F5", {.keyval = f5, .keycode = 71, .shift = true}, BrowserKey::none},
      {"Ctrl+F5", {.keyval = f5, .keycode = 71, .control = true}, BrowserKey::none},
      {"F5 held", {.keyval = f5, .keycode = 71, .repeat = true}, BrowserKey::none},
      {"Ctrl+Meta+W", {.keyval = w, .keycode = 25, .control = true, .meta = true}, BrowserKey::none},
  };
  for (const auto& c : cases) EXPECT_EQ(browserKeyAction(c.key), c.action) << c.name;
}

// The letter shortcuts on three layouts, with Control held: each row is a
// key of the PC keyboard (its hardware code) and what the layout types there.
TEST(BrowserKeyTest, LetterShortcutsFollowTheLayout) {
  constexpr unsigned arabicSad = 0x5d5, arabicQaf = 0x5e2, arabicFeh = 0x5e1, farsiYeh = 0x10006cc;
  constexpr unsigned persianDigitOne = 0x10006f1, cyrillicIe = 0x6c5;
  struct Case {
    const char* layout;
    // The same hardware key can end three ways. Code 25 typing 'z' or ',' does nothing, but typing
    // arabicSad it closes the tab: the hardware code counts only when the key value is a letter of
    // a non-Latin script.
    unsigned keycode;
    // A Latin letter decides by itself, wherever it sits: 'w' closes the tab from code 52 as well
    // as from 59.
    unsigned keyval;
    BrowserKey action;
  } cases[] = {
      // AZERTY: A Z E R T Y on the top row, W at the bottom left.
      {"fr", 25, 'z', BrowserKey::none},
      {"fr", 52, 'w', BrowserKey::closeTab},
      {"fr", 27, 'r', BrowserKey::reload},
      {"fr", 28, 't', BrowserKey::newTab},
      {"fr", 24, 'a', BrowserKey::none},
      // Dvorak: the PC keyboard's W, R and T type ",", "p" and "y".
      {"us dvorak", 25, ',', BrowserKey::none},
      {"us dvorak", 27, 'p', BrowserKey::none},
      {"us dvorak", 28, 'y', BrowserKey::none},
      {"us dvorak", 45, 't', BrowserKey::newTab},
      {"us dvorak", 59, 'w', BrowserKey::closeTab},
      {"us dvorak", 32, 'r', BrowserKey::reload},
      // Persian: no Latin letters; the keys in the PC keyboard's places.
      {"ir", 25, arabicSad, BrowserKey::closeTab},
      {"ir", 27, arabicQaf, BrowserKey::reload},
      {"ir", 28, arabicFeh, BrowserKey::newTab},
      {"ir", 40, farsiYeh, BrowserKey::none},
      {"ir", 10, persianDigitOne, BrowserKey::none},
      // Russian, as another script in the legacy key values.
      {"ru", 28, cyrillicIe, BrowserKey::newTab},
  };
  for (const auto& c : cases) {
    const KeyPress key{.keyval = c.keyval, .keycode = c.keycode, .control = true};
    EXPECT_EQ(browserKeyAction(key), c.action) << c.layout << " key " << c.keycode;
  }
  // The script picks the rule: for latin the typed letter decides, for other the hardware code
  // does, and none covers keys that are not letters, such as punctuation and Tab.
  EXPECT_EQ(keyScript('Q'), KeyScript::latin);
  EXPECT_EQ(keyScript(0xe9), KeyScript::latin);        // é
  // Key values above 0x1000000 hold a Unicode code point: 0x1001e9f is U+1E9F. Scripts therefore
  // have to be recognised in this form as well as in the legacy ranges.
  EXPECT_EQ(keyScript(0x1001e9f), KeyScript::latin);   // ẟ, a Latin letter by its Unicode value
  EXPECT_EQ(keyScript(0x10006a9), KeyScript::other);   // ک
  EXPECT_EQ(keyScript(0x5ac), KeyScript::none);        // the Arabic comma
  EXPECT_EQ(keyScript(0xff09), KeyScript::none);       // Tab
}

}  // namespace
}  // namespace talvero
