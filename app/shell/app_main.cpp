// The application library's entry points, called by the engine's view in
// the runner's process.
#include <gtkmm.h>

#include <malloc.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/core/notifiers/notifier_tasks.h"
#include "app/core/device_key/device_key_client.h"
#include "app/core/session/auth_controller.h"
#include "app/core/session/session_requests.h"
#include "app/core/settings/settings_store.h"
#include "app/core/api/process_config.h"
#include "app/core/update/update_check.h"
#include "app/core/update/update_repository.h"
#include "app/ui/kit/accessible_states.h"
#include "app/account/login/login_page.h"
#include "app/account/profile/profile_page.h"
#include "app/shell/root/app_logo.h"
#include "app/shell/root/app_root.h"
#include "app/shell/panel/panel_shell.h"
#include "app/ui/theme/fonts.h"
#include "app/ui/theme/theme_controller.h"
#include "app/ui/theme/theme_install.h"
#include "app/services/hub/open_service_hub.h"
#include "app/services/proxy/controller/proxy_controller.h"
#include "app/services/proxy/sealed/proxy_repository.h"
#include "engine/host.h"
#include "engine/messenger.h"
#include "engine/plugins.h"

namespace talvero {

namespace {

// The interface bindings: gtkmm over the engine's GTK, right to left before
// any widget exists, the bundle's fonts and the one stylesheet.
void initialiseBindings() {
  static bool done = false;
  if (done) return;
  done = true;
  Gtk::Main::init_gtkmm_internals();
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_RTL);
  repairAccessibleStates();
  registerBundleFonts();
  installAppThemeLightFirst();
}

// The objects of the run, composed once and handed down by reference. Kept
// for the process: the proxy controller and the hub answer the engine until
// it ends, and the session's client outlives the root widget's controllers.
struct AppComposition {
  // The engine's: the messenger to the runner (the seal channel) and the
  // platform plugins (keyring, web views, URL launcher).
  engine::BinaryMessenger& messenger;
  engine::PluginRegistry& plugins;
  SettingsStore settings{settingsOptions(plugins)};
  ApiClient api{apiConfig(settings)};
  DeviceKeyRegistration deviceKey;
  ProxyController proxy{proxyOptions(api, settings, deviceKey, messenger, plugins)};
  OpenServiceHub hub;
  AppNotifiers notifiers;
  TitleBarHooksSlot titleBarHooks;
  UpdateCheck update{[this]() -> Task<std::optional<std::string>> {
    UpdateRepository repository(api);
    co_return co_await repository.fetchLatestVersion();
  }};
  // GET /inbox through the run's client into the inbox counts; the shell and
  // the pages that move gifts or invitations run it.
  std::function<Task<void>()> refreshInbox{[this] {
    return refreshInboxCountsWith([this] { return api.apiGet("/inbox"); }, notifiers.inboxRefreshOrder());
  }};

  AppComposition(engine::BinaryMessenger& messenger, engine::PluginRegistry& plugins)
      : messenger(messenger), plugins(plugins) {}

  static SettingsStore::Options settingsOptions(engine::PluginRegistry& plugins) {
    SettingsStore::Options options;
    options.secureStorage = plugins.secureStorage();
    return options;
  }
  static ApiConfig apiConfig(SettingsStore& settings) {
    ApiConfig config = processApiConfig();
    config.settings = &settings;
    config.rootsAreProcessDefault = true;
    return config;
  }
  static ProxyController::Options proxyOptions(ApiClient& api, SettingsStore& settings,
                                               DeviceKeyRegistration& deviceKey,
                                               engine::BinaryMessenger& messenger, engine::PluginRegistry& plugins) {
    ProxyController::Options options;
    options.api = &api;
    options.settings = &settings;
    options.webView = plugins.webViewEnvironment();
    options.repository.messenger = &messenger;
    options.repository.registration = &deviceKey;
    options.launcher.messenger = &messenger;
    return options;
  }
};

// Then the start-up's temporary memory (the stylesheet's text, parsed
// answers, the device key's work) goes back to the system.
Task<void> warmUpDeviceKey(engine::BinaryMessenger& messenger) {
  co_await getDevicePublicKey(messenger);
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) -> gboolean {
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

// Every panel call carries the install identifier: read from its file on a
// worker beside the keyring's read, before the check's first call asks.
Task<void> readInstallIdAhead(SettingsStore& settings) {
  try {
    co_await settings.cachedInstallId();
  } catch (...) {
  }
}

// The session check, then the device key (the runner reads it from the
// keyring, and creates it on a first run): the key is only needed at login,
// and its keyring read would hold up the check's own before the first page.
Task<void> checkSessionThenWarmUpDeviceKey(AuthController& auth, engine::BinaryMessenger& messenger) {
  std::exception_ptr failed;
  try {
    co_await auth.bootstrapSession();
  } catch (...) {
    failed = std::current_exception();
  }
  spawn(warmUpDeviceKey(messenger));
  if (failed) std::rethrow_exception(failed);
}

// The session controller over the run's client, settings and proxy; starts
// the session check without waiting.
std::unique_ptr<AuthController> createAuthController(AppComposition& app) {
  AuthEnvironment environment;
  environment.api = &app.api;
  environment.settings = &app.settings;
  environment.isVpnActive = [] { return isVpnActive(); };
  environment.clearWebCookies = [web = app.plugins.webViewEnvironment()] { return clearWebCookies(web); };
  environment.stopProxyFullReset = [proxy = &app.proxy] { spawn(proxy->stopProxy(true)); };
  environment.resetDeviceKeyRegistration = [deviceKey = &app.deviceKey] { deviceKey->registered = false; };
  environment.hasSecureStorage = [plugins = &app.plugins] { return plugins->secureStorage() != nullptr; };
  auto controller = std::make_unique<AuthController>(std::move(environment));
  spawn(checkSessionThenWarmUpDeviceKey(*controller, app.messenger));
  return controller;
}

std::unique_ptr<ThemeController> makeThemeController(SettingsStore& settings) {
  ThemeModeStore store;
  store.read = [&settings] { return settings.getSetting(kThemeModeKey); };
  store.write = [&settings](std::string value) { return settings.setSetting(kThemeModeKey, std::move(value)); };
  return createThemeController(std::move(store));
}

// Under TALVERO_FIRST_FRAME_MARK (set by the start-up benchmark only), prints
// "talvero-first-frame <name> <monotonic µs>" once the frame clock has
// painted the frame that first drew the page.
void markFirstPaintedFrame(Gtk::Widget& page, const char* name) {
  if (!g_getenv("TALVERO_FIRST_FRAME_MARK")) return;
  struct Mark {
    static void afterPaint(GdkFrameClock* clock, gpointer data) {
      std::printf("talvero-first-frame %s %lld\n", static_cast<const char*>(data),
                  static_cast<long long>(g_get_monotonic_time()));
      std::fflush(stdout);
      g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(afterPaint), data);
    }
    static gboolean drawn(GtkWidget* widget, cairo_t*, gpointer data) {
      g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(drawn), data);
      if (GdkFrameClock* clock = gtk_widget_get_frame_clock(widget)) {
        g_signal_connect(clock, "after-paint", G_CALLBACK(afterPaint), data);
      }
      return FALSE;
    }
  };
  g_signal_connect(page.gobj(), "draw", G_CALLBACK(Mark::drawn), const_cast<char*>(name));
}

// The screens the gate shows besides its own.
AuthGate::Pages gatePages(AppComposition& app, ThemeController* theme) {
  LogoFactory logo = [](int size) -> Gtk::Widget* { return Gtk::make_managed<AppLogo>(size); };
  AuthGate::Pages pages;
  pages.login = [logo, messenger = &app.messenger](AuthController& auth) -> Gtk::Widget* {
    LoginPageParams params;
    params.auth = &auth;
    params.publicKey = [messenger] { return getDevicePublicKey(*messenger); };
    params.makeLogo = logo;
    auto* page = Gtk::make_managed<LoginPage>(std::move(params));
    markFirstPaintedFrame(*page, "login");
    return page;
  };
  pages.profileCompletion = [logo](AuthController& auth) -> Gtk::Widget* {
    return Gtk::make_managed<ProfileCompletionPage>(auth, logo);
  };
  pages.panelShell = [&app, theme](AuthController& auth) -> Gtk::Widget* {
    PanelShellParams params;
    params.environment.auth = &auth;
    params.environment.api = &app.api;
    params.environment.settings = &app.settings;
    params.environment.proxy = &app.proxy;
    params.environment.hub = &app.hub;
    params.environment.update = &app.update;
    params.environment.webViews = app.plugins.webViewEnvironment();
    params.environment.urlLauncher = app.plugins.urlLauncher();
    params.environment.notifiers = &app.notifiers;
    params.environment.titleBarHooks = &app.titleBarHooks;
    params.environment.refreshInbox = app.refreshInbox;
    params.theme = theme;
    return Gtk::make_managed<PanelShell>(std::move(params));
  };
  return pages;
}

// The first API client needs GIO's TLS backend (a module that takes ~10 ms
// to load) before the first screen shows: a worker loads it meanwhile. The
// client then makes its roots the default database, so no connection of the
// process reads the system's trust store.
void preloadTlsBackend() {
  GThread* thread = g_thread_try_new(
      "tls-backend",
      [](gpointer) -> gpointer {
        g_tls_backend_get_default();
        return nullptr;
      },
      nullptr, nullptr);
  if (thread) g_thread_unref(thread);
}

Task<void> appMain(engine::AppHost* host) {
  // The session check goes first: its keyring read and request run while the
  // bindings, fonts and stylesheet load. Lives for the process (see
  // AppComposition); the static keeps it reachable, so leak checkers do not
  // count it.
  static AppComposition* const app = new AppComposition(*host->messenger, *host->plugins);
  // The panel's connection opens now, beside the keyring read, whichever
  // call the check then makes; with a VPN up the check calls nothing.
  if (!isVpnActive()) app->api.preconnect();
  spawn(readInstallIdAhead(app->settings));
  auto auth = createAuthController(*app);
  initialiseBindings();
  try {
    co_await clearWebCookies(app->plugins.webViewEnvironment());
  } catch (...) {
  }
  auto theme = makeThemeController(app->settings);
  ThemeController* themeController = theme.get();
  auto* root =
      Gtk::make_managed<AppRoot>(std::move(auth), std::move(theme), app->hub, app->titleBarHooks, app->messenger,
                                 gatePages(*app, themeController));
  Gtk::Container* slot = Glib::wrap(GTK_CONTAINER(host->slot));
  slot->add(*root);
  root->show_all();
}

}  // namespace

}  // namespace talvero

extern "C" __attribute__((visibility("default"))) void talvero_app_main(talvero::engine::AppHost* host) {
  talvero::preloadTlsBackend();
  talvero::spawn(talvero::appMain(host));
}

// Kept in the library; the runner never selects it.
extern "C" __attribute__((visibility("default"))) void talvero_app_blocked_main(talvero::engine::AppHost* host) {
  talvero::initialiseBindings();
  auto* box = Gtk::make_managed<Gtk::Box>();
  Glib::wrap(GTK_CONTAINER(host->slot))->add(*box);
  box->show();
}
