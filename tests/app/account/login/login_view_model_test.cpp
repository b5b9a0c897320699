/*
 * Runs the login logic without widgets, against a fake panel. Page stands in for the login page:
 * it supplies the callbacks the view model needs and records errors, device dialogs and interface
 * reads for the tests to check. A test scripts the panel's answers on a World, builds a Page on it
 * and calls the view model, either running a call to its end or spawning it to look at the busy
 * state midway. The checks then compare the recorded errors, the requests the panel received and
 * the session's state.
 */
#include "app/account/login/login_view_model.h"

#include <gtest/gtest.h>

#include "tests/app/account/login/login_world.h"

using namespace talvero;
using namespace talvero::logintest;

namespace {

// The login page's logic with recorded errors and dialog openings.
struct Page {
  // Held by reference, so the World has to be declared before the Page and outlive it.
  World& world;
  std::vector<std::string> errors;
  std::vector<DeviceSlotRequired> dialogs;
  std::vector<std::string> interfaces{"eth0"};
  // Counts the interface checks, so a test can tell that one has really run.
  int interfaceReads = 0;
  // What the open dialog does; the default closes it at once.
  std::function<Task<void>(DeviceSlotRequired)> dialog;
  // Declared last and so destroyed first: its callbacks write to the members above, which have to
  // be there for as long as it lives.
  std::unique_ptr<LoginViewModel> vm;

  explicit Page(World& w, std::chrono::milliseconds tick = kResendTickInterval,
                std::chrono::milliseconds vpn = kVpnCheckInterval)
      : world(w) {
    LoginEnvironment env;
    env.auth = w.auth.get();
    env.publicKey = w.keySource();
    // This and the callbacks below capture `this`, so a Page must stay at the address where it was
    // built.
    env.interfaceNames = [this] {
      ++interfaceReads;
      return interfaces;
    };
    env.vpnInterval = vpn;
    env.tickInterval = tick;
    env.showError = [this](const std::string& text) { errors.push_back(text); };
    // The view model awaits this as the dialog's lifetime: it stays busy until the task ends.
    // `slot` is taken by value, so it lives in the coroutine's own frame across the co_await.
    env.showDeviceLimit = [this](DeviceSlotRequired slot) -> Task<void> {
      dialogs.push_back(slot);
      if (dialog) co_await dialog(slot);
    };
    vm = std::make_unique<LoginViewModel>(env);
    vm->start();
  }
};

// The second device has just an id; an entry without label and lastSeen must still be read, as the
// count of two devices checks later.
const nlohmann::ordered_json kSlotsAnswer = {
    {"needDeviceSlot", true},
    {"pendingToken", "pending-77"},
    {"devices",
     {{{"id", "d1"}, {"label", "لپتاپ"}, {"lastSeen", "2024-01-01T10:00:00Z"}}, {{"id", "d2"}}}}};

}  // namespace

TEST(LastActivity, Texts) {
  using namespace std::chrono;
  // One fixed time serves for building the cases and for the call, so the edges at 59 seconds and
  // 1 minute are exact and do not depend on how fast the test runs.
  const DateTime now = nowDateTime();
  // Units are rounded down: 90 minutes give 1 hour and 30 hours give 1 day. A time in the future,
  // as from a clock that runs ahead, counts as active now, and large numbers get the Persian
  // thousands separator.
  struct Case {
    std::optional<DateTime> lastSeen;
    const char* text;
  } cases[] = {
      {std::nullopt, "آخرین فعالیت: نامشخص"},
      {now + minutes(5), "همین حالا فعال"},
      {now - seconds(59), "همین حالا فعال"},
      {now - minutes(1), "آخرین فعالیت: ۱ دقیقه پیش"},
      {now - minutes(59), "آخرین فعالیت: ۵۹ دقیقه پیش"},
      {now - minutes(90), "آخرین فعالیت: ۱ ساعت پیش"},
      {now - hours(23) - minutes(59), "آخرین فعالیت: ۲۳ ساعت پیش"},
      {now - hours(30), "آخرین فعالیت: ۱ روز پیش"},
      {now - hours(24 * 1500), "آخرین فعالیت: ۱٬۵۰۰ روز پیش"},
  };
  for (const auto& c : cases) EXPECT_EQ(lastActivityText(c.lastSeen, now), c.text);
}

TEST(LoginFlow, PasswordLogin) {
  World w("vm_password");
  w.panel.onApi("POST", "/auth/password-login", Answer::json(200, kSessionAnswer).after(50ms));
  Page page(w);
  auto& vm = *page.vm;
  EXPECT_EQ(vm.subtitle(), login_texts::kSubtitleSms);
  vm.toggleMode();
  EXPECT_TRUE(vm.passwordMode());
  EXPECT_EQ(vm.subtitle(), login_texts::kSubtitlePassword);
  EXPECT_EQ(vm.primaryLabel(), "ورود");
  EXPECT_EQ(vm.modeSwitchLabel(), "ورود با کد پیامکی");
  // The spaces around the phone are cut off before sending, but those of the password belong to it
  // and must reach the panel unchanged.
  vm.setPhone(" 09121234567 ");
  vm.setPassword("  secret ");
  // Spawned rather than run to its end, so that the busy state can be checked while the panel
  // holds its answer for 50 ms.
  spawn(vm.submitPassword());
  EXPECT_TRUE(vm.busy());
  vm.toggleMode();  // refused while busy
  EXPECT_TRUE(vm.passwordMode());
  ASSERT_TRUE(waitFor([&] { return !vm.busy(); }));
  EXPECT_TRUE(page.errors.empty());
  auto body = w.lastTo("/auth/password-login").json();
  EXPECT_EQ(body["phone"], "09121234567");
  EXPECT_EQ(body["password"], "  secret ");
  EXPECT_EQ(body["devicePublicKey"], "PUBKEY");
  EXPECT_EQ(w.auth->status(), AuthStatus::authenticated);
  EXPECT_EQ(w.secure.items[kAccessTokenKey], "fresh-token");
  EXPECT_TRUE(w.auth->profile().has_value());
}

TEST(LoginFlow, CodeLoginSubmitsOnTheFifthDigit) {
  World w("vm_code");
  w.panel.onApi("POST", "/auth/request-code", Answer::json(200, {{"ok", true}}));
  w.panel.onApi("POST", "/auth/verify-code", Answer::json(200, kSessionAnswer));
  // With a tick of 5 ms the 120 steps of the countdown take about 0.6 s instead of two minutes.
  Page page(w, 5ms);
  auto& vm = *page.vm;
  vm.setPhone("09121234567");
  runUntilComplete(vm.sendCode());
  ASSERT_TRUE(vm.codeSent());
  EXPECT_EQ(vm.step(), 1);
  EXPECT_EQ(vm.subtitle(), login_texts::kSubtitleCode);
  EXPECT_EQ(vm.countdown(), 120);  // no ttl in the answer
  EXPECT_EQ(vm.resendText(), "ارسال مجدد کد تا ۱۲۰ ثانیه دیگر");
  EXPECT_FALSE(vm.resendEnabled());
  // Four digits send nothing; the fifth submits.
  int focusDrops = 0;
  for (const char* typed : {"1", "12", "123", "1234"}) EXPECT_FALSE(vm.codeChanged(typed, [&] { ++focusDrops; }));
  w.roundTrip();
  EXPECT_EQ(w.callsTo("/auth/verify-code"), 0u);
  // A true result means that this change started the submit. The callback for dropping the focus
  // runs with it, once, and not for the four shorter texts.
  EXPECT_TRUE(vm.codeChanged("12345", [&] { ++focusDrops; }));
  EXPECT_EQ(focusDrops, 1);
  ASSERT_TRUE(waitFor([&] { return w.auth->status() == AuthStatus::authenticated; }));
  auto body = w.lastTo("/auth/verify-code").json();
  EXPECT_EQ(body["code"], "12345");
  EXPECT_EQ(body["phone"], "09121234567");
  // The countdown runs down to the plain resend text.
  ASSERT_TRUE(waitFor([&] { return vm.countdown() == 0; }));
  EXPECT_EQ(vm.resendText(), "ارسال مجدد کد");
  EXPECT_FALSE(vm.resendTimerActive());
}

TEST(LoginFlow, DeviceLimitFreesWithThePendingToken) {
  World w("vm_slots");
  // A different token in the store, so that the bearer check proves the pending token was used.
  // The successful login then replaces it.
  w.secure.items[kAccessTokenKey] = "stale-stored-token";
  w.panel.onApi("POST", "/auth/password-login", Answer::json(200, kSlotsAnswer));
  w.panel.onApi("POST", "/auth/free-device", Answer::json(200, kSessionAnswer));
  Page page(w);
  auto& vm = *page.vm;
  bool closed = false;
  bool busyWhileOpen = false;
  page.dialog = [&](DeviceSlotRequired slot) -> Task<void> {
    busyWhileOpen = vm.busy();
    // The dialog's model lives in this coroutine's frame, so the loop at the end has to wait for a
    // close or an error: returning sooner would destroy it under the spawned call.
    DeviceLimitViewModel dialog(*w.auth, w.keySource(), slot, [&](const std::string& t) { page.errors.push_back(t); },
                                [&] { closed = true; });
    // The call runs up to its first wait at once, so the dialog is already busy on the next line
    // and the sign-out of "d1" after it is refused. The panel therefore gets one request, for
    // "d2".
    spawn(dialog.signOutDeviceAndLogin("d2"));
    EXPECT_TRUE(dialog.busy());
    co_await dialog.signOutDeviceAndLogin("d1");  // refused: the dialog is busy
    while (!closed && page.errors.empty()) co_await delay(std::chrono::milliseconds(5));
  };
  vm.toggleMode();
  vm.setPhone("09121234567");
  vm.setPassword("pw");
  runUntilComplete(vm.submitPassword());
  ASSERT_EQ(page.dialogs.size(), 1u);
  EXPECT_EQ(page.dialogs[0].pendingToken, "pending-77");
  EXPECT_EQ(page.dialogs[0].devices.size(), 2u);
  EXPECT_TRUE(busyWhileOpen);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(page.errors.empty());
  EXPECT_FALSE(vm.busy());
  ASSERT_EQ(w.callsTo("/auth/free-device"), 1u);
  auto request = w.lastTo("/auth/free-device");
  EXPECT_EQ(request.bearerToken(), "pending-77");
  EXPECT_EQ(request.json()["deviceId"], "d2");
  EXPECT_EQ(w.auth->status(), AuthStatus::authenticated);
  EXPECT_EQ(w.secure.items[kAccessTokenKey], "fresh-token");
}

TEST(LoginFlow, DeviceDialogFailuresClearItsBusyFlag) {
  World w("vm_slot_errors");
  // Queued answers are used up in order: first a refusal with the panel's own text, then a success
  // whose accessToken is a number. The second can't be read as a session, so it ends in the
  // general error text.
  w.panel.queueApi("POST", "/auth/free-device", Answer::json(409, {{"error", "دستگاه پیدا نشد"}}));
  w.panel.queueApi("POST", "/auth/free-device", Answer::json(200, {{"accessToken", 5}}));
  std::vector<std::string> errors;
  int closes = 0;
  DeviceLimitViewModel dialog(*w.auth, w.keySource(), DeviceSlotRequired{"p", {}},
                              [&](const std::string& t) { errors.push_back(t); }, [&] { ++closes; });
  runUntilComplete(dialog.signOutDeviceAndLogin("d1"));
  EXPECT_FALSE(dialog.busy());
  runUntilComplete(dialog.signOutDeviceAndLogin("d1"));
  EXPECT_FALSE(dialog.busy());
  EXPECT_EQ(errors, (std::vector<std::string>{"دستگاه پیدا نشد", "خارج کردن دستگاه انجام نشد."}));
  // The dialog closes on success alone; after a failure it stays open and can be tried again.
  EXPECT_EQ(closes, 0);
  EXPECT_NE(w.auth->status(), AuthStatus::authenticated);
}

TEST(LoginFlow, ABadPhoneSendsNothing) {
  World w("vm_bad_phone");
  Page page(w);
  auto& vm = *page.vm;
  // One number too short, one without the leading 0, one in international form and one that starts
  // with 08. Each adds one error.
  for (const char* phone : {"0912123456", "9121234567", "+989121234567", "08121234567"}) {
    vm.setPhone(phone);
    runUntilComplete(vm.sendCode());
    EXPECT_FALSE(vm.busy());
  }
  // The last bad number, 08121234567, is still set, so the password login fails on the phone first
  // and gives error number 5. With a good phone and an empty password comes number 6.
  vm.toggleMode();
  vm.setPassword("pw");
  runUntilComplete(vm.submitPassword());
  vm.setPhone("09121234567");
  vm.setPassword("");
  runUntilComplete(vm.submitPassword());
  EXPECT_EQ(page.errors.size(), 6u);
  EXPECT_EQ(page.errors.front(), login_texts::kBadPhone);
  EXPECT_EQ(page.errors[4], login_texts::kBadPhone);
  EXPECT_EQ(page.errors.back(), login_texts::kEmptyPassword);
  w.roundTrip();
  EXPECT_EQ(w.panel.requestCount(), 1u);  // the round trip alone
}

TEST(LoginFlow, ADoublePressSendsOneRequest) {
  World w("vm_double");
  w.panel.onApi("POST", "/auth/request-code", Answer::json(200, {{"ttl", 60}}).after(80ms));
  w.panel.onApi("POST", "/auth/verify-code", Answer::json(400, {{"error", "کد نادرست است"}}).after(80ms));
  w.panel.onApi("POST", "/auth/password-login", Answer::json(400, {{"error", "نادرست"}}).after(80ms));
  Page page(w);
  auto& vm = *page.vm;
  vm.setPhone("09121234567");
  spawn(vm.sendCode());
  spawn(vm.sendCode());
  // Waits for both conditions, since the next submit would be refused if the model were still
  // busy.
  ASSERT_TRUE(waitFor([&] { return vm.codeSent() && !vm.busy(); }));
  EXPECT_EQ(w.callsTo("/auth/request-code"), 1u);

  vm.codeChanged("12345");  // auto-submit
  spawn(vm.submitCode());   // and a press of "ورود"
  ASSERT_TRUE(waitFor([&] { return !vm.busy(); }));
  w.roundTrip();
  EXPECT_EQ(w.callsTo("/auth/verify-code"), 1u);
  EXPECT_EQ(page.errors, std::vector<std::string>{"کد نادرست است"});
  EXPECT_EQ(vm.code(), "12345");  // the field keeps its text

  // Going back clears the code and stops the resend timer but keeps the phone, which the password
  // login below sends without setting it again.
  vm.changeNumber();
  EXPECT_FALSE(vm.codeSent());
  EXPECT_TRUE(vm.code().empty());
  EXPECT_FALSE(vm.resendTimerActive());
  vm.toggleMode();
  vm.setPassword("pw");
  spawn(vm.submitPassword());
  spawn(vm.submitPassword());
  ASSERT_TRUE(waitFor([&] { return !vm.busy(); }));
  w.roundTrip();
  EXPECT_EQ(w.callsTo("/auth/password-login"), 1u);
}

TEST(LoginFlow, VpnNoticeFollowsTheInterfaces) {
  World w("vm_vpn");
  Page page(w, kResendTickInterval, 30ms);
  auto& vm = *page.vm;
  // The phone panel is also what shows before any check, so the test waits for a first read;
  // otherwise the next line would prove nothing about the interfaces.
  ASSERT_TRUE(waitFor([&] { return page.interfaceReads >= 1; }));
  EXPECT_EQ(vm.panel(), LoginViewModel::Panel::phone);
  page.interfaces = {"eth0", "wg0"};
  ASSERT_TRUE(waitFor([&] { return vm.vpnOn(); }, 10s));
  EXPECT_EQ(vm.panel(), LoginViewModel::Panel::vpn);
  vm.setPhone("09121234567");
  // While the VPN is on, even a valid number is refused with the VPN notice and nothing goes to
  // the panel.
  runUntilComplete(vm.sendCode());
  EXPECT_EQ(page.errors, std::vector<std::string>{login_texts::kVpnFirst});
  EXPECT_EQ(w.panel.requestCount(), 0u);
  // "خاموش کردم، بررسی کن" checks at once.
  page.interfaces = {"eth0"};
  runUntilComplete(vm.refreshVpnState());
  EXPECT_EQ(vm.panel(), LoginViewModel::Panel::phone);
  page.interfaces = {"tun1"};
  ASSERT_TRUE(waitFor([&] { return vm.vpnOn(); }, 10s));
  // After the page leaves nothing changes any more.
  vm.dispose();
  page.interfaces = {};
  runUntilComplete(vm.refreshVpnState());  // what the check timer would run
  // The list is empty by now, so a check that still took effect would have turned this off.
  EXPECT_TRUE(vm.vpnOn());
}

TEST(LoginFlow, AnUnmountedPageGetsNoStateChange) {
  World w("vm_unmount");
  w.panel.onApi("POST", "/auth/request-code", Answer::json(200, {{"ttl", 30}}).after(60ms));
  Page page(w);
  auto& vm = *page.vm;
  vm.setPhone("09121234567");
  bool ended = false;
  // The callback runs whether the call returns or throws, so `ended` marks its end in both cases.
  spawnWithCallback(vm.sendCode(), nullptr, [&](std::exception_ptr) { ended = true; });
  // The answer is held for 60 ms, so the call is still running when its view model is destroyed.
  // It has to finish without touching the model or reporting an error. `vm` dangles from here on.
  page.vm.reset();  // the page goes away during the call
  EXPECT_TRUE(waitFor([&] { return w.callsTo("/auth/request-code") == 1u; }));
  ASSERT_TRUE(waitFor([&] { return ended; }));  // its answer arrived and the call ran to its end
  EXPECT_EQ(w.callsTo("/auth/request-code"), 1u);
  EXPECT_TRUE(page.errors.empty());
}
