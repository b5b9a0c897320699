/*
 * Runs the repository and the action code against the demo panel, so that client rules and panel
 * answers are checked together. Each test logs in with a phone number that selects a sample
 * organisation, which leaves a fresh view in screen_. Actions then go through performOrgAction,
 * and the tests read wallet, accounts and snacks back from screen_. A view must be loaded before
 * an account action is built, because its prices and end dates come from there.
 */
#include <gtest/gtest.h>

#include "app/org/history/history_view_model.h"
#include "app/org/panel/org_rules.h"
#include "tests/app/org/org_fixture.h"
#include "tests/support/panel/demo_panel.h"

namespace talvero::orgtest {
namespace {

using testsupport::DemoPanel;

// The demo panel's organisation endpoints, driven through the repository.
class DemoOrgTest : public OrgFixture {
 protected:
  DemoOrgTest() { demo_.install(panel_); }

  // fetchOrg comes last so that it runs with the token just saved. A second call within a test
  // switches to another sample organisation and replaces the view.
  void logIn(const std::string& phone) {
    runUntilComplete(client_.apiPost("/auth/request-code", JsonBody{{"phone", phone}}));
    auto login = runUntilComplete(
        client_.apiPost("/auth/verify-code", JsonBody{{"phone", phone}, {"code", "12345"}, {"devicePublicKey", "k"}}));
    runUntilComplete(settings_->saveAccessToken(login["accessToken"].get<std::string>()));
    screen_.view = runUntilComplete(repository_.fetchOrg());
  }

  // Tells whether a POST was sent, not whether the panel accepted it: a refused action still gives
  // true. Snacks are cleared first, so snacks.at(0) afterwards belongs to this action.
  bool act(OrgAction request) {
    const auto before = posts().size();
    screen_.snacks.clear();
    runUntilComplete(performOrgAction(repository_, screen_, std::move(request)));
    return posts().size() > before && posts().back().method == "POST";
  }

  std::int64_t wallet() const { return screen_.view->wallet; }
  // The reference points into screen_.view, which an action can replace, so copy whatever is
  // compared after one.
  const OrgAccount& accountById(const std::string& id) const {
    for (const auto& a : screen_.view->accounts) {
      if (a.id == id) return a;
    }
    throw std::runtime_error("no account " + id);
  }

  DemoPanel demo_;
};

TEST_F(DemoOrgTest, ApprovedOrganisationChargesRefundsAndRefusesStaleValues) {
  logIn(DemoPanel::kDemoPhone);
  ASSERT_EQ(orgPanelStateOf(*screen_.view), OrgPanelState::approved);
  const std::int64_t start = wallet();

  ASSERT_TRUE(act(*renewAccountAction(accountById("acc-1"))));
  EXPECT_EQ(wallet(), start - 2400000);
  EXPECT_EQ(withoutZwnj(screen_.snacks.at(0)), "اکانت تمدید شد.");

  // The account's paidUntil moved: renewing from the old copy is refused.
  OrgAccount stale = accountById("acc-1");
  stale.paidUntil = "2020-01-01T00:00:00Z";
  ASSERT_TRUE(act(*renewAccountAction(stale)));
  EXPECT_EQ(panel_.requestsTo("/api/app/org").size(), 4u);  // GET, POST, POST, the silent reload
  EXPECT_EQ(withoutZwnj(screen_.snacks.at(0)), "اطلاعات اکانت تغییر کرده است؛ صفحه را تازه کنید.");

  OrgPlan plan = screen_.view->plans.at(0);
  ASSERT_TRUE(act(requestAccountAction(plan, "واحد تازه")));
  // The request costs as much as the renewal: start - 4800000 here, and start - 2400000 again once
  // it is cancelled.
  EXPECT_EQ(wallet(), start - 2 * 2400000);
  const OrgAccount& added = screen_.view->accounts.back();
  EXPECT_EQ(added.status, "requested");
  ASSERT_TRUE(act(cancelRequestAction(added)));
  EXPECT_EQ(wallet(), start - 2400000);  // refunded

  // plan is a copy, so only the request carries the price 1. The local wallet check lets it pass;
  // the unchanged wallet shows that the panel refused it.
  plan.price = 1;
  ASSERT_TRUE(act(requestAccountAction(plan, "ارزان")));
  EXPECT_EQ(wallet(), start - 2400000);

  // A copy, because its daysLeft is compared after two actions. The false endAt leaves the days as
  // they were, the true one adds 30.
  const OrgSeat seat = accountById("acc-1").members.at(0);
  OrgSeat moved = seat;
  moved.endAt = "2020-01-01T00:00:00Z";
  ASSERT_TRUE(act(extendSeatAction(accountById("acc-1"), moved)));
  EXPECT_EQ(accountById("acc-1").members.at(0).daysLeft, seat.daysLeft);
  ASSERT_TRUE(act(extendSeatAction(accountById("acc-1"), seat)));
  EXPECT_EQ(accountById("acc-1").members.at(0).daysLeft, seat.daysLeft + 30);

  // A wallet the client believes too small sends nothing.
  screen_.view->wallet = 0;
  EXPECT_FALSE(act(*renewAccountAction(accountById("acc-1"))));
  EXPECT_EQ(screen_.shortfalls.size(), 1u);
}

TEST_F(DemoOrgTest, PendingAnswers400UntilApprovedAndSuspendedAnswers403) {
  logIn("09350000001");
  ASSERT_EQ(orgPanelStateOf(*screen_.view), OrgPanelState::pending);
  ASSERT_TRUE(act(inviteAction({{"09121110009", std::nullopt}})));
  EXPECT_EQ(withoutZwnj(screen_.snacks.at(0)), "درخواست شما در حال بررسی است.");
  // The approval does not go through performOrgAction, so the view has to be fetched by hand to
  // show it.
  runUntilComplete(client_.apiPost("/org/demo/approve"));
  screen_.view = runUntilComplete(repository_.fetchOrg());
  EXPECT_EQ(orgPanelStateOf(*screen_.view), OrgPanelState::approved);

  logIn("09350000006");
  ASSERT_EQ(orgPanelStateOf(*screen_.view), OrgPanelState::suspended);
  ASSERT_TRUE(act(renameAccountAction(accountById("acc-1"), "تازه")));
  EXPECT_EQ(withoutZwnj(screen_.snacks.at(0)), "پنل سازمانی شما متوقف است.");
}

TEST_F(DemoOrgTest, EveryStatusHasASampleAndTheHistoryPages) {
  logIn("09350000002");
  EXPECT_EQ(orgPanelStateOf(*screen_.view), OrgPanelState::rejected);
  EXPECT_EQ(initialApplyForm(*screen_.view)[1].second, "10101010");
  logIn("09350000003");
  EXPECT_EQ(orgPanelStateOf(*screen_.view), OrgPanelState::unknown);
  logIn("09350000004");
  EXPECT_FALSE(screen_.view->enabled);
  logIn("09350000005");
  EXPECT_EQ(orgPanelStateOf(*screen_.view), OrgPanelState::noOrganisation);
  OrgFormTexts form;
  for (const auto& field : applyFormFields()) form.emplace_back(field.key, "نمونه");
  form.emplace_back("usage", "دستیار هوشمند برای پاسخ به مشتریان و نوشتن گزارش");
  // Holds either the form texts or something else; the std::get below throws if the form did not
  // pass.
  const auto valid = validateApplyForm(form);
  screen_.view->wallet = 10000000;
  // The sample wallet is below minWallet: the panel refuses the application.
  ASSERT_TRUE(act(applyAction(std::get<OrgFormTexts>(valid))));
  EXPECT_EQ(withoutZwnj(screen_.snacks.at(0)), "موجودی کیف پول کافی نیست.");

  logIn(DemoPanel::kDemoPhone);
  OrgChatHistoryViewModel history(repository_, {});
  const OrgHistoryPaging& paging = history.paging();
  runUntilComplete(history.load(false));
  EXPECT_EQ(paging.chats().size(), 3u);
  // Typed text takes effect only with a fresh load, so both "more" loads continue the unfiltered
  // list, from 3 chats to 7.
  history.setSearchText("ignored");
  runUntilComplete(history.load(true));
  history.setSearchText("");
  runUntilComplete(history.load(true));
  EXPECT_EQ(paging.chats().size(), 7u);
  EXPECT_FALSE(paging.hasMore());
  history.setSearchText("گزارش");
  runUntilComplete(history.toggleMember("m-2"));
  ASSERT_EQ(paging.chats().size(), 1u);
  EXPECT_TRUE(orgChatTarget(paging.chats()[0]));
  EXPECT_EQ(paging.members().front().id, "m-2");
}

}  // namespace
}  // namespace talvero::orgtest
