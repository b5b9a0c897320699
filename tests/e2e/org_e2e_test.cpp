// The organisation panel in the real program (demo flavour), as its owner
// goes through it: a new account logs in, opens "پنل سازمانی", tops up the
// wallet from the requirement card, applies, waits for the review, and once
// approved requests an account, invites a member, gives the member a seat
// (and extends it, the answer lost on the way back) and reads the
// organisation's chats, opening one in the in-app browser.
// What happens outside the program (the review, the gateway top-up, the
// account made ready, the member accepting) is switched on the demo panel.
// Screenshots of every state of the page in light and dark.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/program_fixture.h"
#include "tests/support/panel/demo_panel.h"

namespace {

using talvero::e2e::awaitRequest;
using talvero::e2e::awaitRequestWhere;
using talvero::e2e::Node;
using talvero::e2e::requestsOf;
using talvero::e2e::spinUntil;
using talvero::testsupport::DemoOrgSwitches;
using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;
using talvero::testsupport::RecordedRequest;
using Json = nlohmann::ordered_json;

// A number the demo panel does not know: no organisation yet, 500,000 toman.
constexpr const char* kOwner = "09125550000";
constexpr const char* kMember = "09121110009";

class OrgE2eTest : public talvero::e2e::ProgramFixture {
 protected:
  // SMS-code sign-up of a new number and its profile; lands on the shell.
  void signUp(const DemoPanel& demo) {
    ASSERT_NO_FATAL_FAILURE(logInWithCode(kOwner, demo.options().smsCode));
    ASSERT_TRUE(waitFor("label", "تکمیل پروفایل", 0, 20000));
    fill(ui_->find("text", "", 0), "Nima");
    fill(ui_->find("text", "", 1), "Rahimi");
    ASSERT_NO_FATAL_FAILURE(press("toggle button", "بله"));
    ASSERT_TRUE(waitFor("label", "آیدی بله"));
    fill(ui_->find("text", "", 2), "nima_r");
    ASSERT_NO_FATAL_FAILURE(press("push button", "ذخیره و ادامه"));
    ASSERT_TRUE(waitFor("push button", "اشتراک من", 0, 20000));
  }

  // The first showing text field that is empty, scrolled into the window.
  Node nextEmptyField() {
    for (int attempt = 0; attempt < 20; ++attempt) {
      for (int j = 0; j < 12; ++j) {
        Node n = ui_->find("text", "", j);
        if (!n) break;
        if (n.text.empty()) return reveal(n);
      }
      wheel(5, 2);
      talvero::e2e::waitStill(window_);  // the step scrolled (or the page is at its end)
    }
    return Node{};
  }

  // The last showing text field, scrolled into the window.
  Node lastField() {
    Node last;
    for (int j = 0; j < 12; ++j) {
      Node n = ui_->find("text", "", j);
      if (!n) break;
      last = n;
    }
    return last ? reveal(last) : last;
  }

  // Scrolls to the top and pulls further: the page's quiet reload.
  void pullToRefresh() {
    for (int i = 0; i < 3; ++i) wheel(4, 6);
  }

  // A quiet reload of the page: its GET /org sent (what it brings is waited
  // for on the page).
  void reloadPage(const FakePanel& panel) {
    const std::size_t before = requestsOf(panel, "GET", "/org").size();
    bool reloaded = false;
    for (int attempt = 0; attempt < 3 && !reloaded; ++attempt) {
      ASSERT_NO_FATAL_FAILURE(pullToRefresh());
      reloaded = spinUntil([&] { return requestsOf(panel, "GET", "/org").size() > before; }, 8000);
    }
    ASSERT_TRUE(reloaded) << "the pull did not reload the page";
  }

  // The last POST /org once `count` of them have arrived.
  Json awaitAction(const FakePanel& panel, std::size_t count) {
    std::vector<RecordedRequest> posts;
    EXPECT_TRUE(spinUntil([&] { return (posts = requestsOf(panel, "POST", "/org")).size() >= count; }, 15000))
        << "action " << count << " was not sent";
    return posts.size() >= count ? posts[count - 1].json() : Json();
  }
};

TEST_F(OrgE2eTest, OwnerAppliesIsApprovedRequestsAnAccountSeatsAMemberAndOpensAChat) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  const DemoOrgSwitches org = demo.organisation();
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(signUp(demo));
  ASSERT_NO_FATAL_FAILURE(dismissUpdateOffer());
  ASSERT_NO_FATAL_FAILURE(resizeTo(1280, 960));

  // No organisation yet: the steps, the prices and the form, whose submit
  // waits for the wallet minimum.
  ASSERT_NO_FATAL_FAILURE(press("push button", "پنل سازمانی"));
  ASSERT_TRUE(waitFor("label", "درخواست پنل سازمانی", 0, 20000));
  EXPECT_TRUE(ui_->showsText("مراحل فعال‌سازی پنل سازمانی"));
  EXPECT_TRUE(ui_->showsText("۵۰۰٬۰۰۰ تومان شارژ دیگر لازم است"));
  ASSERT_NO_FATAL_FAILURE(shotLightAndDark("e2e-org-apply-short"));
  EXPECT_TRUE(seek("push button", "ثبت درخواست"));

  // The requirement card's top-up opens the wallet with the missing amount;
  // the gateway's top-up shows on the way back: the page reloads by itself.
  ASSERT_NO_FATAL_FAILURE(pressShown("push button", "شارژ کیف پول"));
  ASSERT_TRUE(waitFor("push button", "بازگشت"));
  bool prefilled = false;
  spinUntil(
      [&] {
        for (int i = 0; i < 6 && !prefilled; ++i) prefilled = ui_->find("text", "", i).text == "500000";
        return prefilled;
      },
      10000);
  EXPECT_TRUE(prefilled) << "the wallet's amount is not the shortfall";
  shot("e2e-org-wallet-topup");
  org.setWallet(kOwner, 4000000);
  const std::size_t loadsBeforeBack = requestsOf(panel, "GET", "/org").size();
  ASSERT_NO_FATAL_FAILURE(press("push button", "بازگشت"));
  ASSERT_TRUE(waitFor("push button", "پنل سازمانی"));
  EXPECT_TRUE(spinUntil([&] { return requestsOf(panel, "GET", "/org").size() > loadsBeforeBack; }, 20000))
      << "the page did not reload on the way back";
  // The page keeps its place: up to the notice a step at a time, never
  // pulling past the top (a pull would reload the page itself).
  const std::size_t loadsAfterBack = requestsOf(panel, "GET", "/org").size();
  Node enough;
  for (int i = 0; i < 80 && !(enough = ui_->find("label", "موجودی کیف پول شما برای ثبت درخواست کافی است.")); ++i) {
    ASSERT_NO_FATAL_FAILURE(wheel(4, 1));
    talvero::e2e::waitStill(window_);  // the step scrolled (or the page is at its top)
  }
  ASSERT_TRUE(enough) << "the top-up did not show on the way back";
  EXPECT_EQ(requestsOf(panel, "GET", "/org").size(), loadsAfterBack) << "the notice came with a pull's reload";

  // Submitting blank names the first field and sends nothing.
  const std::size_t before = requestsOf(panel, "POST", "/org").size();
  ASSERT_NO_FATAL_FAILURE(pressShown("push button", "ثبت درخواست"));
  EXPECT_TRUE(waitFor("alert", "لطفاً «نام سازمان / شرکت» را وارد کنید."));
  EXPECT_EQ(requestsOf(panel, "POST", "/org").size(), before);

  const std::vector<std::string> texts = {"Aria Tech",   "10101234567", "Software", "Tehran",
                                          "Sara Karimi", "CTO",         "02188776655", "25"};
  ASSERT_NO_FATAL_FAILURE(pullToRefresh());  // back at the top
  for (const std::string& text : texts) fill(nextEmptyField(), text);
  for (int i = 0; i < 10; ++i) wheel(5, 2);
  const std::string usage = "Chat assistants for sales and support";
  fill(lastField(), usage);
  ASSERT_NO_FATAL_FAILURE(shotLightAndDark("e2e-org-apply-filled"));
  ASSERT_NO_FATAL_FAILURE(pressShown("push button", "ثبت درخواست"));
  Json apply = awaitAction(panel, before + 1);
  EXPECT_EQ(apply.value("action", ""), "apply");
  EXPECT_EQ(apply["data"].dump(),
            R"({"name":"Aria Tech","nationalId":"10101234567","field":"Software","city":"Tehran",)"
            R"("contactName":"Sara Karimi","contactRole":"CTO","contactTel":"02188776655","headcount":"25",)"
            R"("email":"","website":"","usage":")" + usage + R"("})");

  // Under review, until the staff approve it.
  ASSERT_TRUE(waitFor("label", "درخواست شما در حال بررسی است", 0, 20000));
  EXPECT_FALSE(ui_->find("push button", "ثبت درخواست"));
  ASSERT_NO_FATAL_FAILURE(shotLightAndDark("e2e-org-pending"));
  ASSERT_TRUE(org.approve(kOwner));
  ASSERT_NO_FATAL_FAILURE(reloadPage(panel));
  ASSERT_TRUE(waitFor("label", "هنوز اکانتی فعال نشده است", 0, 20000)) << "the approval did not show";
  EXPECT_TRUE(ui_->showsText("Aria Tech"));
  ASSERT_NO_FATAL_FAILURE(shotLightAndDark("e2e-org-admin-empty"));
  EXPECT_TRUE(seek("label", std::string(kOwner) + " (مدیر)")) << "the owner's own row";

  // A new account of the first plan, paid from the wallet after the
  // confirmation; it is prepared outside the program.
  ASSERT_NO_FATAL_FAILURE(pressShown("push button", "اکانت جدید"));
  ASSERT_TRUE(waitFor("label", "اکانت اختصاصی جدید"));
  fill(waitFor("text", ""), "Sales");
  shot("e2e-org-account-sheet");
  ASSERT_NO_FATAL_FAILURE(press("push button", "ادامه"));
  ASSERT_TRUE(waitFor("label", "اکانت دستیار هوشمند سازمانی"));
  ASSERT_NO_FATAL_FAILURE(press("push button", "پرداخت و ثبت"));
  Json request = awaitAction(panel, before + 2);
  EXPECT_EQ(request.dump(), R"({"action":"requestAccount","planId":"plan-chat","label":"Sales","price":2400000})");
  ASSERT_TRUE(waitFor("label", "در حال آماده‌سازی", 0, 20000));
  ASSERT_EQ(org.prepareAccounts(kOwner), 1);
  ASSERT_NO_FATAL_FAILURE(reloadPage(panel));
  ASSERT_TRUE(waitFor("label", "اعضای این اکانت", 0, 20000)) << "the prepared account did not show";

  // An invitation from the pasted list; the member accepts on their phone.
  ASSERT_NO_FATAL_FAILURE(pressShown("push button", "دعوت"));
  ASSERT_TRUE(waitFor("label", "دعوت اعضا"));
  fill(waitFor("text", ""), std::string(kMember) + " Neda");
  shot("e2e-org-invite-sheet");
  ASSERT_NO_FATAL_FAILURE(press("push button", "ارسال دعوت"));
  Json invite = awaitAction(panel, before + 3);
  EXPECT_EQ(invite.dump(), R"({"action":"invite","people":[{"phone":"09121110009","name":"Neda"}]})");
  EXPECT_TRUE(waitFor("label", "۱ دعوت ارسال شد."));
  ASSERT_TRUE(seek("label", "در انتظار پاسخ", 0, 10000));
  ASSERT_EQ(org.acceptInvitations(kOwner), 1);
  ASSERT_NO_FATAL_FAILURE(reloadPage(panel));
  ASSERT_TRUE(seek("label", "عضو", 1)) << "the accepted invitation did not show (the owner's and the member's pills)";
  EXPECT_FALSE(ui_->find("label", "در انتظار پاسخ"));

  // A seat on the account for the member.
  ASSERT_NO_FATAL_FAILURE(pressShown("push button", "افزودن عضو"));
  ASSERT_TRUE(waitFor("label", "افزودن عضو به «Sales»"));
  shot("e2e-org-seat-sheet");
  // The member's tile (its row in the members list may show under the sheet).
  ASSERT_NO_FATAL_FAILURE(press("push button", "Neda"));
  ASSERT_TRUE(waitFor("label", "افزودن Neda به «Sales»"));
  ASSERT_NO_FATAL_FAILURE(press("push button", "تأیید"));
  Json addSeat = awaitAction(panel, before + 4);
  EXPECT_EQ(addSeat.value("action", ""), "addSeat");
  EXPECT_EQ(addSeat.value("price", 0), 150000);
  ASSERT_TRUE(seek("label", "۳۰ روز · خودکار", 0, 10000)) << "the seat did not show";
  EXPECT_TRUE(ui_->showsText("۱ از ۵"));
  ASSERT_NO_FATAL_FAILURE(shotLightAndDark("e2e-org-admin"));

  // A 30-day extension of the seat whose answer is lost after the panel
  // applied it: the page says it may have gone through (never that the
  // connection failed) and shows the reloaded days, so nobody pays twice.
  org.dropAnswerAfterApplying(kOwner, "extendSeat");
  const Node seatPill = seek("label", "۳۰ روز · خودکار");
  ASSERT_TRUE(seatPill);
  Node seatOptions;  // the options button on the seat's own row
  for (int j = 0; j < 12 && !seatOptions; ++j) {
    Node n = ui_->find("push button", "گزینه‌ها", j);
    if (!n) break;
    const int middle = n.rect.y + n.rect.height / 2;
    if (middle >= seatPill.rect.y - 10 && middle <= seatPill.rect.y + seatPill.rect.height + 10) seatOptions = n;
  }
  ASSERT_TRUE(seatOptions) << "the seat's options button";
  ASSERT_TRUE(ui_->click(seatOptions));
  ASSERT_NO_FATAL_FAILURE(press("push button", "تمدید ۳۰ روز"));
  ASSERT_TRUE(waitFor("label", "تمدید Neda"));
  Node confirmExtend;  // the dialog's button comes after the account's own "تمدید"
  for (int j = 0; j < 6; ++j) {
    Node n = ui_->find("push button", "تمدید", j);
    if (!n) break;
    confirmExtend = n;
  }
  ASSERT_TRUE(confirmExtend);
  const std::size_t loadsBeforeExtend = requestsOf(panel, "GET", "/org").size();
  ASSERT_TRUE(ui_->click(confirmExtend));
  Json extend = awaitAction(panel, before + 5);
  EXPECT_EQ(extend.value("action", ""), "extendSeat");
  EXPECT_TRUE(extend["endAt"].is_string()) << extend.dump();
  EXPECT_EQ(extend.value("price", 0), 150000);
  EXPECT_TRUE(waitFor("label", "پاسخ سرور نرسید و شاید انجام شده باشد. پیش از تکرار، اپ را ببندید و دوباره باز کنید.",
                      0, 30000));
  EXPECT_FALSE(ui_->showsText("ارتباط با سرور برقرار نشد. اتصال خود را بررسی کنید."));
  EXPECT_GT(requestsOf(panel, "GET", "/org").size(), loadsBeforeExtend) << "the page did not reload";
  EXPECT_TRUE(seek("label", "۶۰ روز · خودکار", 0, 20000)) << "the reloaded days";
  shot("e2e-org-lost-answer");

  // The member's chat in the history; opening it shows the chat in the
  // in-app browser, on the account's workspace.
  ASSERT_TRUE(org.recordChat(kOwner, kMember, "Sales", "Quarterly sales report"));
  ASSERT_NO_FATAL_FAILURE(pressShown("push button", "تاریخچهٔ گفت‌وگوها"));
  ASSERT_TRUE(waitFor("label", "Quarterly sales report", 0, 20000));
  ASSERT_NO_FATAL_FAILURE(shotLightAndDark("e2e-org-history"));
  auto history = awaitRequest(panel, "GET", "/org/history");
  ASSERT_TRUE(history);
  EXPECT_TRUE(history->rawQuery.empty()) << history->rawQuery;
  ASSERT_NO_FATAL_FAILURE(press("push button", "مشاهده"));
  auto page = awaitRequestWhere(
      panel, [](const RecordedRequest& r) { return r.path.find("/proxy/c/") != std::string::npos; }, 30000);
  ASSERT_TRUE(page) << "the chat's page was not asked for";
  EXPECT_EQ(page->path.rfind("/api/workspace/org", 0), 0u) << page->path;
  ASSERT_TRUE(waitFor("page tab", "")) << "the browser layer did not show";
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("panel", "در حال بارگذاری"); }, 30000)) << "the page never finished";
  shot("e2e-org-chat-open");

  // Back in the panel, the history has made way for the organisation page.
  ASSERT_NO_FATAL_FAILURE(press("label", "پنل"));  // the title bar's switch
  EXPECT_TRUE(waitFor("push button", "تاریخچهٔ گفت‌وگوها"));
  EXPECT_FALSE(ui_->find("label", "Quarterly sales report"));
  shot("e2e-org-back-in-panel");
}

}  // namespace
