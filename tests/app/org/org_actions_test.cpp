/*
 * Pins down what each organisation action sends and how the screen behaves around it. An action is
 * built from the view, performOrgAction checks the wallet, then asks for confirmation where there
 * is one, and runOrgAction posts the body and deals with the answer. The fixture gives the panel
 * standing good answers, which single tests override with queued ones. The screen records snacks,
 * confirmations, shortfalls and reloads, and a listener records each bump of changeCounter, the
 * signal that organisation data may have changed.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/core/notifiers/notifiers.h"
#include "app/org/members/members_rules.h"
#include "app/org/panel/org_actions.h"
#include "tests/app/org/org_fixture.h"
#include "tests/support/main_loop.h"

namespace talvero::orgtest {
namespace {

using testsupport::Answer;

class OrgActionsTest : public OrgFixture {
 protected:
  // Installs the standing answers: a POST returns a readable view and a GET the sample view. The
  // listener stores the busy flag at the moment of the bump, because its value afterwards would
  // not show which of the two changed first.
  OrgActionsTest() {
    screen_.view = sampleView();
    panel_.onApi("POST", "/org", Answer::raw(200, answerWithView(), "application/json"));
    panel_.onApi("GET", "/org", Answer::raw(200, kSampleView, "application/json"));
    listener_ = screen_.notifiers.changeCounter().addListener([this] { bumpsWhileBusy_.push_back(screen_.busy); });
  }
  // The listener must go here, while bumpsWhileBusy_ still exists: screen_ belongs to the base
  // class and outlives this class's members, and the callback writes into them.
  ~OrgActionsTest() override { screen_.notifiers.changeCounter().removeListener(listener_); }

  std::size_t bumps() const { return bumpsWhileBusy_.size(); }

  ChangeNotifier::ListenerId listener_;
  std::vector<bool> bumpsWhileBusy_;  // busy at each bump of changeCounter
};

TEST_F(OrgActionsTest, EveryActionSendsItsBodyAfterItsConfirmation) {
  // A separate copy from which the actions are built, so it stays the same while the answers
  // replace screen_.view.
  const OrgView v = sampleView();
  const OrgAccount& active = v.accounts[0];
  const OrgAccount& expired = v.accounts[1];
  const OrgAccount& requested = v.accounts[2];
  const OrgSeat& seat = active.members[0];
  const OrgSeat& revoked = active.members[1];
  // A null message means that its text is not compared, a null snack that no snack may appear.
  // required is the amount that the wallet check compares.
  struct Case {
    OrgAction request;
    const char* body;
    const char* title;  // nullptr: direct
    const char* message;
    std::int64_t required;
    const char* snack;
  };
  // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so the
  // requestAccount row fails if a price ever passes through floating point. The invite row expects
  // no snack because its answer carries no summary. The two expired-account rows show price 0: a
  // renewal still names ۰ تومان, while adding a seat leaves the wallet out of the text. A
  // paidUntil of null is sent as null.
  const Case cases[] = {
      {applyAction({{"name", "آریا"}, {"usage", "متن"}}), R"({"action":"apply","data":{"name":"آریا","usage":"متن"}})",
       nullptr, nullptr, 0, "درخواست ثبت شد."},
      {respondAction(v.invites[0], true), R"({"action":"respond","memberId":"inv-1","accept":true})", nullptr, nullptr, 0,
       "عضویت شما در سازمان ثبت شد."},
      {respondAction(v.invites[0], false), R"({"action":"respond","memberId":"inv-1","accept":false})", nullptr, nullptr,
       0, "دعوت رد شد."},
      {leaveAction(v.memberships[0]), R"({"action":"leave","memberId":"ms-1"})", "خروج از مؤسسهٔ دانش",
       "دسترسی شما به اکانتهای این سازمان بلافاصله قطع میشود.", 0, "از سازمان خارج شدید."},
      {inviteAction({{"0912", "علی"}, {"0935", std::nullopt}}),
       R"({"action":"invite","people":[{"phone":"0912","name":"علی"},{"phone":"0935"}]})", nullptr, nullptr, 0,
       nullptr},
      {removeMemberAction(v.members[2]), R"({"action":"removeMember","memberId":"m-3"})", "حذف 09121110002",
       "دسترسی این عضو به همهٔ اکانتهای سازمان بلافاصله قطع میشود. ظرفیت او تا پایان دورهٔ ۳۰ روزه آزاد نمیشود.", 0,
       "حذف شد."},
      {removeMemberAction(v.members[3]), R"({"action":"removeMember","memberId":"m-4"})", "حذف 09121110003",
       "دعوت پاک میشود.", 0, "حذف شد."},
      {renameMemberAction(v.members[1], ""), R"({"action":"renameMember","memberId":"m-2","name":""})", nullptr,
       nullptr, 0, "ذخیره شد."},
      {setFeaturesAction(v.members[1], {"images", "gone"}, true),
       R"({"action":"setFeatures","memberId":"m-2","denied":["images","gone"],"all":true})", nullptr, nullptr, 0,
       "دسترسیها ذخیره شد."},
      {requestAccountAction(v.plans[0], "واحد فروش"),
       R"({"action":"requestAccount","planId":"plan-1","label":"واحد فروش","price":9007199254740993})",
       "اکانت دستیار", nullptr, 9007199254740993, "درخواست ثبت شد و اکانت در حال آمادهسازی است."},
      {renameAccountAction(active, "فروش ۲"), R"({"action":"renameAccount","accountId":"acc/1","label":"فروش ۲"})",
       nullptr, nullptr, 0, "ذخیره شد."},
      {autoRenewAccountAction(active), R"({"action":"autoRenewAccount","accountId":"acc/1","on":false})", nullptr,
       nullptr, 0, "تمدید خودکار خاموش شد."},
      {cancelRequestAction(requested), R"({"action":"cancelRequest","accountId":"acc-3"})", "لغو درخواست",
       "درخواست لغو و کل مبلغ به کیف پول شما بازگردانده میشود.", 0, "درخواست لغو و مبلغ بازگردانده شد."},
      {*renewAccountAction(active),
       R"({"action":"renewAccount","accountId":"acc/1","paidUntil":"2026-12-21T10:00:00.000Z","price":2400000})",
       "تمدید «فروش»", "۲٬۴۰۰٬۰۰۰ تومان از کیف پول کسر و ۳۰ روز به مدت اکانت افزوده میشود.", 2400000, "اکانت تمدید شد."},
      {*renewAccountAction(expired), R"({"action":"renewAccount","accountId":"acc-2","paidUntil":null,"price":0})",
       "تمدید «فنی»", "۰ تومان از کیف پول کسر میشود و دورهٔ ۳۰ روزه از زمان آمادهشدن اکانت آغاز میشود.", 0,
       "اکانت تمدید شد."},
      {addSeatAction(active, v.members[2]), R"({"action":"addSeat","accountId":"acc/1","memberId":"m-3","price":150000})",
       "افزودن 09121110002 به «فروش»", "۱۵۰٬۰۰۰ تومان از کیف پول کسر و دسترسی ۳۰ روزهٔ این عضو از همین لحظه آغاز میشود.",
       150000, "دسترسی عضو فعال شد."},
      {addSeatAction(expired, v.members[2]), R"({"action":"addSeat","accountId":"acc-2","memberId":"m-3","price":0})",
       "افزودن 09121110002 به «فنی»", "دسترسی ۳۰ روزهٔ این عضو از همین لحظه آغاز میشود.", 0, "دسترسی عضو فعال شد."},
      {extendSeatAction(active, seat),
       R"({"action":"extendSeat","seatId":"seat-1","endAt":"2026-12-30T08:00:00+03:30","price":150000})", "تمدید مریم",
       "۱۵۰٬۰۰۰ تومان از کیف پول کسر و ۳۰ روز به مدت اشتراک این عضو افزوده میشود.", 150000, "تمدید شد."},
      {autoRenewSeatAction(seat), R"({"action":"autoRenewSeat","seatId":"seat-1","on":true})", nullptr, nullptr, 0,
       "تمدید خودکار روشن شد."},
      {revokeSeatAction(revoked), R"({"action":"revokeSeat","seatId":"seat-2"})", "قطع دسترسی رضا",
       "دسترسی این عضو بلافاصله قطع میشود. ظرفیت او تا پایان دورهٔ او آزاد نمیشود و تا آن تاریخ میتوانید دسترسی را "
       "دوباره برقرار کنید.",
       0, "دسترسی قطع شد."},
      {restoreSeatAction(revoked), R"({"action":"restoreSeat","seatId":"seat-2"})", nullptr, nullptr, 0,
       "دسترسی برقرار شد."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Set in every round, since the previous answer has replaced the view and its wallet.
    screen_.view->wallet = 9007199254740993;  // every check passes
    panel_.clearRequests();
    screen_.snacks.clear();
    screen_.confirmations.clear();
    // Compared before the action runs: this is the amount checked against the wallet, and it must
    // equal the price in the body.
    EXPECT_EQ(c.request.required, c.required);
    runUntilComplete(performOrgAction(repository_, screen_, c.request));
    // The requests were cleared above, so exactly one POST belongs to this row, confirmed or
    // direct.
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0].body, c.body);
    if (c.title) {
      ASSERT_EQ(screen_.confirmations.size(), 1u);
      EXPECT_EQ(withoutZwnj(screen_.confirmations[0].title), c.title);
      if (c.message) EXPECT_EQ(withoutZwnj(screen_.confirmations[0].message), c.message);
    } else {
      // A row without a title must go straight to the panel.
      EXPECT_TRUE(screen_.confirmations.empty());
    }
    ASSERT_EQ(screen_.snacks.size(), c.snack ? 1u : 0u);
    if (c.snack) EXPECT_EQ(withoutZwnj(screen_.snacks[0]), c.snack);
    EXPECT_FALSE(screen_.busy);
  }
  // Every row succeeded, and each success bumps the counter exactly once.
  EXPECT_EQ(bumps(), std::size(cases));
  EXPECT_FALSE(renewAccountAction(v.accounts[2]));  // renewPrice null: no renew at all
  // An action without a confirmation counts as not destructive, so the optional is tested before
  // it is read.
  const auto destructive = [](const OrgAction& r) { return r.confirmation && r.confirmation->destructive; };
  EXPECT_TRUE(destructive(leaveAction(v.memberships[0])));
  EXPECT_TRUE(destructive(revokeSeatAction(seat)));
  EXPECT_FALSE(destructive(*renewAccountAction(active)));
}

// What the body sends is what the confirmation named and the wallet check
// used: whole toman, and the seat's end as the text received.
TEST_F(OrgActionsTest, BodiesSendTheEndAsTextAndTheConfirmedWholePrice) {
  // The prices carry fractions on purpose, and the three seats have a missing, a numeric and a
  // null endAt.
  const OrgView v = parseOrgView(nlohmann::json::parse(R"({"wallet": 9000000,
    "plans": [{"id": "plan-1", "productName": "دستیار", "price": 2400000.9, "memberPrice": 150000, "seats": 5}],
    "accounts": [{"id": "acc-1", "label": "فروش", "status": "active", "renewPrice": 2400000.7, "memberPrice": 150000.5,
                  "paidUntil": "2026-12-21T10:00:00Z",
                  "members": [{"id": "seat-1", "memberName": "مریم", "status": "active"},
                              {"id": "seat-2", "memberName": "رضا", "status": "active", "endAt": 20261230},
                              {"id": "seat-3", "memberName": "سارا", "status": "active", "endAt": null}]}],
    "members": [{"id": "m-3", "phone": "09121110002", "status": "active"}]})"));
  const OrgAccount& account = v.accounts[0];
  struct Case {
    OrgAction request;
    const char* body;
    std::int64_t price;
    const char* named;  // the price as the confirmation names it
  };
  // Fractions are cut off, not rounded: 2400000.9 becomes 2400000, where rounding would give
  // 2400001, and 150000.5 becomes 150000. A missing or null endAt is sent as an empty text, and
  // the number 20261230 as the text "20261230".
  const Case cases[] = {
      {extendSeatAction(account, account.members[0]),
       R"({"action":"extendSeat","seatId":"seat-1","endAt":"","price":150000})", 150000, "۱۵۰٬۰۰۰ تومان"},
      {extendSeatAction(account, account.members[1]),
       R"({"action":"extendSeat","seatId":"seat-2","endAt":"20261230","price":150000})", 150000, "۱۵۰٬۰۰۰ تومان"},
      {extendSeatAction(account, account.members[2]),
       R"({"action":"extendSeat","seatId":"seat-3","endAt":"","price":150000})", 150000, "۱۵۰٬۰۰۰ تومان"},
      {addSeatAction(account, v.members[0]), R"({"action":"addSeat","accountId":"acc-1","memberId":"m-3","price":150000})",
       150000, "۱۵۰٬۰۰۰ تومان"},
      {requestAccountAction(v.plans[0], "فروش"),
       R"({"action":"requestAccount","planId":"plan-1","label":"فروش","price":2400000})", 2400000, "۲٬۴۰۰٬۰۰۰ تومان"},
      {*renewAccountAction(account),
       R"({"action":"renewAccount","accountId":"acc-1","paidUntil":"2026-12-21T10:00:00Z","price":2400000})", 2400000,
       "۲٬۴۰۰٬۰۰۰ تومان"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    panel_.clearRequests();
    // Restores the wallet of 9000000, enough for each row, after the previous answer replaced the
    // view.
    screen_.view = v;
    EXPECT_EQ(c.request.required, c.price);
    ASSERT_TRUE(c.request.confirmation);
    // rfind with position 0 can match only at the very start, so this demands that the message
    // begins with the price.
    EXPECT_EQ(c.request.confirmation->message.rfind(c.named, 0), 0u) << c.request.confirmation->message;
    runUntilComplete(performOrgAction(repository_, screen_, c.request));
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0].body, c.body);
  }
}

TEST_F(OrgActionsTest, RevokeNamesTheSeatsEndWhenItParses) {
  const OrgView v = sampleView();
  // This seat ends at 2026-12-30T08:00:00+03:30, which is ۹ دی ۱۴۰۵ in the Persian calendar. The
  // revoked seat in the table of the first test gets the wording without a date.
  auto request = revokeSeatAction(v.accounts[0].members[0]);
  EXPECT_NE(request.confirmation->message.find("۹ دی ۱۴۰۵"), std::string::npos) << request.confirmation->message;
}

TEST_F(OrgActionsTest, AWalletShortfallShowsTheDialogAndSendsNothing) {
  const OrgView v = sampleView();
  // One toman less than the renewal price of 2400000, the smallest possible shortfall.
  screen_.view->wallet = 2399999;
  runUntilComplete(performOrgAction(repository_, screen_, *renewAccountAction(v.accounts[0])));
  ASSERT_EQ(screen_.shortfalls.size(), 1u);
  // The pair holds the required amount first, then the wallet.
  EXPECT_EQ(screen_.shortfalls[0], (std::pair<std::int64_t, std::int64_t>{2400000, 2399999}));
  // The wallet is checked before the confirmation, so nobody is asked to agree to something they
  // can't pay for.
  EXPECT_TRUE(screen_.confirmations.empty());
  // The reload may still be running when performOrgAction completes, so the loop has to turn until
  // it is counted. The check on the next line also catches a timeout here.
  testsupport::waitFor([&] { return screen_.reloads == 1; });
  EXPECT_EQ(screen_.reloads, 1);  // the silent reload after the dialog
  EXPECT_TRUE(posts().empty());
  EXPECT_EQ(bumps(), 0u);
  EXPECT_EQ(withoutZwnj(walletShortfallText(2400000, 2399999)),
            "این کار ۲٬۴۰۰٬۰۰۰ تومان لازم دارد و موجودی شما ۲٬۳۹۹٬۹۹۹ تومان است.");
  // The button offers the difference, 2400000 - 2399999 = 1, not the full price.
  EXPECT_EQ(walletShortfallButton(2400000, 2399999), "شارژ ۱ تومان");

  // Exactly enough, and a price of 0 against an empty wallet, both pass; no view counts as 0.
  screen_.view->wallet = 2400000;
  runUntilComplete(performOrgAction(repository_, screen_, *renewAccountAction(v.accounts[0])));
  // The expired account costs 0, so with no view the check compares 0 with 0 and passes. The
  // action itself was built from v and does not need screen_.view.
  screen_.view.reset();
  runUntilComplete(performOrgAction(repository_, screen_, *renewAccountAction(v.accounts[1])));
  EXPECT_EQ(posts().size(), 2u);
  EXPECT_EQ(screen_.shortfalls.size(), 1u);
}

TEST_F(OrgActionsTest, ADeclinedConfirmationOrAnUnmountedPageSendsNothing) {
  const OrgView v = sampleView();
  // First the user says no, then the user says yes but the page is gone.
  screen_.confirmAnswer = false;
  runUntilComplete(performOrgAction(repository_, screen_, leaveAction(v.memberships[0])));
  screen_.confirmAnswer = true;
  screen_.mounted = false;
  runUntilComplete(performOrgAction(repository_, screen_, leaveAction(v.memberships[0])));
  // Both dialogs were shown, so the second action was stopped after its confirmation: mounted has
  // to be looked at again once the dialog closes.
  EXPECT_EQ(screen_.confirmations.size(), 2u);
  EXPECT_TRUE(posts().empty());
}

TEST_F(OrgActionsTest, ASecondActionWhileBusyDoesNothing) {
  // Stands for another action that is still running.
  screen_.busy = true;
  EXPECT_FALSE(runUntilComplete(runOrgAction(repository_, screen_, JsonBody{{"action", "leave"}})));
  EXPECT_TRUE(posts().empty());
  EXPECT_TRUE(screen_.snacks.empty());
  // The flag belongs to the running action; if the refused call cleared it, a third action could
  // start too early.
  EXPECT_TRUE(screen_.busy);
}

TEST_F(OrgActionsTest, TheInviteAnswerReportsItsSummary) {
  struct Case {
    const char* invite;
    const char* snack;
  };
  // Each part of the summary appears only for a count above zero, and "bad" is counted by its
  // length. The second row has an empty list and so no word on wrong numbers. With invited 0 and
  // bad null no part is left and only the full stop remains. Numbers use Persian digits and
  // grouping: 1234 becomes ۱٬۲۳۴.
  const Case cases[] = {
      {R"("invite": {"invited": 3, "bad": ["x"]}, )", "۳ دعوت ارسال شد، ۱ شماره نادرست بود."},
      {R"("invite": {"invited": 1, "already": 2, "tooSoon": 1234, "bad": []}, )",
       "۱ دعوت ارسال شد، ۲ نفر پیشتر عضو شدهاند، ۱٬۲۳۴ نفر بهتازگی دعوت شده یا دعوت را نپذیرفتهاند."},
      {R"("invite": {"invited": 0, "bad": null}, )", "."},
      {R"("invite": "done", )", nullptr},  // not an object: no summary, and no success text either
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.invite);
    screen_.snacks.clear();
    panel_.queueApi("POST", "/org", Answer::raw(200, answerWithView(c.invite), "application/json"));
    // True in each row, even where the summary is not an object: the action itself succeeded, and
    // only the snack is missing.
    EXPECT_TRUE(runUntilComplete(runOrgAction(repository_, screen_, inviteAction({{"09121110009", std::nullopt}}).body)));
    ASSERT_EQ(screen_.snacks.size(), c.snack ? 1u : 0u);
    if (c.snack) EXPECT_EQ(withoutZwnj(screen_.snacks[0]), c.snack);
  }
  // "bad" that is not a list: the answer does not read.
  panel_.queueApi("POST", "/org", Answer::raw(200, answerWithView(R"("invite": {"bad": 2}, )"), "application/json"));
  // Here the POST was answered with 200, yet the result is false, because an answer that can't be
  // read counts as a failure.
  EXPECT_FALSE(runUntilComplete(runOrgAction(repository_, screen_, JsonBody{{"action", "invite"}})));
}

TEST_F(OrgActionsTest, FailuresReloadFirstThenTellWhatHappened) {
  // Two things are decided separately: which text is shown, and whether changeCounter is bumped.
  struct Case {
    const char* name;
    Answer post;
    std::optional<Answer> reload;  // none: the reload works
    const char* snack;
    bool bumps;  // the action may have been carried out
  };
  const char* noAnswer = "پاسخ سرور نرسید و شاید انجام شده باشد. پیش از تکرار، اپ را ببندید و دوباره باز کنید.";
  // A 4xx with a message means that nothing was done, so its text is shown and nothing is bumped.
  // If the reload then fails as well, the text becomes noAnswer, still without a bump. An
  // unreadable 2xx, a 502 or a dropped connection leaves the outcome open: noAnswer and a bump,
  // even though the 502 brought a message of its own.
  const Case cases[] = {
      {"stale price", Answer::json(409, {{"error", "قیمت تغییر کرده است."}}), std::nullopt, "قیمت تغییر کرده است.", false},
      {"pending", Answer::json(400, {{"error", "درخواست شما در حال بررسی است."}}), std::nullopt,
       "درخواست شما در حال بررسی است.", false},
      {"suspended", Answer::json(403, {{"error", "متوقف است."}}), std::nullopt, "متوقف است.", false},
      {"refused, then unreachable", Answer::json(409, {{"error", "قیمت تغییر کرده است."}}), Answer::dropConnection(),
       noAnswer, false},
      // The action may have gone through: never "failed", whatever the reload says.
      {"2xx view that does not read", Answer::raw(200, R"({"ok": true, "view": []})", "application/json"), std::nullopt,
       noAnswer, true},
      {"2xx that is not JSON", Answer::raw(200, "<html>ok</html>", "text/html"), std::nullopt, noAnswer, true},
      {"dropped after it was applied", Answer::dropConnection(), std::nullopt, noAnswer, true},
      {"server failure with a message", Answer::json(502, {{"error", "Bad gateway"}}), std::nullopt, noAnswer, true},
      {"dropped, reload fails too", Answer::dropConnection(), Answer::dropConnection(), noAnswer, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen_.snacks.clear();
    screen_.reloads = 0;
    screen_.viewsSet = 0;
    // The fixture collects bumps over the whole test, so they are cleared for a count per row.
    bumpsWhileBusy_.clear();
    // Queued for this one POST; the standing good answer stays in place behind it.
    panel_.queueApi("POST", "/org", c.post);
    // Every attempt of the reload gets the scripted answer (the client may retry a dropped GET).
    panel_.onApi("GET", "/org", c.reload.value_or(Answer::raw(200, kSampleView, "application/json")));
    EXPECT_FALSE(runUntilComplete(runOrgAction(repository_, screen_, JsonBody{{"action", "leave"}}, "ok")));
    EXPECT_EQ(screen_.reloads, 1);
    // The failed action must not set a view itself; fresh data comes from the reload alone.
    EXPECT_EQ(screen_.viewsSet, 0);
    ASSERT_EQ(screen_.snacks.size(), 1u);
    if (c.snack) EXPECT_EQ(screen_.snacks[0], c.snack);
    EXPECT_FALSE(screen_.busy);
    EXPECT_EQ(bumps(), c.bumps ? 1u : 0u);
  }
  // The last case: no answer to the action nor to the reload.
  EXPECT_EQ(screen_.snacks[0], noAnswer);
}

TEST_F(OrgActionsTest, SuccessClearsBusyBeforeBumpingAndAppliesTheViewOnlyWhenMounted) {
  EXPECT_TRUE(runUntilComplete(runOrgAction(repository_, screen_, JsonBody{{"action", "leave"}}, "ok")));
  // Exactly one bump, with busy already false, so a listener that starts another action from
  // within the bump is not turned away.
  ASSERT_EQ(bumpsWhileBusy_, std::vector<bool>{false});
  EXPECT_EQ(screen_.viewsSet, 1);

  // The page is gone but the action still succeeds: no view is set on it, while the counter is
  // bumped all the same, because other listeners need to know of the change. The 2 below includes
  // the bump of the first half.
  screen_.mounted = false;
  screen_.viewsSet = 0;
  EXPECT_TRUE(runUntilComplete(runOrgAction(repository_, screen_, JsonBody{{"action", "leave"}}, "ok")));
  EXPECT_EQ(screen_.viewsSet, 0);
  EXPECT_EQ(bumps(), 2u);
}

}  // namespace
}  // namespace talvero::orgtest
