/*
 * Puts the kit's widgets into a real GTK window and checks what a user would meet: which ones
 * react to a click, where children land in a right-to-left layout, and what is shown when input is
 * unusable. Most tests build a widget, hand it to show(), which runs the main loop so that sizes
 * and mapping are settled, and then read the widget's state. The interface is set up once for the
 * suite, while each test gets its own light window.
 */
#include <gtest/gtest.h>

#include "app/frame/kit/components.h"
#include "app/frame/kit/layout.h"
#include "app/frame/kit/states.h"
#include "app/frame/theme/app_theme.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

using namespace uitest;

class KitTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }
  void SetUp() override {
    window_ = std::make_unique<Gtk::Window>();
    setDark(*window_, false);
  }
  // Call it once per test, since a Gtk::Window holds a single child. The pump at the end matters:
  // allocations and mapped states are not settled before the loop has run.
  void show(Gtk::Widget& content, int w = 600, int h = 400) {
    window_->set_default_size(w, h);
    window_->add(content);
    window_->show_all();
    pump(50);
  }
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(KitTest, StylesheetLoadsCleanlyInBothBrightnesses) {
  // The streamed front() is evaluated only when the expectation fails, so an empty list is never
  // read.
  EXPECT_TRUE(initUi().empty()) << initUi().front();
  for (const std::string& css : {baseStylesheet() + lightTheme(), baseStylesheet() + darkTheme()}) {
    auto provider = Gtk::CssProvider::create();
    std::vector<std::string> errors;
    provider->signal_parsing_error().connect(
        [&](const Glib::RefPtr<const Gtk::CssSection>& s, const Glib::Error& e) {
          // GTK counts lines from zero; adding one gives the number an editor shows.
          errors.push_back(std::to_string(s->get_start_line() + 1) + ": " + e.what());
        });
    provider->load_from_data(css);
    EXPECT_TRUE(errors.empty()) << errors.front();
  }
}

TEST_F(KitTest, LoadingButtonIsInertAndShowsItsRing) {
  int pressed = 0;
  PanelButtonParams p;
  p.label = "پرداخت";
  p.onPressed = [&] { ++pressed; };
  p.icon = icons::login;
  p.iconAfter = true;
  p.loading = true;
  PanelButton button(p);
  show(button);
  EXPECT_FALSE(button.get_sensitive());
  EXPECT_TRUE(button.ring().get_mapped());
  // The ring stands before the label even with iconAfter.
  auto children = static_cast<Gtk::Box*>(button.get_child())->get_children();
  // Two children in all, so while loading there is no third one for the icon.
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0], &button.ring());
  click(button);
  // clicked() emits the signal without regard to sensitivity, so the button itself has to drop the
  // press while loading.
  button.clicked();  // even a direct activation is ignored while loading
  EXPECT_EQ(pressed, 0);
  button.setLoading(false);
  pump();
  EXPECT_TRUE(button.get_sensitive());
  EXPECT_FALSE(button.ring().get_mapped());
  click(button);
  EXPECT_EQ(pressed, 1);
}

TEST_F(KitTest, OptionTileWithoutActionIsInsensitive) {
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  int tapped = 0;
  // The empty callback is what makes this tile inert. Its last flag is true and the live tile's is
  // false, so sensitivity does not follow that flag.
  OptionTileParams inert{icons::wallet, "کیف پول", Glib::ustring("موجودی کافی نیست"), nullptr, {}, true};
  OptionTileParams live{icons::wallet, "درگاه", std::nullopt, nullptr, [&] { ++tapped; }, false};
  auto* a = Gtk::make_managed<OptionTile>(inert);
  auto* b = Gtk::make_managed<OptionTile>(live);
  box.pack_start(*a, false, false);
  box.pack_start(*b, false, false);
  show(box);
  EXPECT_FALSE(a->get_sensitive());
  EXPECT_TRUE(b->get_sensitive());
  click(*b);
  EXPECT_EQ(tapped, 1);
  // A tile is found by its title even when it is insensitive.
  EXPECT_EQ(findButton(box, "کیف پول"), a);
}

TEST_F(KitTest, ResponsiveGridPutsTheFirstChildOnTheRightInRtl) {
  ResponsiveGrid grid(100, 10);
  std::vector<Gtk::Label*> items;
  for (int i = 0; i < 3; ++i) {
    auto* l = Gtk::make_managed<Gtk::Label>(std::to_string(i));
    items.push_back(l);
    grid.append(*l);
  }
  show(grid, 330, 100);
  window_->resize(330, 100);
  pump(50);
  ASSERT_EQ(grid.get_direction(), Gtk::TEXT_DIR_RTL);
  // Three items of 100 with two gaps of 10 take 320 of the 330 pixels; a fourth column would need
  // 430.
  EXPECT_EQ(grid.columnsFor(grid.get_allocated_width()), 3);
  auto a0 = items[0]->get_allocation(), a2 = items[2]->get_allocation();
  EXPECT_GT(a0.get_x(), a2.get_x());
  // Child and grid allocations share one coordinate space, so the grid's own x belongs in the sum:
  // the first item must end exactly at the grid's right edge.
  EXPECT_EQ(a0.get_x() + a0.get_width(), grid.get_allocation().get_x() + grid.get_allocated_width());
  EXPECT_EQ(a0.get_width(), grid.lastItemWidth());
}

TEST_F(KitTest, TwoColumnLayoutBreaksAt760) {
  auto* a = Gtk::make_managed<Gtk::Label>("اول");
  auto* b = Gtk::make_managed<Gtk::Label>("دوم");
  TwoColumnLayout layout({a}, {b});
  // 760 is the narrowest width with two columns side by side; one pixel less stacks them.
  for (int width : {760, 759}) {
    SCOPED_TRACE(width);
    Gtk::Allocation alloc(0, 0, width, 200);
    layout.show_all();
    // The layout joins the window on the first pass only, as it already has a parent on the
    // second.
    if (!layout.get_parent()) show(layout, width, 200);
    // Allocating directly gives the layout the exact width under test, whatever size the window
    // has.
    layout.size_allocate(alloc);
    if (width == 760) {
      EXPECT_EQ(a->get_allocation().get_y(), b->get_allocation().get_y());
      EXPECT_GT(a->get_allocation().get_x(), b->get_allocation().get_x()) << "first column at the start (right)";
    } else {
      EXPECT_LT(a->get_allocation().get_y(), b->get_allocation().get_y());
    }
  }
}

TEST_F(KitTest, PageFrameHidesItsAppBarInsideTheShellScope) {
  auto* body1 = Gtk::make_managed<Gtk::Label>("بدنه");
  auto* pushed = Gtk::make_managed<PageFrame>("کیف پول", *body1);
  auto* body2 = Gtk::make_managed<Gtk::Label>("بدنه");
  auto* section = Gtk::make_managed<PageFrame>("کیف پول", *body2);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  box.pack_start(*pushed);
  // Both frames have the same title and the same kind of body, so only the enclosing scope can
  // account for the hidden bar.
  box.pack_start(*Gtk::make_managed<EmbeddedPageScope>(*section));
  show(box);
  EXPECT_TRUE(pushed->showsAppBar());
  EXPECT_FALSE(section->showsAppBar());
}

TEST_F(KitTest, ServiceLogoDrawsSvgFromMemoryOrFallsBack) {
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
                          "<circle cx='5' cy='5' r='4' fill='currentColor'/></svg>";
  ServiceLogo good(svg, "gpt", "ChatGPT", 40);
  EXPECT_TRUE(good.showsSvg());
  // Markup that breaks off cannot be drawn, so the logo falls back to the first two letters of the
  // name, "Ch" for ChatGPT.
  ServiceLogo broken(std::string("<svg><circle"), "gpt", "ChatGPT", 40);
  EXPECT_FALSE(broken.showsSvg());
  EXPECT_EQ(broken.initials(), "Ch");
  // The padding alone is 300 * 1024 = 307,200 bytes, and the logo falls back instead of drawing
  // it.
  std::string huge = "<svg xmlns='http://www.w3.org/2000/svg'>" + std::string(300 * 1024, ' ') + "</svg>";
  ServiceLogo tooBig(huge, "gpt", " ", 40);
  EXPECT_FALSE(tooBig.showsSvg());
  // A blank name has no letters to take, so the Persian question mark stands in.
  EXPECT_EQ(tooBig.initials(), "؟");
  // An external reference has no base to resolve against: it draws without reading files.
  ServiceLogo external(std::string("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
                                   "<image xlink:href='file:///etc/passwd' width='10' height='10'/></svg>"),
                       "gpt", "G", 40);
  Gtk::Box box;
  box.pack_start(good, false, false);
  box.pack_start(external, false, false);
  // Showing the box and running the loop takes both logos through their drawing code.
  show(box);
  pump(50);
}

TEST_F(KitTest, DigitsOnlyFormatterFiltersEntryEdits) {
  Gtk::Entry entry;
  attachDigitsOnlyFormatter(entry);
  show(entry);
  // Persian and Arabic digits turn into ASCII ones and letters are dropped, so "۱۲۳abc٤" becomes
  // "1234". Text set from code is filtered as well, not only typed keys.
  entry.set_text("۱۲۳abc٤");
  EXPECT_EQ(entry.get_text(), "1234");
}

}  // namespace
}  // namespace talvero
