/*
 * Runs the kit's widgets in a real GTK window and checks what a user would meet: computed colours,
 * drawn pixels, positions in right-to-left layout, keyboard focus and accessible names. A test
 * builds its content, hands it to the fixture's window, waits until that window is mapped, active
 * and drawn, and only then reads or drives it. Theme changes and resizes settle over several
 * frames, so the tests poll for the expected state before asserting it. The assertion after a poll
 * repeats the condition to report the actual value. Pixel checks go through a screenshot or an
 * offscreen surface, with a tolerance for blending and rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/ui/kit/components.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/states.h"
#include "app/ui/theme/app_theme.h"
#include "tests/support/main_loop.h"
#include "tests/support/ui/a11y_fields.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in Color's own namespace
// and not in the unnamed one below. Failed colour comparisons then print CSS text.
void PrintTo(const Color& c, std::ostream* os) { *os << c.css(); }

namespace {

using testsupport::waitFor;
using namespace uitest;

// Brings an expected colour's alpha to two decimals, the precision at which the badge test
// compares it with a computed one: 1/3 becomes round(33.33) / 100 = 0.33.
Color rounded(Color c) { return c.withOpacity(std::round(c.a * 100) / 100); }

// Compares channel by channel, each within the tolerance by itself; alpha is ignored. With the
// default 2, a red of 100 matches 98 to 102.
bool near(Color a, Color b, int tolerance = 2) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The opaque colour seen when a translucent one lies on an opaque one; the bottom's alpha is not
// used. A channel of 200 at alpha 0.10 over 250 gives 200 * 0.10 + 250 * 0.90 = 245.
Color over(Color top, Color bottom) {
  auto mix = [&](int t, int b) { return std::uint8_t(std::lround(t * top.a + b * (1 - top.a))); };
  return Color{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 1.0};
}

// Gives each test a new window in light mode, while the UI is set up once for the whole suite.
// Widgets that a test keeps on its stack are gone before the fixture's window is, and managed ones
// go with their container.
class KitTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }
  void SetUp() override {
    window_ = std::make_unique<Gtk::Window>();
    setDark(*window_, false);
  }
  // Good for one content per window, since a Gtk::Window holds a single child: a test that loops
  // either guards the call with get_parent() or makes a new window first. The default size counts
  // only because the window has not been shown yet.
  void show(Gtk::Widget& content, int w = 600, int h = 400) {
    window_->set_default_size(w, h);
    window_->add(content);
    window_->show_all();
    waitForMapped(content);
    // Active, as the window manager makes a new window: the keyboard's focus
    // lands in it.
    waitUntil([&] { return window_->is_active(); }, "the window to be active");
    waitForFrame(*window_);
  }
  // Resizes the window and waits until the content is laid out at that width.
  void resizeTo(int w, int h) {
    window_->resize(w, h);
    // A resize is only a request to the window manager, so the new width arrives some main loop
    // turns later. The height is not waited for.
    waitUntil([&] { return window_->get_allocated_width() == w; }, "the window's new width");
    waitForFrame(*window_);
  }
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(KitTest, StylesheetLoadsCleanlyInBothBrightnesses) {
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list. The same holds for the errors below.
  EXPECT_TRUE(initUi().empty()) << initUi().front();
  // The base sheet is parsed together with one theme at a time, so an error in either theme shows
  // up even though a window uses just one of them.
  for (const std::string& css : {baseStylesheet() + lightTheme(), baseStylesheet() + darkTheme()}) {
    auto provider = Gtk::CssProvider::create();
    std::vector<std::string> errors;
    provider->signal_parsing_error().connect(
        [&](const Glib::RefPtr<const Gtk::CssSection>& s, const Glib::Error& e) {
          // GTK counts lines from zero; the 1 makes the message match an editor's line numbers.
          errors.push_back(std::to_string(s->get_start_line() + 1) + ": " + e.what());
        });
    provider->load_from_data(css);
    EXPECT_TRUE(errors.empty()) << errors.front();
  }
}

// Follows one button through both states. The same counter is read after the clicks while loading
// and after the click once loading ends, so a callback that was merely delayed would show up as 2
// instead of 1.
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
  // Stops here if the count is off, before the index below. The expected two are the ring and one
  // other child: while loading, the ring takes the icon's place and does not join it.
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0], &button.ring());
  click(button);
  // GTK emits "clicked" from this call even on an insensitive button, so insensitivity alone would
  // let the callback through; the button has to check its loading state as well.
  button.clicked();  // even a direct activation is ignored while loading
  EXPECT_EQ(pressed, 0);
  button.setLoading(false);
  // Lets work queued on the main loop run first, so that changes made there count in the reads
  // below.
  testsupport::runQueued();
  EXPECT_TRUE(button.get_sensitive());
  EXPECT_FALSE(button.ring().get_mapped());
  click(button);
  EXPECT_EQ(pressed, 1);
}

TEST_F(KitTest, OptionTileWithoutActionIsInsensitive) {
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  int tapped = 0;
  // The empty braces are the tap callback. A tile without one must be insensitive, whatever its
  // other fields say.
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
  // The tile is itself the Gtk::Button that the search returns, and it is found by its title
  // although it is insensitive.
  EXPECT_EQ(findButton(box, "کیف پول"), a);
}

TEST_F(KitTest, ResponsiveGridPutsTheFirstChildOnTheRightInRtl) {
  // Minimum item width 100 and gap 10: three columns need 3 * 100 + 2 * 10 = 320, which fits the
  // 330 used below, and a fourth would need 430.
  ResponsiveGrid grid(100, 10);
  std::vector<Gtk::Label*> items;
  for (int i = 0; i < 3; ++i) {
    auto* l = Gtk::make_managed<Gtk::Label>(std::to_string(i));
    items.push_back(l);
    grid.append(*l);
  }
  show(grid, 330, 100);
  // The size given to show() is only a default, so this waits until the window really has the
  // width the numbers depend on.
  resizeTo(330, 100);
  ASSERT_EQ(grid.get_direction(), Gtk::TEXT_DIR_RTL);
  EXPECT_EQ(grid.columnsFor(grid.get_allocated_width()), 3);
  auto a0 = items[0]->get_allocation(), a2 = items[2]->get_allocation();
  EXPECT_GT(a0.get_x(), a2.get_x());
  // The first item must end exactly at the grid's right edge. By the column arithmetic an item is
  // (330 - 20) / 3 = 103 wide and one pixel is left over; it has to fall at the left end, not
  // here.
  EXPECT_EQ(a0.get_x() + a0.get_width(), grid.get_allocation().get_x() + grid.get_allocated_width());
  EXPECT_EQ(a0.get_width(), grid.lastItemWidth());
}

// A key pressed and released on the window, as the keyboard sends it.
void sendKey(Gtk::Window& window, guint keyval, GdkModifierType state = GdkModifierType(0)) {
  pressKey(window, keyval, state);
}

TEST_F(KitTest, TappableCardsAreKeyboardButtonsNamedByTheirText) {
  int tapped = 0;
  // The three cards copy this callback, but the copies share one counter by reference, which is
  // why it is reset for each card.
  auto count = [&] { ++tapped; };
  struct Case {
    const char* what;
    Gtk::Widget* card;
    const char* name;
  };
  // Badge first, then two texts: the accessible name must come from the first text and leave out
  // both the icon and the second text.
  auto* titled = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  titled->pack_start(*Gtk::make_managed<IconBadge>(icons::wallet, 34), false, false);
  titled->pack_start(*makeText("کیف پول", textStyle(TextRole::bodyStrong)), false, false);
  titled->pack_start(*makeText("موجودی", textStyle(TextRole::small)), false, false);
  const std::vector<Case> cases{
      {"card", Gtk::make_managed<PanelCard>(*titled, PanelCardParams{.onTap = count}), "کیف پول"},
      {"list row", makeListRowCard(Gtk::make_managed<IconBadge>(icons::gifts, 38), "هدیه‌ها", "دو مورد", count),
       "هدیه‌ها"},
      {"option tile", Gtk::make_managed<OptionTile>(OptionTileParams{icons::wallet, "درگاه پرداخت", Glib::ustring("کارت"),
                                                                      nullptr, count, false}),
       "درگاه پرداخت"},
  };
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  for (const Case& c : cases) box.pack_start(*c.card, false, false);
  show(box);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Gtk::Button*> buttons = findAll<Gtk::Button>(*c.card);
    // One button per card means one Tab stop. The search has to count the card itself, since an
    // option tile is the button and does not contain one.
    ASSERT_EQ(buttons.size(), 1u);
    Gtk::Button& button = *buttons.front();
    EXPECT_TRUE(button.get_can_focus());
    AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(button.gobj()));
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_PUSH_BUTTON);
    EXPECT_STREQ(atk_object_get_name(accessible), c.name);
    button.grab_focus();
    // Keys go to whatever has the focus, so without it the two key presses below would say nothing
    // about this card.
    ASSERT_TRUE(button.has_focus());
    tapped = 0;
    sendKey(*window_, GDK_KEY_Return);
    EXPECT_EQ(tapped, 1) << "Enter";
    sendKey(*window_, GDK_KEY_space);
    EXPECT_EQ(tapped, 2) << "Space";
  }
}

// Items of unequal heights: the toolkit's own order (by the middle of each
// item) would take a short item of a row before the taller one at its right.
TEST_F(KitTest, TabWalksGridsAndWrapRowsInReadingOrder) {
  struct Case {
    const char* what;
    WidthLayout* layout;
  };
  // Both layouts get the same six buttons and must give the same order, so the rule is tested
  // apart from how each one computes its rows.
  for (const Case& c : {Case{"grid", Gtk::make_managed<ResponsiveGrid>(100, 10)},
                        Case{"wrap row", Gtk::make_managed<WrapRow>(10)}}) {
    SCOPED_TRACE(c.what);
    // Replaces the window for each layout, as the old one already holds its single child. The old
    // window takes the previous column with it.
    SetUp();
    std::vector<Gtk::Button*> items;
    // Ordered by their middles, the first row (30, 10, 20) would go 1, 2, 0 and the second (15,
    // 25, 10) would go 5, 3, 4. Both differ from reading order, so a layout that leaves the order
    // to the toolkit fails here.
    const int heights[] = {60, 20, 40, 30, 50, 20};
    for (int i = 0; i < 6; ++i) {
      auto* b = Gtk::make_managed<Gtk::Button>(std::to_string(i));
      b->set_size_request(100, heights[i]);
      // Keeps each button at its own height at the top of its place. Stretched to a common height,
      // the buttons would share one middle and the test would no longer tell the two orders apart.
      b->set_valign(Gtk::ALIGN_START);
      items.push_back(b);
      c.layout->append(*b);
    }
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* before = Gtk::make_managed<Gtk::Button>("پیش");
    column->pack_start(*before, false, false);
    column->pack_start(*c.layout, false, false);
    show(*column, 330, 300);
    window_->resize(330, 300);
    // Three to a row, the first on the right (once laid out at that width).
    waitFor([&] { return items[1]->get_allocation().get_y() == items[0]->get_allocation().get_y() &&
                         items[3]->get_allocation().get_y() > items[0]->get_allocation().get_y(); });
    // The wait above does not fail the test by itself; these three assertions do, before any key
    // is sent to a layout that is not three to a row.
    ASSERT_EQ(items[1]->get_allocation().get_y(), items[0]->get_allocation().get_y());
    ASSERT_LT(items[1]->get_allocation().get_x(), items[0]->get_allocation().get_x());
    ASSERT_GT(items[3]->get_allocation().get_y(), items[0]->get_allocation().get_y());
    // Starts just outside the layout, so the first Tab also tests which item the layout is entered
    // at.
    before->grab_focus();
    std::vector<std::string> order;
    for (int i = 0; i < 6; ++i) {
      sendKey(*window_, GDK_KEY_Tab);
      // Gives null both for no focus and for a focus that is not a button; "-" then marks that
      // step in the list instead of crashing the test.
      auto* focus = dynamic_cast<Gtk::Button*>(window_->get_focus());
      order.push_back(focus ? focus->get_label().raw() : "-");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
    std::vector<std::string> back;
    // Five steps, not six: the focus already stands on item 5, so going back visits 4 to 0, and
    // one more would leave the layout for the button before it.
    for (int i = 0; i < 5; ++i) {
      // With Shift held, X11 delivers the Tab key as ISO_Left_Tab, so a plain Tab with the shift
      // mask would not be what a keyboard sends.
      sendKey(*window_, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
      auto* focus = dynamic_cast<Gtk::Button*>(window_->get_focus());
      back.push_back(focus ? focus->get_label().raw() : "-");
    }
    EXPECT_EQ(back, (std::vector<std::string>{"4", "3", "2", "1", "0"}));
  }
}

TEST_F(KitTest, TwoColumnLayoutBreaksAt760) {
  auto* a = Gtk::make_managed<Gtk::Label>("اول");
  auto* b = Gtk::make_managed<Gtk::Label>("دوم");
  TwoColumnLayout layout({a}, {b});
  // The last width with two columns and the first without. The same widget goes through both, so
  // it also has to give up the side-by-side arrangement.
  for (int width : {760, 759}) {
    SCOPED_TRACE(width);
    Gtk::Allocation alloc(0, 0, width, 200);
    layout.show_all();
    if (!layout.get_parent()) show(layout, width, 200);
    // Allocates directly instead of resizing the window: the width is exact to the pixel, whatever
    // size the window manager grants, and the positions can be read at once.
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
  // Built with the same title and an equal body, so the scope around this one is the only
  // difference that can explain a hidden bar. Each frame needs a body of its own because a widget
  // has one parent.
  auto* section = Gtk::make_managed<PageFrame>("کیف پول", *body2);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  box.pack_start(*pushed);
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
  // Has no closing tag, so it must fall back to the initials of the name, not to an empty logo.
  ServiceLogo broken(std::string("<svg><circle"), "gpt", "ChatGPT", 40);
  EXPECT_FALSE(broken.showsSvg());
  EXPECT_EQ(broken.initials(), "Ch");
  // Well formed and padded with 300 * 1024 = 307200 spaces, so its length is the only thing that
  // can make the logo refuse it. The blank name then checks the placeholder for a name without
  // characters.
  std::string huge = "<svg xmlns='http://www.w3.org/2000/svg'>" + std::string(300 * 1024, ' ') + "</svg>";
  ServiceLogo tooBig(huge, "gpt", " ", 40);
  EXPECT_FALSE(tooBig.showsSvg());
  EXPECT_EQ(tooBig.initials(), "؟");
  // An external reference has no base to resolve against: it draws without reading files.
  ServiceLogo external(std::string("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
                                   "<image xlink:href='file:///etc/passwd' width='10' height='10'/></svg>"),
                       "gpt", "G", 40);
  Gtk::Box box;
  box.pack_start(good, false, false);
  box.pack_start(external, false, false);
  show(box);
  waitForFrame(box);  // drawn
  // The document itself drew (the SVG library opens with the first logo),
  // not the initials over the service's colour: the circle's centre is in
  // the text colour.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 40, 40);
  // Draws the logo alone on a transparent surface of its own size, so no page colour can take part
  // in the pixel read below.
  gtk_widget_draw(GTK_WIDGET(good.gobj()), Cairo::Context::create(surface)->cobj());
  // Cairo may still hold back drawing; the bytes are complete only after a flush.
  surface->flush();
  // The pixel at (20, 20). The 10 unit view box is drawn at 40 pixels, four per unit, so the
  // circle's centre (5, 5) lands there with a radius of 16 pixels around it, well away from
  // smoothed edges.
  const unsigned char* centre = surface->get_data() + 20 * surface->get_stride() + 20 * 4;  // B, G, R, A
  // The document fills with currentColor, so the expected value is the widget's own text colour
  // and not the colour of the service.
  const Gdk::RGBA text = good.get_style_context()->get_color(good.get_state_flags());
  EXPECT_NEAR(centre[2], text.get_red() * 255, 2);
  EXPECT_NEAR(centre[1], text.get_green() * 255, 2);
  EXPECT_NEAR(centre[0], text.get_blue() * 255, 2);
  EXPECT_EQ(centre[3], 255);
}

TEST_F(KitTest, IconBadgeShowsTheRolesItIsGiven) {
  struct Case {
    const char* name;
    std::optional<Paint> background;
    std::optional<ColorRole> foreground;
    ColorRole expectedBackground;
    int alphaPercent;
    ColorRole expectedForeground;
  };
  // A Paint is a role and a percentage; without a percentage it counts as 100. The percentage
  // scales the alpha the role already has: a role at 0.5 with 10 percent comes out as 0.05.
  const Case cases[] = {
      {"default", std::nullopt, std::nullopt, ColorRole::badgeBackground, 100, ColorRole::badgeForeground},
      {"offline", Paint{ColorRole::dangerColor, 10}, ColorRole::dangerColor, ColorRole::dangerColor, 10,
       ColorRole::dangerColor},
      {"vpn", Paint{ColorRole::dangerColor, 12}, ColorRole::dangerColor, ColorRole::dangerColor, 12,
       ColorRole::dangerColor},
      {"connected", Paint{ColorRole::successColor, 15}, ColorRole::successColor, ColorRole::successColor, 15,
       ColorRole::successColor},
      {"solid", Paint{ColorRole::warningColor}, ColorRole::white, ColorRole::warningColor, 100, ColorRole::white},
  };
  Gtk::Box row(Gtk::ORIENTATION_HORIZONTAL, 8);
  std::vector<IconBadge*> badges;
  for (const auto& c : cases) {
    badges.push_back(Gtk::make_managed<IconBadge>(icons::offline, 64, c.background, c.foreground));
    row.pack_start(*badges.back(), false, false);
  }
  show(row);
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    setDark(*window_, brightness == Brightness::dark);
    const PaletteRoles& p = paletteFor(brightness);
    // Past the theme's transitions.
    waitUntil(
        [&] {
          // Polls until all badges match at once. The loop further down then repeats the
          // comparison, so that a timeout is reported with the badge's name and its actual colour.
          for (std::size_t i = 0; i < std::size(cases); ++i) {
            Color bg = roleColor(p, cases[i].expectedBackground);
            if (computedColor(*badges[i], "background-color") !=
                    rounded(bg.withOpacity(bg.a * cases[i].alphaPercent / 100.0)) ||
                computedColor(*findAll<Icon>(*badges[i]).at(0), "color") != roleColor(p, cases[i].expectedForeground)) {
              return false;
            }
          }
          return true;
        },
        "the badges' colours");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(std::string(c.name) + (brightness == Brightness::dark ? " dark" : " light"));
      Color bg = roleColor(p, c.expectedBackground);
      EXPECT_EQ(computedColor(*badges[i], "background-color"), rounded(bg.withOpacity(bg.a * c.alphaPercent / 100.0)));
      auto icons = findAll<Icon>(*badges[i]);
      ASSERT_EQ(icons.size(), 1u);
      EXPECT_EQ(computedColor(*icons[0], "color"), roleColor(p, c.expectedForeground));
    }
  }
  // And on screen: the offline badge's fill over the light page, not the accent.
  setDark(*window_, false);
  std::string png = screenshot(*window_, "kit_icon_badges_light");
  // Index 1 is the offline badge, the danger colour at 10 percent.
  auto a = badges[1]->get_allocation();
  const PaletteRoles& light = paletteFor(Brightness::light);
  // Samples four pixels under the top edge, in the middle of the width, to meet the fill and not
  // the icon. The fill is translucent, so the screen shows it mixed with the page, which over()
  // computes.
  EXPECT_TRUE(near(pixelAt(png, a.get_x() + a.get_width() / 2, a.get_y() + 4),
                   over(light.dangerColor.withOpacity(0.10), light.pageBackground)));
  setDark(*window_, true);
  screenshot(*window_, "kit_icon_badges_dark");
}

TEST_F(KitTest, RaisedShadowReachesFurtherThanTheCardShadow) {
  Gtk::Box row(Gtk::ORIENTATION_HORIZONTAL, 60);
  setMargins(row, 20, 40, 80, 40);
  Gtk::Box plain, raised;
  // Both cards get the same classes, size and alignment, so the one class added after the loop
  // accounts for any difference in the pixels.
  for (Gtk::Box* card : {&plain, &raised}) {
    card->get_style_context()->add_class("panel-card");
    card->get_style_context()->add_class("r-28");
    card->set_size_request(160, 120);
    // Without this a card would stretch to the height of the row, and less room would be left
    // under it for the shadow that is sampled.
    card->set_valign(Gtk::ALIGN_START);
    row.pack_start(*card, false, false);
  }
  raised.get_style_context()->add_class("shadow-raisedShadow");
  show(row, 500, 260);
  std::string png = screenshot(*window_, "kit_raised_shadow_light");
  // Reads the pixel dy below the card's bottom edge, halfway along it. That column is 80 pixels
  // from the card's sides and 140 from the other card, so it shows this card's own shadow.
  auto below = [&](Gtk::Widget& card, int dy) {
    auto a = card.get_allocation();
    return pixelAt(png, a.get_x() + a.get_width() / 2, a.get_y() + a.get_height() + dy);
  };
  // The raised shadow is darker and longer (12 down, blur 24) than the card's (8 down, blur 20).
  for (int dy : {10, 20}) {
    SCOPED_TRACE(dy);
    Color p = below(plain, dy), r = below(raised, dy);
    // The three channels are added up and the raised card must be darker by more than 6: if the
    // plain one gives 700, the raised one has to stay below 694. A rounding difference does not
    // pass for a longer shadow.
    EXPECT_LT(r.r + r.g + r.b, p.r + p.g + p.b - 6);
  }
}

TEST_F(KitTest, TooltipsFollowTheBrightnessOfTheirWindow) {
  PanelIconButton button(icons::wallet, "کیف پول", [] {});
  Gtk::Box box;
  box.pack_start(button, false, false);
  setMargins(box, 40, 40, 40, 40);
  show(box, 300, 200);
  window_->move(0, 0);
  // The pointer's resting place (600, 600) lies off the window.
  waitUntil(
      [&] {
        int ox = 0, oy = 0;
        window_->get_window()->get_origin(ox, oy);
        // Being clear on one axis is enough: a window at (0, 0) that is 300 wide ends left of 600
        // whatever its height.
        return ox + window_->get_allocated_width() < 600 || oy + window_->get_allocated_height() < 600;
      },
      "the window to move");
  waitForFrame(*window_);
  // GTK shows a tooltip in a toplevel of its own, which is no descendant of the test's window. It
  // is therefore looked up among all toplevels by its CSS node name, and a hidden one left from an
  // earlier round does not count.
  auto tooltipWindow = [] () -> Gtk::Window* {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      const char* node = gtk_widget_class_get_css_name(GTK_WIDGET_GET_CLASS(w->gobj()));
      if (node && std::string(node) == "tooltip" && w->get_visible()) return w;
    }
    return nullptr;
  };
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  // Dark comes twice, so the tooltip has to follow the change in both directions and not just take
  // the brightness of its first showing.
  for (bool dark : {true, false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    setDark(*window_, dark);
    // Away from the button, then over it: GTK shows the tooltip after its delay.
    gdk_device_warp(pointer, window_->get_screen()->gobj(), 600, 600);
    gdk_display_sync(gdk_display_get_default());
    // Without this wait the search further down could find the tooltip of the previous round,
    // still in the old colours.
    waitUntil([&] { return tooltipWindow() == nullptr; }, "the tooltip to hide");
    int ox = 0, oy = 0;
    // A GtkButton draws on its parent's window, so this origin is not the button's corner. The
    // allocation has to be added, then half the size, to reach its centre on the screen.
    button.get_window()->get_origin(ox, oy);
    auto a = button.get_allocation();
    gdk_device_warp(pointer, window_->get_screen()->gobj(), ox + a.get_x() + a.get_width() / 2,
                    oy + a.get_y() + a.get_height() / 2);
    Gtk::Window* tooltip = nullptr;
    waitUntil([&] { return (tooltip = tooltipWindow()) != nullptr; }, "the tooltip");
    ASSERT_NE(tooltip, nullptr);
    // The tooltip is inverted against its window: a white box with dark ink on a dark window, and
    // the reverse on a light one.
    const Color box = dark ? Color::hex(0xFFFFFF) : Color::hex(0x1C1726);
    const Color ink = dark ? Color::hex(0x1C1726) : Color::hex(0xFFFFFF);
    // Past the theme's transitions.
    waitUntil(
        [&] {
          // Looked up again in each poll, so that the condition simply stays false for as long as
          // the tooltip has no label.
          auto labels = findAll<Gtk::Label>(*tooltip);
          return computedColor(*tooltip, "background-color") == box && !labels.empty() &&
                 computedColor(*labels.front(), "color") == ink;
        },
        "the tooltip's colours");
    EXPECT_EQ(computedColor(*tooltip, "background-color"), box);
    auto labels = findAll<Gtk::Label>(*tooltip);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(computedColor(*labels.front(), "color"), ink);
    screenshot(*tooltip, dark ? "kit_tooltip_dark" : "kit_tooltip_light");
  }
}

TEST_F(KitTest, DigitsOnlyFormatterFiltersEntryEdits) {
  Gtk::Entry entry;
  attachDigitsOnlyFormatter(entry);
  show(entry);
  // Persian and Arabic-Indic digits are both turned into ASCII ones, and letters are dropped even
  // in the middle of a pasted text.
  entry.set_text("۱۲۳abc٤");
  EXPECT_EQ(entry.get_text(), "1234");
}

// Where a character of a label is drawn, from the label's left edge.
int glyphX(Gtk::Label& label, int byteIndex) {
  int ox = 0, oy = 0;
  label.get_layout_offsets(ox, oy);
  PangoRectangle pos;
  pango_layout_index_to_pos(gtk_label_get_layout(label.gobj()), byteIndex, &pos);
  // Pango gives the edge where the character starts, and a negative width for right-to-left text,
  // so the smaller of the two ends is the left one. The layout offset is relative to the window;
  // taking off the allocation's x makes it relative to the label.
  return ox - label.get_allocation().get_x() + PANGO_PIXELS(std::min(pos.x, pos.x + pos.width));
}

TEST_F(KitTest, TextStartingInLatinStillReadsRightToLeft) {
  const Glib::ustring text = "VPN روشن است";
  // "VPN " is four ASCII bytes. The other indexes below are found the same way: 8 after "Pixel 8 "
  // and 7 after "Error: ".
  const int persianStart = 4;  // byte index of "روشن"
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  setMargins(*column, 20, 20, 20, 20);
  Gtk::Label* wrapped = makeText(text, {14, 500, ColorRole::text});
  Gtk::Label* single = makeText("Pixel 8 گوشی من", {14, 700, ColorRole::text, 0, false, true});
  // A label made without makeText(), so the reading direction has to hold for ordinary labels too.
  auto* plain = Gtk::make_managed<Gtk::Label>("Error: اتصال برقرار نشد");
  plain->set_halign(Gtk::ALIGN_END);
  // A left-to-right island keeps its direction.
  Gtk::Label* island = makeText(text, {14, 500, ColorRole::text});
  // Has the same text as the first label, so the explicit direction alone accounts for the
  // opposite order of its glyphs.
  island->set_direction(Gtk::TEXT_DIR_LTR);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{wrapped, single, plain, island}) column->pack_start(*w, false, false);
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    setDark(*window_, dark);
    // The column is added in the first round only; the second one reuses it under the other
    // brightness.
    if (!column->get_parent()) show(*column, 420, 220);
    waitForFrame(*column);
    screenshot(*window_, std::string("kit_bidi_label_") + (dark ? "dark" : "light"));

    // The first glyph ("V") stands at the right end, right of the Persian.
    const int width = wrapped->get_allocated_width();
    EXPECT_GT(glyphX(*wrapped, 0), glyphX(*wrapped, persianStart));
    EXPECT_GT(glyphX(*wrapped, 0), width - 40) << "right aligned, the Latin word at the right";
    EXPECT_GT(glyphX(*single, 0), glyphX(*single, 8));
    EXPECT_GT(glyphX(*plain, 0), glyphX(*plain, 7));
    EXPECT_LT(glyphX(*island, 0), glyphX(*island, persianStart));
    EXPECT_LT(glyphX(*island, 0), 10) << "the island stays left to right";
  }
}

TEST_F(KitTest, PlainTextButtonsHaveTheKitsLook) {
  auto* box = Gtk::make_managed<Gtk::Box>();
  setMargins(*box, 20, 20, 20, 20);
  // A bare Gtk::Button, not one of the kit's classes: its look has to come from the stylesheet
  // alone.
  auto* button = Gtk::make_managed<Gtk::Button>("باشه");
  // Centred, the button keeps its natural size in the box, so the 44 pixel minimum measured below
  // is its own and not space it was stretched into.
  button->set_halign(Gtk::ALIGN_CENTER);
  button->set_valign(Gtk::ALIGN_CENTER);
  box->pack_start(*button, true, true);
  show(*box, 240, 120);
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    setDark(*window_, dark);
    auto* label = findLabel(*button, "باشه");
    ASSERT_NE(label, nullptr);
    // Past the theme's transitions.
    const Color accent = paletteFor(dark ? Brightness::dark : Brightness::light).accentColor;
    waitUntil([&] { return computedColor(*label, "color") == accent; }, "the button's colour");
    waitForFrame(*window_);
    // The font is read from the label inside, where the text is drawn, and the corner radius from
    // the button around it.
    GtkStyleContext* context = gtk_widget_get_style_context(GTK_WIDGET(label->gobj()));
    double size = 0;
    int weight = 0;
    // A C call with variable arguments: each name needs a pointer of the matching type, a double
    // for the size and an int for the weight, and the list has to end with null.
    gtk_style_context_get(context, gtk_style_context_get_state(context), "font-size", &size, "font-weight", &weight,
                          nullptr);
    EXPECT_NEAR(size, 13, 0.01);
    EXPECT_EQ(weight, 800);
    int radius = 0;
    GtkStyleContext* own = gtk_widget_get_style_context(GTK_WIDGET(button->gobj()));
    gtk_style_context_get(own, gtk_style_context_get_state(own), "border-radius", &radius, nullptr);
    EXPECT_EQ(radius, 16);
    EXPECT_GE(button->get_allocated_width(), 44);
    EXPECT_GE(button->get_allocated_height(), 44);
    screenshot(*window_, std::string("kit_text_button_") + (dark ? "dark" : "light"));
    EXPECT_EQ(computedColor(*label, "color"), paletteFor(dark ? Brightness::dark : Brightness::light).accentColor);
  }
  // The toolkit's dark theme shades button text; the kit's look has none.
  const std::string css = baseStylesheet();
  // Reads the stylesheet's text, and starts at this selector so that an earlier text-shadow line
  // of another rule cannot satisfy the check.
  const auto rule = css.find("button.text-button:not(.panel-button)");
  ASSERT_NE(rule, std::string::npos);
  EXPECT_NE(css.find("text-shadow: none", rule), std::string::npos);
}

// A clear text view shows the frame behind it and draws its text in the
// theme's text colour, in light and in dark.
TEST_F(KitTest, ClearTextViewDrawsItsTextInTheThemeColour) {
  Gtk::TextView view;
  clearTextView(view);
  // Mixes scripts and digits, and ends in a run of joining strokes: a long solid bar that gives
  // many pixels of the full text colour, where thin glyphs are mostly smoothed edges.
  view.get_buffer()->set_text("سلام دنیا ۰۹۱۲ hello ـــــــــــ");
  setMargins(view, 12, 12, 12, 12);
  show(view, 320, 80);
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    setDark(*window_, dark);
    const PaletteRoles& palette = paletteFor(dark ? Brightness::dark : Brightness::light);
    // Past the theme's transitions (the text's and the page's run together).
    waitUntil([&] { return near(computedColor(view, "color"), palette.text, 0); }, "the text's colour");
    waitForFrame(*window_);
    const std::string png = screenshot(*window_, std::string("kit_clear_text_view_") + (dark ? "dark" : "light"));
    EXPECT_TRUE(near(pixelAt(png, 4, 4), palette.pageBackground, 3)) << "the view drew a background of its own";
    auto image = Cairo::ImageSurface::create_from_png(png);
    int inTextColour = 0;
    for (int y = 0; y < image->get_height(); ++y) {
      for (int x = 0; x < image->get_width(); ++x) {
        const unsigned char* p = image->get_data() + y * image->get_stride() + x * 4;
        // Counts a pixel as 1 when it matches. The bytes lie as B, G, R, and the wide tolerance of
        // 40 also admits glyph pixels slightly blended with the page.
        inTextColour += near(Color{p[2], p[1], p[0], 1.0}, palette.text, 40);
      }
    }
    EXPECT_GT(inTextColour, 20) << "no glyph drawn in the theme's text colour";
  }
}

TEST_F(KitTest, HeroCardActionsWrapWhenNarrow) {
  HeroCardParams params{icons::subscriptions, "اشتراک فعال", "چت‌جی‌پی‌تی پلاس", std::nullopt, std::nullopt,
                        "ورود به سرویس", [] {}, Glib::ustring("تمدید اشتراک"), [] {}};
  Gtk::Widget* card = makeHeroCard(params);
  card->set_valign(Gtk::ALIGN_START);
  show(*card, 700, 400);
  // Returns the button's corner in the card's coordinates as x and y. An equal y means the same
  // line, and a larger x means further right, hence earlier in reading order.
  auto rowOf = [&](const char* name) {
    Gtk::Button* b = findButton(*card, name);
    int x = 0, y = 0;
    b->translate_coordinates(*card, 0, 0, x, y);
    return std::make_pair(x, y);
  };
  // Asserted before the first rowOf(), which uses the button it finds without a check.
  ASSERT_NE(findButton(*card, "ورود به سرویس"), nullptr);
  EXPECT_EQ(rowOf("ورود به سرویس").second, rowOf("تمدید اشتراک").second) << "wide: one line";
  EXPECT_GT(rowOf("ورود به سرویس").first, rowOf("تمدید اشتراک").first) << "the primary action first, at the right";
  window_->resize(240, 400);
  // Waits on the card and not on the window, since the wrapping depends on the width the card is
  // given.
  waitUntil([&] { return card->get_allocated_width() <= 240; }, "the card to narrow");
  waitForFrame(*card);
  EXPECT_GT(rowOf("تمدید اشتراک").second, rowOf("ورود به سرویس").second) << "narrow: the second action wraps";
  screenshot(*window_, "kit_hero_narrow_light");
}

// A field label names its field and keeps naming it as its text changes;
// the relations go both ways.
TEST_F(KitTest, AFieldLabelNamesItsField) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  auto* view = Gtk::make_managed<Gtk::TextView>();
  auto* entryLabel = makeFieldLabel("آیدی تلگرام", *entry);
  column->pack_start(*entryLabel, false, false);
  column->pack_start(*entry, false, false);
  column->pack_start(*makeFieldLabel("پیام", *view), false, false);
  column->pack_start(*view, false, false);
  show(*column);
  // Compared with an empty list instead of asking empty(), so that a failure prints the faults
  // themselves.
  EXPECT_EQ(fieldFaults(*column), std::vector<std::string>{});
  // Changed after the link was made: the field's name has to follow the label's present text and
  // not a copy taken in makeFieldLabel().
  entryLabel->set_text("آیدی بله");
  const auto fields = accessibleFields(*column);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].name, "آیدی بله");
  EXPECT_EQ(fields[0].labelText, "آیدی بله");
  EXPECT_EQ(fields[1].name, "پیام");
  // The call hands over a reference, which is released once the target has been compared. The
  // label's relation must point at the entry's own accessible, the same object and not just one of
  // equal name.
  AtkRelationSet* relations = atk_object_ref_relation_set(gtk_widget_get_accessible(GTK_WIDGET(entryLabel->gobj())));
  AtkRelation* labelFor = atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABEL_FOR);
  ASSERT_TRUE(labelFor);
  EXPECT_EQ(g_ptr_array_index(atk_relation_get_target(labelFor), 0), gtk_widget_get_accessible(GTK_WIDGET(entry->gobj())));
  g_object_unref(relations);
  // An unlinked label leaves its field unnamed: the check sees it.
  auto* bare = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  bare->pack_start(*makeFieldLabel("شهر"), false, false);
  bare->pack_start(*Gtk::make_managed<Gtk::Entry>(), false, false);
  // One unlinked label beside one unnamed entry counts as two faults.
  EXPECT_EQ(fieldFaults(*bare).size(), 2u);
  // Managed, but never put into a container, so nothing else would delete it. Its own managed
  // children go with it.
  delete bare;
}

// An alert is announced when it shows and when its text changes on screen,
// not while hidden.
TEST_F(KitTest, AnAlertIsAnnouncedAsItShows) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* error = Gtk::make_managed<Gtk::Label>();
  // show() calls show_all() on the window, which would otherwise show the label before the
  // listener below is connected.
  error->set_no_show_all(true);
  announceAsAlert(*error);
  column->pack_start(*error, false, false);
  show(*column);
  EXPECT_EQ(roleOf(*error), "alert");
  int announced = 0;
  // The lambda has no captures because it must convert to a plain C function; the counter travels
  // as the signal's user data instead. Only changes to "on" are counted, so hiding the label does
  // not add to the number.
  g_signal_connect(gtk_widget_get_accessible(GTK_WIDGET(error->gobj())), "state-change::showing",
                   G_CALLBACK(+[](AtkObject*, gchar*, gboolean on, gpointer count) {
                     if (on) ++*static_cast<int*>(count);
                   }),
                   &announced);
  // The text is set while the label is hidden, and nothing may be announced yet.
  error->set_text("نام را وارد کنید");
  EXPECT_EQ(announced, 0);
  error->show();
  EXPECT_TRUE(waitFor([&] { return announced == 1; }));
  error->set_text("آیدی را وارد کنید");
  // Read without waiting: a new text on a visible alert has to be announced within set_text()
  // itself.
  EXPECT_EQ(announced, 2);
  error->hide();
  // Clearing the text after hiding must not add a third announcement, the usual way a form takes
  // an error back.
  error->set_text("");
  EXPECT_EQ(announced, 2);
  NoticeParams np;
  np.tone = Tone::danger;
  np.text = "مبلغ را وارد کنید.";
  Notice notice(np);
  announceAsAlert(notice);
  // The role belongs on the paragraph that holds the text, not on the notice around it.
  EXPECT_EQ(roleOf(notice.paragraph()), "alert");
}

// "next": Enter in a field moves on to the next one.
TEST_F(KitTest, EnterMovesOnToTheNextField) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  Gtk::Entry* entries[3];
  for (auto*& entry : entries) {
    entry = Gtk::make_managed<Gtk::Entry>();
    column->pack_start(*entry, false, false);
  }
  // Only the first two fields get the behaviour. The two key presses cover the main Enter key and
  // the one on the number pad, which sends a different key value.
  moveFocusOnEnter(*entries[0]);
  moveFocusOnEnter(*entries[1]);
  show(*column);
  window_->present();
  entries[0]->grab_focus();
  pressKey(*window_, GDK_KEY_Return);
  EXPECT_EQ(window_->get_focus(), entries[1]);
  pressKey(*window_, GDK_KEY_KP_Enter);
  EXPECT_EQ(window_->get_focus(), entries[2]);
}

// A part built again while one of its controls had the focus: the control
// of the same name and place in the new part takes it (the second of two
// same-named buttons stays the second); a part rebuilt without it, or a
// focus that was elsewhere, is left alone.
TEST_F(KitTest, WidgetWalkGoesInTreeOrderPassesByAndStops) {
  // root [ a [ a1, a2 ], b, c [ c1 ] ]
  auto* root = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // Returns the plain Gtk::Widget so that it can be used inside pack_start(); the containers are
  // cast back to Gtk::Box to take children.
  auto named = [](Gtk::Widget* w, const char* name) {
    w->set_name(name);
    return w;
  };
  auto* a = static_cast<Gtk::Box*>(named(Gtk::make_managed<Gtk::Box>(), "a"));
  a->pack_start(*named(Gtk::make_managed<Gtk::Label>(), "a1"));
  a->pack_start(*named(Gtk::make_managed<Gtk::Label>(), "a2"));
  auto* c = static_cast<Gtk::Box*>(named(Gtk::make_managed<Gtk::Box>(), "c"));
  c->pack_start(*named(Gtk::make_managed<Gtk::Label>(), "c1"));
  named(root, "root");
  root->pack_start(*a);
  root->pack_start(*named(Gtk::make_managed<Gtk::Label>(), "b"));
  root->pack_start(*c);
  show(*root);
  struct Case {
    const char* name;
    std::string passBy, stopAt;
    std::vector<std::string> visited;
    bool stopped;
  };
  const Case cases[] = {
      {"everything", "", "", {"root", "a", "a1", "a2", "b", "c", "c1"}, false},
      {"a container passed by", "a", "", {"root", "a", "b", "c", "c1"}, false},
      {"stopped inside", "", "a2", {"root", "a", "a1", "a2"}, true},
      {"stopped at the last", "", "c1", {"root", "a", "a1", "a2", "b", "c", "c1"}, true},
  };
  for (const Case& k : cases) {
    std::vector<std::string> visited;
    // The name is recorded before the step is chosen, so a widget that is passed by or stopped at
    // is still in the list. Passing by "a" skips a1 and a2 but goes on with its sibling b.
    const bool stopped = forEachDescendant(*root, [&](Gtk::Widget& w) {
      visited.push_back(w.get_name());
      if (visited.back() == k.stopAt) return WalkStep::stop;
      return visited.back() == k.passBy ? WalkStep::past : WalkStep::into;
    });
    EXPECT_EQ(visited, k.visited) << k.name;
    // The result tells a stopped walk from a finished one: stopping at c1, the last widget, visits
    // the same seven names as a full walk but must return true.
    EXPECT_EQ(stopped, k.stopped) << k.name;
  }
}

TEST_F(KitTest, FocusKeeperGivesTheFocusToTheRebuiltControl) {
  struct Case {
    const char* name;
    int focused;                      // index into the first build
    std::vector<const char*> second;  // labels of the rebuild
    int expected;                     // index into the rebuild, -1: no focus
  };
  // The control is matched by name and by its place among equal names, not by its position: "دیگر"
  // moves from index 2 to 3 and keeps the focus, while the second "خرید" must not become the
  // first.
  const Case cases[] = {
      {"the second of two same names", 1, {"خرید", "خرید", "دیگر"}, 1},
      {"a unique name moved down", 2, {"تازه", "خرید", "خرید", "دیگر"}, 3},
      {"gone from the rebuild", 2, {"خرید", "خرید"}, -1},
  };
  auto* part = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* outside = Gtk::make_managed<Gtk::Button>("بیرون");
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->pack_start(*outside, false, false);
  column->pack_start(*part, false, false);
  show(*column);
  window_->present();
  auto build = [&](const std::vector<const char*>& labels) {
    std::vector<Gtk::Button*> buttons;
    for (const char* label : labels) {
      buttons.push_back(Gtk::make_managed<Gtk::Button>(label));
      part->pack_start(*buttons.back(), false, false);
    }
    part->show_all();
    return buttons;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, so that the count of equal names starts from this case's
    // own buttons.
    discardChildren(*part);
    auto first = build({"خرید", "خرید", "دیگر"});
    first[c.focused]->grab_focus();
    // Makes sure the focus was really there beforehand; otherwise the last case, which expects
    // none, would pass for the wrong reason.
    ASSERT_EQ(window_->get_focus(), first[c.focused]);
    std::vector<Gtk::Button*> second;
    {
      // The block sets the order: the keeper is built while the old control still has the focus,
      // and gives it back when it is destroyed at the closing brace, after the new buttons exist.
      // The result can only be read after the block.
      FocusKeeper keep(*part);
      discardChildren(*part);
      second = build(c.second);
    }
    Gtk::Widget* want = c.expected < 0 ? nullptr : second[c.expected];
    EXPECT_EQ(window_->get_focus(), want);
  }
  // The focus outside the part: a rebuild does not take it.
  outside->grab_focus();
  {
    // The new button bears a name from the builds above, yet the focus has to stay outside, as it
    // was not in this part when the keeper was made.
    FocusKeeper keep(*part);
    discardChildren(*part);
    build({"خرید"});
  }
  EXPECT_EQ(window_->get_focus(), outside);
}

}  // namespace
}  // namespace talvero
