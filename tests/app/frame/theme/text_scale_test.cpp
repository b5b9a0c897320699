// Text follows the desktop's text scale (the toolkit's resolution, which
// the desktop's text scaling and GDK_DPI_SCALE set): the login page at 1.5
// has its text half again as tall, and all of it still shows.
#include <gtest/gtest.h>

#include "app/frame/kit/components.h"
#include "app/frame/login/login_page.h"
#include "app/frame/login/login_texts.h"
#include "app/frame/nav/modal_host.h"
#include "app/frame/theme/fonts.h"
#include "tests/app/frame/login/login_world.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

using namespace uitest;
using namespace logintest;

// The desktop's text scale while it lives, as the desktop's settings give
// it (Xft/DPI, in 1024ths of a dot per inch).
class TextScale {
 public:
  explicit TextScale(double scale) {
    auto settings = Gtk::Settings::get_default();
    g_object_get(settings->gobj(), "gtk-xft-dpi", &saved_, nullptr);
    g_object_set(settings->gobj(), "gtk-xft-dpi", int(96 * scale * 1024), nullptr);
    pump(50);
  }
  ~TextScale() {
    g_object_set(Gtk::Settings::get_default()->gobj(), "gtk-xft-dpi", saved_, nullptr);
    pump(50);
  }

 private:
  int saved_ = -1;
};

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
    pump(100);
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

  // Every label on show has room for all its text, inside the window.
  void expectAllTextShows() {
    const int width = window->get_allocated_width();
    for (Gtk::Label* label : findAll<Gtk::Label>(*window)) {
      if (!label->get_mapped() || label->get_text().empty()) continue;
      SCOPED_TRACE(label->get_text().raw());
      int w = 0, h = 0;
      label->get_layout()->get_pixel_size(w, h);
      EXPECT_FALSE(label->get_layout()->is_ellipsized());
      EXPECT_GE(label->get_allocated_height(), h);
      int x = 0, y = 0;
      label->translate_coordinates(*window, 0, 0, x, y);
      EXPECT_GE(x, 0);
      EXPECT_LE(x + label->get_allocated_width(), width);
    }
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
  {
    TextScale scale(1.5);
    EXPECT_DOUBLE_EQ(desktopTextScale(), 1.5);
    open("scale_1_5");
    const int larger = titleHeight();
    EXPECT_NEAR(double(larger) / normal, 1.5, 0.08) << normal << " px, then " << larger << " px";
    expectAllTextShows();
    screenshot(*window, "login_text_scale_1_5_light");
    setDark(*window, true);
    screenshot(*window, "login_text_scale_1_5_dark");
    window.reset();
  }
  EXPECT_DOUBLE_EQ(desktopTextScale(), 1.0);
}

}  // namespace
}  // namespace talvero
