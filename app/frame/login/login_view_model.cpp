/*
 * Drives phone login by SMS code or by password, and the dialog that signs out another device to
 * make room for this one. The requests follow one pattern: take busy_, keep a lifetime token,
 * wait, and touch the model again only while the token is alive. A VPN check at the start and on a
 * timer decides whether the VPN panel replaces the login panels; sending a code or a password
 * repeats that check first. Errors go out through the page's callback.
 */
#include "app/frame/login/login_view_model.h"

#include "app/core/device_key/device_key_client.h"
#include "app/core/format/persian_format.h"
#include "app/core/records/json_read.h"
#include "app/core/session/session_requests.h"

namespace talvero {

namespace {

std::size_t codePoints(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so five Persian
    // digits, ten bytes long, count as 5.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

std::string lastActivityText(const std::optional<DateTime>& lastSeen, DateTime now) {
  using namespace std::chrono;
  if (!lastSeen) return "آخرین فعالیت: نامشخص";
  const auto d = now - *lastSeen;
  // A last-seen time ahead of now gives a negative difference and also reads as active now.
  if (d < minutes(1)) return "همین حالا فعال";
  const auto wholeMinutes = duration_cast<minutes>(d).count();
  if (wholeMinutes < 60) return "آخرین فعالیت: " + toPersianDigits(wholeMinutes) + " دقیقه پیش";
  const auto wholeHours = duration_cast<hours>(d).count();
  // Whole units are cut, not rounded: 119 minutes read as 1 hour, 47 hours as 1 day.
  if (wholeHours > 23) return "آخرین فعالیت: " + toPersianDigits(wholeHours / 24) + " روز پیش";
  return "آخرین فعالیت: " + toPersianDigits(wholeHours) + " ساعت پیش";
}

std::string resendLabel(int countdown) {
  if (countdown < 1) return login_texts::kResend;
  return std::string("ارسال مجدد کد تا ") + toPersianDigits(countdown) + " ثانیه دیگر";
}

// ---------------------------------------------------------------- timer

namespace {
struct TimerData {
  std::function<void()> tick;
};
gboolean onTimer(gpointer data) {
  // The callback may cancel (and so free) this very timer: run a copy.
  auto tick = static_cast<TimerData*>(data)->tick;
  tick();
  // If the tick cancelled the timer, its source is already destroyed and this value no longer
  // matters.
  return G_SOURCE_CONTINUE;
}
void freeTimer(gpointer data) { delete static_cast<TimerData*>(data); }
}  // namespace

void PeriodicTimer::start(std::chrono::milliseconds interval, std::function<void()> tick) {
  cancel();
  // GLib owns the TimerData from here on and frees it through freeTimer when the source is
  // removed.
  id_ = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(interval.count()), onTimer,
                           new TimerData{std::move(tick)}, freeTimer);
}

void PeriodicTimer::cancel() {
  if (id_ != 0) g_source_remove(id_);
  // Zero stands for no timer, so a repeated cancel does not try to remove a source that is gone.
  id_ = 0;
}

// ---------------------------------------------------------------- login page

LoginViewModel::LoginViewModel(LoginEnvironment environment) : env_(std::move(environment)) {
  if (!env_.publicKey) env_.publicKey = [] { return getDevicePublicKey(); };
  if (!env_.interfaceNames) env_.interfaceNames = [] { return listNetworkInterfaceNames(); };
}

LoginViewModel::~LoginViewModel() { dispose(); }

void LoginViewModel::start() {
  spawn(refreshVpnState());
  vpnTimer_.start(env_.vpnInterval, [this] { spawn(refreshVpnState()); });
}

void LoginViewModel::dispose() {
  // Ended first, so that coroutines still waiting find a dead token when they resume and leave the
  // model alone. The timer callbacks capture this, so they must stop with it.
  lifetime_.end();
  resendTimer_.cancel();
  vpnTimer_.cancel();
}

LoginViewModel::Panel LoginViewModel::panel() const {
  // The VPN panel goes before the others without clearing codeSent_, so the code panel comes back
  // once the VPN is off.
  if (vpnOn_) return Panel::vpn;
  return codeSent_ ? Panel::code : Panel::phone;
}

std::string LoginViewModel::subtitle() const {
  if (codeSent_) return login_texts::kSubtitleCode;
  return passwordMode_ ? login_texts::kSubtitlePassword : login_texts::kSubtitleSms;
}

std::string LoginViewModel::primaryLabel() const {
  return passwordMode_ ? login_texts::kLogin : login_texts::kContinue;
}

std::string LoginViewModel::modeSwitchLabel() const {
  return passwordMode_ ? login_texts::kUseSms : login_texts::kUsePassword;
}

std::optional<std::string> LoginViewModel::authMessage() const {
  if (!env_.auth) return std::nullopt;
  return env_.auth->message();
}

bool LoginViewModel::vpnActive() const {
  try {
    return hasVpnInterface(env_.interfaceNames());
  } catch (...) {
    // An interface list that cannot be read counts as no VPN.
    return false;
  }
}

void LoginViewModel::showError(const std::string& text) const {
  if (mounted() && env_.showError) env_.showError(text);
}

Task<void> LoginViewModel::refreshVpnState() {
  const LifetimeToken life = lifetime_.token();
  if (!life) co_return;
  const bool on = vpnActive();
  if (!life) co_return;
  // Listeners hear of a change only, so the repeating timer does not disturb an unchanged page.
  if (on != vpnOn_) {
    vpnOn_ = on;
    notifyListeners();
  }
}

Task<void> LoginViewModel::sendCode() {
  // Busy is taken before the first wait, so a second press sends nothing.
  if (busy_ || !mounted()) co_return;
  busy_ = true;
  const LifetimeToken life = lifetime_.token();
  // The state is read afresh, because the one from the last timer run may be out of date by now.
  co_await refreshVpnState();
  if (!life) co_return;
  if (vpnOn_ || !isValidPhone(phone_)) {
    busy_ = false;
    notifyListeners();
    showError(vpnOn_ ? login_texts::kVpnFirst : login_texts::kBadPhone);
    co_return;
  }
  notifyListeners();
  try {
    const int ttl = co_await requestCode(*env_.auth, json_read::trim(phone_));
    if (!life) co_return;
    codeSent_ = true;
    // The ttl from the answer becomes the number of seconds counted down to a resend.
    startResendCountdown(ttl);
  } catch (...) {
    const std::string text = failureText(std::current_exception(), login_texts::kSendFailed);
    if (life) showError(text);
  }
  if (!life) co_return;
  busy_ = false;
  notifyListeners();
}

bool LoginViewModel::codeChanged(std::string text, const std::function<void()>& beforeSubmit) {
  code_ = std::move(text);
  // The length is taken after trimming, so the code submits itself as soon as it is complete,
  // typed or pasted. While a request runs, the text is stored but nothing is sent.
  if (busy_ || codePoints(json_read::trim(code_)) != kCodeLength) return false;
  if (beforeSubmit) beforeSubmit();
  spawn(submitCode());
  return true;
}

Task<void> LoginViewModel::handleLoginResult(LoginResult result, LifetimeToken life) {
  if (auto* slot = std::get_if<DeviceSlotRequired>(&result)) {
    // Other results need nothing here. The caller keeps busy_ set until this wait ends, so no
    // second login starts while the device limit is being handled.
    if (life && env_.showDeviceLimit) co_await env_.showDeviceLimit(*slot);
  }
}

// Code and password logins both hand their request in as a task, so results and failures are
// treated alike. Clearing busy_ is left to the caller, which tests the token again first.
Task<void> LoginViewModel::completeLogin(Task<LoginResult> call, LifetimeToken life) {
  try {
    LoginResult result = co_await std::move(call);
    if (!life) co_return;  // the model may be gone: no member call after the wait
    co_await handleLoginResult(std::move(result), life);
  } catch (...) {
    const std::string text = failureText(std::current_exception(), login_texts::kLoginFailed);
    if (life) showError(text);
  }
}

Task<void> LoginViewModel::submitCode() {
  if (busy_ || !mounted()) co_return;
  const std::string code = json_read::trim(code_);
  // Tested before busy_ is taken, so a refusal has nothing to undo.
  if (codePoints(code) != kCodeLength) {
    showError(login_texts::kCodeLength);
    co_return;
  }
  busy_ = true;
  notifyListeners();
  const LifetimeToken life = lifetime_.token();
  co_await completeLogin(verifyCode(*env_.auth, env_.publicKey, json_read::trim(phone_), code), life);
  if (!life) co_return;
  busy_ = false;
  notifyListeners();
}

Task<void> LoginViewModel::submitPassword() {
  if (busy_ || !mounted()) co_return;
  busy_ = true;
  const LifetimeToken life = lifetime_.token();
  co_await refreshVpnState();
  if (!life) co_return;
  // The first refusal wins: VPN, then phone number, then empty password. Unlike the phone number,
  // the password is sent as typed, without trimming.
  const char* refusal = nullptr;
  if (vpnOn_) {
    refusal = login_texts::kVpnFirst;
  } else if (!isValidPhone(phone_)) {
    refusal = login_texts::kBadPhone;
  } else if (password_.empty()) {
    refusal = login_texts::kEmptyPassword;
  }
  if (refusal) {
    busy_ = false;
    notifyListeners();
    showError(refusal);
    co_return;
  }
  notifyListeners();
  co_await completeLogin(passwordLogin(*env_.auth, env_.publicKey, json_read::trim(phone_), password_), life);
  if (!life) co_return;
  busy_ = false;
  notifyListeners();
}

void LoginViewModel::toggleMode() {
  if (busy_) return;
  passwordMode_ = !passwordMode_;
  // A typed password does not survive the switch, and the next one starts hidden.
  password_.clear();
  showPassword_ = false;
  notifyListeners();
}

void LoginViewModel::toggleShowPassword() {
  showPassword_ = !showPassword_;
  notifyListeners();
}

void LoginViewModel::changeNumber() {
  // A running request could still set codeSent_ when its answer arrives, so the step back waits
  // until it has ended.
  if (busy_) return;
  codeSent_ = false;
  code_.clear();
  resendTimer_.cancel();
  notifyListeners();
}

void LoginViewModel::startResendCountdown(int seconds) {
  resendTimer_.cancel();
  countdown_ = seconds;
  notifyListeners();
  // From 3 the ticks give 2, 1 and 0, and the third stops the timer. A start of 0 or less becomes
  // 0 at the first tick.
  resendTimer_.start(env_.tickInterval, [this] {
    if (countdown_ <= 1) {
      resendTimer_.cancel();
      countdown_ = 0;
    } else {
      --countdown_;
    }
    notifyListeners();
  });
}

// ---------------------------------------------------------------- device slots

DeviceLimitViewModel::DeviceLimitViewModel(AuthController& auth, DevicePublicKeySource publicKey,
                                           DeviceSlotRequired slot,
                                           std::function<void(const std::string&)> showError,
                                           std::function<void()> close)
    : auth_(auth),
      publicKey_(std::move(publicKey)),
      slot_(std::move(slot)),
      showError_(std::move(showError)),
      close_(std::move(close)) {
  if (!publicKey_) publicKey_ = [] { return getDevicePublicKey(); };
}

Task<void> DeviceLimitViewModel::signOutDeviceAndLogin(std::string deviceId) {
  if (busy_ || !lifetime_.token()) co_return;
  busy_ = true;
  notifyListeners();
  const LifetimeToken life = lifetime_.token();
  // The error reporter belongs to the page; keep a copy past the dialog.
  auto showError = showError_;
  std::optional<std::string> failure;
  try {
    co_await freeDeviceAndLogin(auth_, publicKey_, slot_.pendingToken, std::move(deviceId));
    if (life && close_) {
      // Closing destroys the dialog and this model with it: call a copy.
      auto close = close_;
      close();
    }
    // busy_ is not reset here: after closing, the model may already be destroyed.
    co_return;
  } catch (...) {
    failure = failureText(std::current_exception(), login_texts::kFreeDeviceFailed);
  }
  if (life) {
    busy_ = false;
    notifyListeners();
  }
  // Success has returned above, so failure holds a text here. It is reported even when the dialog
  // has gone in the meantime.
  if (showError) showError(*failure);
}

}  // namespace talvero
