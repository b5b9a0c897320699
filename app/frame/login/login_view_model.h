// The state and actions of the login page and of the device-limit dialog,
// without widgets. Pages render this state and forward user actions.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>

#include "app/core/async/task.h"
#include "app/core/notifiers/value_notifier.h"
#include "app/core/records/date_time.h"
#include "app/core/records/login.h"
#include "app/core/session/auth_controller.h"
#include "app/core/session/login_calls.h"

namespace talvero {

inline constexpr std::chrono::milliseconds kVpnCheckInterval{3000};
inline constexpr std::chrono::milliseconds kResendTickInterval{1000};
inline constexpr int kCodeLength = 5;

namespace login_texts {
inline constexpr const char* kVpnFirst = "ابتدا VPN را خاموش کن.";
inline constexpr const char* kBadPhone = "شماره موبایل باید با ۰۹ شروع شود و ۱۱ رقم باشد.";
inline constexpr const char* kSendFailed = "خطا در ارسال کد.";
inline constexpr const char* kCodeLength = "کد ۵ رقمی را وارد کنید.";
inline constexpr const char* kLoginFailed = "خطا در ورود.";
inline constexpr const char* kEmptyPassword = "رمز عبور را وارد کنید.";
inline constexpr const char* kFreeDeviceFailed = "خارج کردن دستگاه انجام نشد.";
inline constexpr const char* kSubtitleSms = "برای ورود، شماره موبایل خود را وارد کنید";
inline constexpr const char* kSubtitlePassword = "شماره موبایل و رمز عبور خود را وارد کنید";
inline constexpr const char* kSubtitleCode = "کد ۵ رقمی پیامکشده را وارد کنید";
inline constexpr const char* kContinue = "ادامه";
inline constexpr const char* kLogin = "ورود";
inline constexpr const char* kUsePassword = "ورود با رمز عبور";
inline constexpr const char* kUseSms = "ورود با کد پیامکی";
inline constexpr const char* kResend = "ارسال مجدد کد";
}  // namespace login_texts

// "آخرین فعالیت: ..." for a device's last activity.
std::string lastActivityText(const std::optional<DateTime>& lastSeen, DateTime now = nowDateTime());

// "ارسال مجدد کد", or the waiting text while countdown is 1 or more.
std::string resendLabel(int countdown);

// A repeating timer on the thread-default main context.
class PeriodicTimer {
 public:
  PeriodicTimer() = default;
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;
  ~PeriodicTimer() { cancel(); }
  // Replaces any running timer.
  void start(std::chrono::milliseconds interval, std::function<void()> tick);
  void cancel();
  bool active() const { return id_ != 0; }

 private:
  guint id_ = 0;
};

// What the login logic reaches beyond the controller; tests inject the
// interface list, the key and the timings.
struct LoginEnvironment {
  AuthController* auth = nullptr;
  DevicePublicKeySource publicKey;  // default: getDevicePublicKey()
  std::function<std::vector<std::string>()> interfaceNames;  // default: listNetworkInterfaceNames
  std::chrono::milliseconds vpnInterval = kVpnCheckInterval;
  std::chrono::milliseconds tickInterval = kResendTickInterval;
  // showLoginError on the page (it checks that the page is mounted).
  std::function<void(const std::string&)> showError;
  // Opens the device-limit dialog and completes when it closes.
  std::function<Task<void>(DeviceSlotRequired)> showDeviceLimit;
};

class LoginViewModel : public ChangeNotifier {
 public:
  enum class Panel { vpn, phone, code };

  explicit LoginViewModel(LoginEnvironment environment);
  ~LoginViewModel() override;

  // Checks the VPN at once, then every vpnInterval.
  void start();
  // The page leaves: no state changes after this; timers stop.
  void dispose();
  bool mounted() const { return lifetime_.token().alive(); }

  const std::string& phone() const { return phone_; }
  const std::string& code() const { return code_; }
  const std::string& password() const { return password_; }
  void setPhone(std::string text) { phone_ = std::move(text); }
  void setPassword(std::string text) { password_ = std::move(text); }
  // The code field changed. With exactly five characters (trimmed) and not
  // busy, calls beforeSubmit (the field drops the focus), starts submitCode
  // and returns true.
  bool codeChanged(std::string text, const std::function<void()>& beforeSubmit = {});

  bool passwordMode() const { return passwordMode_; }
  bool showPassword() const { return showPassword_; }
  bool codeSent() const { return codeSent_; }
  bool busy() const { return busy_; }
  int countdown() const { return countdown_; }
  bool vpnOn() const { return vpnOn_; }
  bool resendTimerActive() const { return resendTimer_.active(); }

  Panel panel() const;
  int step() const { return codeSent_ ? 1 : 0; }
  std::string subtitle() const;
  std::string primaryLabel() const;
  std::string modeSwitchLabel() const;
  bool resendEnabled() const { return countdown_ < 1 && !busy_; }
  std::string resendText() const { return resendLabel(countdown_); }
  std::optional<std::string> authMessage() const;

  Task<void> sendCode();
  Task<void> submitCode();
  Task<void> submitPassword();
  Task<void> refreshVpnState();
  void toggleMode();
  void toggleShowPassword();
  void changeNumber();
  void startResendCountdown(int seconds);

  const LoginEnvironment& environment() const { return env_; }

 private:
  bool vpnActive() const;
  void showError(const std::string& text) const;
  Task<void> handleLoginResult(LoginResult result, LifetimeToken life);
  // Awaits a login call and its outcome; a failure becomes the page's error.
  Task<void> completeLogin(Task<LoginResult> call, LifetimeToken life);

  LoginEnvironment env_;
  Lifetime lifetime_;
  std::string phone_, code_, password_;
  bool passwordMode_ = false;
  bool showPassword_ = false;
  bool codeSent_ = false;
  bool busy_ = false;
  int countdown_ = 0;
  bool vpnOn_ = false;
  PeriodicTimer resendTimer_;
  PeriodicTimer vpnTimer_;
};

// The device-limit dialog: the slots answer and the dialog's own busy flag.
class DeviceLimitViewModel : public ChangeNotifier {
 public:
  DeviceLimitViewModel(AuthController& auth, DevicePublicKeySource publicKey, DeviceSlotRequired slot,
                       std::function<void(const std::string&)> showError, std::function<void()> close);
  ~DeviceLimitViewModel() override { dispose(); }

  const DeviceSlotRequired& slot() const { return slot_; }
  bool busy() const { return busy_; }
  void dispose() { lifetime_.end(); }

  // Frees the device and finishes the login; the dialog closes on success.
  Task<void> signOutDeviceAndLogin(std::string deviceId);

 private:
  AuthController& auth_;
  DevicePublicKeySource publicKey_;
  DeviceSlotRequired slot_;
  std::function<void(const std::string&)> showError_;
  std::function<void()> close_;
  bool busy_ = false;
  Lifetime lifetime_;
};

}  // namespace talvero
