// The session state of the application: start-up check, logins, profile,
// logout and the end of this device's access.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/api/api_client.h"
#include "app/core/async/clock.h"
#include "app/core/async/task.h"
#include "app/core/notifiers/value_notifier.h"
#include "app/core/records/login.h"
#include "app/core/records/user_profile.h"
#include "app/core/session/session_requests.h"
#include "app/core/session/session_texts.h"
#include "app/core/settings/settings_store.h"

namespace talvero {

enum class AuthStatus { unknown, authenticated, unauthenticated, offline };

// "AuthStatus." + the member's name.
std::string toString(AuthStatus status);

class AuthRepository {
 public:
  // Runs at every end of the session, before the logout request.
  explicit AuthRepository(ApiClient& api, std::function<void()> resetDeviceKeyRegistration = {})
      : api_(api), resetDeviceKeyRegistration_(std::move(resetDeviceKeyRegistration)) {}
  Task<void> postLogout();
  ApiClient& api() { return api_; }

 private:
  ApiClient& api_;
  std::function<void()> resetDeviceKeyRegistration_;
};

// The quiet reloads of a profile whose load failed while the session holds
// and no profile is shown: the first after `first`, each next one after
// twice the last wait, never longer than `longest`.
struct ProfileRetryTimings {
  Clock::Duration first{2000};
  Clock::Duration longest{30000};
};
inline constexpr ProfileRetryTimings kProfileRetryTimings{};

// What the controller reaches beyond the panel client and the settings.
struct AuthEnvironment {
  ApiClient* api = nullptr;
  SettingsStore* settings = nullptr;
  std::function<bool()> isVpnActive;
  std::function<Task<void>()> clearWebCookies;
  // Starts stopping proxy mode with the full reset; never awaited.
  std::function<void()> stopProxyFullReset;
  // Forgets that the device key was registered with the panel.
  std::function<void()> resetDeviceKeyRegistration;
  // False when the secure storage plugin is missing: the start-up check
  // cannot tell a stored token from none (a critical, then offline).
  std::function<bool()> hasSecureStorage;
};

class AuthController : public ChangeNotifier {
 public:
  static constexpr const char* kDeviceAccessEndedMessage = session_texts::kDeviceAccessEnded;

  explicit AuthController(AuthEnvironment environment);
  ~AuthController() override;

  AuthStatus status() const { return status_; }
  const std::optional<UserProfile>& profile() const { return profile_; }
  const std::optional<std::string>& message() const { return message_; }
  bool retrying() const { return retrying_; }

  Task<void> bootstrapSession();
  Task<void> retryBootstrap();
  Task<void> finishLogin(Session session);
  Task<void> loadProfile();
  Task<void> logout();
  void onDeviceAccessEnded();
  Task<void> logoutCleanup();

  // The session's token, kept in memory for the run: the one read at the
  // start-up check (read from the settings store on first use) or given by
  // the last login; none once the session ended.
  Task<std::optional<std::string>> accessToken();
  // accessToken() while the controller lives, else the settings store's
  // token. The panel client of the controller reads its token through it.
  ApiClient::AccessTokenReader accessTokenReader();

  AuthRepository& authRepository() { return auth_; }
  HeartbeatRepository& heartbeatRepository() { return heartbeat_; }
  ProfileRepository& profileRepository() { return profiles_; }
  ProductsRepository& productsRepository() { return products_; }

 private:
  Task<bool> checkServerReachable();
  // Leaving `authenticated` ends the profile's reloads.
  void set(AuthStatus status) {
    status_ = status;
    if (status != AuthStatus::authenticated) stopProfileRetry();
  }
  void holdToken(std::optional<std::string> token);
  // After a failed load: reload later while the session holds and no
  // profile is shown, unless another load still runs.
  void scheduleProfileRetry();
  void stopProfileRetry();

  AuthEnvironment env_;
  AuthRepository auth_;
  HeartbeatRepository heartbeat_;
  ProfileRepository profiles_;
  ProductsRepository products_;
  AuthStatus status_ = AuthStatus::unknown;
  std::optional<UserProfile> profile_;
  std::optional<std::string> message_;
  bool retrying_ = false;
  // Raised by every login; a clean-up started under an older value leaves
  // the newer session's token and profile alone.
  int session_ = 0;
  // The token of the run; tokenKnown_ once read or written.
  std::optional<std::string> token_;
  bool tokenKnown_ = false;
  unsigned tokenGeneration_ = 0;  // +1 on every login and end of session
  int profileLoads_ = 0;  // loads of the profile still waiting on the panel
  Timer profileRetry_;
  Clock::Duration profileRetryWait_ = kProfileRetryTimings.first;
  // Ends with the controller; its waiting coroutines check it.
  Lifetime lifetime_;
};

}  // namespace talvero
