// The browser page's tab decisions: which tab a service opens in, what
// closing a tab comes to, where a link into an open service loads, and that
// a leaving page opens nothing.
#include "app/services/browser/browser_view_model.h"

#include <gtest/gtest.h>

#include "tests/app/services/browser/tab_fixtures.h"

namespace talvero {
namespace {

using namespace tab_fixtures;

// The page as the user left it: service "a" (choice cookie zr_ws_chat), an
// empty tab whose picker asks, and service "b" (a workspace link), current.
struct ThreeTabs {
  BrowserViewModel vm{sub("a"), serviceWorkspace("zr_ws_chat")};
  TabPtr empty;
  ThreeTabs() {
    vm.newTab();
    empty = vm.tabs().current();
    vm.openService(nullptr, sub("b"), linkWorkspace("b"), nullptr);
  }
};

TEST(BrowserViewModelTest, WhereAServiceOpens) {
  using Opened = BrowserViewModel::Opened;
  struct Case {
    const char* name;
    Subscription subscription;
    Workspace workspace;
    bool fromPicker;
    std::string existing, toConfirm;  // "" for none
    Opened opened;
    std::vector<std::string> tabs;
    bool requestingGoes;
  } cases[] = {
      {"a service of its own, from the picker: in the asking tab", sub("c"), linkWorkspace("c"), true, "", "",
       Opened::inRequesting, {"a", "c", "b"}, false},
      {"a service of its own, from the panel: appended", sub("c"), linkWorkspace("c"), false, "", "", Opened::opened,
       {"a", "-", "b", "c"}, false},
      {"the twin of an open tab: in its place once confirmed", sub("c"), serviceWorkspace("zr_ws_chat"), true, "",
       "a", Opened::opened, {"c", "-", "b"}, true},
      {"already open: its tab, and the asking tab goes", sub("b"), linkWorkspace("b"), true, "b", "", Opened::opened,
       {"a", "-", "b"}, true},
  };
  for (const auto& c : cases) {
    ThreeTabs page;
    const TabPtr requesting = c.fromPicker ? page.empty : nullptr;
    auto start = page.vm.startOpen(c.subscription, c.workspace);
    EXPECT_EQ(start.existing ? start.existing->subscription->id : "", c.existing) << c.name;
    EXPECT_EQ(start.toConfirm ? start.toConfirm->subscription->id : "", c.toConfirm) << c.name;
    if (start.existing) {
      EXPECT_TRUE(page.vm.selectTab(start.existing) || start.existing == page.vm.tabs().current()) << c.name;
    } else {
      EXPECT_EQ(page.vm.openService(requesting, c.subscription, c.workspace, start.toConfirm), c.opened) << c.name;
      EXPECT_EQ(page.vm.tabs().current()->subscription->id, c.subscription.id) << c.name;
    }
    EXPECT_EQ(ids(page.vm.tabs().tabs()), c.tabs) << c.name;
    EXPECT_EQ(page.vm.requestingTabGoes(requesting), c.requestingGoes) << c.name;
  }
}

TEST(BrowserViewModelTest, NothingOpensWhenTheTabsChangedDuringTheConfirmationOrThePageLeaves) {
  ThreeTabs page;
  auto start = page.vm.startOpen(sub("c"), serviceWorkspace("zr_ws_chat"));
  ASSERT_TRUE(start.toConfirm);
  // While the user reads the question, "a" closes and another twin opens.
  page.vm.closeTab(start.toConfirm);
  page.vm.openService(nullptr, sub("d"), serviceWorkspace("zr_ws_chat"), nullptr);
  EXPECT_EQ(page.vm.openService(page.empty, sub("c"), serviceWorkspace("zr_ws_chat"), start.toConfirm),
            BrowserViewModel::Opened::dropped);
  EXPECT_EQ(ids(page.vm.tabs().tabs()), (std::vector<std::string>{"-", "b", "d"}));

  // A seventh service has no room; a leaving page takes nothing more.
  for (const char* id : {"e", "f", "g", "h"}) page.vm.openService(nullptr, sub(id), linkWorkspace(id), nullptr);
  EXPECT_EQ(page.vm.openService(page.empty, sub("x"), linkWorkspace("x"), nullptr), BrowserViewModel::Opened::tooMany);
  EXPECT_TRUE(page.vm.startLeaving());
  EXPECT_FALSE(page.vm.startLeaving());
  page.vm.closeTab(page.vm.tabs().tabs().back());
  EXPECT_EQ(page.vm.openService(page.empty, sub("x"), linkWorkspace("x"), nullptr), BrowserViewModel::Opened::dropped);
  EXPECT_FALSE(page.vm.newTab());
  EXPECT_EQ(page.vm.tabs().tabs().size(), 6u);
}

TEST(BrowserViewModelTest, ClosingATab) {
  using Closing = BrowserViewModel::Closing;
  ThreeTabs page;
  const TabPtr a = page.vm.tabs().tabs()[0], b = page.vm.tabs().tabs()[2];
  EXPECT_EQ(page.vm.closing(nullptr), Closing::none);
  // A service of its own address: its choice cookie goes with it.
  EXPECT_EQ(page.vm.closing(a), Closing::close);
  auto cookie = page.vm.closeTab(a);
  ASSERT_TRUE(cookie);
  EXPECT_EQ(cookie->uri, "https://chat.talvero.localhost/");
  EXPECT_EQ(cookie->name, "zr_ws_chat");
  EXPECT_EQ(cookie->domain, ".talvero.localhost");
  EXPECT_EQ(page.vm.closing(a), Closing::none);
  EXPECT_FALSE(page.vm.closeTab(a));
  // A workspace link and an empty tab set no cookie of their own.
  EXPECT_FALSE(page.vm.closeTab(b));
  // The last tab closes the browser instead.
  EXPECT_EQ(page.vm.closing(page.empty), Closing::leave);
  EXPECT_FALSE(page.vm.closeTab(page.empty));
  EXPECT_EQ(ids(page.vm.tabs().tabs()), (std::vector<std::string>{"-"}));
}

TEST(BrowserViewModelTest, WhereALinkIntoAnOpenServiceLoads) {
  const std::string pinnedUrl = "https://panel.talvero.localhost/api/workspace/9/proxy";
  struct Case {
    const char* name;
    Workspace tab, link;
    std::string path;
    std::optional<std::string> address;
  } cases[] = {
      {"its own address", serviceWorkspace("zr_ws_chat"), serviceWorkspace("zr_ws_chat"), "/c/1",
       "https://chat.talvero.localhost/c/1"},
      {"a path that resolves nowhere", serviceWorkspace("zr_ws_chat"), serviceWorkspace("zr_ws_chat"),
       "javascript:alert(1)", std::nullopt},
      {"a workspace link", linkWorkspace("7"), linkWorkspace("7"), "/c/1", std::nullopt},
      {"under its pinned address", *pinnedVariant(serviceWorkspace("zr_ws_chat", pinnedUrl)),
       serviceWorkspace("zr_ws_chat", pinnedUrl), "/c/1", pinnedUrl + "/c/1"},
      {"pinned, the link without one", *pinnedVariant(serviceWorkspace("zr_ws_chat", pinnedUrl)),
       serviceWorkspace("zr_ws_chat"), "/c/1", std::nullopt},
  };
  for (const auto& c : cases) {
    BrowserTab tab;
    tab.subscription = sub("a");
    tab.workspace = c.tab;
    EXPECT_EQ(BrowserViewModel::addressInTab(tab, c.link, c.path), c.address) << c.name;
  }
}

}  // namespace
}  // namespace talvero
