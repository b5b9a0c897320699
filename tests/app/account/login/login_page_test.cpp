// The login page driven in-process against the fake panel.
#include "app/account/login/login_page.h"

#include <gtest/gtest.h>

#include "app/ui/kit/components.h"
#include "app/ui/nav/modal_host.h"
#include "tests/app/account/login/login_world.h"
#include "tests/support/ui/a11y_fields.h"
#include "tests/support/ui/ui_test.h"

using namespace talvero;
using namespace talvero::logintest;
using namespace talvero::uitest;

namespace {

// The panel's refusal when the account has no free device slot. The laptop has a lastSeen and the
// phone has none, so one answer gives both a dated row and one whose last activity reads as
// unknown. The devices' order matters: the tests pick a row's button by its index, 0 for the
// laptop and 1 for the phone.
const nlohmann::ordered_json kSlotsAnswer = {
    {"needDeviceSlot", true},
    {"pendingToken", "pending-9"},
    {"devices",
     {{{"id", "laptop"}, {"label", "لپتاپ محل کار"}, {"lastSeen", "2020-01-01T10:00:00Z"}},
      {{"id", "phone"}, {"label", "گوشی سامسونگ"}}}}};

// Each test calls open() first, because world, window, host and page are empty until then. Tests
// name their world, script the panel's answers after open(), and then drive the real widgets.
class LoginPageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }

  // Builds the world before the page, since the page takes its controller and key source from it.
  // It returns after the page is mapped and the queued work has run, so a test can click and check
  // focus straight away. A short vpnInterval lets a test see the periodic check without a long
  // wait.
  void open(const std::string& name, std::chrono::milliseconds vpnInterval = kVpnCheckInterval) {
    world = std::make_unique<World>(name);
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(480, 860);
    setDark(*window, false);
    host = Gtk::make_managed<ModalHost>();
    LoginPageParams params;
    params.auth = world->auth.get();
    params.makeLogo = [](int size) -> Gtk::Widget* { return Gtk::make_managed<IconBadge>(icons::panel, size); };
    params.publicKey = world->keySource();
    // Reads the fixture's list again on each call, so a test that assigns `interfaces` while the
    // page is open changes what the next check sees.
    params.interfaceNames = [this] { return interfaces; };
    params.vpnInterval = vpnInterval;
    page = Gtk::make_managed<LoginPage>(params);
    host->pushRoute(*page);
    window->add(*host);
    window->show_all();
    ASSERT_TRUE(waitFor([&] { return page->get_mapped(); }));
    testsupport::runQueued();
  }
  // The window goes first: its page holds a raw pointer to the controller that the world owns, so
  // the world must outlive the widgets. The managed host and page go with the window, which leaves
  // `host` and `page` dangling from here on.
  void TearDown() override {
    window.reset();
    world.reset();
  }

  // Types one char at a time at the end of the text and lets queued handlers run in between, as
  // with real keys. The position is read anew for each char because the field may refuse one:
  // after "12x" the length is still 2, so "3" goes in at 2. It splits by bytes, so `text` must be
  // ASCII; the Persian digits below are inserted through the GTK call instead.
  void type(Gtk::Entry& entry, const std::string& text) {
    for (char c : text) {
      int position = entry.get_text_length();
      entry.insert_text(std::string(1, c), 1, position);
      testsupport::runQueued();
    }
  }
  // Finds a button by its exact label, with `index` telling apart buttons that share one, such as
  // the sign-out buttons of the device dialog. When there are too few, the expectation logs the
  // label and at() then throws, so no bad reference is returned.
  PanelButton& button(const Glib::ustring& label, std::size_t index = 0) {
    std::vector<PanelButton*> found;
    for (auto* b : findAll<PanelButton>(*window)) {
      if (b->label().get_text() == label) found.push_back(b);
    }
    EXPECT_GT(found.size(), index) << label;
    return *found.at(index);
  }

  std::vector<std::string> interfaces{"eth0"};
  std::unique_ptr<World> world;
  std::unique_ptr<Gtk::Window> window;
  // Both are managed widgets owned by the window's widget tree; these pointers just give the tests
  // access and must not be deleted.
  ModalHost* host = nullptr;
  LoginPage* page = nullptr;
};

}  // namespace

TEST_F(LoginPageTest, PasswordLogin) {
  open("ui_password");
  // The answer is held back for 1.5 s so that the loading button and the locked mode switch can be
  // checked while the request is still running.
  world->panel.onApi("POST", "/auth/password-login", Answer::json(200, kSessionAnswer).after(1500ms));
  EXPECT_TRUE(findLabel(*window, "برای ورود، شماره موبایل خود را وارد کنید"));
  EXPECT_FALSE(page->passwordField().is_visible());
  screenshot(*window, "login_phone_light");
  setDark(*window, true);
  screenshot(*window, "login_phone_dark");
  setDark(*window, false);

  // Dropping "+" and "a" leaves 980912123456789, 15 digits, of which the first 11 are 98091212345.
  type(page->phoneField(), "+98a0912123456789");  // the field keeps ASCII digits, at most 11
  EXPECT_EQ(page->phoneField().get_text(), "98091212345");
  page->phoneField().set_text("");
  type(page->phoneField(), "09121234567");
  click(*findButton(*window, "ورود با رمز عبور"));
  EXPECT_TRUE(page->passwordField().is_visible());
  EXPECT_TRUE(findLabel(*window, "شماره موبایل و رمز عبور خود را وارد کنید"));
  type(page->passwordField(), "p@ss word");
  EXPECT_FALSE(page->passwordField().get_visibility());
  click(page->passwordEye());
  EXPECT_TRUE(page->passwordField().get_visibility());
  screenshot(*window, "login_password_light");
  click(button("ورود"));
  // Checked right after the click, without waiting: the busy state has to show before the answer
  // comes. The mode switch is locked meanwhile, so the form can't change under a running login.
  EXPECT_TRUE(button("ورود").loading());
  EXPECT_FALSE(findButton(*window, "ورود با کد پیامکی")->get_sensitive());
  ASSERT_TRUE(waitFor([&] { return world->auth->status() == AuthStatus::authenticated; }));
  auto body = world->lastTo("/auth/password-login").json();
  EXPECT_EQ(body["password"], "p@ss word");
  EXPECT_EQ(body["phone"], "09121234567");
}

TEST_F(LoginPageTest, CodeLoginSubmitsOnTheFifthDigit) {
  open("ui_code");
  // The ttl of 75 seconds comes back below as the number in the resend label, written in Persian
  // digits.
  world->panel.onApi("POST", "/auth/request-code", Answer::json(200, {{"ttl", 75}}));
  world->panel.onApi("POST", "/auth/verify-code", Answer::json(200, kSessionAnswer).after(1500ms));
  type(page->phoneField(), "09121234567");
  click(button("ادامه"));
  ASSERT_TRUE(waitFor([&] { return page->codeStep().get_visible(); }));
  testsupport::runQueued();
  EXPECT_FALSE(page->phoneStep().get_visible());
  // The focus may come a little after the step becomes visible, so it is waited for. The result of
  // the wait is not checked here; the next line reports a failure.
  waitFor([&] { return page->codeField().has_focus(); }, 3s);
  EXPECT_TRUE(page->codeField().has_focus());
  EXPECT_EQ(page->hero().step(), 1);
  EXPECT_TRUE(findLabel(*window, "کد ۵ رقمی پیامکشده را وارد کنید"));
  EXPECT_EQ(page->resendLabel().get_text(), "ارسال مجدد کد تا ۷۵ ثانیه دیگر");
  EXPECT_FALSE(page->resendButton().get_sensitive());
  screenshot(*window, "login_code_light");
  setDark(*window, true);
  screenshot(*window, "login_code_dark");
  setDark(*window, false);

  // The "x" is dropped, which leaves four digits, one short of a submit.
  type(page->codeField(), "12x34");
  EXPECT_EQ(page->codeField().get_text(), "1234");
  // The round trip makes a request of its own to the fake panel, which gives a submit sent too
  // early the time to show up before the calls are counted.
  world->roundTrip();
  EXPECT_EQ(world->callsTo("/auth/verify-code"), 0u);
  type(page->codeField(), "56");  // the fifth digit submits; a sixth does not fit
  EXPECT_EQ(page->codeField().get_text(), "12345");
  // Submitting takes the focus off the code field.
  EXPECT_FALSE(page->codeField().has_focus());
  EXPECT_TRUE(button("ورود").loading());
  ASSERT_TRUE(waitFor([&] { return world->auth->status() == AuthStatus::authenticated; }));
  EXPECT_EQ(world->callsTo("/auth/verify-code"), 1u);
  EXPECT_EQ(world->lastTo("/auth/verify-code").json()["code"], "12345");
}

TEST_F(LoginPageTest, DeviceLimitDialogFreesWithThePendingToken) {
  open("ui_slots");
  // An older token lies in the secure store, so the bearer check at the end proves that freeing a
  // device uses the pending token of this login and not the stored one.
  world->secure.items[kAccessTokenKey] = "old-stored";
  world->panel.onApi("POST", "/auth/password-login", Answer::json(200, kSlotsAnswer));
  world->panel.onApi("POST", "/auth/free-device", Answer::json(200, kSessionAnswer).after(1500ms));
  click(*findButton(*window, "ورود با رمز عبور"));
  type(page->phoneField(), "09121234567");
  type(page->passwordField(), "pw");
  page->passwordField().activate();  // the keyboard's submit
  ASSERT_TRUE(waitFor([&] { return host->modalCount() == 1; }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*window, "سقف دستگاهها پر است"));
  EXPECT_TRUE(findLabel(*window, "لپتاپ محل کار"));
  EXPECT_TRUE(findLabel(*window, "آخرین فعالیت: نامشخص"));
  // The login call is still waiting for the dialog to end, so the page counts as busy for as long
  // as the dialog is open.
  EXPECT_TRUE(page->model().busy());
  screenshot(*window, "device_limit_dialog_light");
  setDark(*window, true);
  screenshot(*window, "device_limit_dialog_dark");
  setDark(*window, false);

  // Index 1 is the second device, the phone. The held-back answer leaves time to see that the
  // cancel button and the other device's button are disabled while the request runs.
  click(button("خروج از این دستگاه", 1));
  EXPECT_FALSE(button("انصراف").get_sensitive());
  EXPECT_FALSE(button("خروج از این دستگاه", 0).get_sensitive());
  ASSERT_TRUE(waitFor([&] { return host->modalCount() == 0; }));
  EXPECT_EQ(world->auth->status(), AuthStatus::authenticated);
  auto request = world->lastTo("/auth/free-device");
  EXPECT_EQ(request.bearerToken(), "pending-9");
  EXPECT_EQ(request.json()["deviceId"], "phone");
  // A closed dialog does not yet mean that the waiting login call has resumed and finished, so the
  // end of the busy state gets its own wait.
  ASSERT_TRUE(waitFor([&] { return !page->model().busy(); }));
}

TEST_F(LoginPageTest, CancellingTheDialogReturnsToTheSameStep) {
  open("ui_slots_cancel");
  world->panel.onApi("POST", "/auth/password-login", Answer::json(200, kSlotsAnswer));
  world->panel.onApi("POST", "/auth/free-device", Answer::json(403, {{"error", "توکن موقت منقضی شده است"}}));
  click(*findButton(*window, "ورود با رمز عبور"));
  type(page->phoneField(), "09121234567");
  type(page->passwordField(), "pw");
  click(button("ورود"));
  ASSERT_TRUE(waitFor([&] { return host->modalCount() == 1; }));
  // A failure keeps the dialog open and shows the panel's text under it.
  click(button("خروج از این دستگاه", 0));
  // The cancel button is disabled during the request, so its coming back marks the point where the
  // failure has been handled.
  ASSERT_TRUE(waitFor([&] { return button("انصراف").get_sensitive(); }));
  EXPECT_EQ(snackText(*host), "توکن موقت منقضی شده است");
  EXPECT_EQ(host->modalCount(), 1u);
  click(button("انصراف"));
  // Cancelling ends the dialog, which lets the waiting login call finish. The page is then where
  // it was: password mode, with the typed password still in the field and no session.
  ASSERT_TRUE(waitFor([&] { return !page->model().busy(); }));
  EXPECT_EQ(host->modalCount(), 0u);
  EXPECT_TRUE(page->phoneStep().get_visible());
  EXPECT_TRUE(page->passwordField().is_visible());
  EXPECT_EQ(page->passwordField().get_text(), "pw");
  EXPECT_NE(world->auth->status(), AuthStatus::authenticated);
}

TEST_F(LoginPageTest, ABadPhoneSendsNothingAndADoublePressOneRequest) {
  open("ui_bad_phone");
  world->panel.onApi("POST", "/auth/request-code", Answer::json(200, {{"ttl", 60}}).after(1000ms));
  // Ten digits, one too few. The page refuses the number itself, which is why the panel's request
  // count stays at 0 below.
  type(page->phoneField(), "0912123456");
  click(button("ادامه"));
  testsupport::runQueued();
  EXPECT_EQ(snackText(*host), "شماره موبایل باید با ۰۹ شروع شود و ۱۱ رقم باشد.");
  // Login errors are danger snacks.
  ASSERT_NE(host->currentSnack(), nullptr);
  EXPECT_TRUE(host->currentSnack()->get_style_context()->has_class("snack-danger"));
  screenshot(*window, "login_error_snack_light");
  setDark(*window, true);
  screenshot(*window, "login_error_snack_dark");
  setDark(*window, false);
  EXPECT_EQ(world->panel.requestCount(), 0u);
  EXPECT_TRUE(page->phoneStep().get_visible());

  // The refused number is still in the field, so one more digit makes it 09121234567, a valid one.
  type(page->phoneField(), "7");
  PanelButton& go = button("ادامه");
  // Three attempts while the first answer is held back for a second: two presses and one call
  // straight to the model. The last does not pass through the button, so the model itself has to
  // refuse a second send while it is busy.
  go.clicked();
  go.clicked();
  spawn(page->model().sendCode());
  ASSERT_TRUE(waitFor([&] { return page->codeStep().get_visible(); }));
  world->roundTrip();
  EXPECT_EQ(world->callsTo("/auth/request-code"), 1u);
}

TEST_F(LoginPageTest, VpnPanelFollowsTheInterfaces) {
  // Checks every 40 ms, so the panel appears soon after the interface list changes, with no press
  // needed.
  open("ui_vpn", 40ms);
  EXPECT_FALSE(page->vpnPanel().get_visible());
  interfaces = {"eth0", "wg0"};
  ASSERT_TRUE(waitFor([&] { return page->vpnPanel().get_visible(); }, 10s));
  EXPECT_FALSE(page->phoneStep().get_visible());
  EXPECT_TRUE(findLabel(*window, "VPN روشن است"));
  screenshot(*window, "login_vpn_light");
  setDark(*window, true);
  screenshot(*window, "login_vpn_dark");
  setDark(*window, false);
  interfaces = {"eth0"};
  // No waitFor after this press: the check it starts has to switch the panels within the queued
  // work.
  click(button("خاموش کردم، بررسی کن"));
  testsupport::runQueued();
  EXPECT_FALSE(page->vpnPanel().get_visible());
  EXPECT_TRUE(page->phoneStep().get_visible());
}

TEST_F(LoginPageTest, PersianAndArabicDigitsBecomeAsciiInThePhoneAndCodeFields) {
  open("ui_digits");
  struct Case {
    Gtk::Entry* field;
    const char* inserted;
    const char* shown;
  };
  // In the mixed case the letter, the signs and the space fall out and 0, 9, 1, 2, 3 remain. The
  // 13-digit case is cut to its first 11. The code case stops at four digits, so it does not
  // trigger the submit of a fifth.
  const Case cases[] = {
      {&page->phoneField(), "۰۹۱۲۳۴۵۶۷۸۹", "09123456789"},   // Persian, pasted at once
      {&page->phoneField(), "٠٩١٢٣٤٥٦٧٨٩", "09123456789"},   // Arabic-Indic
      {&page->phoneField(), "۰9a١-۲ ۳+", "09123"},           // mixed; the rest never enters
      {&page->phoneField(), "۰۹۱۲۳۴۵۶۷۸۹۰۰", "09123456789"}, // still 11 at most
      {&page->codeField(), "۱۲٣4", "1234"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inserted);
    c.field->set_text("");
    int position = 0;
    // Inserts the whole string in one go, as a paste does. A length of -1 makes GTK take the text
    // up to its terminating zero, so multi-byte digits stay intact.
    gtk_editable_insert_text(GTK_EDITABLE(c.field->gobj()), c.inserted, -1, &position);
    testsupport::runQueued();
    EXPECT_EQ(c.field->get_text(), c.shown);
  }
  // The model holds the converted digits too, not the inserted ones. The value is from the last
  // phone case; the code case after it leaves the phone alone.
  EXPECT_EQ(page->model().phone(), "09123456789");
  // Typed one key at a time on a Persian keyboard.
  page->phoneField().set_text("");
  type(page->phoneField(), "");
  for (const char* key : {"۰", "۹", "۱", "۲"}) {
    // GTK counts this position in characters, not bytes, so the entry's text length is the right
    // place to append a two-byte digit.
    int position = page->phoneField().get_text_length();
    gtk_editable_insert_text(GTK_EDITABLE(page->phoneField().gobj()), key, -1, &position);
  }
  testsupport::runQueued();
  EXPECT_EQ(page->phoneField().get_text(), "0912");
}

// Real key presses through the Persian (ir) keyboard layout of this test's
// own display: the digit keys give U+06F0..U+06F9, the field shows ASCII.
TEST_F(LoginPageTest, APersianKeyboardTypesThePhoneNumber) {
  open("ui_persian_keyboard");
  const std::string display = Glib::getenv("DISPLAY");
  // The layout belongs to the whole display, not to this window, so the test sets it back to "us"
  // at its end.
  ASSERT_EQ(std::system(("setxkbmap -display " + display + " ir").c_str()), 0);
  window->present();
  page->phoneField().grab_focus();
  // xdotool's key presses go to whatever has the keyboard focus, so both the window and the field
  // must have it before any key is sent.
  waitFor([&] { return window->has_toplevel_focus() && page->phoneField().has_focus(); });
  ASSERT_TRUE(page->phoneField().has_focus());
  std::string keys;
  // Builds one list of key names, " Farsi_0 Farsi_9 Farsi_1" and so on, so that a single xdotool
  // run types the whole number.
  for (char digit : std::string("09123456789")) keys += std::string(" Farsi_") + digit;
  EXPECT_EQ(std::system(("xdotool key --delay 20" + keys).c_str()), 0);
  // xdotool can return before GTK has handled the key events, so the wait keeps running the queue
  // until all 11 digits are in.
  EXPECT_TRUE(waitFor([&] {
    testsupport::runQueued();
    return page->phoneField().get_text_length() == 11;
  }));
  EXPECT_EQ(page->phoneField().get_text(), "09123456789");
  std::system(("setxkbmap -display " + display + " us").c_str());
}

// Each field is read by its visible label; the walk covers both steps.
TEST_F(LoginPageTest, FieldsAreNamedByTheirLabels) {
  open("ui_field_names");
  world->panel.onApi("POST", "/auth/request-code", Answer::json(200, {{"ttl", 60}}));
  // Password mode first, so that the password field is on show when the names are collected. The
  // code field is expected in the list although no code has been requested yet.
  click(*findButton(*window, "ورود با رمز عبور"));
  EXPECT_EQ(fieldFaults(*window), std::vector<std::string>{});
  std::vector<std::string> names;
  for (const auto& field : accessibleFields(*window)) names.push_back(field.name);
  EXPECT_EQ(names, (std::vector<std::string>{"شماره موبایل", "رمز عبور", "کد تأیید"}));
  EXPECT_EQ(roleOf(page->passwordField()), "password text");

  click(*findButton(*window, "ورود با کد پیامکی"));
  type(page->phoneField(), "09121234567");
  click(button("ادامه"));
  ASSERT_TRUE(waitFor([&] { return page->codeStep().get_visible(); }));
  EXPECT_EQ(fieldFaults(*window), std::vector<std::string>{});
}

// The eye is a button of its own after the field: Tab reaches it, Space
// flips it, its name is its tooltip; Enter in the field logs in.
TEST_F(LoginPageTest, PasswordFromTheKeyboard) {
  open("ui_password_keys");
  world->panel.onApi("POST", "/auth/password-login", Answer::json(200, kSessionAnswer).after(500ms));
  click(*findButton(*window, "ورود با رمز عبور"));
  type(page->phoneField(), "09121234567");
  window->present();
  page->passwordField().grab_focus();
  type(page->passwordField(), "secret");
  Gtk::Button& eye = page->passwordEye();
  EXPECT_TRUE(eye.get_can_focus());
  EXPECT_EQ(roleOf(eye), "push button");

  pressKey(*window, GDK_KEY_Tab);
  ASSERT_EQ(window->get_focus(), static_cast<Gtk::Widget*>(&eye));
  EXPECT_EQ(eye.get_accessible()->get_name(), "نمایش رمز");
  EXPECT_EQ(eye.get_tooltip_text(), "نمایش رمز");
  screenshot(*window, "login_eye_focused_light");
  pressKey(*window, GDK_KEY_space);
  ASSERT_TRUE(waitFor([&] { return page->passwordField().get_visibility(); }, 2s));
  EXPECT_EQ(eye.get_accessible()->get_name(), "پنهان کردن رمز");
  EXPECT_EQ(eye.get_tooltip_text(), "پنهان کردن رمز");
  // Enter on the focused eye flips it like Space and must not submit the form, hence the count of
  // 0 logins after it. Enter logs in further down, once Shift+Tab has moved the focus back to the
  // field.
  pressKey(*window, GDK_KEY_Return);
  ASSERT_TRUE(waitFor([&] { return !page->passwordField().get_visibility(); }, 2s));
  EXPECT_EQ(eye.get_accessible()->get_name(), "نمایش رمز");
  EXPECT_EQ(world->callsTo("/auth/password-login"), 0u);

  pressKey(*window, GDK_KEY_Tab, GDK_SHIFT_MASK);
  ASSERT_EQ(window->get_focus(), static_cast<Gtk::Widget*>(&page->passwordField()));
  pressKey(*window, GDK_KEY_Return);
  ASSERT_TRUE(waitFor([&] { return world->callsTo("/auth/password-login") == 1; }));
  EXPECT_EQ(world->lastTo("/auth/password-login").json()["password"], "secret");
  ASSERT_TRUE(waitFor([&] { return world->auth->status() == AuthStatus::authenticated; }));
}

// The code field takes the focus each time the code step shows.
TEST_F(LoginPageTest, TheCodeFieldIsFocusedWhenTheCodeStepShows) {
  open("ui_code_focus");
  world->panel.onApi("POST", "/auth/request-code", Answer::json(200, {{"ttl", 1}}));
  window->present();
  type(page->phoneField(), "09121234567");
  // The second round shows that the focus is taken on a later showing as well as on the first. The
  // number is typed once, before the loop, so it also has to survive the return to the phone step.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    page->phoneField().grab_focus();
    pressKey(*window, GDK_KEY_Tab);  // on to "ادامه"
    ASSERT_NE(window->get_focus(), static_cast<Gtk::Widget*>(&page->phoneField()));
    pressKey(*window, GDK_KEY_Return);
    ASSERT_TRUE(waitFor([&] { return page->codeStep().get_visible(); }));
    waitFor([&] { return window->get_focus() == static_cast<Gtk::Widget*>(&page->codeField()); });
    EXPECT_EQ(window->get_focus(), static_cast<Gtk::Widget*>(&page->codeField()));
    EXPECT_TRUE(page->codeField().has_focus());
    click(*findButton(*window, "تغییر شماره"));
    ASSERT_TRUE(page->phoneStep().get_visible());
  }
}

// The danger notice of the session's message is read out as it shows.
TEST_F(LoginPageTest, TheAuthMessageIsAnAlert) {
  open("ui_auth_alert");
  world->auth->onDeviceAccessEnded();
  ASSERT_TRUE(world->auth->message());
  click(*findButton(*window, "ورود با رمز عبور"));  // the page redraws its state
  auto* label = findLabel(*window, AuthController::kDeviceAccessEndedMessage);
  ASSERT_TRUE(label);
  // Being found is not enough: the label has to be on screen for the message to count as shown.
  EXPECT_TRUE(label->get_mapped());
  EXPECT_EQ(roleOf(*label), "alert");
}
