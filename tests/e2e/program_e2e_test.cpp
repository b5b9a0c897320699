// The real program (runner + application library, demo flavour) in this
// session, driven from outside with real X input: splash, offline, the
// maximise button on the real window, code login of the demo account through
// profile completion, password login of a full account through the
// device-limit dialog, and the dark theme. The widgets are found on the
// accessibility bus; progress is checked in the fake panel's request log.
// Screenshots go to the artifacts.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <string>

#include "tests/e2e/program_fixture.h"
#include "tests/support/panel/demo_panel.h"

namespace {

using talvero::e2e::awaitRequest;
using talvero::e2e::isMaximized;
using talvero::e2e::Geometry;
using talvero::e2e::geometryOf;
using talvero::e2e::Node;
using talvero::e2e::readFile;
using talvero::e2e::requestsOf;
using talvero::e2e::spinUntil;
using talvero::e2e::storedToken;
using talvero::e2e::UiDriver;
using talvero::testsupport::Answer;
using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;
using namespace std::chrono_literals;

// The panel's first section in the rail.
constexpr const char* kFirstSection = "اشتراک من";

class ProgramE2eTest : public talvero::e2e::ProgramFixture {};

TEST_F(ProgramE2eTest, ShowsTheSplashThenOfflineAndTheMaximiseButtonMaximises) {
  // The panel holds the start-up check for a while, then drops it.
  FakePanel panel;
  panel.onApi("GET", "/products", Answer::dropConnection().after(2500ms));
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(start());
  Geometry g = geometryOf(window_);
  EXPECT_EQ(g.width, 1280);
  EXPECT_EQ(g.height, 720);
  ASSERT_TRUE(awaitRequest(panel, "GET", "/products")) << "the program never reached the fake panel";
  EXPECT_FALSE(ui_->find("push button", "تلاش مجدد")) << "offline before the check ended";
  shot("e2e-splash", false);  // its spinner runs

  ASSERT_TRUE(waitFor("label", "اتصال به اینترنت برقرار نیست"));
  EXPECT_TRUE(ui_->find("push button", "تلاش مجدد"));
  shot("e2e-offline");

  EXPECT_FALSE(isMaximized(window_));
  ASSERT_NO_FATAL_FAILURE(press("push button", "تمام\u200cصفحه"));
  ASSERT_TRUE(spinUntil([&] { return isMaximized(window_); }, 10000)) << "the window did not maximise";
  EXPECT_TRUE(spinUntil([&] { return geometryOf(window_).width == 1920 && geometryOf(window_).height == 1080; },
                        3000));
  shot("e2e-maximized");
  ASSERT_NO_FATAL_FAILURE(press("push button", "اندازهٔ قبلی"));
  ASSERT_TRUE(spinUntil([&] { return !isMaximized(window_); }, 10000)) << "the window did not restore";
  EXPECT_TRUE(spinUntil([&] { return geometryOf(window_).width == 1280; }, 3000));
}

// The runner's device key in the session keyring (its item, as the runner
// stores it).
const SecretSchema* sealSchema() {
  static const SecretSchema schema = {
      "com.velmarosh.quorvane.Seal",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

bool deviceKeyStored() {
  gchar* secret = secret_password_lookup_sync(sealSchema(), nullptr, nullptr, "key", "seal-v1", nullptr);
  const bool stored = secret != nullptr;
  secret_password_free(secret);
  return stored;
}

// The start-up makes the device key after its session check, unasked: the
// login page is up, and nothing was typed or pressed.
TEST_F(ProgramE2eTest, TheDeviceKeyIsMadeAfterTheStartUpCheck) {
  secret_password_clear_sync(sealSchema(), nullptr, nullptr, "key", "seal-v1", nullptr);
  ASSERT_FALSE(deviceKeyStored());
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(awaitRequest(panel, "GET", "/products", 20000)) << "the program never reached the fake panel";
  ASSERT_NO_FATAL_FAILURE(awaitPhoneStep());
  EXPECT_TRUE(spinUntil(deviceKeyStored, 20000)) << "no device key in the keyring";
}

TEST_F(ProgramE2eTest, CodeLoginOfTheDemoAccountCompletesTheProfile) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(start());

  // No stored token: the product list decides, and the login page shows.
  auto products = awaitRequest(panel, "GET", "/products", 20000);
  ASSERT_TRUE(products) << "the program never reached the fake panel";
  EXPECT_TRUE(products->header("X-Install-Id").has_value());
  EXPECT_FALSE(products->bearerToken().has_value());
  ASSERT_NO_FATAL_FAILURE(awaitPhoneStep());
  Node phone = ui_->find("text");
  ASSERT_TRUE(phone);
  EXPECT_FALSE(phone.focused) << "the phone field has no autofocus";
  shot("e2e-login-phone");

  fill(phone, DemoPanel::kDemoPhone);
  ASSERT_NO_FATAL_FAILURE(press("push button", "ادامه"));
  auto requestCode = awaitRequest(panel, "POST", "/auth/request-code");
  ASSERT_TRUE(requestCode);
  EXPECT_EQ(requestCode->json().dump(), R"({"phone":"09121234567"})");

  // The code step: its field takes the focus, the 5th digit submits.
  ASSERT_TRUE(waitFor("label", "کد تأیید"));
  Node code = ui_->find("text");
  ASSERT_TRUE(code);
  EXPECT_TRUE(ui_->showsText(DemoPanel::kDemoPhone)) << "the code step names the number";
  EXPECT_TRUE(spinUntil([&] { return ui_->refresh(code).focused; }, 3000))
      << "the code field did not take the focus";
  shot("e2e-login-code");
  if (!ui_->refresh(code).focused) ui_->click(code);
  UiDriver::type("12345");
  auto verify = awaitRequest(panel, "POST", "/auth/verify-code");
  ASSERT_TRUE(verify) << "the fifth digit did not submit";
  auto body = verify->json();
  EXPECT_EQ(body.value("phone", ""), DemoPanel::kDemoPhone);
  EXPECT_EQ(body.value("code", ""), "12345");
  ASSERT_TRUE(body.contains("devicePublicKey") && body["devicePublicKey"].is_string());
  const std::string publicKey = body["devicePublicKey"].get<std::string>();
  EXPECT_FALSE(publicKey.empty());

  // The session took the demo account's free slot; the profile is incomplete.
  ASSERT_TRUE(waitFor("label", "تکمیل پروفایل"));
  EXPECT_EQ(requestsOf(panel, "POST", "/auth/verify-code").size(), 1u);
  auto devices = demo.devicesOf(DemoPanel::kDemoPhone);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[1].publicKey, publicKey);
  auto token = storedToken();
  ASSERT_TRUE(token) << "the session's token is not in the keyring";
  EXPECT_TRUE(demo.isSessionValid(*token));
  auto profileGet = awaitRequest(panel, "GET", "/profile");
  ASSERT_TRUE(profileGet);
  EXPECT_EQ(profileGet->bearerToken(), token);
  EXPECT_TRUE(ui_->showsText("آیدی تلگرام"));
  shot("e2e-profile-completion");

  // Saving with empty fields sends nothing and names each field.
  ASSERT_NO_FATAL_FAILURE(press("push button", "ذخیره و ادامه"));
  EXPECT_TRUE(waitFor("alert", "نام را وارد کنید"));
  EXPECT_TRUE(ui_->find("alert", "نام خانوادگی را وارد کنید"));
  EXPECT_TRUE(ui_->find("alert", "آیدی را وارد کنید"));
  EXPECT_TRUE(requestsOf(panel, "PATCH", "/profile").empty());
  shot("e2e-profile-errors");

  fill(ui_->find("text", "", 0), "Sara");
  fill(ui_->find("text", "", 1), "Karimi");
  ASSERT_NO_FATAL_FAILURE(press("toggle button", "بله"));
  ASSERT_TRUE(waitFor("label", "آیدی بله"));
  fill(ui_->find("text", "", 2), "sara_k");
  shot("e2e-profile-filled");
  ASSERT_NO_FATAL_FAILURE(press("push button", "ذخیره و ادامه"));

  auto patch = awaitRequest(panel, "PATCH", "/profile");
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->json().dump(),
            R"({"firstName":"Sara","lastName":"Karimi","contactType":"bale","contactId":"sara_k"})");
  EXPECT_EQ(patch->bearerToken(), token);

  // The reloaded profile is complete: the gate moves on to the panel.
  ASSERT_TRUE(waitFor("push button", kFirstSection));
  auto profile = demo.profileOf(DemoPanel::kDemoPhone);
  ASSERT_TRUE(profile);
  EXPECT_EQ((*profile)["profileComplete"], true);
  EXPECT_EQ(requestsOf(panel, "GET", "/profile").size(), 2u);
  shot("e2e-panel-after-profile");
}

TEST_F(ProgramE2eTest, PasswordLoginOfAFullAccountFreesADevice) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  const auto before = demo.devicesOf(DemoPanel::kFullPhone);
  ASSERT_EQ(before.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(awaitPhoneStep());

  ASSERT_NO_FATAL_FAILURE(press("push button", "ورود با رمز عبور"));
  ASSERT_TRUE(waitFor("label", "رمز عبور"));
  EXPECT_TRUE(ui_->find("push button", "ورود با کد پیامکی"));
  fill(ui_->find("text"), DemoPanel::kFullPhone);
  Node password = ui_->find("password text");
  ASSERT_TRUE(password);
  fill(password, demo.options().password, true);
  shot("e2e-login-password");
  UiDriver::key("Return");  // the password field submits

  auto login = awaitRequest(panel, "POST", "/auth/password-login");
  ASSERT_TRUE(login);
  auto body = login->json();
  EXPECT_EQ(body.value("phone", ""), DemoPanel::kFullPhone);
  EXPECT_EQ(body.value("password", ""), demo.options().password);
  ASSERT_TRUE(body.contains("devicePublicKey") && body["devicePublicKey"].is_string());
  const std::string publicKey = body["devicePublicKey"].get<std::string>();

  // Both slots are taken: the dialog lists them.
  ASSERT_TRUE(waitFor("label", "سقف دستگاهها پر است"));
  for (const auto& device : before) EXPECT_TRUE(ui_->showsText(device.label)) << device.label;
  EXPECT_FALSE(storedToken()) << "a pending login stored a token";
  shot("e2e-device-limit");

  ASSERT_NO_FATAL_FAILURE(press("push button", "خروج از این دستگاه", 0));
  auto freeDevice = awaitRequest(panel, "POST", "/auth/free-device");
  ASSERT_TRUE(freeDevice);
  auto bearer = freeDevice->bearerToken();
  ASSERT_TRUE(bearer);
  EXPECT_EQ(bearer->rfind("pend-", 0), 0u) << "free-device must carry the pending token, got " << *bearer;
  EXPECT_EQ(freeDevice->json().value("deviceId", ""), before[0].id);
  EXPECT_EQ(freeDevice->json().value("devicePublicKey", ""), publicKey);

  // The account is complete: logged in, on the panel.
  ASSERT_TRUE(waitFor("push button", kFirstSection));
  EXPECT_FALSE(ui_->showsText("سقف دستگاهها پر است"));
  auto after = demo.devicesOf(DemoPanel::kFullPhone);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].id, before[1].id);
  EXPECT_EQ(after[1].publicKey, publicKey);
  auto token = storedToken();
  ASSERT_TRUE(token);
  EXPECT_TRUE(demo.isSessionValid(*token));
  shot("e2e-logged-in");
}

TEST_F(ProgramE2eTest, DarkThemeFromTheSettingsAndTheTitleBarToggle) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  presetSettings(R"({"theme_mode":"dark"})");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(awaitPhoneStep());
  EXPECT_TRUE(waitFor("push button", "حالت روشن")) << "the title bar offers the light theme";
  shot("e2e-login-phone-dark");

  fill(ui_->find("text"), DemoPanel::kDemoPhone);
  ASSERT_NO_FATAL_FAILURE(press("push button", "ادامه"));
  ASSERT_TRUE(waitFor("label", "کد تأیید"));
  shot("e2e-login-code-dark");

  // The title bar's toggle turns the theme light and stores it.
  ASSERT_NO_FATAL_FAILURE(press("push button", "حالت روشن"));
  EXPECT_TRUE(spinUntil(
      [&] {
        auto stored = nlohmann::json::parse(readFile(settingsPath()), nullptr, false);
        return stored.is_object() && stored.value("theme_mode", "") == "light";
      },
      10000))
      << readFile(settingsPath());
  EXPECT_TRUE(waitFor("push button", "حالت تیره"));
  EXPECT_TRUE(ui_->showsText("کد تأیید")) << "the code step survives the theme change";
  shot("e2e-login-code-light-after-toggle");
}

}  // namespace
