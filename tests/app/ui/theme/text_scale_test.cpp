// Text follows the desktop's text scale (the toolkit's resolution, which
// the desktop's text scaling and GDK_DPI_SCALE set): the login page at 1.5
// has its text half again as tall, and all of it still shows.
#include <gtest/gtest.h>

#include "engine/messenger.h"
#include "app/ui/kit/components.h"
#include "app/account/login/login_page.h"
#include "app/account/login/login_texts.h"
#include "app/ui/nav/modal_host.h"
#include "app/shell/root/app_logo.h"
#include "app/shell/root/app_root.h"
#include "app/shell/panel/panel_shell.h"
#include "app/ui/theme/fonts.h"
#include "tests/app/account/login/login_world.h"
#include "tests/app/shell/panel/shell_world.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

using namespace uitest;
using namespace logintest;

// The desktop's text scale while it lives: the desktop's own (Xft/DPI, as
// its settings give it, in 1024ths of a dot per inch) and GDK's
// (GDK_DPI_SCALE, read again whenever the first changes).
class TextScale {
 public:
  explicit TextScale(double desktop, double gdk = 1.0) {
    auto settings = Gtk::Settings::get_default();
    g_object_get(settings->gobj(), "gtk-xft-dpi", &saved_, nullptr);
    if (gdk != 1.0) g_setenv("GDK_DPI_SCALE", std::to_string(gdk).c_str(), TRUE);
    g_object_set(settings->gobj(), "gtk-xft-dpi", int(96 * desktop * 1024), nullptr);
    testsupport::runQueued();
  }
  ~TextScale() {
    g_unsetenv("GDK_DPI_SCALE");
    g_object_set(Gtk::Settings::get_default()->gobj(), "gtk-xft-dpi", saved_ + 1, nullptr);
    g_object_set(Gtk::Settings::get_default()->gobj(), "gtk-xft-dpi", saved_, nullptr);
    testsupport::runQueued();
  }

 private:
  int saved_ = -1;
};

// Whether every label on show under root has room for all its text, inside
// the window's width (the layout may still be settling).
bool allTextShows(Gtk::Window& window, Gtk::Widget& root) {
  const int width = window.get_allocated_width();
  for (Gtk::Label* label : findAll<Gtk::Label>(root)) {
    if (!label->get_mapped() || label->get_text().empty()) continue;
    int w = 0, h = 0;
    label->get_layout()->get_pixel_size(w, h);
    int x = 0, y = 0;
    label->translate_coordinates(window, 0, 0, x, y);
    if (label->get_layout()->is_ellipsized() || label->get_allocated_height() < h || x < 0 ||
        x + label->get_allocated_width() > width) {
      return false;
    }
  }
  return true;
}

// Every label on show under root has room for all its text, inside the
// window's width; a label cut with an ellipsis counts as cut.
void expectAllTextShows(Gtk::Window& window, Gtk::Widget& root) {
  const int width = window.get_allocated_width();
  for (Gtk::Label* label : findAll<Gtk::Label>(root)) {
    if (!label->get_mapped() || label->get_text().empty()) continue;
    SCOPED_TRACE(label->get_text().raw());
    int w = 0, h = 0;
    label->get_layout()->get_pixel_size(w, h);
    EXPECT_FALSE(label->get_layout()->is_ellipsized());
    EXPECT_GE(label->get_allocated_height(), h);
    int x = 0, y = 0;
    label->translate_coordinates(window, 0, 0, x, y);
    EXPECT_GE(x, 0);
    EXPECT_LE(x + label->get_allocated_width(), width);
  }
}

class TextScaleTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }

  void open(const std::string& name) {
    world = std::make_unique<World>(name);
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(480, 860);
    setDark(*window, false);
    auto* host = Gtk::make_managed<ModalHost>();
    LoginPageParams params;
    params.auth = world->auth.get();
    params.makeLogo = [](int size) -> Gtk::Widget* { return Gtk::make_managed<IconBadge>(icons::panel, size); };
    params.publicKey = world->keySource();
    params.interfaceNames = [] { return std::vector<std::string>{"eth0"}; };
    host->pushRoute(*Gtk::make_managed<LoginPage>(params));
    window->add(*host);
    window->show_all();
    waitFor([&] { return findLabel(*window, login_texts::kTitle) && findLabel(*window, login_texts::kTitle)->get_mapped(); });
  }
  void TearDown() override {
    window.reset();
    world.reset();
  }

  int titleHeight() {
    Gtk::Label* title = findLabel(*window, login_texts::kTitle);
    if (!title) {
      ADD_FAILURE() << "no title";
      return 0;
    }
    int w = 0, h = 0;
    title->get_layout()->get_pixel_size(w, h);
    return h;
  }

  void expectAllTextShows() {
    waitFor([&] { return allTextShows(*window, *window); }, std::chrono::seconds(5));
    talvero::expectAllTextShows(*window, *window);
  }

  std::unique_ptr<World> world;
  std::unique_ptr<Gtk::Window> window;
};

TEST_F(TextScaleTest, TheLoginPageFollowsTheDesktopTextScale) {
  open("scale_1");
  EXPECT_DOUBLE_EQ(desktopTextScale(), 1.0);
  const int normal = titleHeight();
  expectAllTextShows();
  window.reset();
  struct Case {
    const char* name;
    double desktop, gdk;
  };
  for (const Case& c : {Case{"desktop", 1.5, 1.0}, Case{"gdk", 1.0, 1.5}}) {
    SCOPED_TRACE(c.name);
    {
      TextScale scale(c.desktop, c.gdk);
      EXPECT_DOUBLE_EQ(desktopTextScale(), 1.5);
      open(std::string("scale_") + c.name);
      const int larger = titleHeight();
      EXPECT_NEAR(double(larger) / normal, 1.5, 0.08) << normal << " px, then " << larger << " px";
      expectAllTextShows();
      if (c.name == std::string("desktop")) {
        screenshot(*window, "login_text_scale_1_5_light");
        setDark(*window, true);
        screenshot(*window, "login_text_scale_1_5_dark");
      }
      window.reset();
    }
    EXPECT_DOUBLE_EQ(desktopTextScale(), 1.0);
  }
}

// A change of the desktop's scale while labels show: sizes and the line
// heights of paragraphs follow it.
TEST(TextScaleChangeTest, LabelsOnShowFollowAChange) {
  initUi();
  Gtk::Window window;
  Gtk::Label* paragraph = makeText("یک\nدو\nسه", textStyle(TextRole::bodySmall).spaced(1.75).oneLine());
  window.add(*paragraph);
  window.show_all();
  waitFor([&] { return paragraph->get_mapped(); });
  int w = 0, normal = 0, larger = 0;
  paragraph->get_layout()->get_pixel_size(w, normal);
  {
    TextScale scale(1.5);
    paragraph->get_layout()->get_pixel_size(w, larger);
    EXPECT_NEAR(double(larger) / normal, 1.5, 0.05) << normal << " px, then " << larger << " px";
  }
  paragraph->get_layout()->get_pixel_size(w, larger);
  EXPECT_EQ(larger, normal);
}

// The signed-in shell at the desktop and phone widths, its text at 1.5.
TEST(ShellTextScaleTest, TheShellKeepsItsTextAtOneAndAHalf) {
  initUi();
  if (const char* bundle = g_getenv("TALVERO_BUNDLE_DIR")) setAppLogoPathForTests(std::string(bundle) + "/data/logo.png");
  TextScale scale(1.5);
  for (int width : {1280, 600}) {
    SCOPED_TRACE(width);
    shelltest::ShellWorld world("shell_scale_" + std::to_string(width));
    world.signIn();
    ThemeModeStore store;
    store.read = []() -> Task<std::optional<std::string>> { co_return std::string("light"); };
    store.write = [](std::string) -> Task<void> { co_return; };
    auto theme = createThemeController(store);
    ThemeController* controller = theme.get();
    AuthGate::Pages pages;
    pages.login = [](AuthController&) -> Gtk::Widget* { return Gtk::make_managed<Gtk::Label>("login-page"); };
    pages.panelShell = [&](AuthController& auth) -> Gtk::Widget* {
      PanelShellParams params;
      params.environment = world.environment();
      params.environment.auth = &auth;
      params.theme = controller;
      return Gtk::make_managed<PanelShell>(std::move(params));
    };
    Gtk::Window window;
    auto* root = Gtk::make_managed<AppRoot>(std::move(world.auth), std::move(theme), world.hub, world.titleBarHooks, engine::messenger(),
                                           std::move(pages));
    window.set_default_size(width, 720);
    window.add(*root);
    window.show_all();
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<PanelShell*>(root->gate().current()) != nullptr; }));
    // Once the layout settles; a label still cut then is reported.
    waitFor([&] { return allTextShows(window, *root); }, std::chrono::seconds(5));
    expectAllTextShows(window, *root);
    screenshot(window, "shell_text_scale_1_5_" + std::to_string(width));
    GtkWidget* widget = GTK_WIDGET(g_object_ref(root->gobj()));
    window.remove();
    gtk_widget_destroy(widget);
    g_object_unref(widget);
  }
  applyPalette(Brightness::light);
}

}  // namespace
}  // namespace talvero
