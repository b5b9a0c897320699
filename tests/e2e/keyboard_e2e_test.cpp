// The real program used with the keyboard alone (X key events through
// xdotool, no pointer): the login, every section through the rail at
// 1280 px and through the bottom bar and the menu sheet at 600 px, a wallet
// top-up (paid in a stand-in browser) and the payment sheet up to its
// gateway, the update offer dismissed with its own
// button, a service opened, its tabs switched and the browser closed; the
// focused widget, read on the accessibility bus, is checked at each step.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/program_fixture.h"
#include "tests/support/panel/demo_panel.h"
#include "tests/support/panel_tests/https_client.h"
#include "tests/support/text/without_zwnj.h"

namespace {

using talvero::e2e::Node;
using talvero::e2e::spinUntil;
using talvero::e2e::UiDriver;
using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;
using talvero::testsupport::HttpsClient;
using talvero::testsupport::withoutZwnj;

using talvero::e2e::kSections;
constexpr const char* kAssistant = "دستیار هوشمند پلاس";
constexpr const char* kStudio = "استودیو تصویرسازی";
// The role of a navigation item (rail, bottom bar, menu); a section's
// header carries the same name as a heading.
constexpr const char* kItem = "push button";

class KeyboardE2eTest : public talvero::e2e::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    usePrivateFolders();
    // The desktop's browser: a stand-in that writes down the gateway's
    // address.
    opened_ = installOpenerStandIn({"x-scheme-handler/http", "x-scheme-handler/https"});
  }

  // The first address the program handed to the desktop's browser.
  std::string awaitOpenedUrl() {
    std::string text;
    EXPECT_TRUE(spinUntil([&] { return (text = talvero::e2e::readFile(opened_)).find('\n') != std::string::npos; },
                          30000))
        << "no address was opened";
    return text.substr(0, text.find('\n'));
  }

  // The browser pays the order at the gateway page of url.
  void payAtGateway(const FakePanel& panel, const std::string& url) {
    ASSERT_EQ(url.rfind(panel.origin() + "/demo-gateway?order=", 0), 0u) << url;
    HttpsClient browser(dir_ + "/data/demo-panel-ca.pem");
    auto page = browser.get(url);
    ASSERT_EQ(page.status, 200u) << page.error << page.body;
    std::smatch link;
    const std::regex href("href=\"(/demo-gateway/settle\\?order=[^\"&]+)&amp;outcome=paid\"");
    ASSERT_TRUE(std::regex_search(page.body, link, href)) << page.body;
    auto settled = browser.get(panel.origin() + link[1].str() + "&outcome=paid");
    ASSERT_EQ(settled.status, 200u) << settled.error << settled.body;
  }

  std::string opened_;

  // Whether the focused node is named `name` (a badge after it allowed:
  // "هدیه، ۲ مورد"; empty: any name) and, when `role` is given, has that
  // role.
  static bool named(const Node& n, const std::string& name, const std::string& role = {}) {
    if (!n || (!role.empty() && n.role != role)) return false;
    if (name.empty()) return true;
    const std::string have = withoutZwnj(n.name), want = withoutZwnj(name);
    return have == want || have.rfind(want + "،", 0) == 0;
  }

  // Waits until the focus is on that widget.
  ::testing::AssertionResult focusIs(const std::string& name, const std::string& role = {}, int ms = 5000) {
    Node n;
    if (spinUntil([&] { return named(n = ui_->focused(), name, role); }, ms)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "focus on [" << n.role << "] '" << n.name << "', wanted '" << name << "'";
  }

  // Presses `key` (Tab, shift+Tab, an arrow) until the focus is on that
  // widget, at most `times` presses.
  ::testing::AssertionResult moveFocusTo(const std::string& name, const std::string& key = "Tab", int times = 40,
                                         const std::string& role = {}) {
    Node n = ui_->focused();
    std::string path;  // where each press left the focus
    for (int i = 0; i <= times; ++i) {
      if (named(n, name, role)) return ::testing::AssertionSuccess();
      UiDriver::key(key);
      // The focus moves within the main loop's next turns.
      const Node before = n;
      spinUntil([&] { return (n = ui_->focused()).name != before.name || n.rect.x != before.rect.x ||
                             n.rect.y != before.rect.y; },
                1000);
      path += " > [" + n.role + "] '" + n.name + "' " + std::to_string(n.rect.x) + "," + std::to_string(n.rect.y);
    }
    return ::testing::AssertionFailure() << "after " << times << " x " << key << " the focus is on [" << n.role
                                         << "] '" << n.name << "', not on '" << name << "'; path:" << path;
  }

  // A section's page shows: its header label besides its navigation item,
  // or a text only that page shows.
  bool sectionShowing(const std::string& label) {
    if (labelsShowing(label) >= 2) return true;
    if (label == "پنل سازمانی") return static_cast<bool>(ui_->find("label", "شرکت نمونهٔ آریا"));
    if (label == "پشتیبان چت") {
      return static_cast<bool>(ui_->find("label", "قابلیت پشتیبان چت")) ||
             static_cast<bool>(ui_->find("label", "گفتگوهای کدام اشتراک؟"));
    }
    if (label == "حساب کاربری") return static_cast<bool>(ui_->find("label", "اطلاعات حساب و خلاصهٔ خریدهای شما."));
    return false;
  }

  // Enter on the focused navigation item: the section shows and the focus
  // goes into it (its header first), off the item.
  void enterSection(const std::string& label) {
    UiDriver::key("Return");
    EXPECT_TRUE(spinUntil([&] { return sectionShowing(label); }, 8000)) << label;
    Node n;
    EXPECT_TRUE(spinUntil([&] { return (n = ui_->focused()) && !named(n, label, kItem); }, 5000))
        << label << ": the focus stayed on the item ([" << n.role << "] '" << n.name << "')";
  }
};

TEST_F(KeyboardE2eTest, TheWholeProgramWithTheKeyboardAlone) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string activate = "xdotool windowactivate --sync " + std::to_string(window_) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(activate.c_str()), 0);

  // Login with the password (the fields found by their roles: the phone
  // field, the password field).
  ASSERT_NO_FATAL_FAILURE(awaitPhoneStep());
  ASSERT_TRUE(moveFocusTo("", "Tab", 10, "text"));
  ASSERT_TRUE(moveFocusTo("ورود با رمز عبور"));
  UiDriver::key("Return");
  ASSERT_TRUE(waitFor("label", "رمز عبور"));
  ASSERT_TRUE(moveFocusTo("", "Tab", 20, "text"));
  UiDriver::type(DemoPanel::kFullPhone);
  ASSERT_TRUE(moveFocusTo("", "Tab", 5, "password text"));
  UiDriver::type(demo.options().password);
  UiDriver::key("Return");

  // The device limit dialog takes the focus; Tab stays inside it.
  ASSERT_TRUE(waitFor("label", "سقف دستگاه‌ها پر است", 0, 20000));
  ASSERT_TRUE(moveFocusTo("خروج از این دستگاه", "Tab", 10));
  UiDriver::key("Return");

  // The update offer, dismissed with its own button; the focus goes back to
  // the shell.
  ASSERT_TRUE(waitFor("label", "نسخهٔ تازهٔ اپ آمده", 0, 30000));
  ASSERT_TRUE(moveFocusTo("انصراف", "Tab", 6));
  UiDriver::key("space");
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("label", "نسخهٔ تازهٔ اپ آمده"); }, 5000));
  ASSERT_TRUE(spinUntil([&] { return bool(ui_->focused()); }, 5000)) << "the focus was dropped";

  // Desktop: every section through the rail, Tab to the current item, the
  // arrow down to the next, Enter.
  ASSERT_NO_FATAL_FAILURE(resizeTo(1280, 960));
  ASSERT_TRUE(moveFocusTo(kSections[0], "Tab", 60, kItem));
  for (std::size_t i = 1; i < kSections.size(); ++i) {
    UiDriver::key("Down");
    ASSERT_TRUE(focusIs(kSections[i], kItem)) << "the arrow from " << kSections[i - 1];
    ASSERT_NO_FATAL_FAILURE(enterSection(kSections[i]));
    ASSERT_TRUE(moveFocusTo(kSections[i], "shift+Tab", 60, kItem)) << "back to the rail from " << kSections[i];
  }

  // A wallet that covers a purchase, so that buying offers the payment
  // method sheet: a top-up from the wallet page (up the rail with the
  // arrow), paid in the browser; back in the program, the balance shows.
  ASSERT_TRUE(moveFocusTo("کیف پول", "Up", 12, kItem));
  ASSERT_NO_FATAL_FAILURE(enterSection("کیف پول"));
  ASSERT_TRUE(moveFocusTo("۱٬۰۰۰٬۰۰۰", "Tab", 40));
  UiDriver::key("Return");
  ASSERT_TRUE(moveFocusTo("پرداخت و شارژ", "Tab", 20));
  UiDriver::key("Return");
  const std::string gateway = awaitOpenedUrl();
  ASSERT_EQ(std::system(("xdotool windowminimize --sync " + std::to_string(window_)).c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(payAtGateway(panel, gateway));
  ASSERT_EQ(std::system(activate.c_str()), 0);
  ASSERT_TRUE(waitFor("drawing area", "۱٬۰۰۰٬۰۰۰ تومان", 0, 30000)) << "no new balance";

  // The payment sheet from the products: the first card's tier picker, then
  // the payment method sheet, its gateway reached with Tab.
  ASSERT_TRUE(moveFocusTo("کیف پول", "shift+Tab", 60, kItem));
  UiDriver::key("Up");
  ASSERT_TRUE(focusIs("محصولات", kItem));
  ASSERT_NO_FATAL_FAILURE(enterSection("محصولات"));
  ASSERT_TRUE(moveFocusTo("خرید اشتراک دیگر", "Tab", 60));
  UiDriver::key("Return");
  ASSERT_TRUE(waitFor("label", "انتخاب پلن دستیار هوشمند پلاس", 0, 20000));
  ASSERT_TRUE(moveFocusTo("اختصاصی", "Tab", 10));
  UiDriver::key("Return");
  ASSERT_TRUE(waitFor("label", "مبلغ قابل پرداخت: ۸۹۰٬۰۰۰ تومان", 0, 20000));
  ASSERT_TRUE(moveFocusTo("درگاه پرداخت", "Tab", 10));
  shot("e2e-keyboard-payment-sheet");
  UiDriver::key("Escape");
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("label", "مبلغ قابل پرداخت: ۸۹۰٬۰۰۰ تومان"); }, 5000));
  // The tier picker gave way to the payment sheet: the focus goes back to
  // the card's button.
  ASSERT_TRUE(focusIs("خرید اشتراک دیگر")) << "the focus did not go back to the control that opened the sheet";

  // Phone width: the main sections through the bottom bar (arrows along
  // the bar, right to left), the others through the menu sheet.
  ASSERT_NO_FATAL_FAILURE(resizeTo(600));
  ASSERT_TRUE(waitFor("push button", "منو"));
  ASSERT_TRUE(moveFocusTo("محصولات", "Tab", 60, kItem));
  UiDriver::key("Right");
  ASSERT_TRUE(focusIs(kSections[0], kItem));
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) {
      UiDriver::key("Left");
      ASSERT_TRUE(focusIs(kSections[i], kItem)) << "the arrow from " << kSections[i - 1];
    }
    ASSERT_NO_FATAL_FAILURE(enterSection(kSections[i]));
    ASSERT_TRUE(moveFocusTo(kSections[i], "Tab", 60, kItem)) << "back to the bottom bar from " << kSections[i];
  }
  for (std::size_t i = 4; i < kSections.size(); ++i) {
    ASSERT_TRUE(moveFocusTo("منو", "Tab", 60)) << kSections[i];
    UiDriver::key("Return");
    ASSERT_TRUE(waitFor("push button", "پشتیبانی")) << "no menu sheet";
    ASSERT_TRUE(moveFocusTo(kSections[i], "Tab", 12, kItem)) << "in the menu sheet";
    ASSERT_NO_FATAL_FAILURE(enterSection(kSections[i]));
    ASSERT_TRUE(moveFocusTo("بازگشت", "shift+Tab", 60)) << kSections[i];
    UiDriver::key("Return");
    ASSERT_TRUE(waitFor("push button", "منو")) << kSections[i];
  }

  // A service in the browser: its tab has the focus; a second tab, Ctrl+Tab
  // between them, then the browser closed with the focus back on the
  // control that opened it.
  ASSERT_NO_FATAL_FAILURE(resizeTo(1280, 800));
  ASSERT_TRUE(moveFocusTo(kSections[0], "Tab", 60, kItem));
  ASSERT_NO_FATAL_FAILURE(enterSection(kSections[0]));
  ASSERT_TRUE(waitFor("label", kAssistant, 0, 20000));
  ASSERT_TRUE(moveFocusTo("ورود به " + std::string(kAssistant), "Tab", 60));
  UiDriver::key("Return");
  ASSERT_TRUE(focusIs(kAssistant, "page tab", 20000)) << "the current tab has no focus";
  // Tab goes on from the tabs to the strip's own controls (the page's
  // content comes after them).
  ASSERT_TRUE(moveFocusTo("باز کردنِ تب جدید", "Tab", 4));
  UiDriver::key("Return");
  ASSERT_TRUE(waitFor("label", "کدام سرویس را باز کنم؟"));
  // The picker's cards come with the subscriptions' answer.
  ASSERT_TRUE(spinUntil(
      [&] {
        for (const auto& node : ui_->tree()) {
          if (node.role == "push button" && named(Node{.name = node.name, .found = true}, kStudio)) return true;
        }
        return false;
      },
      20000))
      << "the picker shows no card of " << kStudio;
  ASSERT_TRUE(moveFocusTo(kStudio, "Tab", 12));
  UiDriver::key("Return");
  ASSERT_TRUE(focusIs(kStudio, "page tab", 20000));
  UiDriver::key("ctrl+Tab");
  ASSERT_TRUE(focusIs(kAssistant, "page tab"));
  ASSERT_TRUE(waitFor("label", "۱۲ روز مانده")) << "the assistant's tab is not the current one";
  UiDriver::key("ctrl+Tab");
  ASSERT_TRUE(focusIs(kStudio, "page tab"));
  ASSERT_TRUE(moveFocusTo("پنل", "shift+Tab", 30));
  UiDriver::key("Return");
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("page tab", kStudio); }, 10000)) << "the browser stayed in front";
  ASSERT_TRUE(focusIs("ورود به " + std::string(kAssistant)))
      << "the focus did not go back to the control that opened the browser";
  shot("e2e-keyboard-after-browser");
}

}  // namespace
