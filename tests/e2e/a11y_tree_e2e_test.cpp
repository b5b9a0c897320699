// The accessibility tree of the real program, read on the accessibility bus
// the way a screen reader reads it: the login page (both steps), the device
// limit dialog, the update offer, the shell at desktop and phone widths with
// the phone menu open, and the browser with a service open. Every screen
// must keep the rules of a11y_rules.h; the test prints every offender.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/a11y_rules.h"
#include "tests/e2e/program_fixture.h"
#include "tests/support/panel/demo_panel.h"

namespace {

using talvero::e2e::a11yOffenders;
using talvero::e2e::Node;
using talvero::e2e::spinUntil;
using talvero::e2e::TreeNode;
using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;

using talvero::e2e::kSections;
constexpr const char* kLanding = "اشتراک من";
constexpr const char* kAssistant = "دستیار هوشمند پلاس";

class A11yTreeE2eTest : public talvero::e2e::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    usePrivateFolders();
  }

  // Reads the tree as it is now and keeps its offenders; the tree goes to
  // the artifacts as e2e-a11y-tree-<n>.txt.
  void walk(const std::string& where, const std::string& current = {}) {
    const std::vector<TreeNode> nodes = ui_->tree();
    EXPECT_FALSE(nodes.empty()) << where << ": the tree could not be read";
    std::string text = where + "\n";
    for (const auto& n : nodes) {
      std::string states, relations;
      for (const auto& s : n.states) states += s + " ";
      for (const auto& r : n.relations) relations += r + " ";
      text += std::string(2 * n.depth, ' ') + "[" + n.role + "] '" + n.name + "' {" + states + "} " + relations + "\n";
    }
    const char* artifacts = g_getenv("TALVERO_TEST_ARTIFACTS");
    const std::string dir = artifacts ? artifacts : ".";
    g_mkdir_with_parents(dir.c_str(), 0755);
    talvero::e2e::writeFile(dir + "/e2e-a11y-tree-" + std::to_string(++walks_) + ".txt", text);
    for (auto& line : a11yOffenders(where, nodes, kSections, current)) offenders_.push_back(line);
  }

  std::vector<std::string> offenders_;
  int walks_ = 0;
};

TEST_F(A11yTreeE2eTest, TreeHasNamesRelationsAndStates) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(start());

  // The login page: the phone step, then the password step.
  ASSERT_NO_FATAL_FAILURE(awaitPhoneStep());
  walk("login, phone step");
  ASSERT_NO_FATAL_FAILURE(press("push button", "ورود با رمز عبور"));
  ASSERT_TRUE(waitFor("label", "رمز عبور"));
  walk("login, password step");
  ASSERT_NO_FATAL_FAILURE(fill(ui_->find("text"), DemoPanel::kFullPhone));
  ASSERT_NO_FATAL_FAILURE(fill(ui_->find("password text"), demo.options().password, true));
  talvero::e2e::UiDriver::key("Return");

  // Two dialogs: the device limit, then the update offer over the shell.
  ASSERT_TRUE(waitFor("label", "سقف دستگاه‌ها پر است", 0, 20000));
  walk("device limit dialog");
  ASSERT_NO_FATAL_FAILURE(press("push button", "خروج از این دستگاه", 0));
  ASSERT_TRUE(waitFor("label", "نسخهٔ تازهٔ اپ آمده", 0, 30000));
  walk("update offer", kLanding);
  ASSERT_NO_FATAL_FAILURE(press("push button", "انصراف"));
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("label", "نسخهٔ تازهٔ اپ آمده"); }, 5000));

  // The shell: the rail at desktop width, on two sections.
  ASSERT_NO_FATAL_FAILURE(resizeTo(1280, 960));
  walk("shell at 1280 px", kLanding);
  ASSERT_NO_FATAL_FAILURE(press("push button", "حساب کاربری"));
  ASSERT_TRUE(waitFor("label", "اطلاعات حساب و خلاصهٔ خریدهای شما."));
  walk("shell at 1280 px, account", "حساب کاربری");

  // Phone width: the bottom bar, then the menu sheet.
  ASSERT_NO_FATAL_FAILURE(resizeTo(600));
  ASSERT_TRUE(waitFor("push button", "منو"));
  walk("shell at 600 px", "حساب کاربری");
  ASSERT_NO_FATAL_FAILURE(press("push button", "منو"));
  ASSERT_TRUE(waitFor("push button", "پشتیبانی"));
  walk("menu sheet", "حساب کاربری");
  talvero::e2e::UiDriver::key("Escape");
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("push button", "پشتیبانی"); }, 5000));

  // The browser with a service open.
  ASSERT_NO_FATAL_FAILURE(resizeTo(1280, 800));
  ASSERT_NO_FATAL_FAILURE(press("push button", kLanding));
  ASSERT_TRUE(waitFor("label", kAssistant, 0, 20000));
  // The card's entry, named by its service ("ورود" before it was).
  Node enter = ui_->waitFor("push button", "ورود به " + std::string(kAssistant), 0, 5000);
  if (!enter) enter = waitFor("push button", "ورود", 0);
  ASSERT_TRUE(ui_->click(enter));
  ASSERT_TRUE(spinUntil([&] { return ui_->find("push button", kAssistant) || ui_->find("page tab", kAssistant); },
                        20000))
      << "no tab for the service";
  walk("browser");
  // The service's tab chip is a page tab, and the selected one.
  const std::vector<TreeNode> browser = ui_->tree();
  bool tabSelected = false;
  for (const auto& n : browser) tabSelected |= n.role == "page tab" && n.name == kAssistant && n.has("selected");
  if (!tabSelected) offenders_.push_back("browser: the current tab is not a selected page tab: '" + std::string(kAssistant) + "'");

  std::string all;
  for (const auto& line : offenders_) all += line + "\n";
  EXPECT_TRUE(offenders_.empty()) << offenders_.size() << " offenders:\n" << all;
}

}  // namespace
