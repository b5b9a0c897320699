/*
 * Checks how the hub keeps one pending request to open a service and which side, services or
 * panel, is in front. Plain tests cover the path check and the workspace rewrite that openService
 * relies on. The fixture tests drive a fresh hub through its calls and compare a running count of
 * listener notifications, so an unwanted notification fails as surely as a lost one. With a
 * browser attached, openService hands the work to it and leaves the pending request alone;
 * RecordingBrowser shows which path arrived.
 */
#include "app/services/hub/open_service_hub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace talvero;

namespace {

const std::string kConv = "/c/0123abcd-89AB-cdef-0123-456789abcdef";  // 36 after "/c/"

Subscription sub(const std::string& id) {
  Subscription s;
  s.id = id;
  s.product.id = "p-" + id;
  return s;
}

// The flag changes nothing but pinnedUrl, so a different result between ws(true) and ws(false)
// comes from the pinned address alone.
Workspace ws(bool pinned) {
  Workspace w;
  w.url = "https://chat.example.com/";
  w.cookieDomain = ".example.com";
  w.choiceCookie = "zr_ws_a";
  if (pinned) w.pinnedUrl = "https://panel.talvero.localhost/api/workspace/7/proxy";
  return w;
}

// Keeps the paths in call order, std::nullopt included, so a test can tell "no path" from an empty
// string.
struct RecordingBrowser : OpenServiceBrowser {
  std::vector<std::optional<std::string>> paths;
  void openInBrowser(const Subscription&, const Workspace&, const std::optional<std::string>& path) override {
    paths.push_back(path);
  }
};

struct HubFixture : ::testing::Test {
  OpenServiceHub hub;
  int notifications = 0;
  void SetUp() override {
    // Added before the test body runs, so the counts compared below are totals since the hub was
    // made, not per call.
    hub.addListener([this] { ++notifications; });
  }
};

}  // namespace

// The whole string must be "/c/" plus exactly 36 characters, in either letter case. Dashes are not
// required, since 36 times 'A' passes. The 'g' row has the right length (35 + 1) and fails on its
// last character alone.
TEST(ConversationPath, Cases) {
  struct Case {
    std::optional<std::string> path;
    bool expected;
  } cases[] = {
      {kConv, true},
      {"/c/" + std::string(36, 'A'), true},                 // upper-case hex
      {"/c/" + std::string(35, 'a'), false},                // 35 characters
      {"/c/" + std::string(37, 'a'), false},
      {kConv + "\n", false},                                // trailing line break
      {kConv + "?model=x", false},                          // query suffix
      {"/c/" + std::string(35, 'a') + "g", false},
      {"/", false},
      {"", false},
      {std::nullopt, false},
      {"x/c/" + std::string(36, 'a'), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isConversationPath(c.path), c.expected) << (c.path ? *c.path : "<none>");
  }
}

// With both a pinned address and a conversation path, the path is appended to pinnedUrl and
// becomes the new url. The result carries viaPinnedUrl in place of pinnedUrl, while the cookie
// fields come through unchanged.
TEST(WorkspaceWithPath, PinnedOnlyWithConversationPath) {
  auto pinned = workspaceWithPath(ws(true), kConv);
  EXPECT_EQ(pinned.url, "https://panel.talvero.localhost/api/workspace/7/proxy" + kConv);
  EXPECT_TRUE(pinned.viaPinnedUrl);
  EXPECT_FALSE(pinned.pinnedUrl.has_value());
  EXPECT_EQ(pinned.cookieDomain, ".example.com");
  EXPECT_EQ(pinned.choiceCookie, "zr_ws_a");

  // One condition is missing in turn: first the conversation path, then the pinned address. The
  // url stays as it was, and the path is not appended to it.
  EXPECT_EQ(workspaceWithPath(ws(true), "/").url, "https://chat.example.com/");
  EXPECT_EQ(workspaceWithPath(ws(false), kConv).url, "https://chat.example.com/");
}

TEST_F(HubFixture, NewRequestsRaiseTheIdAndDropShortPaths) {
  // "/c/123" is too short for a conversation, so the path is dropped, but the request is still
  // made and numbered.
  hub.openService(sub("a"), ws(true), "/c/123");
  EXPECT_EQ(hub.requestId(), 1);
  EXPECT_TRUE(hub.servicesInFront());
  EXPECT_EQ(hub.pendingRequest()->workspace.url, "https://chat.example.com/");
  EXPECT_EQ(notifications, 1);

  // No browser attached: a new request replaces the old one.
  hub.openService(sub("b"), ws(true), kConv);
  EXPECT_EQ(hub.requestId(), 2);
  EXPECT_EQ(hub.pendingRequest()->subscription.id, "b");
  EXPECT_TRUE(hub.pendingRequest()->workspace.viaPinnedUrl);
}

TEST_F(HubFixture, AttachedBrowserTakesTheRequestAndThePath) {
  RecordingBrowser browser;
  hub.openService(sub("a"), ws(false));
  // The hub gets a plain pointer, and this local browser dies before the fixture's hub, so it has
  // to be detached before the test ends.
  hub.attachBrowser(&browser);
  hub.showPanel();
  EXPECT_FALSE(hub.servicesInFront());

  hub.openService(sub("b"), ws(false), kConv);  // no pinnedUrl: the browser still gets the path
  // The id stays 1 and "a" stays pending because the browser took the call. Services still come to
  // the front, although showPanel had parked them.
  EXPECT_EQ(hub.requestId(), 1);
  EXPECT_EQ(hub.pendingRequest()->subscription.id, "a");
  EXPECT_TRUE(hub.servicesInFront());
  ASSERT_EQ(browser.paths.size(), 1u);
  EXPECT_EQ(browser.paths[0], kConv);

  // "/" is no conversation path, so the browser receives std::nullopt instead of "/".
  hub.openService(sub("c"), ws(false), "/");
  EXPECT_EQ(browser.paths.back(), std::nullopt);

  hub.detachBrowser(&browser);
  EXPECT_EQ(hub.attachedBrowser(), nullptr);
}

TEST_F(HubFixture, ShowAndEndSequences) {
  // Table of operations on a fresh hub: (operation, expected notifications so far,
  // services in front, request pending).
  struct Step {
    std::function<void(OpenServiceHub&)> op;
    int notified;
    bool inFront;
    bool pending;
    const char* what;
  };
  // The steps share one hub, so moving a row shifts the expected values after it. Calls that
  // change nothing leave the count alone, as the second showPanel does at 2. endRequest(1) is
  // ignored once id 2 exists, so a late end of an older request cannot close the newer one.
  std::vector<Step> steps = {
      {[](OpenServiceHub& h) { h.showServices(); }, 0, false, false, "showServices without a request"},
      {[](OpenServiceHub& h) { h.showPanel(); }, 0, false, false, "showPanel while hidden"},
      {[](OpenServiceHub& h) { h.openService(sub("a"), ws(false)); }, 1, true, true, "open (id 1)"},
      {[](OpenServiceHub& h) { h.showPanel(); }, 2, false, true, "park"},
      {[](OpenServiceHub& h) { h.showPanel(); }, 2, false, true, "park again"},
      {[](OpenServiceHub& h) { h.showServices(); }, 3, true, true, "back to services"},
      {[](OpenServiceHub& h) { h.openService(sub("b"), ws(false)); }, 4, true, true, "open (id 2)"},
      {[](OpenServiceHub& h) { h.endRequest(1); }, 4, true, true, "stale end"},
      {[](OpenServiceHub& h) { h.endRequest(2); }, 5, false, false, "end current"},
      {[](OpenServiceHub& h) { h.endRequest(2); }, 5, false, false, "end again"},
      {[](OpenServiceHub& h) { h.openService(sub("c"), ws(false)); }, 6, true, true, "open (id 3)"},
      {[](OpenServiceHub& h) { h.clearRequest(); }, 6, false, false, "clear does not notify"},
  };
  for (const auto& s : steps) {
    s.op(hub);
    EXPECT_EQ(notifications, s.notified) << s.what;
    EXPECT_EQ(hub.servicesInFront(), s.inFront) << s.what;
    EXPECT_EQ(hub.pendingRequest().has_value(), s.pending) << s.what;
  }
  EXPECT_EQ(hub.requestId(), 3) << "the id is never lowered";
}

TEST_F(HubFixture, PublishOpenTabsComparesProductsById) {
  OpenTabSummary tab{"s1", "Service", {}, true};
  tab.product.id = "p1";
  hub.publishOpenTabs({tab});
  EXPECT_EQ(notifications, 1);

  // The product differs in name but not in id, so the list counts as unchanged and listeners are
  // not called.
  auto sameId = tab;
  sameId.product.name = "renamed";
  hub.publishOpenTabs({sameId});
  EXPECT_EQ(notifications, 1);

  auto notCurrent = tab;
  notCurrent.current = false;
  hub.publishOpenTabs({notCurrent});
  EXPECT_EQ(notifications, 2);
  // Both tabs have the id "s1"; the hub keeps both, hence the size of 2.
  hub.publishOpenTabs({notCurrent, tab});
  EXPECT_EQ(notifications, 3);
  EXPECT_EQ(hub.openTabs().size(), 2u);
}

TEST_F(HubFixture, PanelSectionParksAndCallsTheShell) {
  std::vector<PanelSection> opened;
  hub.onPanelSection = [&](PanelSection s) { opened.push_back(s); };
  hub.openService(sub("a"), ws(false));
  hub.showPanelSection(PanelSection::backup);
  EXPECT_FALSE(hub.servicesShown());
  ASSERT_EQ(opened.size(), 1u);
  // Without a section the shell callback is not called, so the count stays at 1.
  hub.showPanelSection();
  EXPECT_EQ(opened.size(), 1u);
}
