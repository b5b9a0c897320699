/*
 * Runs one tab's session as a set of coroutines. The start reads the token, waits for the cookie
 * reset, writes the cookies, turns ready and starts the heartbeat, which then checks the
 * subscription and writes the cookies again at each tick. Outcomes land in plain fields and
 * listeners are notified to read them. closeTabView() is the session's one path to onClose and
 * takes it at most once. Since dispose() can come during a wait, coroutines that go on to use the
 * session's fields test a lifetime token first.
 */
#include "app/services/browser/service_session.h"

#include "app/core/session/session_requests.h"
#include "app/core/subscriptions/subscriptions_repository.h"
#include "app/services/browser/browser_tabs.h"
#include "app/services/browser/web_address.h"
#include "app/services/service_cookies.h"
#include "talvero/build_config.h"

namespace talvero {

namespace {

// Not an ApiError, so runStart() shows the general setup text for it and never the internal
// wording, such as "choice refused".
struct PlainError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

ServiceSession::ServiceSession(Subscription subscription, Workspace workspace, ServiceSessionDeps deps,
                               OnClose onClose)
    : subscription_(std::move(subscription)),
      workspace_(std::move(workspace)),
      deps_(std::move(deps)),
      onClose_(std::move(onClose)),
      hosts_(ServiceHosts::fromCookieDomain(workspace_.cookieDomain)) {
  if constexpr (build::kDemoFlavour) {
    // Tests of the whole program shorten the period; a release build never.
    if (deps_.timing.heartbeat == ServiceSessionTiming{}.heartbeat) {
      if (const char* ms = g_getenv("TALVERO_DEMO_HEARTBEAT_MS")) {
        const long long value = g_ascii_strtoll(ms, nullptr, 10);
        // Text without a leading number reads as 0 and leaves the five minutes in place; "500"
        // gives half a second.
        if (value > 0) deps_.timing.heartbeat = std::chrono::milliseconds(value);
      }
    }
  }
}

ServiceSession::~ServiceSession() { dispose(); }

void ServiceSession::dispose() {
  // The lifetime ends first, so whatever a cancel wakes already finds its token dead. A second
  // call does no more harm than the first: the tab view calls this, and so does the destructor.
  lifetime_.end();
  if (heartbeat_) heartbeat_->cancel();
  if (loadingTimer_) loadingTimer_->cancel();
}

engine::WebViewEnvironment* ServiceSession::environment() const {
  return deps_.environment ? deps_.environment() : nullptr;
}

std::string ServiceSession::cookieAddress() const {
  auto address = parseWebAddress(workspace_.url);
  return address ? address->scheme + "://" + address->host + "/" : std::string();
}

void ServiceSession::startTabSession() { spawn(runStart()); }

void ServiceSession::retrySetup() {
  setupError_.reset();
  notifyListeners();
  startTabSession();
}

Task<void> ServiceSession::runStart() {
  LifetimeToken alive = lifetime_.token();
  try {
    auto token = co_await deps_.readToken();
    if (!alive) co_return;
    if (!token || token->empty()) throw ApiError(service_texts::kLoginAgain);
    // The reset deletes every web-view cookie, so cookies written before it finished would be lost
    // with the rest.
    if (deps_.cookieReset) co_await *deps_.cookieReset;
    if (!alive) co_return;
    co_await setSessionCookies(token);
    if (!alive) co_return;
    // Set only after the cookies are stored: the tab view creates its web view on ready, and the
    // first request needs them.
    ready_ = true;
    notifyListeners();
    // A repeated start must not leave two heartbeats running side by side.
    if (heartbeat_) heartbeat_->cancel();
    heartbeat_ = std::make_unique<CancelSource>();
    spawn(runHeartbeat(heartbeat_->token()), heartbeat_->token());
  } catch (const ApiError& error) {
    if (!alive) co_return;
    setupError_ = error.message;
    notifyListeners();
  } catch (...) {
    if (!alive) co_return;
    setupError_ = service_texts::kSetupFailed;
    notifyListeners();
  }
}

Task<bool> ServiceSession::setServiceCookie(std::string name, std::string value) {
  auto* env = environment();
  if (!env) co_return false;
  engine::WebCookie cookie;
  cookie.uri = cookieAddress();
  cookie.name = std::move(name);
  cookie.value = std::move(value);
  cookie.domain = workspace_.cookieDomain;
  cookie.maxAgeSeconds = deps_.timing.cookieMaxAgeSeconds;
  co_return co_await callback<bool>([env, cookie](Resolver<bool> done) { env->setCookie(cookie, done); });
}

Task<void> ServiceSession::setSessionCookies(std::optional<std::string> token) {
  LifetimeToken alive = lifetime_.token();
  // The heartbeat passes no token, so each tick reads the current one and a renewed token reaches
  // the cookie. By default a cookie lasts 3600 s and a tick comes every 300 s, so it is renewed
  // about twelve times over before it could expire.
  if (!token) token = co_await deps_.readToken();
  if (!alive) co_return;
  if (!token || token->empty()) throw ApiError(service_texts::kLoginAgain);
  if (!co_await setServiceCookie(kUserCookie, *token)) throw PlainError(std::string(kUserCookie) + " refused");
  // A workspace link has no choice cookie to set, so the user cookie alone is enough.
  if (!alive || isWorkspaceLink(workspace_)) co_return;
  if (!co_await setServiceCookie(workspace_.choiceCookie, subscription_.id)) throw PlainError("choice refused");
}

// The period runs on its own: each tick is started and not waited for, so a
// tick that takes long or never ends holds back no later one.
Task<void> ServiceSession::runHeartbeat(CancelToken cancel) {
  LifetimeToken alive = lifetime_.token();
  const std::chrono::milliseconds period = deps_.timing.heartbeat;
  for (;;) {
    co_await delay(period);
    if (!alive || closed_ || cancel->cancelled()) co_return;
    spawn(heartbeatTick(), cancel);
  }
}

Task<void> ServiceSession::heartbeatTick() {
  LifetimeToken alive = lifetime_.token();
  try {
    HeartbeatRepository repository(*deps_.api);
    HeartbeatResult result = co_await repository.fetchHeartbeat(subscription_.id);
    if (!alive) co_return;
    if (!result.isActive) {
      closeTabView(service_texts::kInactive);
      co_return;
    }
    co_await setSessionCookies();
  } catch (const ApiError& error) {
    // Only a 401 closes the tab here, without a message; other failures leave it open for the next
    // tick.
    if (alive && error.status == 401) closeTabView();
  } catch (...) {
    // the next tick tries again
  }
}

void ServiceSession::closeTabView(std::optional<std::string> message) {
  if (closed_ || !lifetime_.token()) return;
  closed_ = true;
  if (heartbeat_) heartbeat_->cancel();
  LifetimeToken alive = lifetime_.token();
  // onClose runs after a yield, so the caller, perhaps a web view callback, returns before its tab
  // is taken down. The values are passed as parameters, not captures, because the lambda object is
  // gone at the end of this statement while the coroutine still runs.
  spawn([](LifetimeToken alive, OnClose onClose, std::optional<std::string> message) -> Task<void> {
    co_await yieldNow();
    if (alive && onClose) onClose(message);
  }(alive, onClose_, std::move(message)));
}

void ServiceSession::sessionEnded() { spawn(runSessionEnded()); }

Task<void> ServiceSession::runSessionEnded() {
  LifetimeToken alive = lifetime_.token();
  try {
    SubscriptionsRepository repository(*deps_.api);
    // The list is not used, and a failed request closes the tab just the same. If the heartbeat
    // closed it meanwhile, closeTabView() returns at once.
    co_await repository.fetchMySubscriptions();
  } catch (...) {
  }
  if (alive) closeTabView(service_texts::kSessionEnded);
}

void ServiceSession::setTabLoading(bool on) {
  // Each call drops the running limit, so a load that starts at 0 s and again at 10 s is cut off
  // at 35 s with the default 25 s, not at 25 s. Listeners hear only of a real change.
  if (loadingTimer_) loadingTimer_->cancel();
  loadingTimer_.reset();
  if (!lifetime_.token()) return;
  if (on) {
    loadingTimer_ = std::make_unique<CancelSource>();
    spawn(runLoadingLimit(loadingTimer_->token()), loadingTimer_->token());
  }
  if (on != loading_) {
    loading_ = on;
    notifyListeners();
  }
}

Task<void> ServiceSession::runLoadingLimit(CancelToken cancel) {
  LifetimeToken alive = lifetime_.token();
  co_await delay(deps_.timing.loadingLimit);
  if (alive && !cancel->cancelled()) setTabLoading(false);
}

void ServiceSession::setLoadError(bool shown) {
  if (shown == loadError_ || !lifetime_.token()) return;
  loadError_ = shown;
  notifyListeners();
}

}  // namespace talvero
