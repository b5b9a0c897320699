// The focus ring: shown on keyboard focus, in the palette's accent, in both
// brightnesses; gone once a pointer press moves the focus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/ui/kit/components.h"
#include "app/shell/panel/shell_chrome.h"
#include "app/ui/theme/palette.h"
#include "app/store/wallet/wallet_page.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

using namespace uitest;

bool near(const Color& a, const Color& b) {
  return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6;
}

void sendKey(Gtk::Window& window, guint keyval) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  testsupport::runQueued();
}

class FocusRingTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }

  void SetUp() override {
    window.set_default_size(420, 520);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 24);
    column->set_border_width(24);
    button = Gtk::make_managed<PanelButton>(PanelButtonParams{.label = "ادامه", .onPressed = [] {}});
    column->pack_start(*button, false, false);
    auto* content = makeText("کارت", textStyle(TextRole::body).in(ColorRole::text));
    card = Gtk::make_managed<PanelCard>(*content, PanelCardParams{.onTap = [] {}});
    column->pack_start(*card, false, false);
    rail = Gtk::make_managed<RailItem>(RailItemParams{.icon = icons::wallet, .label = "کیف پول", .onTap = [] {}});
    rail->set_can_focus(true);
    column->pack_start(*rail, false, false);
    column->pack_start(field, false, false);
    chip = Gtk::make_managed<AmountChip>(500000, [] {});
    chip->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*chip, false, false);
    window.add(*column);
    setDark(window, false);
    window.show_all();
    GdkEvent* in = gdk_event_new(GDK_FOCUS_CHANGE);
    in->focus_change.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    in->focus_change.in = TRUE;
    gtk_widget_send_focus_change(GTK_WIDGET(window.gobj()), in);
    gdk_event_free(in);
    waitForMapped(*chip);
    waitForFrame(window);
  }

  // The widget that takes the focus and where its ring is drawn: a point of
  // `painted` (its own coordinates) given its size.
  struct Target {
    const char* name;
    std::function<Gtk::Widget&()> focusable;
    std::function<Gtk::Widget&()> painted;
    std::function<std::pair<int, int>(int w, int h)> ringAt;
  };
  std::vector<Target> targets() {
    return {
        // Outside the button, past a gap of page colour.
        {"primary_button", [this]() -> Gtk::Widget& { return *button; }, [this]() -> Gtk::Widget& { return *button; },
         [](int, int h) { return std::pair{-3, h / 2}; }},
        {"card", [this]() -> Gtk::Widget& { return *findAll<Gtk::Button>(*card).front(); },
         [this]() -> Gtk::Widget& { return *findAll<Gtk::Button>(*card).front(); },
         [](int, int h) { return std::pair{-3, h / 2}; }},
        {"rail_item", [this]() -> Gtk::Widget& { return *rail; }, [this]() -> Gtk::Widget& { return *rail; },
         [](int w, int) { return std::pair{w / 2, 1}; }},
        // The field's focused border, one pixel more of it.
        {"field", [this]() -> Gtk::Widget& { return field; }, [this]() -> Gtk::Widget& { return field; },
         [](int, int h) { return std::pair{1, h / 2}; }},
        // A chip drawn by its page: the ring in the room kept for its glow.
        {"amount_chip", [this]() -> Gtk::Widget& { return *chip; }, [this]() -> Gtk::Widget& { return *chip; },
         [](int w, int) { return std::pair{w / 2, 2}; }},
    };
  }

  Gtk::Window window;
  PanelButton* button = nullptr;
  PanelCard* card = nullptr;
  RailItem* rail = nullptr;
  AmountChip* chip = nullptr;
  Gtk::Entry field;
};

TEST_F(FocusRingTest, KeyboardFocusShowsTheAccentRingInBothBrightnesses) {
  // Nothing shows before the keyboard is used.
  button->grab_focus();
  testsupport::runQueued();
  ASSERT_TRUE(button->has_focus());
  EXPECT_FALSE(window.get_focus_visible());
  const Color lightAccent = paletteFor(Brightness::light).accentColor;
  EXPECT_FALSE(near(pixelAt(screenshot(window, "focus_none"), *button, -3, button->get_allocated_height() / 2), lightAccent));
  for (bool dark : {false, true}) {
    setDark(window, dark);
    waitForFrame(window);  // (each screenshot waits out the theme's transitions)
    const Color accent = paletteFor(dark ? Brightness::dark : Brightness::light).accentColor;
    for (const Target& t : targets()) {
      SCOPED_TRACE(std::string(t.name) + (dark ? " dark" : " light"));
      t.focusable().grab_focus();
      sendKey(window, GDK_KEY_Shift_L);
      ASSERT_TRUE(t.focusable().has_focus());
      ASSERT_TRUE(window.get_focus_visible());
      Gtk::Widget& painted = t.painted();
      auto [x, y] = t.ringAt(painted.get_allocated_width(), painted.get_allocated_height());
      std::string shot = screenshot(window, std::string("focus_ring_") + t.name + (dark ? "_dark" : "_light"));
      Color seen = pixelAt(shot, painted, x, y);
      EXPECT_TRUE(near(seen, accent)) << seen.css() << " where the ring " << accent.css() << " should be";
      if (x < 0) {
        // A gap of the page's colour between the surface and the ring.
        const Color page = paletteFor(dark ? Brightness::dark : Brightness::light).pageBackground;
        EXPECT_TRUE(near(pixelAt(shot, painted, -1, y), page)) << pixelAt(shot, painted, -1, y).css();
      }
    }
  }
  setDark(window, false);
}

TEST_F(FocusRingTest, APointerPressTakesTheFocusWithoutTheRing) {
  for (bool dark : {false, true}) {
    setDark(window, dark);
    waitForFrame(window);  // (each screenshot waits out the theme's transitions)
    const Color accent = paletteFor(dark ? Brightness::dark : Brightness::light).accentColor;
    for (const Target& t : targets()) {
      SCOPED_TRACE(std::string(t.name) + (dark ? " dark" : " light"));
      if (t.name == std::string("rail_item")) continue;  // the rail does not take the focus on a click
      // The keyboard showed the focus elsewhere first.
      (t.name == std::string("field") ? static_cast<Gtk::Widget&>(*button) : static_cast<Gtk::Widget&>(field)).grab_focus();
      sendKey(window, GDK_KEY_Shift_L);
      ASSERT_TRUE(window.get_focus_visible());
      Gtk::Widget& painted = t.painted();
      int wx = 0, wy = 0;
      painted.translate_coordinates(window, painted.get_allocated_width() / 2, painted.get_allocated_height() / 2, wx, wy);
      clickWindowAt(window, wx, wy);
      ASSERT_TRUE(t.focusable().has_focus());
      EXPECT_FALSE(window.get_focus_visible());
      auto [x, y] = t.ringAt(painted.get_allocated_width(), painted.get_allocated_height());
      std::string shot = screenshot(window, std::string("focus_clicked_") + t.name + (dark ? "_dark" : "_light"));
      Color seen = pixelAt(shot, painted, x, y);
      if (t.name == std::string("field")) {
        // The field's focused border stays, one pixel wide.
        EXPECT_FALSE(near(seen, accent)) << seen.css();
        EXPECT_TRUE(near(pixelAt(shot, painted, 0, y), accent));
      } else {
        EXPECT_FALSE(near(seen, accent)) << seen.css();
      }
    }
  }
  setDark(window, false);
}

}  // namespace
}  // namespace talvero
