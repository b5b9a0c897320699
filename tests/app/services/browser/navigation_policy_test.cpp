/*
 * Holds the rules for what a service tab may load, follow, report and be granted, as tables of
 * addresses put to the policy functions for one fixed set of hosts. An address is first sorted
 * into a class. The navigation and response rules then turn that class, with the redirect and
 * active flags and the status, into an answer and an effect for the tab. The guard tests add
 * state: a cancelled main-frame address is remembered so that the load error it causes can be
 * hidden, and a virtual clock moves the time that rule depends on. Permission requests are judged
 * last, by origin and by the full list of what is asked.
 */
#include "app/services/browser/navigation_policy.h"

#include "tests/support/virtual_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace talvero;

namespace {

// Two leading dots and a capital letter are deliberate: the tables below are written against the
// cleaned form, example.com, so they also depend on that clean-up.
const ServiceHosts kHosts = ServiceHosts::fromCookieDomain("..Example.com");

// The two expectations are separate because neither follows from the other. The panel's http proxy
// address may load but is not an own host, while its https login page is an own host yet must not
// load in the tab.
struct ClassCase {
  const char* address;
  Nav nav;
  bool ownHost;
};

// Leading dots are dropped and the case is folded before "panel." is put in front: "..Example.com"
// gives example.com, then panel.example.com.
TEST(NavigationPolicy, HostsComeFromTheCookieDomain) {
  EXPECT_EQ(kHosts.baseDomain, "example.com");
  EXPECT_EQ(kHosts.panelHost, "panel.example.com");
}

// On the panel host the path picks the class. Anything below /api/workspace/ is allowed, a path
// starting with /login means signing in again (so /loginx counts too), and the rest leaves the
// tab, including /api/workspace without its final slash. Dot segments are resolved first:
// /api/workspace/%2e%2e/%2E%2e/panel climbs two levels to /panel and leaves, while
// /api/workspace/7/%2e%2e/x becomes /api/workspace/x and stays allowed.
TEST(NavigationPolicy, ClassifiesEveryKindOfAddress) {
  const std::vector<ClassCase> cases = {
      // Own sub-domains, in any case.
      {"https://chat.example.com/c/1", Nav::allow, true},
      {"HTTPS://CHAT.EXAMPLE.COM/c/1", Nav::allow, true},
      {"https://a.b.example.com:8443/x", Nav::allow, true},
      // The bare domain and its www host go to the system browser.
      {"https://example.com/", Nav::external, false},
      {"https://www.example.com/pricing", Nav::external, false},
      {"https://WWW.Example.COM/", Nav::external, false},
      // Plain http off the panel host.
      {"http://chat.example.com/", Nav::external, false},
      // Other sites, including look-alikes.
      {"https://evil.com/", Nav::external, false},
      {"https://notexample.com/", Nav::external, false},
      {"https://example.com.evil.com/", Nav::external, false},
      // userinfo does not make the host.
      {"https://chat.example.com@evil.com/", Nav::external, false},
      {"https://panel.example.com:x@evil.com/panel", Nav::external, false},
      {"https://evil.com@chat.example.com/", Nav::allow, true},
      // A trailing dot is another text: not an own host.
      {"https://chat.example.com./", Nav::external, false},
      {"https://panel.example.com./login", Nav::external, false},
      // The panel host.
      {"https://panel.example.com/api/workspace/7/proxy/", Nav::allow, true},
      {"http://panel.example.com/api/workspace/7/proxy/", Nav::allow, false},
      {"https://panel.example.com/login", Nav::relogin, true},
      {"https://panel.example.com/loginx", Nav::relogin, true},
      {"http://panel.example.com/login?next=/", Nav::relogin, false},
      {"https://panel.example.com/panel", Nav::leave, true},
      {"https://PANEL.example.com/panel/backup/", Nav::leave, true},
      {"http://panel.example.com/", Nav::leave, false},
      {"https://panel.example.com/api/workspace", Nav::leave, true},
      // Escaped dot segments are removed as the web engine removes them.
      {"https://panel.example.com/api/workspace/%2e%2e/%2E%2e/panel", Nav::leave, true},
      {"https://panel.example.com/api/workspace/7/%2e%2e/x", Nav::allow, true},
      // Schemes that never leave the page.
      {"about:blank", Nav::allow, false},
      {"blob:https://chat.example.com/8b1c", Nav::allow, false},
      {"DATA:text/plain,hi", Nav::allow, false},
      // Everything else is refused.
      {"mailto:a@example.com", Nav::block, false},
      {"tel:+989121234567", Nav::block, false},
      {"file:///etc/passwd", Nav::block, false},
      {"intent://scan/#Intent;end", Nav::block, false},
      {"javascript:alert(1)", Nav::block, false},
      {"chat.example.com/path", Nav::block, false},
      {"", Nav::block, false},
      // Text GLib and the web engine read differently.
      {"https://evil.com\\@chat.example.com/", Nav::block, false},
      {"https://evil.com\\.chat.example.com/", Nav::block, false},
      {"https://chat.example.com /", Nav::block, false},
      {" https://chat.example.com/", Nav::block, false},
      {"https://chat.example.com/\t", Nav::block, false},
      {"https://chat.example.com/\x7f", Nav::block, false},
      {"https://evil.com%2F.chat.example.com/", Nav::block, false},
      {"https:///chat.example.com", Nav::block, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classifyUrl(kHosts, c.address), c.nav) << c.address;
    // An own host needs https as well as the right name, so each http row expects false here
    // whatever its class is.
    EXPECT_EQ(isOwnHost(kHosts, c.address), c.ownHost) << c.address;
  }
}

// Rows fill these fields by position, and three neighbouring bools convert silently into one
// another, so a new field or a changed order means checking each row.
struct PolicyCase {
  const char* address;
  bool mainFrame;
  bool redirect;
  bool active;
  NavigationDecision decision;
};

// A sub-frame is stopped only for addresses of the block class; other sites, the login page and
// panel pages load there. In the main frame the class chooses the effect. Two flags then change it
// for panel pages: /panel reached by a redirect closes the tab instead of showing the panel, and
// in an inactive tab /panel and /panel/backup are still cancelled but have no effect. Panel paths
// with no section of their own here, such as /panel/wallet, close the tab.
TEST(NavigationPolicy, DecidesByClassFrameAndState) {
  const auto cancel = [](NavEffect e) { return NavigationDecision{NavAnswer::cancel, e}; };
  const NavigationDecision allow{NavAnswer::allow, NavEffect::none};
  const std::vector<PolicyCase> cases = {
      {"https://chat.example.com/", true, false, true, allow},
      {"https://evil.com/", true, false, true, cancel(NavEffect::openExternal)},
      {"https://evil.com/", false, false, true, allow},  // an iframe to another site
      {"https://www.example.com/", true, false, true, cancel(NavEffect::openExternal)},
      {"http://panel.example.com/api/workspace/7/proxy/x", true, false, true, allow},
      {"https://panel.example.com/login", true, false, true, cancel(NavEffect::sessionEnded)},
      {"https://panel.example.com/loginx", true, true, true, cancel(NavEffect::sessionEnded)},
      {"https://panel.example.com/login", false, false, true, allow},
      {"https://panel.example.com/panel", true, false, true, cancel(NavEffect::showPanel)},
      {"https://panel.example.com/panel/", true, false, false, cancel(NavEffect::none)},
      {"https://panel.example.com/panel/backup", true, false, true, cancel(NavEffect::showBackupSection)},
      {"https://panel.example.com/panel/backup/", true, false, false, cancel(NavEffect::none)},
      {"https://panel.example.com/panel", true, true, true, cancel(NavEffect::closeTab)},
      {"https://panel.example.com/panel/wallet", true, false, true, cancel(NavEffect::closeTab)},
      {"http://panel.example.com/", true, false, true, cancel(NavEffect::closeTab)},
      {"https://panel.example.com/panel/wallet", false, false, true, allow},
      {"mailto:a@example.com", true, false, true, cancel(NavEffect::none)},
      {"mailto:a@example.com", false, false, true, cancel(NavEffect::none)},
      {"tel:+98912", false, false, true, cancel(NavEffect::none)},
      {"file:///etc/passwd", false, false, true, cancel(NavEffect::none)},
      {"about:blank", false, false, true, allow},
      {"data:text/html,x", true, false, true, allow},
  };
  for (const auto& c : cases) {
    // Built by position as well: address, main frame, redirect, active.
    const NavigationInput input{c.address, c.mainFrame, c.redirect, c.active};
    EXPECT_EQ(navigationPolicy(kHosts, input), c.decision)
        << c.address << " main=" << c.mainFrame << " redirect=" << c.redirect << " active=" << c.active;
  }
}

// The main frame's answer, when its request was not stopped before it left:
// the class first (with the redirect flag of the navigation), then a 401.
TEST(NavigationPolicy, JudgesTheMainFramesAnswerByClassThenStatus) {
  // There is no frame flag, since these answers belong to the main frame. A status of 0 stands for
  // a load that got no answer, and the class alone then decides.
  struct Case {
    const char* address;
    int status;
    bool redirect;
    bool active;
    NavigationDecision decision;
  };
  const auto cancel = [](NavEffect e) { return NavigationDecision{NavAnswer::cancel, e}; };
  const NavigationDecision allow{NavAnswer::allow, NavEffect::none};
  // The status matters once the class has allowed the address: chat.example.com with 401 ends the
  // session, with 403 it stays. For evil.com the class has already chosen the system browser, so
  // its 401 changes nothing.
  const std::vector<Case> cases = {
      {"https://chat.example.com/", 200, false, true, allow},
      {"https://chat.example.com/", 401, false, true, cancel(NavEffect::sessionEnded)},
      {"https://chat.example.com/", 401, true, true, cancel(NavEffect::sessionEnded)},
      {"https://chat.example.com/", 403, false, true, allow},
      // An outside site's 401 is the system browser's, not the end of the session.
      {"https://evil.com/", 401, false, true, cancel(NavEffect::openExternal)},
      {"https://www.example.com/", 200, false, true, cancel(NavEffect::openExternal)},
      {"https://panel.example.com/panel", 200, false, true, cancel(NavEffect::showPanel)},
      {"https://panel.example.com/panel", 200, false, false, cancel(NavEffect::none)},
      {"https://panel.example.com/panel/backup/", 200, false, true, cancel(NavEffect::showBackupSection)},
      {"https://panel.example.com/panel", 200, true, true, cancel(NavEffect::closeTab)},
      {"https://panel.example.com/login", 401, true, true, cancel(NavEffect::sessionEnded)},
      {"https://panel.example.com/api/workspace/7/proxy/", 401, false, true, cancel(NavEffect::sessionEnded)},
      // A load that failed before any answer.
      {"https://evil.com/", 0, false, true, cancel(NavEffect::openExternal)},
      {"https://chat.example.com/", 0, false, true, allow},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(responsePolicy(kHosts, {c.address, c.status, c.redirect, c.active}), c.decision)
        << c.address << " status=" << c.status << " redirect=" << c.redirect << " active=" << c.active;
  }
  // What the web process lets the main frame request.
  EXPECT_TRUE(mainFrameMayRequest(kHosts, "https://chat.example.com/x"));
  EXPECT_TRUE(mainFrameMayRequest(kHosts, "https://panel.example.com/api/workspace/7/"));
  EXPECT_TRUE(mainFrameMayRequest(kHosts, "about:blank"));
  // One or more addresses for each class other than allow. This check takes no redirect or active
  // flag and gives no effect, just yes or no.
  for (const char* refused : {"https://example.com/", "https://panel.example.com/panel",
                              "https://panel.example.com/login", "http://chat.example.com/", "https://evil.com/",
                              "mailto:a@b.c", "not an address"}) {
    EXPECT_FALSE(mainFrameMayRequest(kHosts, refused)) << refused;
  }
}

// The guard is given the hosts but no clock, so the virtual clock has to exist before it. Members
// are built in the order they are declared, which makes the order of these two lines matter.
struct GuardFixture : ::testing::Test {
  testsupport::VirtualClock clock;
  NavigationGuard guard{kHosts};

  // The address must be one the main frame is refused, or the assertion fails. Redirect and active
  // keep their defaults. A failed ASSERT returns from this helper, not from the test that called
  // it.
  void cancelMain(const std::string& address) {
    ASSERT_EQ(guard.guardNavigation({address, true}).answer, NavAnswer::cancel);
  }
};

// The memory is emptied when full rather than losing its oldest entry: after addresses 1 to 17 the
// set holds 17, and the eighteenth leaves a set with just itself in it.
TEST_F(GuardFixture, RemembersAtMostSeventeenCancels) {
  for (int i = 1; i <= 17; ++i) cancelMain("https://evil.com/" + std::to_string(i));
  EXPECT_EQ(guard.ignoreOnce().size(), 17u);
  cancelMain("https://evil.com/18");
  EXPECT_EQ(guard.ignoreOnce(), (std::set<std::string, std::less<>>{"https://evil.com/18"}));
}

TEST_F(GuardFixture, OnlyMainFrameCancelsAreRemembered) {
  EXPECT_EQ(guard.guardNavigation({"https://chat.example.com/", true}).answer, NavAnswer::allow);
  EXPECT_EQ(guard.guardNavigation({"mailto:x@y.z", false}).answer, NavAnswer::cancel);
  // An empty address is refused in the main frame, yet there is nothing to remember it by, so the
  // set stays empty.
  EXPECT_EQ(guard.guardNavigation({"", true}), (NavigationDecision{NavAnswer::cancel, NavEffect::none}));
  EXPECT_TRUE(guard.ignoreOnce().empty());
  // Nothing was cancelled in the main frame, so an error shows at once.
  EXPECT_TRUE(guard.shouldShowLoadError("https://chat.example.com/", true, true));
}

// An answer refused after the request went out also ends in a load error, so it goes into the same
// set as a cancelled navigation, whether the cause is a 401 or the address class.
TEST_F(GuardFixture, RefusedAnswersAreRememberedAsCancels) {
  EXPECT_EQ(guard.guardResponse({"https://chat.example.com/", 200}).answer, NavAnswer::allow);
  EXPECT_TRUE(guard.ignoreOnce().empty());
  EXPECT_EQ(guard.guardResponse({"https://chat.example.com/", 401}).effect, NavEffect::sessionEnded);
  EXPECT_EQ(guard.guardResponse({"https://evil.com/", 200}).effect, NavEffect::openExternal);
  EXPECT_EQ(guard.ignoreOnce(), (std::set<std::string, std::less<>>{"https://chat.example.com/", "https://evil.com/"}));
}

// Two separate rules hide an error: the address is in the set, or a cancel was recent. Using up
// the first does not end the second, which is why an error of another address is still hidden
// after the set is empty.
TEST_F(GuardFixture, LoadErrorsOfCancelsAreNotShown) {
  cancelMain("https://evil.com/a");
  // The cancelled address's own error is ignored once, and removed.
  EXPECT_FALSE(guard.shouldShowLoadError("https://evil.com/a", true, true));
  EXPECT_TRUE(guard.ignoreOnce().empty());
  // Any error within 1.5 s of the cancel is ignored.
  clock.advance(std::chrono::milliseconds(1499));
  EXPECT_FALSE(guard.shouldShowLoadError("https://chat.example.com/", true, true));
  // 1499 ms plus 1 ms is exactly 1500 ms after the cancel, and the error shows: the end of the
  // window lies outside it. The two checks after this run with the window over, so the frame and
  // mounted flags alone hide those errors.
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(guard.shouldShowLoadError("https://chat.example.com/", true, true));
  // Sub-frame errors and errors of an unmounted tab are never shown.
  EXPECT_FALSE(guard.shouldShowLoadError("https://chat.example.com/", false, true));
  EXPECT_FALSE(guard.shouldShowLoadError("https://chat.example.com/", true, false));
}

// A request is granted whole or not at all. Microphone together with camera is refused, not cut
// down to the microphone, and an empty request is refused too.
TEST(Permissions, OnlyTheMicrophoneOfAnOwnHost) {
  using R = PermissionResource;
  struct Case {
    ServiceHosts hosts;
    const char* origin;
    std::vector<R> asked;
    bool grant;
  };
  // With a cookie domain that has no inner dot, chat.localhost gets no microphone, although it is
  // a sub-domain of that domain over https.
  const ServiceHosts dotless = ServiceHosts::fromCookieDomain(".localhost");
  const std::vector<Case> cases = {
      {kHosts, "https://chat.example.com", {R::microphone}, true},
      {kHosts, "https://chat.example.com:443", {R::microphone, R::microphone}, true},
      {kHosts, "https://panel.example.com", {R::microphone}, true},
      {kHosts, "https://chat.example.com", {R::camera}, false},
      {kHosts, "https://chat.example.com", {R::microphone, R::camera}, false},
      {kHosts, "https://chat.example.com", {R::geolocation}, false},
      {kHosts, "https://chat.example.com", {R::notifications}, false},
      {kHosts, "https://chat.example.com", {R::protectedMedia}, false},
      {kHosts, "https://chat.example.com", {R::other}, false},
      {kHosts, "https://chat.example.com", {}, false},
      {kHosts, "https://evil.com", {R::microphone}, false},
      {kHosts, "https://www.example.com", {R::microphone}, false},
      {kHosts, "http://chat.example.com", {R::microphone}, false},
      {kHosts, "null", {R::microphone}, false},
      {dotless, "https://chat.localhost", {R::microphone}, false},
  };
  for (const auto& c : cases) {
    const PermissionDecision decision = decidePermission(c.hosts, c.origin, c.asked);
    EXPECT_EQ(decision.grant, c.grant) << c.origin << " " << c.asked.size();
    // A grant hands back the list as asked, duplicates included: two microphone entries in, two
    // out. A refusal carries an empty list.
    EXPECT_EQ(decision.resources, c.grant ? c.asked : std::vector<R>{}) << c.origin;
  }
}

}  // namespace
