// The organisation page and the chat history under a display: what only
// their widgets show, and screenshots of each state in light and dark.
#include "app/org/panel/org_panel_page.h"

#include <gtest/gtest.h>

#include "app/core/notifiers/notifiers.h"
#include "app/ui/kit/states.h"
#include "app/ui/nav/dialogs.h"
#include "app/ui/nav/modal_host.h"
#include "app/org/history/history_page.h"
#include "app/org/members/members_section.h"
#include "app/org/panel/org_admin_section.h"
#include "app/org/panel/org_sheets.h"
#include "app/services/hub/open_service_hub.h"
#include "tests/app/org/org_fixture.h"
#include "tests/support/panel/demo_panel.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/ui/a11y_fields.h"
#include "tests/support/ui/page_window.h"
#include "tests/support/ui/ui_test.h"
#include "tests/support/world/panel_world.h"

using namespace talvero;
using namespace talvero::uitest;
using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;
using testsupport::withoutZwnj;

namespace {

// Takes ready JSON text, so a test can wrap a dumped view in another object by joining strings.
Answer body(const std::string& text) { return Answer::raw(200, text, "application/json"); }

// The order in a test is: install the panel's answers (logInDemo or onApi), then open(), which
// shows the page and waits for its first load, then press and check. Answers registered after
// open() only affect later loads.
class OrgPanelPageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }
  void SetUp() override {
    // The running test's name goes into the world's name, so the tests of this suite do not share
    // one.
    world = std::make_unique<testsupport::PanelWorld>(
        std::string("ui_org_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    pageWindow = std::make_unique<uitest::PageWindow>(1100, 2600);
    window = &pageWindow->window();
    host = &pageWindow->host();
  }
  void TearDown() override {
    // A request a test left behind (an early ASSERT exit) goes with it.
    hub.clearRequest();
    // Taken down from the outside in: first the listener on the page's model, then the window with
    // the page in it, and last the world, whose client the page was given by reference.
    heardListener = ScopedListener();
    pageWindow.reset();
    world.reset();
  }
  // Runs the two login steps against the demo panel and stores the token for the requests that
  // follow. The phone chooses the organisation's state: 09120000006 gives a suspended one,
  // 09120000001 a pending one. The demo answers must be installed first, since the login itself
  // goes through them.
  void logInDemo(const std::string& phone) {
    demo.install(world->panel);
    runUntilComplete(world->api->apiPost("/auth/request-code", JsonBody{{"phone", phone}}));
    auto login = runUntilComplete(world->api->apiPost(
        "/auth/verify-code", JsonBody{{"phone", phone}, {"code", "12345"}, {"devicePublicKey", "k"}}));
    runUntilComplete(world->settings->saveAccessToken(login["accessToken"].get<std::string>()));
  }
  // Builds the page and returns after its first load has ended and a frame was drawn. An embedded
  // page shows no app bar, a page opened with false does. The managed page belongs to the window
  // it is shown in; the member is a plain pointer for the tests.
  OrgPanelPage& open(bool embedded = true) {
    page = Gtk::make_managed<OrgPanelPage>(*world->api, hub, notifiers, [this](std::int64_t amount) -> Task<void> {
      // The outer lambda is no coroutine: the amount is recorded as soon as it is called. The task
      // it returns comes from a lambda without captures, so its frame refers to no closure that
      // has already gone.
      walletOpened.push_back(amount);
      return []() -> Task<void> { co_return; }();
    });
    // Attached before the page is shown, so notices of the first load are counted as well.
    heardListener = page->model().listen([this] { ++heard; });
    pageWindow->show(*page, embedded);
    EXPECT_TRUE(waitFor([&] { return !page->model().loading(); }));
    waitForFrame(*page);
    return *page;
  }
  Gtk::Button& button(const char* name) {
    Gtk::Button* b = findButton(*page, name);
    if (!b) ADD_FAILURE() << "no button " << name;
    return *b;
  }
  // Counts a button once, whether its tooltip, its accessible name or both match. The accessible
  // name is compared with the zero-width non-joiners taken out, the tooltip exactly as written.
  std::size_t buttonsNamed(const char* name) {
    std::size_t n = 0;
    for (auto* b : findAll<Gtk::Button>(*page)) {
      auto accessible = b->get_accessible();
      if (b->get_tooltip_text() == name || (accessible && withoutZwnj(std::string(accessible->get_name())) == withoutZwnj(name))) ++n;
    }
    return n;
  }
  void shots(const std::string& name) { pageWindow->shots(name); }

  testsupport::DemoPanel demo;
  OpenServiceHub hub;
  AppNotifiers notifiers;
  std::unique_ptr<testsupport::PanelWorld> world;
  std::unique_ptr<uitest::PageWindow> pageWindow;
  // These three are plain pointers into what pageWindow holds; after its reset in TearDown they
  // must not be used.
  Gtk::Window* window = nullptr;
  ModalHost* host = nullptr;
  OrgPanelPage* page = nullptr;
  // The amounts the page asked the wallet to open with: 0 from the wallet tile, the missing sum
  // from a top-up button.
  std::vector<std::int64_t> walletOpened;
  // What the page's model told its listeners (a load's answer applied...).
  int heard = 0;
  ScopedListener heardListener;
};

// Runs on the demo organisation: first the content of the page, then the double press. The state
// is asserted before the texts, because a page in another state would fail each later check for
// the same reason.
TEST_F(OrgPanelPageTest, ApprovedOrganisationShowsAccountsSeatsAndMembers) {
  logInDemo(testsupport::DemoPanel::kDemoPhone);
  open();
  EXPECT_FALSE(page->frame().showsAppBar());
  ASSERT_EQ(page->model().state(), OrgPanelState::approved);
  EXPECT_TRUE(findLabel(*page, "شرکت نمونهٔ آریا"));
  for (const char* text : {"کیف پول", "تمدیدهای ماه", "اکانت‌های فعال", "اعضای این اکانت", "عضویت‌های من"}) {
    EXPECT_TRUE(findLabel(*page, text)) << text;
  }
  EXPECT_TRUE(findButton(*page, "اکانت جدید"));
  EXPECT_TRUE(findButton(*page, "دعوت"));
  EXPECT_TRUE(findButton(*page, "تاریخچهٔ گفت‌وگوها"));
  EXPECT_TRUE(findButton(*page, "ورود به اکانت"));
  EXPECT_GT(buttonsNamed("گزینه‌ها"), 3u);
  // A full account offers no new seat.
  auto* full = findButton(*page, "ظرفیت پر است");
  ASSERT_TRUE(full);
  // The button stays on the page but is disabled, with its text giving the reason.
  EXPECT_FALSE(full->get_sensitive());
  shots("org_approved");
  auto lists = findAll<PageList>(*page);
  ASSERT_EQ(lists.size(), 1u);
  auto adjustment = lists[0]->scroller().get_vadjustment();
  // GTK clamps the value to the upper end minus the page size, so this lands at the bottom: with
  // an upper end of 3000 and a page of 2600 it becomes 400.
  adjustment->set_value(adjustment->get_upper());
  waitForFrame(*page);
  shots("org_approved_members");
  adjustment->set_value(0);
  waitForFrame(*page);

  // A double press on "تمدید" opens one confirmation; closing it sends nothing.
  const auto posts = world->callsTo("/org");
  click(button("تمدید"));
  // The second press lands on whatever shows there now (the page rebuilds
  // its cards, destroying the old ones).
  click(button("تمدید"));
  testsupport::runQueued();
  EXPECT_EQ(host->modalCount(), 1u);
  EXPECT_TRUE(page->model().busy());
  auto& renew = button("تمدید");
  // Fails only if the renew button is shown and enabled while the invite button is enabled too.
  // While the page is busy, one of these being off is enough.
  EXPECT_FALSE(renew.get_sensitive() && isShown(renew) && findButton(*page, "دعوت")->get_sensitive());
  screenshot(*window, "org_renew_confirm_light");
  host->closeModal(1);
  EXPECT_TRUE(waitUntil([&] { return !page->model().busy(); }, "the page to be free"));
  // The round trip uses a path of its own and so leaves the count for /org as it was.
  ASSERT_TRUE(orgtest::roundTrip(*world->api));
  EXPECT_EQ(world->callsTo("/org"), posts);
}

// Three steps on one page: plan sheet, confirmation or wallet check, invitation prompt. Each needs
// the modals of the one before closed and the page no longer busy.
TEST_F(OrgPanelPageTest, SheetsOfAnAccountAndTheInvitationPrompt) {
  logInDemo(testsupport::DemoPanel::kDemoPhone);
  open();
  // "اکانت جدید": the plan sheet with the summary of the first plan.
  click(button("اکانت جدید"));
  ASSERT_TRUE(waitUntil([&] { return !findAll<OrgAccountPlanSheet>(*host).empty(); }, "the plan sheet"));
  ASSERT_EQ(host->modalCount(), 1u);
  auto sheets = findAll<OrgAccountPlanSheet>(*host);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_TRUE(findLabel(*sheets[0], "هزینهٔ اکانت، ۳۰ روز"));
  EXPECT_TRUE(findButton(*sheets[0], "ادامه"));
  screenshot(*window, "org_plan_sheet_light");
  // "ادامه" with an empty name leads to the wallet check or the confirmation.
  click(*findButton(*sheets[0], "ادامه"));
  // Which of the two appears depends on the demo wallet, so either will do. The wait's result is
  // dropped here; the expectations below decide.
  waitUntil([&] { return findLabel(*host, "پرداخت و ثبت") || findLabel(*host, "موجودی کیف پول کافی نیست"); },
            "the confirmation or the wallet check");
  EXPECT_EQ(host->modalCount(), 1u);
  EXPECT_TRUE(findLabel(*host, "پرداخت و ثبت") || findLabel(*host, "موجودی کیف پول کافی نیست"));
  // Closes whichever dialog came up. The action ends only after that, so the page has to stop
  // being busy before the next button is pressed.
  host->popToFirstRoute();
  ASSERT_TRUE(waitFor([&] { return !page->model().busy(); }));
  testsupport::runQueued();

  // "دعوت" with 51 numbers: the limit, nothing sent.
  const auto posts = world->callsTo("/org");
  click(button("دعوت"));
  ASSERT_TRUE(waitUntil([&] { return !findAll<TextPromptSheet>(*host).empty(); }, "the invitation prompt"));
  auto prompts = findAll<TextPromptSheet>(*host);
  ASSERT_EQ(prompts.size(), 1u);
  // Its field has the keyboard focus as the sheet opens.
  auto fields = findAll<Gtk::TextView>(*prompts[0]);
  ASSERT_EQ(fields.size(), 1u);
  // The focus may arrive after the sheet is found, so it is waited for and then checked on its
  // own.
  waitUntil([&] { return window->get_focus() == static_cast<Gtk::Widget*>(fields[0]); }, "the field's focus");
  EXPECT_EQ(window->get_focus(), static_cast<Gtk::Widget*>(fields[0]));
  std::string text;
  // Gives 09120001000 to 09120001050: 51 different numbers of eleven digits, one over the limit of
  // 50. As none repeats, dropping duplicates could not bring the list under it.
  for (int i = 0; i < 51; ++i) text += "0912000" + std::to_string(1000 + i) + "\n";
  prompts[0]->setText(text);
  screenshot(*window, "org_invite_prompt_light");
  prompts[0]->submit();
  ASSERT_TRUE(waitFor([&] { return !page->model().busy(); }));
  // The snack must exist before it is searched for the text, hence the assertion.
  ASSERT_TRUE(host->currentSnack());
  EXPECT_TRUE(findLabel(*host->currentSnack(), "هر بار حداکثر ۵۰ شماره."));
  EXPECT_EQ(world->callsTo("/org"), posts);
}

// Opened without embedding, so the app bar is expected. The page keeps its content in this state
// but takes the controls away in two ways: some are disabled, others are not there at all.
TEST_F(OrgPanelPageTest, SuspendedOrganisationDisablesEveryControlButTheWallet) {
  logInDemo("09120000006");
  open(false);
  EXPECT_TRUE(page->frame().showsAppBar());
  ASSERT_EQ(page->model().state(), OrgPanelState::suspended);
  EXPECT_TRUE(findLabel(*page, "پنل سازمانی شما موقتاً متوقف است"));
  for (const char* name : {"اکانت جدید", "دعوت", "افزودن عضو", "تمدید"}) {
    auto* b = findButton(*page, name);
    ASSERT_TRUE(b) << name;
    // These four stay visible and are disabled, so each must be found first; the menus and the
    // links checked below must be missing altogether.
    EXPECT_FALSE(b->get_sensitive()) << name;
  }
  EXPECT_EQ(buttonsNamed("گزینه‌ها"), 0u);
  EXPECT_FALSE(findButton(*page, "ورود به اکانت"));
  EXPECT_FALSE(findButton(*page, "تاریخچهٔ گفت‌وگوها"));
  shots("org_suspended");

  // The wallet tile still opens the wallet page.
  auto* tile = findLabel(*page, "کیف پول");
  ASSERT_TRUE(tile);
  Gtk::Button* press = nullptr;
  // The label sits somewhere inside the tile, so the walk goes up its parents and stops at the
  // nearest button.
  for (Gtk::Widget* w = tile; w && !press; w = w->get_parent()) press = dynamic_cast<Gtk::Button*>(w);
  ASSERT_TRUE(press);
  click(*press);
  ASSERT_TRUE(waitFor([&] { return !walletOpened.empty(); }));
  // The tile names no sum. The top-up button of a rejected application passes the missing amount
  // instead.
  EXPECT_EQ(walletOpened.front(), 0);
}

// Goes through the form's checks in the order a user meets them: a missing required field, a usage
// text that is too short, then a valid form whose request is read back from the panel's log.
TEST_F(OrgPanelPageTest, ApplicationFormChecksKeepsItsTextsAndSends) {
  auto view = nlohmann::json::parse(orgtest::kSampleView);
  view["org"] = nullptr;
  view["invites"] = nlohmann::json::array();
  // Puts the wallet exactly on the minimum, 1000000: an equal balance is enough, so the submit
  // button must be enabled.
  view["wallet"] = view["minWallet"];
  world->panel.onApi("GET", "/org", body(view.dump()));
  world->panel.onApi("POST", "/org", body(R"({"view": )" + view.dump() + "}"));
  open();
  ASSERT_EQ(page->model().state(), OrgPanelState::noOrganisation);
  // The pointer is kept to compare after the reload: the same address means the form was not built
  // again.
  OrgApplyForm* form = page->applyForm();
  ASSERT_TRUE(form);
  EXPECT_TRUE(findLabel(*page, "موجودی کیف پول شما برای ثبت درخواست کافی است."));
  EXPECT_TRUE(form->submitButton().get_sensitive());
  shots("org_application");

  // The first empty required field is named even with a short usage.
  form->entry("name").set_text("شرکت آریا");
  click(form->submitButton());
  testsupport::runQueued();
  ASSERT_TRUE(form->error());
  // The expected text is written without zero-width non-joiners, so they are removed from the
  // error too. The label below is looked up with the error exactly as the form gives it.
  EXPECT_EQ(withoutZwnj(*form->error()), "لطفاً «شناسهٔ ملی / شمارهٔ ثبت» را وارد کنید.");
  EXPECT_TRUE(findLabel(*form, *form->error()));

  // A quiet reload keeps the texts (same appliedAt, same form).
  const int heardBefore = heard;
  notifiers.bumpChangeCounter();
  ASSERT_TRUE(waitFor([&] { return world->callsTo("/org") == 2 && heard > heardBefore; }));
  testsupport::runQueued();
  ASSERT_EQ(page->applyForm(), form);
  EXPECT_EQ(form->entry("name").get_text(), "شرکت آریا");

  const char* keys[] = {"nationalId", "field", "city", "contactName", "contactRole", "contactTel", "headcount"};
  // The spaces around the number are deliberate: the request must carry 12 without them.
  for (const char* key : keys) form->entry(key).set_text(" 12 ");
  // With the spaces the text has 23 characters, without them 19. The error shows that the trimmed
  // length counts and that 19 is too few; the 20 letters set next are accepted.
  form->usageField().get_buffer()->set_text("  " + std::string(19, 'a') + "  ");
  click(form->submitButton());
  testsupport::runQueued();
  EXPECT_EQ(withoutZwnj(form->error().value_or("")), "لطفاً کاربرد موردنظر سازمان را کاملتر شرح دهید.");
  form->usageField().get_buffer()->set_text(std::string(20, 'a'));
  click(form->submitButton());
  testsupport::runQueued();
  EXPECT_FALSE(form->error()) << *form->error();
  std::optional<testsupport::RecordedRequest> post;
  // The request leaves after the click, so the log is searched until a POST turns up. The optional
  // stays empty until then, since GETs of the same path are skipped.
  ASSERT_TRUE(waitFor([&] {
    for (const auto& r : world->panel.requestsTo("/api/app/org")) {
      if (r.method == "POST") post = r;
    }
    return post.has_value();
  }));
  const auto sent = nlohmann::json::parse(post->body);
  EXPECT_EQ(sent["action"], "apply");
  EXPECT_EQ(sent["data"]["name"], "شرکت آریا");
  // The fields travel as text, the number of users too, and an optional field left empty is sent
  // as an empty string instead of being dropped.
  EXPECT_EQ(sent["data"]["headcount"], "12");
  EXPECT_EQ(sent["data"]["email"], "");
  EXPECT_EQ(sent["data"]["usage"], std::string(20, 'a'));
}

// Keys typed on the window, as the keyboard sends them: to whatever holds
// the focus.
void typeText(Gtk::Window& window, const std::string& latin) {
  for (char c : latin) {
    for (bool press : {true, false}) {
      GdkEvent* event = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
      // gdk_event_free gives up one reference to the event's window, so one is added here. Without
      // it each key would take a reference that belongs to the window.
      event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
      event->key.keyval = gdk_unicode_to_keyval(static_cast<guint32>(c));
      event->key.send_event = TRUE;
      event->key.time = GDK_CURRENT_TIME;
      // A new event names no device, so the seat's keyboard is set as its source, as with a real
      // key press.
      gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
      // Dispatches the event at once instead of queueing it, so a test can check the result right
      // after typeText returns.
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
  }
}

// Each field is read by its label; Enter moves on field by field ("next")
// down to the multi-line usage, where it starts a new line; the error
// under the form is read out as an alert.
TEST_F(OrgPanelPageTest, ApplicationFormFromTheKeyboard) {
  auto view = nlohmann::json::parse(orgtest::kSampleView);
  view["org"] = nullptr;
  view["invites"] = nlohmann::json::array();
  world->panel.onApi("GET", "/org", body(view.dump()));
  open();
  OrgApplyForm* form = page->applyForm();
  ASSERT_TRUE(form);
  // The helper returns a list of faults; comparing it with an empty list prints them when the test
  // fails.
  EXPECT_EQ(fieldFaults(*form), std::vector<std::string>{});
  std::vector<std::string> names;
  for (const auto& field : accessibleFields(*form)) names.push_back(withoutZwnj(field.name));
  // The order is checked along with the names: ten single-line entries, then the usage text.
  EXPECT_EQ(names, (std::vector<std::string>{"نام سازمان / شرکت", "شناسهٔ ملی / شمارهٔ ثبت", "حوزهٔ فعالیت", "شهر",
                                             "نام مسئول", "سمت مسئول", "شمارهٔ تماس", "تعداد کاربران",
                                             "ایمیل (اختیاری)", "وبسایت (اختیاری)", "کاربرد موردنظر سازمان"}));

  window->present();
  // The same order as the labels above, because the loop expects Enter to move from one key to the
  // next.
  const char* keys[] = {"name",      "nationalId", "field",    "city",  "contactName",
                        "contactRole", "contactTel", "headcount", "email", "website"};
  form->entry(keys[0]).grab_focus();
  waitFor([&] { return window->get_focus() == static_cast<Gtk::Widget*>(&form->entry(keys[0])); });
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i]);
    // Checked before typing, and with an assertion, because keys go to whatever has the focus: one
    // wrong step would put the rest of the input into other fields.
    ASSERT_EQ(window->get_focus(), static_cast<Gtk::Widget*>(&form->entry(keys[i])));
    typeText(*window, "x");
    pressKey(*window, GDK_KEY_Return);
  }
  // Enter in the last entry, the website, leads here.
  ASSERT_EQ(window->get_focus(), static_cast<Gtk::Widget*>(&form->usageField()));
  typeText(*window, "a");
  pressKey(*window, GDK_KEY_Return);
  typeText(*window, "b");
  EXPECT_EQ(form->usageField().get_buffer()->get_text(), "a\nb");
  EXPECT_EQ(form->entry("website").get_text(), "x");
  // Enter in the website field did not submit the form either: a submit at that point would have
  // left an error, the usage being empty.
  EXPECT_FALSE(form->error());

  // The entries hold one letter each, so the required ones are filled. The usage has three
  // characters, far below 20, and this is what produces the error.
  click(form->submitButton());
  ASSERT_TRUE(form->error());
  auto notices = findAll<Notice>(*form);
  ASSERT_FALSE(notices.empty());
  // The form may hold other notices, such as the one about the wallet, so the last is taken as the
  // one with the error.
  EXPECT_EQ(notices.back()->paragraph().get_text(), *form->error());
  EXPECT_EQ(roleOf(notices.back()->paragraph()), "alert");
}

// Checks that a reload the user did not ask for leaves the form alone. Focus, selection and scroll
// position are set first, three reloads follow, and then each is compared with its earlier value.
TEST_F(OrgPanelPageTest, QuietReloadsKeepFocusSelectionAndScroll) {
  auto view = nlohmann::json::parse(orgtest::kSampleView);
  view["org"] = nullptr;
  view["invites"] = nlohmann::json::array();
  view["wallet"] = view["minWallet"];
  world->panel.onApi("GET", "/org", body(view.dump()));
  // The fixture's window is 2600 high. This lower one leaves something to scroll, which the check
  // for a position above 0 confirms.
  window->resize(1100, 700);
  open();
  OrgApplyForm* form = page->applyForm();
  ASSERT_TRUE(form);
  window->present();
  waitFor([&] { return window->has_toplevel_focus(); });
  Gtk::Entry& city = form->entry("city");
  city.set_text("تهران");
  city.grab_focus();
  // Selects the first two of the five letters, so a lost selection and one widened to the whole
  // text both show up.
  city.select_region(0, 2);
  auto adjustment = findAll<PageList>(*page).front()->scroller().get_vadjustment();
  adjustment->set_value(200);
  waitForFrame(*page);
  // Read back rather than taken as 200, because the adjustment clamps a value beyond its range.
  const double scrolled = adjustment->get_value();
  ASSERT_GT(scrolled, 0);

  // The user is away: the change counter and the inbox counts each reload.
  const auto loads = world->callsTo("/org");
  // Taken anew before each change, so the wait ends with a notice of that reload and not with one
  // left from the reload before.
  int heardBefore = heard;
  notifiers.bumpChangeCounter();
  ASSERT_TRUE(waitFor([&] {
    return world->callsTo("/org") == loads + 1 && !page->model().loading() && heard > heardBefore;
  }));
  waitForFrame(*page);
  heardBefore = heard;
  notifiers.inboxCounts().setValue(InboxCounts{1, 2});
  ASSERT_TRUE(waitFor([&] { return world->callsTo("/org") == loads + 2 && heard > heardBefore; }));
  waitForFrame(*page);
  heardBefore = heard;
  // Going back to the empty counts is a change as well and must load once more.
  notifiers.inboxCounts().setValue(InboxCounts{});
  ASSERT_TRUE(waitFor([&] { return world->callsTo("/org") == loads + 3 && heard > heardBefore; }));
  waitForFrame(*page);

  EXPECT_EQ(window->get_focus(), static_cast<Gtk::Widget*>(&city));
  int start = 0, end = 0;
  EXPECT_TRUE(city.get_selection_bounds(start, end));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 2);
  // Compared exactly: a position that was saved and set again with some rounding, or moved by a
  // new layout, would differ.
  EXPECT_EQ(adjustment->get_value(), scrolled);
  // The user comes back and types: the keys land in the field.
  city.set_position(-1);
  // The caret was moved to the end first, which also drops the selection. Otherwise the typed
  // letters would replace the two selected ones.
  typeText(*window, "abc");
  EXPECT_EQ(city.get_text(), "تهرانabc");
}

// The form of a rejected application opens with the earlier texts, but the wallet of 1 is far
// below the minimum, so it cannot be sent until the wallet is charged.
TEST_F(OrgPanelPageTest, RejectedApplicationWithTooLittleInTheWallet) {
  auto view = nlohmann::json::parse(orgtest::kSampleView);
  view["org"] = {{"name", "شرکت آریا"}, {"status", "rejected"}, {"reason", "شناسهٔ ملی نادرست است."},
                 {"appliedAt", "2026-11-01T09:00:00Z"}, {"form", {{"name", "شرکت آریا"}, {"headcount", 12}}}};
  view["wallet"] = 1;
  world->panel.onApi("GET", "/org", body(view.dump()));
  open();
  ASSERT_EQ(page->model().state(), OrgPanelState::rejected);
  EXPECT_TRUE(findLabel(*page, "درخواست شما تأیید نشد"));
  ASSERT_TRUE(page->applyForm());
  // The answer holds the number 12, not a text; the form has to turn it into one for its entry.
  EXPECT_EQ(page->applyForm()->entry("headcount").get_text(), "12");
  EXPECT_FALSE(page->applyForm()->submitButton().get_sensitive());
  // The minimum of 1000000 less the wallet of 1 leaves 999999. The label shows it in Persian
  // digits, and the button below must pass the same sum.
  EXPECT_TRUE(findLabel(*page, "۹۹۹٬۹۹۹ تومان شارژ دیگر لازم است"));
  shots("org_rejected");
  click(button("شارژ کیف پول"));
  ASSERT_TRUE(waitFor([&] { return !walletOpened.empty(); }));
  EXPECT_EQ(walletOpened.front(), 999999);
}

// Shows the pending state first, then lets a later load of the same page fail.
TEST_F(OrgPanelPageTest, PendingAndLoadError) {
  logInDemo("09120000001");
  open();
  ASSERT_EQ(page->model().state(), OrgPanelState::pending);
  EXPECT_TRUE(findLabel(*page, "درخواست شما در حال بررسی است"));
  EXPECT_FALSE(page->applyForm());
  shots("org_pending");

  // Registered after the demo's own answer for this path and used in its place from here on.
  world->panel.onApi("GET", "/org", Answer::json(500, {{"error", "سرور در دسترس نیست"}}));
  spawn(page->model().startLoad());
  ASSERT_TRUE(waitFor([&] { return page->model().error().has_value(); }));
  // Lets the page rebuild from the new state before the label is looked up. The text is the
  // server's own message.
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*page, "سرور در دسترس نیست"));
}

// A multi-line field (the usage text, the invitation list) is drawn on its
// frame's soft background in the theme's text colour, also in dark.
TEST_F(OrgPanelPageTest, MultiLineFieldsFollowTheTheme) {
  window->set_default_size(400, 300);
  // No hint is given and the field stays empty, so neither a placeholder nor letters can lie under
  // the pixel read below.
  auto* prompt = Gtk::make_managed<TextPromptSheet>(TextPromptParams{.buttonLabel = "ارسال دعوت", .lines = 6});
  host->pushRoute(*prompt);
  window->show_all();
  for (bool dark : {false, true}) {
    setDark(*window, dark);
    waitForFrame(*window);
    const std::string path = screenshot(*window, dark ? "org_multiline_dark" : "org_multiline_light");
    Gtk::Widget& field = prompt->field();
    // Taken from the middle of the field in the saved picture, so it shows what was really drawn
    // there, whatever the style claims.
    const Color drawn = pixelAt(path, field, field.get_allocated_width() / 2, field.get_allocated_height() / 2);
    const PaletteRoles& palette = paletteFor(dark ? Brightness::dark : Brightness::light);
    const Color soft = palette.softBackground;
    // A drawn channel may be off by up to 3. The text colour further down comes from the computed
    // style and has to match exactly.
    EXPECT_NEAR(drawn.r, soft.r, 3) << (dark ? "dark" : "light");
    EXPECT_NEAR(drawn.g, soft.g, 3) << (dark ? "dark" : "light");
    EXPECT_NEAR(drawn.b, soft.b, 3) << (dark ? "dark" : "light");
    const Color text = computedColor(field, "color");
    const Color expected = palette.text;
    EXPECT_EQ(std::tie(text.r, text.g, text.b), std::tie(expected.r, expected.g, expected.b));
  }
}

// The prompt is exactly its lines high and shows its hint in the empty
// field; the usage text grows from 4 to 8 lines and then scrolls.
TEST_F(OrgPanelPageTest, MultiLineFieldsKeepTheirHeightsAndTheHintIsAPlaceholder) {
  const char* hint = "09123456789 کاربر نمونه\n09351234567";
  auto* prompt = Gtk::make_managed<TextPromptSheet>(
      TextPromptParams{.buttonLabel = "ارسال دعوت", .hint = std::string(hint), .lines = 6});
  // Built from an empty view and callbacks that do nothing; only its size matters here, so no
  // answers from the panel are needed.
  auto* form = Gtk::make_managed<OrgApplyForm>(OrgView{}, [](OrgFormTexts) {}, [](std::int64_t) {});
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->pack_start(*prompt, false, false);
  column->pack_start(*form, false, false);
  host->pushRoute(*column);
  window->show_all();
  waitForMapped(*column);
  waitForFrame(*column);
  auto& promptView = dynamic_cast<Gtk::TextView&>(prompt->field());
  auto& usage = form->usageField();
  // The height the field asks for at its width (the window may not give the
  // whole form what it asks).
  const auto linesHigh = [](Gtk::TextView& view) {
    // The height is asked of the scroller around the text view, since the view itself grows with
    // its text. Less the margins and divided by the line height it gives lines: 120 px with lines
    // of 20 px and no margins is 6. The division is in double, so a few pixels too many give a
    // fraction and fail the comparison.
    Gtk::Widget* scroller = view.get_parent();
    int minimum = 0, natural = 0;
    scroller->get_preferred_height_for_width(scroller->get_allocated_width(), minimum, natural);
    return (natural - scroller->get_margin_top() - scroller->get_margin_bottom()) / double(kMultilineLineHeightPx);
  };
  // The hint spans two lines and is found as one label carrying the whole text.
  Gtk::Label* placeholder = findLabel(*prompt, hint);
  ASSERT_TRUE(placeholder);
  EXPECT_TRUE(isShown(*placeholder));
  EXPECT_EQ(linesHigh(promptView), 6);
  EXPECT_EQ(linesHigh(usage), 4);

  std::string many;
  // Twenty numbers, well over both limits: the prompt must stay at 6 lines and the usage stop at
  // 8.
  for (int i = 0; i < 20; ++i) many += "09120001" + std::to_string(100 + i) + "\n";
  promptView.get_buffer()->set_text(many);
  usage.get_buffer()->set_text(many);
  // The text view measures its lines a few at a time.
  ASSERT_TRUE(waitFor([&] { return linesHigh(usage) >= 8; }, 3s));
  waitForFrame(usage);
  EXPECT_FALSE(isShown(*placeholder));
  EXPECT_EQ(linesHigh(promptView), 6);
  EXPECT_EQ(linesHigh(usage), 8);
  // Clearing the text must bring the placeholder back, not just leave an empty field.
  promptView.get_buffer()->set_text("");
  testsupport::runQueued();
  EXPECT_TRUE(isShown(*placeholder));
}

// The wallet top-up and the chat history are pushed with a back button
// that pops them (without one, the pushed page could not be left).
TEST_F(OrgPanelPageTest, PushedPagesHaveABackButtonThatPopsThem) {
  logInDemo(testsupport::DemoPanel::kDemoPhone);
  open();
  auto* wallet = Gtk::make_managed<PageFrame>("کیف پول", *Gtk::make_managed<Gtk::Label>("wallet"));
  bool popped = false;
  // The task ends when the pushed page is popped, so the flag shows that the back button really
  // removed it.
  spawnWithCallback(pushPageUntilPopped(*page, *wallet), nullptr, [&](std::exception_ptr) { popped = true; });
  waitForMapped(*wallet);
  ASSERT_TRUE(wallet->backButton());
  EXPECT_TRUE(wallet->showsAppBar());
  EXPECT_TRUE(wallet->backButton()->get_visible());
  click(*wallet->backButton());
  ASSERT_TRUE(waitFor([&] { return popped; }));

  click(button("تاریخچهٔ گفت‌وگوها"));
  waitUntil([&] { return !findAll<OrgChatHistoryPage>(*host).empty(); }, "the chat history");
  auto histories = findAll<OrgChatHistoryPage>(*host);
  ASSERT_EQ(histories.size(), 1u);
  PageFrame& frame = histories[0]->frame();
  ASSERT_TRUE(frame.backButton());
  EXPECT_TRUE(frame.backButton()->get_visible());
  click(*frame.backButton());
  // The history has to be gone from the host, not merely hidden, with the organisation page
  // visible again below.
  ASSERT_TRUE(waitFor([&] { return findAll<OrgChatHistoryPage>(*host).empty(); }));
  EXPECT_TRUE(page->is_visible());
}

// Uses the history page by itself, without the organisation page. The first answer has two chats,
// a cursor for more and three members; the second is empty.
TEST_F(OrgPanelPageTest, ChatHistoryChipsPagingAndOpen) {
  const char* first = R"({"chats": [
      {"title": "گزارش فروش ماهانه", "memberName": "مریم", "accountLabel": "فروش", "at": "2026-12-01T08:00:00Z",
       "openSub": "sub-1", "path": "/c/0123456789abcdef0123456789abcdef0123"},
      {"title": "پیش‌نویس قرارداد", "memberName": "رضا", "accountLabel": "فنی"}],
    "next": "c1",
    "members": [{"id": "m-1", "name": "مریم", "chats": 3}, {"id": "", "name": "بی‌نام", "chats": 1},
                {"id": "m-2", "name": "رضا", "chats": 9}]})";
  world->panel.onApi("GET", "/org/history", body(first));
  std::vector<OrgChatTarget> opened;
  auto* history = Gtk::make_managed<OrgChatHistoryPage>(*world->api, hub, [&](OrgChatTarget target) -> Task<void> {
    opened.push_back(target);
    return []() -> Task<void> { co_return; }();
  });
  host->pushRoute(*history);
  window->show_all();
  ASSERT_TRUE(waitFor([&] { return !history->model().loading(); }));
  waitForFrame(*history);
  EXPECT_TRUE(history->frame().showsAppBar());
  auto chips = history->chips();
  ASSERT_EQ(chips.size(), 2u);  // the member without an id has no chip
  // The chips are ordered by number of chats, not as answered: the member with 9 comes before the
  // one with 3, although the answer lists them the other way round.
  EXPECT_EQ(withoutZwnj(std::string(chips[0]->get_accessible()->get_name())), "رضا · ۹");
  // Offered because the answer carries a next cursor; the later answer without one must remove the
  // button.
  EXPECT_TRUE(findButton(*history, "نمایش بیشتر"));
  auto shownIconButtons = [&] {
    auto buttons = findAll<PanelIconButton>(*history);
    // Hidden buttons are left out of the count: the chat without openSub must not show one.
    return std::count_if(buttons.begin(), buttons.end(), [](PanelIconButton* b) { return b->is_visible(); });
  };
  EXPECT_EQ(shownIconButtons(), 2);  // search, and one chat with openSub

  setDark(*window, false);
  waitForFrame(*window);
  screenshot(*window, "org_history_light");
  setDark(*window, true);
  waitForFrame(*window);
  screenshot(*window, "org_history_dark");

  // Replaced before the click, since the click starts the request that has to receive it.
  world->panel.onApi("GET", "/org/history", body(R"({"chats": [], "members": []})"));
  click(*chips[1]);
  ASSERT_TRUE(waitFor([&] { return world->callsTo("/org/history") == 2; }));
  // Two waits in this order: the call must have gone out before the end of loading says anything
  // about it.
  ASSERT_TRUE(waitFor([&] { return !history->model().loading(); }));
  testsupport::runQueued();
  // The second chip belongs to the member with 3 chats, whose id is m-1.
  EXPECT_EQ(world->lastTo("/org/history").query.at("memberId"), "m-1");
  EXPECT_TRUE(findLabel(*history, "گفت‌وگویی یافت نشد"));
  EXPECT_FALSE(findButton(*history, "نمایش بیشتر"));
}

// The search field is named by its hint; Enter in it searches ("search").
TEST_F(OrgPanelPageTest, ChatHistorySearchFromTheKeyboard) {
  // The answer is empty because only the requests matter here.
  world->panel.onApi("GET", "/org/history", body(R"({"chats": [], "members": []})"));
  auto* history = Gtk::make_managed<OrgChatHistoryPage>(*world->api, hub, nullptr);
  host->pushRoute(*history);
  window->show_all();
  ASSERT_TRUE(waitFor([&] { return !history->model().loading(); }));
  EXPECT_EQ(fieldFaults(*history, false), std::vector<std::string>{});
  const auto fields = accessibleFields(*history);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(withoutZwnj(fields[0].name), "جستوجو در عنوان");

  window->present();
  history->searchField().grab_focus();
  waitUntil([&] { return window->get_focus() == static_cast<Gtk::Widget*>(&history->searchField()); },
            "the search field's focus");
  typeText(*window, "sales");
  // Typing alone sends nothing: the one call is the first load. Enter makes it two, with the typed
  // text as q.
  EXPECT_EQ(world->callsTo("/org/history"), 1u);
  pressKey(*window, GDK_KEY_Return);
  ASSERT_TRUE(waitFor([&] { return world->callsTo("/org/history") == 2; }));
  EXPECT_EQ(world->lastTo("/org/history").query.at("q"), "sales");
}

}  // namespace

namespace {

// Follows the first account's button from the choice of a member to the question that comes after
// it, and leaves without confirming.
TEST_F(OrgPanelPageTest, AddSeatOffersTheMembersWithoutASeatAndConfirmsByName) {
  logInDemo(testsupport::DemoPanel::kDemoPhone);
  open();
  auto* add = findButton(*page, "افزودن عضو");
  ASSERT_TRUE(add);
  click(*add);
  ASSERT_TRUE(waitUntil([&] { return !findAll<OptionTile>(*host).empty(); }, "the members to choose from"));
  ASSERT_EQ(host->modalCount(), 1u);
  auto tiles = findAll<OptionTile>(*host);
  ASSERT_FALSE(tiles.empty());
  // Every candidate is an active member without a seat on this account, never the owner.
  for (auto* tile : tiles) {
    EXPECT_FALSE(findLabel(*tile, "مدیر سازمان"));
    EXPECT_FALSE(findLabel(*tile, "مریم احمدی"));  // seated on the first account
  }
  screenshot(*window, "org_add_seat_sheet_light");
  click(*tiles.front());
  // One modal without tiles means the choice has been replaced by the next dialog, not just
  // closed.
  ASSERT_TRUE(waitFor([&] { return host->modalCount() == 1 && !findAll<OptionTile>(*host).size(); }));
  // As with a new account, the demo wallet decides between the confirmation and the wallet check.
  waitUntil([&] { return findButton(*host, "تأیید") || findLabel(*host, "موجودی کیف پول کافی نیست"); },
            "the confirmation or the wallet check");
  EXPECT_TRUE(findButton(*host, "تأیید") || findLabel(*host, "موجودی کیف پول کافی نیست"));
  host->popToFirstRoute();
  ASSERT_TRUE(waitFor([&] { return !page->model().busy(); }));
}

// The sample organisation with one active account (renewal 2,400,000) and
// this wallet.
nlohmann::json viewWithWallet(std::int64_t wallet) {
  auto view = nlohmann::json::parse(orgtest::kSampleView);
  view["wallet"] = wallet;
  // The element is copied into the new array before the assignment replaces the old one.
  view["accounts"] = nlohmann::json::array({view["accounts"][0]});
  return view;
}

// The bodies of POST /org, keys in the order sent.
std::vector<nlohmann::ordered_json> postedBodies(const testsupport::PanelWorld& world) {
  std::vector<nlohmann::ordered_json> out;
  for (const auto& r : world.panel.requestsTo("/api/app/org")) {
    if (r.method == "POST") out.push_back(nlohmann::ordered_json::parse(r.body));
  }
  return out;
}

// A price above the wallet opens the shortfall dialog instead of the
// confirmation; only its top-up button opens the wallet, with the missing
// amount. Nothing reaches the server either way, and the page reloads.
TEST_F(OrgPanelPageTest, WalletShortfallOffersTheMissingAmountAndSendsNothing) {
  struct Row {
    const char* name;
    std::int64_t wallet;
    const char* text;
    const char* topUp;
    bool pressTopUp;
    std::vector<std::int64_t> opened;
  };
  // The price is 2400000 in both rows. With 1000000 in the wallet 1400000 is missing; with an
  // empty wallet the full price is. The second row closes the dialog instead, so no amount may
  // reach the wallet.
  const Row rows[] = {
      {"top_up", 1000000, "این کار ۲٬۴۰۰٬۰۰۰ تومان لازم دارد و موجودی شما ۱٬۰۰۰٬۰۰۰ تومان است.",
       "شارژ ۱٬۴۰۰٬۰۰۰ تومان", true, {1400000}},
      {"empty_wallet_dismissed", 0, "این کار ۲٬۴۰۰٬۰۰۰ تومان لازم دارد و موجودی شما ۰ تومان است.",
       "شارژ ۲٬۴۰۰٬۰۰۰ تومان", false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    world->panel.onApi("GET", "/org", body(viewWithWallet(row.wallet).dump()));
    // A renewal sent by mistake would get an ordinary answer, and the check for posted bodies at
    // the end of the row would show it.
    world->panel.onApi("POST", "/org", body(R"({"view": )" + viewWithWallet(row.wallet).dump() + "}"));
    walletOpened.clear();
    // Both rows share one page: the first opens it, the second loads it again to get its own
    // wallet.
    if (!page) {
      open();
    } else {
      spawn(page->model().startLoad());
      ASSERT_TRUE(waitFor([&] { return !page->model().loading(); }));
      waitForFrame(*page);
    }
    // Makes sure the row's wallet has arrived before the press, as the shortfall is worked out
    // from it.
    ASSERT_EQ(page->model().view()->wallet, row.wallet);
    const auto gets = world->callsTo("/org");
    click(button("تمدید"));
    ASSERT_TRUE(waitFor([&] { return host->modalCount() == 1; }));
    waitUntil([&] { return findLabel(*host, "موجودی کیف پول کافی نیست"); }, "the wallet check");
    EXPECT_TRUE(findLabel(*host, "موجودی کیف پول کافی نیست"));
    EXPECT_TRUE(findLabel(*host, row.text));
    EXPECT_FALSE(findLabel(*host, "تمدید «فروش»"));  // not the confirmation
    // The button is found by its text with the amount in it, so finding it already checks the sum
    // on display.
    Gtk::Button* topUp = findButton(*host, row.topUp);
    ASSERT_TRUE(topUp);
    if (row.pressTopUp) {
      screenshot(*window, "org_wallet_shortfall_light");
      click(*topUp);
    } else {
      // A click outside the dialog closes it without a result.
      waitForFrame(*window);  // the barrier laid out over the window
      clickWindowAt(*window, 5, 5);
    }
    ASSERT_TRUE(waitFor([&] { return host->modalCount() == 0 && !page->model().busy(); }));
    ASSERT_TRUE(waitFor([&] { return world->callsTo("/org") > gets; }));  // the silent reload
    ASSERT_TRUE(orgtest::roundTrip(*world->api));
    // The list was cleared at the start of the row, so an empty one shows that closing the dialog
    // did not open the wallet.
    EXPECT_EQ(walletOpened, row.opened);
    EXPECT_TRUE(postedBodies(*world).empty());
  }
}

// A member's own side: an invitation is accepted or declined at once; leaving
// an organisation asks first, and a refusal sends nothing.
TEST_F(OrgPanelPageTest, InvitationsAndMembershipsSendTheirActions) {
  auto view = nlohmann::json::parse(orgtest::kSampleView);
  view["org"] = nullptr;
  view["accounts"] = nlohmann::json::array();
  view["members"] = nlohmann::json::array();
  // Two invitations make the target matter: the first button on the page belongs to inv-1, and the
  // request must carry that id.
  view["invites"] = nlohmann::json::array({{{"id", "inv-1"}, {"orgName", "هلدینگ پارس"}}, {{"id", "inv-2"}, {"orgName", "گروه البرز"}}});
  view["memberships"].push_back({{"id", "ms-own"}, {"orgName", "شرکت خودم"}, {"isOwner", true}});
  world->panel.onApi("GET", "/org", body(view.dump()));
  // Each action is answered with the same view, so the invitations and the membership stay on the
  // page. That is why accept and decline can both be pressed on inv-1.
  world->panel.onApi("POST", "/org", body(R"({"view": )" + view.dump() + "}"));
  open();
  EXPECT_TRUE(findLabel(*page, "هلدینگ پارس"));
  EXPECT_TRUE(findLabel(*page, "دعوت به سازمان"));
  EXPECT_TRUE(findLabel(*page, "عضویت‌های من"));
  EXPECT_TRUE(findLabel(*page, "مؤسسهٔ دانش"));
  EXPECT_FALSE(findLabel(*page, "شرکت خودم"));  // the user's own organisation is no membership card
  shots("org_invites_memberships");

  struct Press {
    const char* button;
    nlohmann::ordered_json sent;
    const char* snack;
  };
  const Press presses[] = {
      {"پذیرش دعوت", {{"action", "respond"}, {"memberId", "inv-1"}, {"accept", true}}, "عضویت شما در سازمان ثبت شد."},
      {"رد دعوت", {{"action", "respond"}, {"memberId", "inv-1"}, {"accept", false}}, "دعوت رد شد."},
  };
  // Counts the requests expected so far, across both loops below.
  std::size_t sent = 0;
  for (const Press& press : presses) {
    SCOPED_TRACE(press.button);
    click(button(press.button));
    // The request is in the log while its answer is still on the way, so the page must be free
    // again too before the next press.
    ASSERT_TRUE(waitFor([&] { return postedBodies(*world).size() == sent + 1 && !page->model().busy(); }));
    ++sent;
    EXPECT_EQ(host->modalCount(), 0u);  // no confirmation
    const auto posted = postedBodies(*world).back();
    // The ordered bodies compare the order of the keys as well as their values.
    EXPECT_EQ(posted, press.sent) << posted.dump();
    ASSERT_TRUE(waitFor([&] { return withoutZwnj(snackText(*host)) == withoutZwnj(press.snack); }));
    testsupport::runQueued();
  }

  // "خروج": the confirmation first; its cancel sends nothing, its confirm the body.
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    click(button("خروج"));
    ASSERT_TRUE(waitFor([&] { return host->modalCount() == 1; }));
    waitUntil([&] { return findLabel(*host, "خروج از مؤسسهٔ دانش"); }, "the leave confirmation");
    EXPECT_TRUE(findLabel(*host, "خروج از مؤسسهٔ دانش"));
    EXPECT_TRUE(findLabel(*host, "دسترسی شما به اکانت‌های این سازمان بلافاصله قطع می‌شود."));
    // The dialog is open and nothing has been sent yet.
    EXPECT_EQ(postedBodies(*world).size(), sent);
    if (!confirm) {
      screenshot(*window, "org_leave_confirm_light");
      waitForFrame(*window);
      clickWindowAt(*window, 5, 5);
      ASSERT_TRUE(waitFor([&] { return host->modalCount() == 0 && !page->model().busy(); }));
      ASSERT_TRUE(orgtest::roundTrip(*world->api));
      EXPECT_EQ(postedBodies(*world).size(), sent);
      continue;
    }
    // The dialog's button, not the card's one under it.
    Gtk::Button* leave = nullptr;
    for (auto* b : findAll<Gtk::Button>(*host)) {
      // The search from the host finds the card's button too; the one that does not sit inside the
      // page belongs to the dialog.
      if (findButton(*b, "خروج") && !b->is_ancestor(*page)) leave = b;
    }
    ASSERT_TRUE(leave);
    click(*leave);
    ASSERT_TRUE(waitFor([&] { return postedBodies(*world).size() == sent + 1 && !page->model().busy(); }));
    EXPECT_EQ(postedBodies(*world).back(), (nlohmann::ordered_json{{"action", "leave"}, {"memberId", "ms-1"}}));
    ASSERT_TRUE(waitFor([&] { return withoutZwnj(snackText(*host)) == withoutZwnj("از سازمان خارج شدید."); }));
  }
}

// "ورود به اکانت" finds the account's subscription through the page's client
// and hands it to the in-app browser.
TEST_F(OrgPanelPageTest, EnterAccountOpensItsSubscriptionInTheApp) {
  world->panel.onApi("GET", "/org", body(viewWithWallet(3000000).dump()));
  // The account's openSub is sub-1, placed second on purpose: taking the first subscription in the
  // list would hand over sub-0 and fail.
  world->panel.onApi("GET", "/subscriptions/me", body(R"([
      {"id": "sub-0", "product": {"id": "p-a", "name": "دیگر"}, "status": "active", "isActive": true,
       "workspace": {"url": "https://other.talvero.localhost/w", "cookieDomain": ".talvero.localhost", "choiceCookie": "zr_ws_o"}},
      {"id": "sub-1", "product": {"id": "p-org", "name": "دستیار"}, "status": "active", "isActive": true,
       "title": "فروش", "orgName": "شرکت آریا",
       "workspace": {"url": "https://org.talvero.localhost/w", "cookieDomain": ".talvero.localhost", "choiceCookie": "zr_ws_org"}}])"));
  // Starts without a pending request, so the one waited for below can only come from the press.
  hub.clearRequest();
  open();
  const int before = hub.requestId();
  click(button("ورود به اکانت"));
  ASSERT_TRUE(waitFor([&] { return hub.pendingRequest().has_value(); }, 20s));
  EXPECT_EQ(hub.pendingRequest()->subscription.id, "sub-1");
  EXPECT_EQ(hub.pendingRequest()->workspace.url, "https://org.talvero.localhost/w");
  // The id must change with a new request, so that it can be told from an earlier one.
  EXPECT_NE(hub.requestId(), before);
  EXPECT_EQ(world->callsTo("/subscriptions/me"), 1u);
  EXPECT_TRUE(postedBodies(*world).empty());
}

// A prompt's field has no label over it: its hint names it, else the
// sheet's title.
TEST(TextPromptSheet, TheFieldIsNamedByItsHintOrTheTitle) {
  initUi();
  TextPromptSheet hinted(TextPromptParams{.buttonLabel = "ارسال", .hint = std::string("شماره‌ها"), .lines = 3});
  EXPECT_EQ(std::string(hinted.field().get_accessible()->get_name()), "شماره‌ها");
  TextPromptSheet titled(TextPromptParams{.buttonLabel = "ذخیره", .name = std::string("نام اکانت")});
  EXPECT_EQ(std::string(titled.field().get_accessible()->get_name()), "نام اکانت");
}

// Two features and a denied list with a repeated key and one that matches no feature. The sheet
// has a switch for each feature and a last one for applying the choice to everyone.
TEST(MemberPermissionsSheet, SwitchesFollowTheDeniedKeysAndKeepUnknownOnes) {
  initUi();
  std::vector<std::string> saved;
  bool all = false;
  MemberPermissionsSheet sheet({{"images", "تصویر", "ساخت تصویر"}, {"voice", "صدا", ""}}, {"voice", "gone", "voice"},
                               [&](std::vector<std::string> denied, bool applyToAll) {
                                 saved = std::move(denied);
                                 all = applyToAll;
                               });
  auto switches = sheet.switches();
  ASSERT_EQ(switches.size(), 3u);
  // Each switch is named by its row for a screen reader.
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(switches[0]->gobj()))), "تصویر");
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(switches[1]->gobj()))), "صدا");
  // A switch is on when its key is not denied: images on, voice off. The last one starts off.
  EXPECT_TRUE(switches[0]->get_active());
  EXPECT_FALSE(switches[1]->get_active());
  EXPECT_FALSE(switches[2]->get_active());
  switches[0]->set_active(false);
  switches[1]->set_active(true);
  switches[2]->set_active(true);
  sheet.save();
  // Turning images off adds it, turning voice on removes both its entries, and gone, which has no
  // switch, is kept.
  EXPECT_EQ(saved, (std::vector<std::string>{"gone", "images"}));
  EXPECT_TRUE(all);
}

}  // namespace
