/*
 * Builds the session controller from the application-wide API client and settings store, plus
 * callbacks into the proxy, cookie and secure storage code. The environment is filled before it is
 * moved into the controller, and bootstrapSession is spawned last, so the caller gets the
 * controller without waiting for it to finish.
 */
#include "app/core/session/auth_controller.h"
#include "app/services/proxy/controller/proxy_controller.h"
#include "app/services/proxy/sealed/proxy_repository.h"

namespace talvero {

std::unique_ptr<AuthController> createAuthController() {
  AuthEnvironment environment;
  environment.api = &ApiClient::instance();
  environment.settings = &SettingsStore::instance();
  environment.isVpnActive = [] { return isVpnActive(); };
  environment.clearWebCookies = [] { return clearWebCookies(); };
  environment.stopProxyFullReset = [] { spawn(ProxyController::instance().stopProxy(true)); };
  environment.resetDeviceKeyRegistration = [] { ProxyRepository::resetDeviceKeyRegistration(); };
  environment.hasSecureStorage = [] { return engine::plugins().secureStorage() != nullptr; };
  auto controller = std::make_unique<AuthController>(std::move(environment));
  spawn(controller->bootstrapSession());
  return controller;
}

}  // namespace talvero
