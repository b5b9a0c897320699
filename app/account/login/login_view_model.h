// The state and actions of the login page and of the device-limit dialog,
// without widgets. Pages render this state and forward user actions.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async/clock.h"
#include "app/core/async/task.h"
#include "app/core/records/date_time.h"
#include "app/core/records/login.h"
#include "app/core/screen/screen_model.h"
#include "app/core/session/auth_controller.h"
#include "app/core/session/login_calls.h"
#include "app/account/login/login_texts.h"

namespace talvero {

inline constexpr std::chrono::milliseconds kVpnCheckInterval{3000};
inline constexpr std::chrono::milliseconds kResendTickInterval{1000};
inline constexpr int kCodeLength = 5;

// "آخرین فعالیت: ..." for a device's last activity.
std::string lastActivityText(const std::optional<DateTime>& lastSeen, DateTime now = nowDateTime());

// "ارسال مجدد کد", or the waiting text while countdown is 1 or more.
std::string resendLabel(int countdown);

// A repeating timer on the app clock.
class PeriodicTimer {
 public:
  // Replaces any running timer.
  void start(std::chrono::milliseconds interval, std::function<void()> tick) {
    timer_.every(interval, [tick = std::move(tick)] {
      tick();
      return true;
    });
  }
  void cancel() { timer_.stop(); }
  bool active() const { return timer_.active(); }

 private:
  Timer timer_;
};

// What the login logic reaches beyond the controller; tests inject the
// interface list, the key and the timings.
struct LoginEnvironment {
  AuthController* auth = nullptr;
  DevicePublicKeySource publicKey;  // required: the device key (the seal channel's)
  std::function<std::vector<std::string>()> interfaceNames;  // default: listNetworkInterfaceNames
  std::chrono::milliseconds vpnInterval = kVpnCheckInterval;
  std::chrono::milliseconds tickInterval = kResendTickInterval;
  // showLoginError on the page (it checks that the page is mounted).
  std::function<void(const std::string&)> showError;
  // Opens the device-limit dialog and completes when it closes.
  std::function<Task<void>(DeviceSlotRequired)> showDeviceLimit;
};

class LoginViewModel : public ScreenModel {
 public:
  enum class Panel { vpn, phone, code };

  explicit LoginViewModel(LoginEnvironment environment);
  ~LoginViewModel() override;

  // Checks the VPN at once, then every vpnInterval.
  void start();
  // The page leaves: no state changes after this; timers stop.
  void dispose() override;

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
  int countdown() const { return countdown_; }
  bool vpnOn() const { return vpnOn_; }
  bool resendTimerActive() const { return resendTimer_.active(); }

  Panel panel() const;
  int step() const { return codeSent_ ? 1 : 0; }
  std::string subtitle() const;
  std::string primaryLabel() const;
  std::string modeSwitchLabel() const;
  bool resendEnabled() const { return countdown_ < 1 && !busy(); }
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
  // Awaits a login call and its outcome (the device-limit dialog); a failure
  // becomes the page's error.
  Task<void> completeLogin(Task<LoginResult> call, Action& action);

  LoginEnvironment env_;
  std::string phone_, code_, password_;
  bool passwordMode_ = false;
  bool showPassword_ = false;
  bool codeSent_ = false;
  int countdown_ = 0;
  bool vpnOn_ = false;
  PeriodicTimer resendTimer_;
  PeriodicTimer vpnTimer_;
};

// The device-limit dialog: the slots answer and the dialog's own busy flag.
// Its failures show on the page (showError) under the dialog.
class DeviceLimitViewModel : public ScreenModel {
 public:
  DeviceLimitViewModel(AuthController& auth, DevicePublicKeySource publicKey, DeviceSlotRequired slot,
                       ErrorSink showError, std::function<void()> close);

  const DeviceSlotRequired& slot() const { return slot_; }

  // Frees the device and finishes the login; the dialog closes on success.
  Task<void> signOutDeviceAndLogin(std::string deviceId);

 private:
  AuthController& auth_;
  DevicePublicKeySource publicKey_;
  DeviceSlotRequired slot_;
  std::function<void()> close_;
};

}  // namespace talvero
