/*
 * Sets up GTK for widget tests and gives them ways to wait for, find, click and photograph
 * widgets. The setup has to run before widgets are made, and repeated calls return the first
 * call's result. Waiting runs the main loop until a condition holds and reports a test failure on
 * timeout, and the frame waits build on this by watching the toplevel's frame clock. Screenshots
 * first let style transitions finish, and their PNG files can then be read back pixel by pixel.
 * Text searches ignore zero-width non-joiners on both sides.
 */
#include "tests/support/ui/ui_test.h"

#include <cmath>

#include <cairomm/cairomm.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "app/ui/nav/modal_host.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/fonts.h"
#include "app/ui/theme/theme_install.h"
#include "tests/support/main_loop.h"
#include "tests/support/text/without_zwnj.h"

namespace talvero::uitest {

std::vector<std::string> initUi() {
  static bool done = false;
  static std::vector<std::string> errors;
  if (done) return errors;
  done = true;
  Gtk::Main::init_gtkmm_internals();
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_RTL);
  if (const char* bundle = g_getenv("TALVERO_BUNDLE_DIR")) {
    gchar* dir = g_build_filename(bundle, "data", "fonts", nullptr);
    // The directory must be set before the fonts are registered below.
    setBundleFontsDirForTests(dir);
    g_free(dir);
  }
  registerBundleFonts();
  errors = installAppTheme();
  return errors;
}

bool waitUntil(const std::function<bool()>& done, const std::string& what) {
  if (testsupport::waitFor(done)) return true;
  ADD_FAILURE() << "timed out waiting for " << what;
  return false;
}

namespace {
// The toplevel's frame clock once the queued events ran; a failure when the
// toplevel is not realized.
GdkFrameClock* frameClockAfterQueued(Gtk::Widget& widget) {
  // Queued events may still realize or resize the window, so they run before the clock is fetched.
  testsupport::runQueued();
  GdkFrameClock* clock = gtk_widget_get_frame_clock(gtk_widget_get_toplevel(widget.gobj()));
  if (!clock) ADD_FAILURE() << "the widget's toplevel is not realized";
  return clock;
}
}  // namespace

bool waitForFrame(Gtk::Widget& widget) {
  GdkFrameClock* clock = frameClockAfterQueued(widget);
  if (!clock) return false;
  bool painted = false;
  const gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* done) { *done = true; }),
                                                  &painted);
  // Asking for both phases makes the clock produce a frame even when nothing is waiting to be
  // redrawn.
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
  const bool ok = waitUntil([&] { return painted; }, "a frame of the window");
  // The handler points to a local variable, so it must be gone before the function returns, also
  // after a timeout.
  g_signal_handler_disconnect(clock, handler);
  return ok;
}

bool waitForTransitionsToEnd(Gtk::Widget& widget) {
  GdkFrameClock* clock = frameClockAfterQueued(widget);
  if (!clock) return false;
  // A style transition begun before now is over in a frame that starts
  // after its length has passed (a frame's time may run one frame ahead of
  // the clock's); the frame clock's times are monotonic.
  struct Watch {
    gint64 endsAt;
    // The clock counts in microseconds: a longest transition of 200 ms would put the end 220 ms,
    // or 220000 microseconds, after now.
    bool painted = false;
  } watch{g_get_monotonic_time() + gint64(kLongestTransitionMs + 20) * 1000};
  const gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, Watch* w) {
                                            if (gdk_frame_clock_get_frame_time(c) >= w->endsAt) w->painted = true;
                                          }),
                                          &watch);
  GtkWidget* top = gtk_widget_get_toplevel(widget.gobj());
  // A frame clock stops when nothing asks for frames. The empty tick callback keeps them coming,
  // so that one is bound to start after the end time.
  const guint tick = gtk_widget_add_tick_callback(top, +[](GtkWidget*, GdkFrameClock*, gpointer) -> gboolean {
    return G_SOURCE_CONTINUE;
  }, nullptr, nullptr);
  const bool ok = waitUntil([&] { return watch.painted; }, "a frame after the style transitions");
  gtk_widget_remove_tick_callback(top, tick);
  g_signal_handler_disconnect(clock, handler);
  return ok;
}

bool waitForMapped(Gtk::Widget& widget) {
  // A widget that has not been allocated yet reports a width of 1, so being mapped is not enough.
  return waitUntil([&] { return widget.get_mapped() && widget.get_allocated_width() > 1; }, "the widget to be mapped");
}

Gtk::Label* findLabel(Gtk::Widget& root, const Glib::ustring& text) {
  for (auto* label : findAll<Gtk::Label>(root)) {
    if (testsupport::withoutZwnj(label->get_text().raw()) == testsupport::withoutZwnj(text.raw())) return label;
  }
  return nullptr;
}

Gtk::Button* findButton(Gtk::Widget& root, const Glib::ustring& name) {
  for (auto* button : findAll<Gtk::Button>(root)) {
    // The accessible name is tried first, which also finds buttons that show only an icon; after
    // that a label inside the button may match.
    auto accessible = button->get_accessible();
    if (accessible && testsupport::withoutZwnj(accessible->get_name().raw()) == testsupport::withoutZwnj(name.raw())) {
      return button;
    }
    if (findLabel(*button, name)) return button;
  }
  return nullptr;
}

bool isShown(Gtk::Widget& widget) {
  // A hidden or insensitive ancestor makes the widget unreachable, so the whole chain of parents
  // is checked.
  for (Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (!w->get_visible() || !w->get_sensitive()) return false;
  }
  return true;
}

// Descends to the innermost visible window under the point and rewrites x and y to that window's
// coordinates. With a child at (10, 20), the point (15, 25) becomes (5, 5) inside it.
GdkWindow* windowAt(GdkWindow* parent, int& x, int& y) {
  GList* children = gdk_window_peek_children(parent);
  // In stacking order, topmost first.
  for (GList* l = children; l; l = l->next) {
    auto* child = GDK_WINDOW(l->data);
    if (!gdk_window_is_visible(child)) continue;
    int cx = 0, cy = 0, cw = gdk_window_get_width(child), ch = gdk_window_get_height(child);
    gdk_window_get_position(child, &cx, &cy);
    if (x >= cx && y >= cy && x < cx + cw && y < cy + ch) {
      x -= cx;
      y -= cy;
      return windowAt(child, x, y);
    }
  }
  // No child covers the point, so the parent itself is the target.
  return parent;
}

void clickWindowAt(Gtk::Window& window, int x, int y) {
  GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(window.gobj()));
  // This changes x and y, so the events below carry positions relative to the target and not to
  // the toplevel.
  GdkWindow* target = windowAt(top, x, y);
  if (g_getenv("UITEST_DEBUG")) {
    gpointer data = nullptr;
    gdk_window_get_user_data(target, &data);
    g_printerr("click target %s at %d,%d\n", data ? G_OBJECT_TYPE_NAME(data) : "none", x, y);
  }
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    // The event releases this reference when it is freed, once for the press and once for the
    // release.
    e->button.window = GDK_WINDOW(g_object_ref(target));
    e->button.x = x;
    e->button.y = y;
    e->button.button = 1;
    e->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(e, gdk_seat_get_pointer(seat));
    gtk_main_do_event(e);
    gdk_event_free(e);
    testsupport::runQueued();
  }
}

// Does nothing when the widget cannot be reached, so a test notices through the missing effect.
void click(Gtk::Widget& widget) {
  // What a pointer can reach: mapped, visible and sensitive up the tree.
  if (!widget.get_mapped() || !isShown(widget)) return;
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
    button->clicked();
  } else {
    widget.activate();
  }
  testsupport::runQueued();
}

std::string screenshot(Gtk::Window& window, const std::string& name) {
  // A picture taken during a transition would show colours between the old and the new state.
  waitForTransitionsToEnd(window);
  const char* dir = g_getenv("TALVERO_TEST_ARTIFACTS");
  std::string folder = dir ? dir : ".";
  g_mkdir_with_parents(folder.c_str(), 0755);
  std::string path = folder + "/" + name + ".png";
  int w = window.get_allocated_width(), h = window.get_allocated_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  auto cr = Cairo::Context::create(surface);
  // Draws the widgets into the image directly, so windows lying on top do not show in it;
  // screenCapture reads the window's pixels instead.
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
  surface->write_to_png(path);
  return path;
}

std::string screenCapture(Gtk::Window& window, const std::string& name) {
  const char* dir = g_getenv("TALVERO_TEST_ARTIFACTS");
  std::string folder = dir ? dir : ".";
  g_mkdir_with_parents(folder.c_str(), 0755);
  std::string path = folder + "/" + name + ".png";
  auto gdkWindow = window.get_window();
  Gdk::Pixbuf::create(gdkWindow, 0, 0, gdkWindow->get_width(), gdkWindow->get_height())->save(path, "png");
  return path;
}

Color pixelAt(const std::string& png, int x, int y) {
  auto image = Gdk::Pixbuf::create_from_file(png);
  if (x < 0 || y < 0 || x >= image->get_width() || y >= image->get_height()) {
    ADD_FAILURE() << "(" << x << ", " << y << ") lies outside " << png;
    return Color{0, 0, 0, 1.0};
  }
  // Rows may be padded, so the step from one row to the next is the row stride and not width times
  // channels.
  const guint8* p = image->get_pixels() + y * image->get_rowstride() + x * image->get_n_channels();
  // An image without an alpha channel has no fourth byte to read and counts as opaque.
  return Color{p[0], p[1], p[2], image->get_has_alpha() ? p[3] / 255.0 : 1.0};
}

Color pixelAt(const std::string& png, Gtk::Widget& widget, int x, int y) {
  // The point is relative to the widget; a PNG of the whole window needs it relative to the
  // toplevel.
  int wx = 0, wy = 0;
  if (!widget.translate_coordinates(*widget.get_toplevel(), x, y, wx, wy)) {
    ADD_FAILURE() << "the widget is not laid out in its window";
    return Color{0, 0, 0, 1.0};
  }
  return pixelAt(png, wx, wy);
}

std::string snackText(ModalHost& host) {
  Gtk::Widget* snack = host.currentSnack();
  if (!snack) return "";
  std::string text;
  // The labels' texts are joined without a separator, with non-joiners kept.
  for (auto* label : findAll<Gtk::Label>(*snack)) text += label->get_text().raw();
  return text;
}

void setDark(Gtk::Window& window, bool dark) {
  applyThemeClass(window, dark ? Brightness::dark : Brightness::light);
}

Color computedColor(Gtk::Widget& widget, const char* property) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget.gobj());
  GdkRGBA* rgba = nullptr;
  // The value is read for the widget's current state, so hover or disabled styles count. The call
  // allocates the colour, which is freed below.
  gtk_style_context_get(context, gtk_style_context_get_state(context), property, &rgba, nullptr);
  // Channels are scaled from 0..1 to 0..255 and rounded, so 0.5 becomes 128; alpha is rounded to
  // two decimals, so 0.3804 becomes 0.38.
  Color c{std::uint8_t(std::lround(rgba->red * 255)), std::uint8_t(std::lround(rgba->green * 255)),
          std::uint8_t(std::lround(rgba->blue * 255)), std::round(rgba->alpha * 100) / 100};
  gdk_rgba_free(rgba);
  return c;
}

}  // namespace talvero::uitest
