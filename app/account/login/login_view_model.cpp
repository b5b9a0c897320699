/*
 * Drives the login page: phone entry, then an SMS code or a password, with VPN checks that can
 * cover either step, plus the dialog that frees a device slot. Actions run as coroutines around an
 * Action from beginAction; after an await they ask it whether they may still go on, and they
 * report failures through it. sendCode opens the code step and its countdown, and codeChanged
 * submits by itself once the code is complete. Both submit paths end in completeLogin, which opens
 * the device-limit dialog when the answer asks for it.
 */
#include "app/account/login/login_view_model.h"

#include "app/core/device_key/device_key_client.h"
#include "app/core/format/persian_format.h"
#include "app/core/records/json_read.h"
#include "app/core/session/session_requests.h"

namespace talvero {

namespace {

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). A Persian digit is two bytes,
// so five of them are 10 bytes but count as 5; size() would reject such a code.
std::size_t codePoints(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

// Units are cut, not rounded: 150 minutes reads as 2 hours, and 47 hours as 1 day. A lastSeen
// ahead of now gives a negative difference and so reads as active now.
std::string lastActivityText(const std::optional<DateTime>& lastSeen, DateTime now) {
  using namespace std::chrono;
  using namespace login_texts;
  if (!lastSeen) return kLastActivityUnknown;
  const auto d = now - *lastSeen;
  if (d < minutes(1)) return kActiveNow;
  const auto wholeMinutes = duration_cast<minutes>(d).count();
  if (wholeMinutes < 60) return kLastActivity + toPersianDigits(wholeMinutes) + kMinutesAgo;
  const auto wholeHours = duration_cast<hours>(d).count();
  if (wholeHours > 23) return kLastActivity + toPersianDigits(wholeHours / 24) + kDaysAgo;
  return kLastActivity + toPersianDigits(wholeHours) + kHoursAgo;
}

std::string resendLabel(int countdown) {
  if (countdown < 1) return login_texts::kResend;
  return login_texts::kResendWaitBefore + toPersianDigits(countdown) + login_texts::kResendWaitAfter;
}

// ---------------------------------------------------------------- login page

LoginViewModel::LoginViewModel(LoginEnvironment environment)
    : ScreenModel(environment.showError), env_(std::move(environment)) {
  // Without this default, calling the empty function would throw, and vpnActive would turn that
  // into "no VPN".
  if (!env_.interfaceNames) env_.interfaceNames = [] { return listNetworkInterfaceNames(); };
}

LoginViewModel::~LoginViewModel() { dispose(); }

void LoginViewModel::start() {
  spawn(refreshVpnState());
  vpnTimer_.start(env_.vpnInterval, [this] { spawn(refreshVpnState()); });
}

void LoginViewModel::dispose() {
  ScreenModel::dispose();
  resendTimer_.cancel();
  vpnTimer_.cancel();
}

// The VPN panel only covers the others: codeSent_ is kept, so the user returns to the same step
// when the VPN goes off.
LoginViewModel::Panel LoginViewModel::panel() const {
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
  // Only this getter accepts a null auth; the login actions dereference it.
  if (!env_.auth) return std::nullopt;
  return env_.auth->message();
}

bool LoginViewModel::vpnActive() const {
  try {
    // A failed interface listing counts as no VPN, so it can't lock the user out of the login.
    return hasVpnInterface(env_.interfaceNames());
  } catch (...) {
    return false;
  }
}

Task<void> LoginViewModel::refreshVpnState() {
  if (!mounted()) co_return;
  const bool on = vpnActive();
  // Notifies only on a change; otherwise each timer tick would make the page redraw.
  if (mounted() && on != vpnOn_) {
    vpnOn_ = on;
    notify();
  }
}

Task<void> LoginViewModel::sendCode() {
  auto action = beginAction();
  if (!action) co_return;
  // Checks again now, because the last timer result may be a whole interval old. The wait may
  // outlive the page, hence the alive() check after it.
  co_await refreshVpnState();
  if (!action->alive()) co_return;
  if (vpnOn_ || !isValidPhone(phone_)) {
    action->fail(vpnOn_ ? login_texts::kVpnFirst : login_texts::kBadPhone);
    co_return;
  }
  try {
    const int ttl = co_await requestCode(*env_.auth, json_read::trim(phone_));
    if (!action->apply()) co_return;
    // Set before the countdown starts, so the notify() in startResendCountdown shows the code
    // panel and the waiting time together.
    codeSent_ = true;
    startResendCountdown(ttl);
  } catch (...) {
    action->fail(std::current_exception(), login_texts::kSendFailed);
  }
}

bool LoginViewModel::codeChanged(std::string text, const std::function<void()>& beforeSubmit) {
  code_ = std::move(text);
  // The text is stored even while busy, but nothing is submitted then.
  if (busy() || codePoints(json_read::trim(code_)) != kCodeLength) return false;
  if (beforeSubmit) beforeSubmit();
  spawn(submitCode());
  return true;
}

// The action belongs to the caller's coroutine, which waits here, so the reference stays valid
// while the dialog is open. Errors from the dialog are reported as login failures too.
Task<void> LoginViewModel::completeLogin(Task<LoginResult> call, Action& action) {
  try {
    LoginResult result = co_await std::move(call);
    auto* slot = std::get_if<DeviceSlotRequired>(&result);
    if (slot && action.alive() && env_.showDeviceLimit) co_await env_.showDeviceLimit(*slot);
  } catch (...) {
    action.fail(std::current_exception(), login_texts::kLoginFailed);
  }
}

Task<void> LoginViewModel::submitCode() {
  // Checked before the length, so a short code shows no error while another action runs.
  if (busy() || !mounted()) co_return;
  const std::string code = json_read::trim(code_);
  if (codePoints(code) != kCodeLength) {
    showError(login_texts::kCodeLength);
    co_return;
  }
  auto action = beginAction();
  if (!action) co_return;
  co_await completeLogin(verifyCode(*env_.auth, env_.publicKey, json_read::trim(phone_), code), *action);
}

Task<void> LoginViewModel::submitPassword() {
  auto action = beginAction();
  if (!action) co_return;
  co_await refreshVpnState();
  if (!action->alive()) co_return;
  // Only the first reason that applies is shown, the VPN before the phone and the phone before the
  // password.
  const char* refusal = nullptr;
  if (vpnOn_) {
    refusal = login_texts::kVpnFirst;
  } else if (!isValidPhone(phone_)) {
    refusal = login_texts::kBadPhone;
  } else if (password_.empty()) {
    refusal = login_texts::kEmptyPassword;
  }
  if (refusal) {
    action->fail(refusal);
    co_return;
  }
  co_await completeLogin(passwordLogin(*env_.auth, env_.publicKey, json_read::trim(phone_), password_), *action);
}

void LoginViewModel::toggleMode() {
  if (busy()) return;
  passwordMode_ = !passwordMode_;
  // A typed password doesn't survive a mode switch, and the field starts hidden again.
  password_.clear();
  showPassword_ = false;
  notify();
}

void LoginViewModel::toggleShowPassword() {
  showPassword_ = !showPassword_;
  notify();
}

void LoginViewModel::changeNumber() {
  if (busy()) return;
  codeSent_ = false;
  code_.clear();
  resendTimer_.cancel();
  notify();
}

// With 3 seconds the ticks give 2, 1 and 0, and the third one stops the timer. A start value below
// 1 leaves resending enabled at once.
void LoginViewModel::startResendCountdown(int seconds) {
  resendTimer_.cancel();
  countdown_ = seconds;
  notify();
  resendTimer_.start(env_.tickInterval, [this] {
    if (countdown_ <= 1) {
      resendTimer_.cancel();
      countdown_ = 0;
    } else {
      --countdown_;
    }
    notify();
  });
}

// ---------------------------------------------------------------- device slots

DeviceLimitViewModel::DeviceLimitViewModel(AuthController& auth, DevicePublicKeySource publicKey,
                                           DeviceSlotRequired slot, ErrorSink showError,
                                           std::function<void()> close)
    : ScreenModel(std::move(showError)),
      auth_(auth),
      publicKey_(std::move(publicKey)),
      slot_(std::move(slot)),
      close_(std::move(close)) {
}

// On failure close_ isn't called, so the dialog stays open and the same slot_ can be used for
// another try.
Task<void> DeviceLimitViewModel::signOutDeviceAndLogin(std::string deviceId) {
  auto action = beginAction();
  if (!action) co_return;
  try {
    co_await freeDeviceAndLogin(auth_, publicKey_, slot_.pendingToken, std::move(deviceId));
    if (action->alive() && close_) {
      // Closing destroys the dialog and this model with it: call a copy.
      auto close = close_;
      close();
    }
  } catch (...) {
    action->fail(std::current_exception(), login_texts::kFreeDeviceFailed);
  }
}

}  // namespace talvero
