// The organisation page's and the chat history's logic against the fake panel.
#include "app/org/panel/org_panel_view_model.h"

#include <gtest/gtest.h>

#include "app/core/notifiers/notifiers.h"
#include "app/org/history/history_view_model.h"
#include "tests/app/org/org_fixture.h"
#include "tests/support/panel/demo_panel.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/world/panel_world.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;
using orgtest::kSampleView;
using testsupport::Answer;
using testsupport::waitFor;
using testsupport::withoutZwnj;

// Takes ready JSON text, so a test can serve a fixture or a misshapen answer unchanged, always
// with status 200.
Answer body(const std::string& text) { return Answer::raw(200, text, "application/json"); }

// Changes only the wallet, so accounts and prices stay those of the sample. The wallet then works
// as a mark that shows which answer is on display.
std::string viewWithWallet(std::int64_t wallet) {
  auto json = nlohmann::json::parse(kSampleView);
  json["wallet"] = wallet;
  return json.dump();
}

// A page's view model with its dialogs recorded; the confirmation answers
// when the test says so.
struct Screen {
  // The order of the members matters: vm is declared last and so destroyed first, before the
  // notifiers, the recording vectors and the world that its callbacks and repository use.
  testsupport::PanelWorld world;
  // The clock that the view model reads through env.now. It stands still until a test moves it, so
  // load times can be compared exactly.
  DateTime now = nowDateTime();
  std::vector<std::string> snacks;
  std::vector<OrgConfirmation> confirmations;
  std::vector<std::pair<std::int64_t, std::int64_t>> shortfalls;
  // When set, the dialog stays open until the test resolves it. When empty, confirm answers
  // confirmAnswer at once.
  std::optional<Completion<bool>> pendingConfirm;
  bool confirmAnswer = true;
  AppNotifiers notifiers;
  std::unique_ptr<OrgPanelViewModel> vm;

  explicit Screen(const std::string& name) : world(name) {
    OrgPanelEnvironment env;
    env.showSnack = [this](const std::string& text) { snacks.push_back(withoutZwnj(text)); };
    // Not a coroutine itself: it records the dialog during the call and returns the task of an
    // inner one. The inner lambdas capture nothing and take their values as parameters, which are
    // copied into the coroutine frame, so nothing dangles when the temporary lambda is gone.
    env.confirm = [this](OrgConfirmation c) -> Task<bool> {
      confirmations.push_back(c);
      if (!pendingConfirm) return [](bool answer) -> Task<bool> { co_return answer; }(confirmAnswer);
      return [](Completion<bool> done) -> Task<bool> { co_return co_await done; }(*pendingConfirm);
    };
    env.showWalletShortfallDialog = [this](std::int64_t required, std::int64_t wallet) -> Task<void> {
      shortfalls.emplace_back(required, wallet);
      return []() -> Task<void> { co_return; }();
    };
    env.now = [this] { return now; };
    // The callbacks hold this, so a Screen has to stay where it was built. They must all be set
    // before env is moved away.
    vm = std::make_unique<OrgPanelViewModel>(OrgRepository(*world.api), notifiers, std::move(env));
  }
  std::size_t gets() const { return countOf("GET"); }
  std::size_t posts() const { return countOf("POST"); }
  // Counts from the fake panel's request log, so a reload that nobody awaits is seen too.
  std::size_t countOf(const char* method) const {
    std::size_t n = 0;
    for (const auto& r : world.panel.requestsTo("/api/app/org")) n += r.method == method ? 1 : 0;
    return n;
  }
};

// Each case gets a fresh Screen, with a world named after its place in the table; the last one is
// org_vm_loads_3. A loud failure leaves an error and no view, while a silent one keeps the view
// that was there.
TEST(OrgPanelViewModel, VisibleAndSilentLoads) {
  struct Case {
    const char* name;
    Answer answer;
    bool silent;
    bool hasView;                      // after the load
    std::optional<std::string> error;  // without U+200C
  };
  const Case cases[] = {
      {"view", body(kSampleView), false, true, std::nullopt},
      {"panel message", Answer::json(500, {{"error", "سرور در دسترس نیست"}}), false, false, "سرور در دسترس نیست"},
      {"an answer that does not read", body(R"({"accounts": 5})"), false, false, "خطا در دریافت اطلاعات سازمان"},
      {"silent failure", Answer::json(500, {{"error", "سرور در دسترس نیست"}}), true, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s(std::string("org_vm_loads_") + std::to_string(&c - cases));
    auto& vm = *s.vm;
    // The silent case needs a good view first, or there would be nothing for the failure to leave
    // alone.
    if (c.silent) {
      s.world.panel.onApi("GET", "/org", body(kSampleView));
      ASSERT_TRUE(runUntilComplete(vm.loadOrg()));
    }
    // A new view model counts as loading before its first load. In the silent case the preparing
    // load has already ended that.
    EXPECT_EQ(vm.loading(), !c.silent);
    const DateTime before = vm.lastLoad();
    s.world.panel.onApi("GET", "/org", c.answer);
    int notified = 0;
    // Attached after the preparing load, so only the load under test is counted.
    ScopedListener l = vm.listen([&] { ++notified; });
    runUntilComplete(vm.loadOrg(c.silent));
    EXPECT_FALSE(vm.loading());
    EXPECT_EQ(vm.view().has_value(), c.hasView);
    if (c.error) {
      ASSERT_TRUE(vm.error());
      EXPECT_EQ(withoutZwnj(*vm.error()), *c.error);
      // A failed load does not move lastLoad, so the next resume still measures from the last
      // success.
      EXPECT_EQ(vm.lastLoad(), before);
    } else {
      EXPECT_FALSE(vm.error());
    }
    // A silent load that fails changes nothing at all.
    if (c.silent) EXPECT_EQ(notified, 0);
    // Load failures are reported through error() alone, not as a snack.
    EXPECT_TRUE(s.snacks.empty());
  }
}

TEST(OrgPanelViewModel, AnOlderLoadNeverReplacesANewerView) {
  Screen s("org_vm_order");
  // The queued answer serves the first request only, and the one set with onApi serves those after
  // it. The older load therefore gets wallet 1 after 300 ms, the newer one wallet 2 at once.
  s.world.panel.queueApi("GET", "/org", body(viewWithWallet(1)).after(300ms));
  s.world.panel.onApi("GET", "/org", body(viewWithWallet(2)));
  bool olderDone = false;
  // The dropped answer leaves no trace in the view, so this flag is how the test learns that the
  // slow load has ended.
  spawnWithCallback(s.vm->startLoad(true), nullptr, [&](std::exception_ptr) { olderDone = true; });
  // The second load may start only when the first request is at the panel; otherwise it could take
  // the slow answer itself.
  ASSERT_TRUE(waitFor([&] { return s.gets() == 1; }));
  runUntilComplete(s.vm->loadOrg(true));
  ASSERT_TRUE(s.vm->view());
  EXPECT_EQ(s.vm->view()->wallet, 2);
  EXPECT_EQ(s.vm->lastLoad(), s.now);
  // The older answer is not shown, but it is a successful load: the resume
  // rule counts from it.
  s.now += 5s;
  ASSERT_TRUE(waitFor([&] { return s.gets() == 2; }));
  ASSERT_TRUE(waitFor([&] { return olderDone; }));  // the older answer is in
  EXPECT_EQ(s.vm->view()->wallet, 2);
  // The clock moved 5 s after the newer load finished, so this new time can only have been written
  // by the older one.
  EXPECT_EQ(s.vm->lastLoad(), s.now);
}

// Follows one renewal from the key press through dialog, POST and snack to the reload that the
// raised change counter sets off.
TEST(OrgPanelViewModel, ConfirmedActionPostsOnceAndReloadsAfterTheCounter) {
  Screen s("org_vm_action");
  s.world.panel.onApi("GET", "/org", body(kSampleView));
  // The sample's wallet of 3000000 less the renewal price of 2400000 leaves the 600000 in this
  // answer.
  s.world.panel.onApi("POST", "/org", body(std::string(R"({"view": )") + viewWithWallet(600000) + "}"));
  runUntilComplete(s.vm->loadOrg());
  // A copy, since the action's answer and the reload replace the view, and the account is needed
  // again for the declined action below.
  const OrgAccount account = s.vm->view()->accounts.at(0);
  const std::int64_t counter = s.notifiers.changeCounter().value();

  // A double press: one dialog, nothing sent until it is confirmed.
  s.pendingConfirm.emplace();
  // Spawned rather than run to completion, because perform now waits for a dialog that only the
  // test can answer.
  spawn(s.vm->perform(*renewAccountAction(account)));
  // Busy begins with the dialog, not with the POST. That is what turns the second press into a
  // no-op.
  EXPECT_TRUE(s.vm->busy());
  spawn(s.vm->perform(*renewAccountAction(account)));
  // Lets queued work run first, so that a second dialog would have been recorded before the count
  // is checked.
  orgtest::drainQueued();
  ASSERT_EQ(s.confirmations.size(), 1u);
  EXPECT_EQ(withoutZwnj(s.confirmations[0].title), "تمدید «فروش»");
  EXPECT_EQ(s.posts(), 0u);

  s.pendingConfirm->resolve(true);
  // Both conditions are needed: the end of the action and the arrival of the reload are separate
  // events. The two GETs are the first load and this reload.
  ASSERT_TRUE(waitFor([&] { return !s.vm->busy() && s.gets() == 2; }));
  EXPECT_EQ(s.posts(), 1u);
  EXPECT_EQ(s.world.lastTo("/org").method, "GET");  // the quiet reload after the counter
  EXPECT_EQ(s.notifiers.changeCounter().value(), counter + 1);
  EXPECT_EQ(s.snacks, std::vector<std::string>{"اکانت تمدید شد."});

  // Declined: nothing sent, nothing said.
  s.pendingConfirm.reset();
  s.confirmAnswer = false;
  // With pendingConfirm reset the dialog answers false at once, so perform can be run to its end
  // here.
  runUntilComplete(s.vm->perform(cancelRequestAction(account)));
  EXPECT_EQ(s.posts(), 1u);
  EXPECT_EQ(s.snacks.size(), 1u);
  EXPECT_FALSE(s.vm->busy());
}

// A wallet of 100 cannot pay the 2400000 for the renewal, so perform takes the shortfall path,
// which ends without asking for confirmation or sending a POST.
TEST(OrgPanelViewModel, ShortfallOpensTheDialogInsteadOfTheConfirmation) {
  Screen s("org_vm_shortfall");
  s.world.panel.onApi("GET", "/org", body(viewWithWallet(100)));
  runUntilComplete(s.vm->loadOrg());
  runUntilComplete(s.vm->perform(*renewAccountAction(s.vm->view()->accounts.at(0))));
  ASSERT_EQ(s.shortfalls.size(), 1u);
  // The price comes first, then the wallet as the view has it, not the difference between them.
  EXPECT_EQ(s.shortfalls[0], std::make_pair(std::int64_t{2400000}, std::int64_t{100}));
  EXPECT_TRUE(s.confirmations.empty());
  EXPECT_EQ(s.posts(), 0u);
  EXPECT_TRUE(waitFor([&] { return s.gets() == 2; }));  // the silent reload after the dialog
}

TEST(OrgPanelViewModel, QuietReloadsWaitForTheActionAndResumeNeedsMoreThanTwentySeconds) {
  Screen s("org_vm_resume");
  s.world.panel.onApi("GET", "/org", body(kSampleView));
  // Never loaded: lastLoad lies in 2000, so a resume reloads.
  s.vm->onOrgResumed();
  // onOrgResumed returns without waiting for its load, so the result has to be polled for.
  ASSERT_TRUE(waitFor([&] { return s.vm->view().has_value(); }));
  EXPECT_EQ(s.gets(), 1u);
  const DateTime loaded = s.vm->lastLoad();
  EXPECT_EQ(loaded, s.now);

  // Exactly 20 s is still too soon, as the limit itself does not count; one second more triggers
  // the reload.
  s.now = loaded + 20s;
  s.vm->onOrgResumed();
  // Gives a stray GET the time to reach the log. Without it, an unchanged count would prove
  // nothing.
  ASSERT_TRUE(orgtest::roundTrip(*s.world.api));
  EXPECT_EQ(s.gets(), 1u);
  s.now = loaded + 21s;
  s.vm->onOrgResumed();
  EXPECT_TRUE(waitFor([&] { return s.gets() == 2; }));

  // While an action is being sent, the listeners' reloads are skipped.
  s.world.panel.onApi("POST", "/org", body(std::string(R"({"view": )") + kSampleView + "}").after(200ms));
  spawn(s.vm->perform(restoreSeatAction(s.vm->view()->accounts.at(0).members.at(1))));
  // The POST answer is held back for 200 ms, which leaves time to ask for a reload while the
  // action is on its way.
  ASSERT_TRUE(waitFor([&] { return s.vm->orgBusy(); }));
  s.vm->reloadOrgQuietly();
  orgtest::drainQueued();
  EXPECT_EQ(s.gets(), 2u);
  ASSERT_TRUE(waitFor([&] { return !s.vm->busy(); }));
  EXPECT_EQ(s.snacks.back(), "دسترسی برقرار شد.");
  // After the action only the counter's reload follows: a reload started
  // while it was being sent would be in the log before the round trip ends.
  ASSERT_TRUE(waitFor([&] { return s.gets() == 3; }));
  ASSERT_TRUE(orgtest::roundTrip(*s.world.api));
  EXPECT_EQ(s.gets(), 3u);
}

TEST(OrgPanelViewModel, SuspendedOrganisationIsReadOnly) {
  Screen s("org_vm_suspended");
  testsupport::DemoPanel demo;
  demo.install(s.world.panel);
  const std::string phone = "09120000006";
  // The sign-in steps build on each other: the code is requested, then verified, and the token
  // from that answer is stored before loadOrg asks for the organisation.
  runUntilComplete(s.world.api->apiPost("/auth/request-code", JsonBody{{"phone", phone}}));
  auto login = runUntilComplete(
      s.world.api->apiPost("/auth/verify-code", JsonBody{{"phone", phone}, {"code", "12345"}, {"devicePublicKey", "k"}}));
  runUntilComplete(s.world.settings->saveAccessToken(login["accessToken"].get<std::string>()));
  runUntilComplete(s.vm->loadOrg());
  ASSERT_TRUE(s.vm->view());
  EXPECT_EQ(s.vm->state(), OrgPanelState::suspended);
  EXPECT_TRUE(s.vm->readOnly());
}

// ---- Chat history

struct History {
  // As in Screen, the view model comes last so that it goes first, while what its callbacks write
  // to still exists.
  testsupport::PanelWorld world;
  std::vector<std::string> snacks;
  std::vector<OrgChatTarget> opened;
  std::unique_ptr<OrgChatHistoryViewModel> vm;

  explicit History(const std::string& name) : world(name) {
    OrgHistoryEnvironment env;
    env.showSnack = [this](const std::string& text) { snacks.push_back(withoutZwnj(text)); };
    // Records the target instead of leaving the page, and finishes at once so that openOrgChat can
    // complete.
    env.openInApp = [this](OrgChatTarget target) -> Task<void> {
      opened.push_back(target);
      return []() -> Task<void> { co_return; }();
    };
    vm = std::make_unique<OrgChatHistoryViewModel>(OrgRepository(*world.api), std::move(env));
  }
  // Keeps the list's order, so one comparison shows whether a page was appended or has replaced
  // the rest.
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& c : vm->paging().chats()) out.push_back(c.title);
    return out;
  }
};

// Without next the key is left out, which marks the last page. The members come with the smaller
// chat count first, so their sorting can be seen.
std::string page(const std::string& title, const char* next = nullptr) {
  // The extra braces make nlohmann build an array holding one object; with one pair fewer, chats
  // would be the object itself.
  nlohmann::json json{{"chats", {{{"title", title}, {"memberName", "مریم"}, {"accountLabel", "فروش"},
                                  {"openSub", "sub-1"}, {"path", "/c/x"}}}},
                      {"members", {{{"id", "m-1"}, {"name", "مریم"}, {"chats", 3}}, {{"id", "m-2"}, {"name", "رضا"}, {"chats", 9}}}}};
  if (next) json["next"] = next;
  return json.dump();
}

TEST(OrgChatHistoryViewModel, TwoQuickChipTapsShowOnlyTheSecondAnswer) {
  History h("org_history_chips");
  h.world.panel.onApi("GET", "/org/history", body(page("همه", "c1")));
  runUntilComplete(h.vm->load());
  ASSERT_EQ(h.titles(), std::vector<std::string>{"همه"});
  // The panel sends m-1 with 3 chats before m-2 with 9, so this order comes from the client.
  EXPECT_EQ(h.vm->paging().members().front().id, "m-2");  // most chats first

  h.world.panel.onApi("GET", "/org/history", body(page("مریم")).after(300ms));
  bool firstDone = false;
  spawnWithCallback(h.vm->toggleMember("m-1"), nullptr, [&](std::exception_ptr) { firstDone = true; });
  // onApi below replaces the answer for this path, so the first tap's request must have arrived by
  // then to get the slow one.
  ASSERT_TRUE(waitFor([&] { return h.world.callsTo("/org/history") == 2; }));
  h.world.panel.onApi("GET", "/org/history", body(page("رضا")));
  runUntilComplete(h.vm->toggleMember("m-2"));
  EXPECT_EQ(h.titles(), std::vector<std::string>{"رضا"});
  ASSERT_TRUE(waitFor([&] { return firstDone; }));  // the older answer is in
  EXPECT_EQ(h.titles(), std::vector<std::string>{"رضا"});
  EXPECT_EQ(h.vm->paging().memberFilter(), "m-2");
  // The whole map is compared: the cursor c1 of the unfiltered list must not travel with the new
  // filter.
  EXPECT_EQ(h.world.lastTo("/org/history").query, (std::map<std::string, std::string>{{"memberId", "m-2"}}));
  EXPECT_FALSE(h.vm->paging().hasMore());
}

TEST(OrgChatHistoryViewModel, MoreKeepsTheStoredQueryAndAFailureKeepsTheList) {
  History h("org_history_more");
  // The spaces around the text are cut before it is sent, as the query checked below shows.
  h.vm->setSearchText("  گزارش ");
  h.world.panel.onApi("GET", "/org/history", body(page("اول", "c1")));
  runUntilComplete(h.vm->load());
  h.vm->setSearchText("دیگر");
  h.world.panel.onApi("GET", "/org/history", body(page("دوم")));
  // True asks for the next page, which is added to the list; a plain load() starts over and
  // replaces it.
  runUntilComplete(h.vm->load(true));
  EXPECT_EQ(h.titles(), (std::vector<std::string>{"اول", "دوم"}));
  // The next page of the first query, not of the new text.
  EXPECT_EQ(h.world.lastTo("/org/history").query, (std::map<std::string, std::string>{{"q", "گزارش"}, {"after", "c1"}}));

  // Back to a page with a cursor, then a failed load for more.
  h.world.panel.onApi("GET", "/org/history", body(page("سوم", "c3")));
  runUntilComplete(h.vm->load());
  h.world.panel.onApi("GET", "/org/history", Answer::json(500, {{"error", "خطای سرور"}}));
  runUntilComplete(h.vm->load(true));
  // A failure while loading more goes to a snack and leaves error() empty. The cursor stays as
  // well, so the same page can be asked for again.
  EXPECT_EQ(h.titles(), std::vector<std::string>{"سوم"});
  EXPECT_FALSE(h.vm->error());
  EXPECT_TRUE(h.vm->paging().hasMore());
  EXPECT_EQ(h.snacks, std::vector<std::string>{"خطای سرور"});

  runUntilComplete(h.vm->openOrgChat(h.vm->paging().chats().at(0)));
  ASSERT_EQ(h.opened.size(), 1u);
  EXPECT_EQ(h.opened[0].subscriptionId, "sub-1");
  // The chat came with the path /c/x, which is replaced by the root, while the subscription is
  // still passed on.
  EXPECT_EQ(h.opened[0].path, "/");  // not a conversation path
  EXPECT_FALSE(h.vm->busy());
}

}  // namespace
}  // namespace talvero
