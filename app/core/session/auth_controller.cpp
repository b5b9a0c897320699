/*
 * Keeps the session's status, token and profile in step through start-up, login, logout and the
 * loss of access. bootstrapSession finds the first status, finishLogin opens a session and
 * logoutCleanup clears one. These coroutines can overlap, so those that use members after a wait
 * take a lifetime token beforehand and check it afterwards, while session_ and tokenGeneration_
 * expose answers that come too late. set does not tell the listeners; its callers do.
 */
#include "app/core/session/auth_controller.h"

#include <glib.h>

#include <algorithm>
#include <exception>

namespace talvero {

std::string toString(AuthStatus status) {
  switch (status) {
    case AuthStatus::unknown: return "AuthStatus.unknown";
    case AuthStatus::authenticated: return "AuthStatus.authenticated";
    case AuthStatus::unauthenticated: return "AuthStatus.unauthenticated";
    case AuthStatus::offline: return "AuthStatus.offline";
  }
  return "AuthStatus.unknown";
}

Task<void> AuthRepository::postLogout() {
  if (resetDeviceKeyRegistration_) resetDeviceKeyRegistration_();
  co_await api_.apiPost("/auth/logout");
}

AuthController::AuthController(AuthEnvironment environment)
    : env_(std::move(environment)),
      auth_(*env_.api, env_.resetDeviceKeyRegistration),
      heartbeat_(*env_.api),
      profiles_(*env_.api),
      products_(*env_.api) {
  const LifetimeToken alive = lifetime_.token();
  // The client holds this handler after the constructor returns, so the token is checked before
  // this is used.
  env_.api->setOnUnauthorized([this, alive] {
    if (alive) onDeviceAccessEnded();
  });
  env_.api->setAccessTokenReader(accessTokenReader());
}

AuthController::~AuthController() {
  // Work still waiting on the panel finds the controller gone and stops.
  lifetime_.end();
  profileRetry_.stop();
  env_.api->setOnUnauthorized(nullptr);
  env_.api->setAccessTokenReader(nullptr);
}

Task<std::optional<std::string>> AuthController::accessToken() {
  if (tokenKnown_) co_return token_;
  const LifetimeToken alive = lifetime_.token();
  const unsigned generation = tokenGeneration_;
  std::optional<std::string> stored = co_await env_.settings->readAccessToken();
  // Kept unless a login or an end of the session came in meanwhile.
  if (alive && !tokenKnown_ && tokenGeneration_ == generation) {
    token_ = stored;
    tokenKnown_ = true;
  }
  co_return stored;
}

ApiClient::AccessTokenReader AuthController::accessTokenReader() {
  // The settings pointer is copied into the closure because env_ is gone once the controller is;
  // the store has to outlive the reader.
  return [this, alive = lifetime_.token(), settings = env_.settings]() -> Task<std::optional<std::string>> {
    if (alive) return accessToken();
    return settings->readAccessToken();
  };
}

// An empty token with tokenKnown_ set means "known to be none", which keeps accessToken from going
// back to the store.
void AuthController::holdToken(std::optional<std::string> token) {
  ++tokenGeneration_;
  token_ = std::move(token);
  tokenKnown_ = true;
}

Task<void> AuthController::bootstrapSession() {
  const LifetimeToken alive = lifetime_.token();
  // Decided before the token is read or the panel is asked. An unset callback counts as no VPN.
  if (env_.isVpnActive && env_.isVpnActive()) {
    set(AuthStatus::unauthenticated);
    notifyListeners();
    co_return;
  }
  if (env_.hasSecureStorage && !env_.hasSecureStorage()) {
    g_critical("session check: no secure storage plugin is registered");
    set(AuthStatus::offline);
    notifyListeners();
    co_return;
  }
  std::optional<std::string> token;
  try {
    token = co_await accessToken();
  } catch (...) {
    // A token that cannot be read is treated as none, so the check goes on to the reachability
    // test.
    token.reset();
  }
  if (!alive) co_return;
  if (token && !token->empty()) {
    std::optional<int> failedStatus;
    bool answered = true;
    // Only 401 rejects the token. A status of 500 leaves answered true and still gives
    // authenticated, while an error without a status gives offline and keeps the token.
    try {
      co_await heartbeat_.fetchHeartbeat();
    } catch (const ApiError& e) {
      failedStatus = e.status;
      answered = e.status.has_value();
    } catch (...) {
      answered = false;
    }
    if (!alive) co_return;
    if (!answered) {
      set(AuthStatus::offline);
      notifyListeners();
    } else if (failedStatus == 401) {
      co_await logoutCleanup();
      if (!alive) co_return;
      set(AuthStatus::unauthenticated);
      notifyListeners();
    } else {
      set(AuthStatus::authenticated);
      notifyListeners();
      co_await loadProfile();
    }
    co_return;
  }
  // With no token to test, a products request tells a signed-out user from an unreachable panel.
  bool reachable = co_await checkServerReachable();
  if (!alive) co_return;
  set(reachable ? AuthStatus::unauthenticated : AuthStatus::offline);
  notifyListeners();
}

Task<bool> AuthController::checkServerReachable() {
  try {
    co_await products_.fetchProducts();
    co_return true;
  } catch (const ApiError& e) {
    // Any HTTP status proves the panel was reached, even 500.
    co_return e.status.has_value();
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    co_return false;
  }
}

Task<void> AuthController::retryBootstrap() {
  const LifetimeToken alive = lifetime_.token();
  retrying_ = true;
  notifyListeners();
  try {
    co_await bootstrapSession();
  } catch (...) {
    // The flag is cleared on the failing path too, or the retry would seem to run forever.
    if (alive) {
      retrying_ = false;
      notifyListeners();
    }
    throw;
  }
  if (!alive) co_return;
  retrying_ = false;
  notifyListeners();
}

Task<void> AuthController::finishLogin(Session session) {
  const LifetimeToken alive = lifetime_.token();
  // Raised before the first wait, so a clean-up already under way sees a newer session and spares
  // its profile.
  ++session_;
  // Held in memory before it is saved, so requests made during the save already carry it.
  holdToken(session.accessToken);
  co_await env_.settings->saveAccessToken(session.accessToken);
  if (!alive) co_return;
  message_.reset();
  set(AuthStatus::authenticated);
  notifyListeners();
  co_await loadProfile();
}

Task<void> AuthController::loadProfile() {
  const LifetimeToken alive = lifetime_.token();
  const int session = session_;
  // A load running now stands in for a reload still waiting.
  profileRetry_.stop();
  ++profileLoads_;
  std::optional<UserProfile> fetched;
  bool forbidden = false;
  // A cancellation is kept until the counter is lowered. Thrown on at once, it would leave
  // profileLoads_ raised and block every later retry.
  std::exception_ptr cancelled;
  try {
    fetched = co_await profiles_.fetchProfile();
  } catch (const ApiError& e) {
    forbidden = e.status == 403;
  } catch (const Cancelled&) {
    cancelled = std::current_exception();
  } catch (...) {
    // The profile stays as it was.
  }
  if (!alive) {
    if (cancelled) std::rethrow_exception(cancelled);
    co_return;
  }
  --profileLoads_;
  if (cancelled) std::rethrow_exception(cancelled);
  // A load begun in session 1 that ends in session 2 neither stores its profile nor ends the
  // session on a 403.
  const bool current = session == session_;
  if (fetched && current) {
    profile_ = std::move(fetched);
    stopProfileRetry();
  }
  if (forbidden && current) {
    co_await logoutCleanup();
    if (!alive) co_return;
    set(AuthStatus::unauthenticated);
  } else {
    // Also after an older session's load: the current one may have failed
    // while this one still ran.
    scheduleProfileRetry();
  }
  notifyListeners();
}

void AuthController::scheduleProfileRetry() {
  // Only a session stuck without its profile waits for a reload.
  if (status_ != AuthStatus::authenticated || profile_ || profileLoads_ > 0 || profileRetry_.active()) return;
  // The waits run 2000, 4000, 8000, 16000, then 30000, since 32000 is over the limit.
  const Clock::Duration wait = profileRetryWait_;
  profileRetryWait_ = std::min(wait * 2, kProfileRetryTimings.longest);
  profileRetry_.once(wait, [this] {
    // Asked again when the timer fires, since status, profile and running loads may have changed
    // during the wait.
    if (status_ == AuthStatus::authenticated && !profile_ && profileLoads_ == 0) spawn(loadProfile());
  });
}

// Also returns the wait to its first value. loadProfile stops just the timer at its start, so
// repeated failures keep lengthening the wait.
void AuthController::stopProfileRetry() {
  profileRetry_.stop();
  profileRetryWait_ = kProfileRetryTimings.first;
}

Task<void> AuthController::logout() {
  const LifetimeToken alive = lifetime_.token();
  try {
    // A failed request does not keep the user signed in: the local clean-up follows anyway, except
    // after a cancellation.
    co_await auth_.postLogout();
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
  }
  if (!alive) co_return;
  co_await logoutCleanup();
  if (!alive) co_return;
  message_.reset();
  set(AuthStatus::unauthenticated);
  notifyListeners();
}

Task<void> AuthController::logoutCleanup() {
  const LifetimeToken alive = lifetime_.token();
  const int session = session_;
  // Every end of the session forgets the device key's registration.
  if (env_.resetDeviceKeyRegistration) env_.resetDeviceKeyRegistration();
  stopProfileRetry();
  // Dropped from memory before the first wait, so a request started meanwhile no longer finds it,
  // even if the deletion below fails.
  holdToken(std::nullopt);
  try {
    co_await env_.settings->deleteAccessToken();
  } catch (...) {
  }
  if (!alive) co_return;
  // If the clean-up began in session 3 and a login made it 4, the cookies and profile now belong
  // to the new session and stay.
  if (env_.clearWebCookies && session == session_) {
    try {
      co_await env_.clearWebCookies();
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
    }
  }
  if (alive && session == session_) profile_.reset();
}

void AuthController::onDeviceAccessEnded() {
  // Several refused requests can report the same end; the first one sets this status and the rest
  // stop here.
  if (status_ == AuthStatus::unauthenticated) return;
  if (env_.stopProxyFullReset) env_.stopProxyFullReset();
  // logoutCleanup leaves this message alone, so it stays until the next login or logout clears it.
  message_ = kDeviceAccessEndedMessage;
  set(AuthStatus::unauthenticated);
  // Cleared here because the spawned clean-up reaches the profile only after its waits, and
  // listeners are told now.
  profile_.reset();
  notifyListeners();
  spawn(logoutCleanup());
}

}  // namespace talvero
