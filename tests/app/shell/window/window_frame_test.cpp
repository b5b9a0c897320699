// WindowFrame in a real window: what each control sends over the window
// channel, the runner's "maximized" reports, the strips' placement and the
// title bar's optional controls, with screenshots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/kit/states.h"
#include "app/ui/nav/dialogs.h"
#include "app/ui/nav/modal_host.h"
#include "app/shell/root/app_logo.h"
#include "app/shell/window/title_bar_hooks.h"
#include "app/shell/window/window_channel.h"
#include "app/shell/window/window_frame.h"
#include "app/services/hub/open_service_hub.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "tests/support/main_loop.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/app/shell/window/runner_side.h"
#include "tests/support/main_loop.h"
#include "tests/support/ui/a11y_fields.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

// The runner's end of the channel, delivering "maximized" before the checks.
struct RunnerSide : windowtest::RunnerSide {
  void maximized(bool value) {
    windowtest::RunnerSide::maximized(value);
    testsupport::runQueued();
  }
};

// A pointer event at a point of the window, delivered like a real one. While
// the button is held every event goes to the window pressed (the implicit
// grab).
GdkWindow* g_grab = nullptr;
int g_grabX = 0, g_grabY = 0;

void pointer(Gtk::Window& window, GdkEventType type, int x, int y, bool held = false) {
  int lx = x, ly = y;
  GdkWindow* target = nullptr;
  if (g_grab && type != GDK_BUTTON_PRESS) {
    target = g_grab;
    // Coordinates relative to the grabbing window.
    int ox = 0, oy = 0;
    gdk_window_get_origin(g_grab, &ox, &oy);
    int wx = 0, wy = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window.gobj())), &wx, &wy);
    lx = x - (ox - wx);
    ly = y - (oy - wy);
  } else {
    target = uitest::windowAt(gtk_widget_get_window(GTK_WIDGET(window.gobj())), lx, ly);
  }
  if (type == GDK_BUTTON_PRESS) {
    g_grab = target;
    g_grabX = x;
    g_grabY = y;
  }
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkEvent* e = gdk_event_new(type);
  if (type == GDK_MOTION_NOTIFY) {
    e->motion.window = GDK_WINDOW(g_object_ref(target));
    e->motion.x = lx;
    e->motion.y = ly;
    e->motion.x_root = x;
    e->motion.y_root = y;
    e->motion.state = held ? GDK_BUTTON1_MASK : 0;
    e->motion.time = GDK_CURRENT_TIME;
  } else {
    e->button.window = GDK_WINDOW(g_object_ref(target));
    e->button.x = lx;
    e->button.y = ly;
    e->button.x_root = x;
    e->button.y_root = y;
    e->button.button = 1;
    e->button.time = GDK_CURRENT_TIME;
  }
  gdk_event_set_device(e, gdk_seat_get_pointer(seat));
  gtk_main_do_event(e);
  gdk_event_free(e);
  if (type == GDK_BUTTON_RELEASE) g_grab = nullptr;
  testsupport::runQueued();
}

void click(Gtk::Window& w, int x, int y) {
  pointer(w, GDK_BUTTON_PRESS, x, y);
  pointer(w, GDK_BUTTON_RELEASE, x, y);
  testsupport::runQueued();
}

void doubleClick(Gtk::Window& w, int x, int y) {
  pointer(w, GDK_BUTTON_PRESS, x, y);
  pointer(w, GDK_BUTTON_RELEASE, x, y);
  pointer(w, GDK_BUTTON_PRESS, x, y);
  pointer(w, GDK_2BUTTON_PRESS, x, y);
  pointer(w, GDK_BUTTON_RELEASE, x, y);
  testsupport::runQueued();
}

void drag(Gtk::Window& w, int x, int y, int dx, int dy) {
  pointer(w, GDK_BUTTON_PRESS, x, y);
  pointer(w, GDK_MOTION_NOTIFY, x + dx, y + dy, true);
  pointer(w, GDK_BUTTON_RELEASE, x + dx, y + dy);
  testsupport::runQueued();
}

// A frame around some content in an undecorated window.
class FrameFixture : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    uitest::initUi();
    if (const char* bundle = g_getenv("TALVERO_BUNDLE_DIR")) {
      setAppLogoPathForTests(std::string(bundle) + "/data/logo.png");
    }
  }

  void mount(Gtk::Widget& content, int w) {
    titleBarHooks.current().reset();
    frame = std::make_unique<WindowFrame>(content, nullptr, hub, titleBarHooks, engine::messenger());
    window.set_decorated(false);
    window.set_default_size(w, 480);
    window.add(*frame);
    window.show_all();
    waitForSize(w);
  }

  // Waits until the window has this width, laid out and drawn.
  void waitForSize(int w) {
    uitest::waitUntil([&] { return window.get_allocated_width() == w; }, "the window's width");
    uitest::waitForFrame(window);
  }

  void TearDown() override {
    window.remove();
    frame.reset();
    titleBarHooks.current().reset();
  }

  OpenServiceHub hub;
  TitleBarHooksSlot titleBarHooks;
  Gtk::Window window;
  std::unique_ptr<WindowFrame> frame;
};

class WindowFrameTest : public FrameFixture {
 protected:
  void SetUp() override {
    page.get_style_context()->add_class("page-background");
    page.pack_start(pageText, true, true);
    mount(page, width);
  }

  void resize(int w) {
    window.resize(w, 480);
    waitForSize(w);
  }

  int width = 900;
  Gtk::Box page{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label pageText{"صفحه"};
};

TEST_F(WindowFrameTest, TitleBarControlsSendTheirCommands) {
  RunnerSide runner;
  // Left to right: close, maximise, minimise (46 wide each).
  click(window, 23, 19);
  click(window, 69, 19);
  click(window, 115, 19);
  EXPECT_EQ(runner.commands(), (std::vector<std::string>{"close", "toggle", "minimize"}));
  // Every press anywhere in the window also reports "focus".
  int focus = 0;
  for (auto& c : runner.calls) focus += c == "focus";
  EXPECT_EQ(focus, 3);
  runner.calls.clear();
  click(window, 450, 300);  // on the page
  EXPECT_EQ(runner.calls, (std::vector<std::string>{"focus"}));
}

TEST_F(WindowFrameTest, DragAreaDragsAndDoubleClickToggles) {
  RunnerSide runner;
  const int nameX = width - 60;  // the logo and name take no input of their own
  doubleClick(window, 500, 19);
  doubleClick(window, nameX, 19);
  drag(window, 400, 19, 10, 0);
  drag(window, nameX, 19, 0, 5);
  click(window, 400, 19);  // a press without movement is not a drag
  EXPECT_EQ(runner.commands(), (std::vector<std::string>{"toggle", "toggle", "drag", "drag"}));
}

TEST_F(WindowFrameTest, StripsSendTheirEdgesLeftToRight) {
  RunnerSide runner;
  const int w = window.get_allocated_width(), h = window.get_allocated_height();
  struct Case {
    int x, y;
    const char* expected;
  };
  const Case cases[] = {
      {400, 1, "resizeTop"},       {1, h / 2, "resize 3"},      {w - 2, h / 2, "resize 4"},
      {w / 2, h - 2, "resize 6"},  {2, h - 2, "resize 5"},      {w - 2, h - 2, "resize 7"},
      {60, 1, ""},  // above the window buttons: no top strip there
  };
  for (const Case& c : cases) {
    runner.calls.clear();
    drag(window, c.x, c.y, 5, 5);
    std::vector<std::string> resizes;
    for (auto& call : runner.commands()) {
      if (call.rfind("resize", 0) == 0) resizes.push_back(call);
    }
    if (*c.expected) {
      EXPECT_EQ(resizes, std::vector<std::string>{c.expected}) << c.x << "," << c.y;
    } else {
      EXPECT_TRUE(resizes.empty()) << c.x << "," << c.y;
    }
  }
  for (ResizeStrip* strip : frame->strips()) EXPECT_EQ(strip->get_direction(), Gtk::TEXT_DIR_LTR);
}

TEST_F(WindowFrameTest, MaximizedSwitchesTheIconAndRemovesTheStrips) {
  RunnerSide runner;
  TitleBar& bar = frame->titleBar();
  ASSERT_NE(bar.maximizeButton(), nullptr);
  EXPECT_EQ(bar.maximizeButton()->icon(), icons::maximise);
  EXPECT_EQ(testsupport::withoutZwnj(bar.maximizeButton()->tooltip().raw()), "تمامصفحه");
  runner.maximized(true);
  uitest::waitForFrame(window);
  EXPECT_TRUE(frame->maximized());
  EXPECT_EQ(bar.maximizeButton()->icon(), icons::restore);
  EXPECT_EQ(bar.maximizeButton()->tooltip(), "اندازهٔ قبلی");
  for (ResizeStrip* strip : frame->strips()) EXPECT_FALSE(strip->get_visible());
  runner.calls.clear();
  drag(window, 1, 240, 5, 0);  // where the left strip was
  for (auto& c : runner.commands()) EXPECT_NE(c.rfind("resize", 0), 0u) << c;
  uitest::screenshot(window, "window-frame-maximized");

  runner.maximized(false);
  uitest::waitForFrame(window);
  EXPECT_FALSE(frame->maximized());
  EXPECT_EQ(bar.maximizeButton()->icon(), icons::maximise);
  for (ResizeStrip* strip : frame->strips()) EXPECT_TRUE(strip->get_visible());
}

TEST_F(WindowFrameTest, TitleBarIsLaidOutLeftToRight) {
  TitleBar& bar = frame->titleBar();
  int x = 0, y = 0;
  bar.closeButton()->translate_coordinates(window, 0, 0, x, y);
  EXPECT_EQ(x, 0);
  bar.minimizeButton()->translate_coordinates(window, 0, 0, x, y);
  EXPECT_EQ(x, 92);
  ASSERT_NE(bar.nameLabel(), nullptr);
  bar.nameLabel()->translate_coordinates(window, 0, 0, x, y);
  EXPECT_GT(x, window.get_allocated_width() / 2);
}

TEST_F(WindowFrameTest, HooksAddTheBellProxyAndSwitchByWidth) {
  int announcements = 0, panel = 0, services = 0;
  TitleBarHooks hooks;
  hooks.unreadAnnouncements = 12;
  hooks.proxyConnected = true;
  hooks.openAnnouncements = [&] { ++announcements; };
  hooks.showPanel = [&] { ++panel; };
  hooks.showServices = [&] { ++services; };
  titleBarHooks.publish(hooks);
  Subscription subscription;
  Workspace workspace;
  hub.openService(subscription, workspace);
  hub.publishOpenTabs({OpenTabSummary{"a", "A", {}, true}, OpenTabSummary{"b", "B", {}, false},
                       OpenTabSummary{"c", "C", {}, false}});
  uitest::waitForFrame(window);

  TitleBar& bar = frame->titleBar();
  ASSERT_NE(bar.bellButton(), nullptr);
  EXPECT_EQ(testsupport::withoutZwnj(bar.bellButton()->tooltip().raw()), "اطلاعیهها (12 خواندهنشده)");
  ASSERT_NE(bar.proxyButton(), nullptr);
  EXPECT_EQ(bar.proxyButton()->icon(), icons::proxyOn);
  ASSERT_NE(bar.serviceSwitch(), nullptr);
  EXPECT_TRUE(bar.switchCentred());
  EXPECT_TRUE(uitest::findLabel(*bar.serviceSwitch(), "۳"));
  EXPECT_TRUE(uitest::findLabel(*bar.serviceSwitch(), "پنل"));
  uitest::screenshot(window, "title-bar-900-light");
  uitest::setDark(window, true);
  applyPalette(Brightness::dark);
  window.queue_draw();
  uitest::screenshot(window, "title-bar-900-dark");
  applyPalette(Brightness::light);
  uitest::setDark(window, false);

  // Opening a service brought the services in front: their pill is the
  // selected one and ignores clicks.
  EXPECT_TRUE(bar.serviceSwitch()->servicesPill().selected());
  bar.serviceSwitch()->servicesPill().activate();
  bar.serviceSwitch()->panelPill().activate();
  EXPECT_EQ(services, 0);
  EXPECT_EQ(panel, 1);
  bar.bellButton()->activate();
  EXPECT_EQ(announcements, 1);

  resize(600);
  ASSERT_NE(bar.serviceSwitch(), nullptr);
  EXPECT_FALSE(bar.switchCentred());
  EXPECT_NE(bar.nameLabel(), nullptr);
  EXPECT_EQ(uitest::findLabel(*bar.serviceSwitch(), "پنل"), nullptr) << "compact: icons only";
  EXPECT_TRUE(uitest::findLabel(*bar.serviceSwitch(), "۳"));
  uitest::screenshot(window, "title-bar-600");
  resize(500);
  EXPECT_EQ(bar.nameLabel(), nullptr);

  titleBarHooks.publish(std::nullopt);
  uitest::waitForFrame(window);
  EXPECT_EQ(bar.bellButton(), nullptr);
  EXPECT_EQ(bar.serviceSwitch(), nullptr);
}

// A key press and release through the window, with its hardware key (the
// bindings look keys up by it).
void sendKey(Gtk::Window& window, guint keyval) {
  uitest::pressKey(window, keyval);
}

bool atkSelected(Gtk::Widget& widget) {
  AtkStateSet* set = atk_object_ref_state_set(gtk_widget_get_accessible(widget.gobj()));
  const bool on = set && atk_state_set_contains_state(set, ATK_STATE_SELECTED);
  if (set) g_object_unref(set);
  return on;
}

// Every control of the title bar is a keyboard button named by its tooltip
// (the pills with their selection and the tab count); Tab walks them,
// Space and Enter act, and a rebuild keeps the focus on the same control.
TEST_F(WindowFrameTest, TitleBarControlsAreKeyboardButtons) {
  RunnerSide runner;
  int announcements = 0, proxy = 0, panel = 0, services = 0;
  TitleBarHooks hooks;
  hooks.unreadAnnouncements = 2;
  hooks.openAnnouncements = [&] { ++announcements; };
  hooks.openProxy = [&] { ++proxy; };
  hooks.showPanel = [&] { ++panel; };
  hooks.showServices = [&] { ++services; };
  titleBarHooks.publish(hooks);
  hub.openService(Subscription{}, Workspace{});
  hub.publishOpenTabs({OpenTabSummary{"a", "A", {}, true}, OpenTabSummary{"b", "B", {}, false},
                       OpenTabSummary{"c", "C", {}, false}});
  hub.showPanel();
  ASSERT_TRUE(testsupport::waitFor([&] { return frame->titleBar().serviceSwitch() != nullptr; }));
  TitleBar& bar = frame->titleBar();
  ASSERT_NE(bar.serviceSwitch(), nullptr);

  struct Control {
    Gtk::Widget* widget;
    const char* name;
  };
  const std::vector<Control> controls{
      {bar.closeButton(), "بستن"},
      {bar.maximizeButton(), "تمامصفحه"},
      {bar.minimizeButton(), "کوچک کردن"},
      {bar.themeButton(), "حالت تیره"},
      {bar.bellButton(), "اطلاعیهها (2 خواندهنشده)"},
      {bar.proxyButton(), "اتصال با پروکسی"},
      {&bar.serviceSwitch()->panelPill(), "پنل"},
      {&bar.serviceSwitch()->servicesPill(), "سرویسها، ۳ مورد"},
  };
  for (const Control& c : controls) {
    ASSERT_NE(c.widget, nullptr) << c.name;
    AtkObject* accessible = gtk_widget_get_accessible(c.widget->gobj());
    EXPECT_TRUE(c.widget->get_can_focus()) << c.name;
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_PUSH_BUTTON) << c.name;
    EXPECT_EQ(testsupport::withoutZwnj(atk_object_get_name(accessible)), c.name);
  }
  EXPECT_TRUE(atkSelected(bar.serviceSwitch()->panelPill()));
  EXPECT_FALSE(atkSelected(bar.serviceSwitch()->servicesPill()));

  // Tab from the close button walks the bar left to right.
  bar.closeButton()->grab_focus();
  for (std::size_t i = 1; i < controls.size(); ++i) {
    sendKey(window, GDK_KEY_Tab);
    EXPECT_EQ(window.get_focus(), controls[i].widget) << controls[i].name;
  }

  // Enter, Space and the keypad's Enter act.
  bar.closeButton()->grab_focus();
  sendKey(window, GDK_KEY_Return);
  bar.maximizeButton()->grab_focus();
  sendKey(window, GDK_KEY_space);
  bar.minimizeButton()->grab_focus();
  sendKey(window, GDK_KEY_KP_Enter);
  EXPECT_EQ(runner.commands(), (std::vector<std::string>{"close", "toggle", "minimize"}));
  bar.bellButton()->grab_focus();
  sendKey(window, GDK_KEY_Return);
  bar.proxyButton()->grab_focus();
  sendKey(window, GDK_KEY_space);
  bar.serviceSwitch()->panelPill().grab_focus();
  sendKey(window, GDK_KEY_Return);
  bar.serviceSwitch()->servicesPill().grab_focus();
  sendKey(window, GDK_KEY_Return);
  EXPECT_EQ(announcements, 1);
  EXPECT_EQ(proxy, 1);
  EXPECT_EQ(panel, 0) << "the selected pill does nothing";
  EXPECT_EQ(services, 1);

  // The services in front: the bar is built again, the focus stays on the
  // services pill, now the selected one.
  hub.showServices();
  testsupport::waitFor([&] {
    return bar.serviceSwitch() && window.get_focus() == &bar.serviceSwitch()->servicesPill() &&
           atkSelected(bar.serviceSwitch()->servicesPill());
  });
  ASSERT_NE(bar.serviceSwitch(), nullptr);
  EXPECT_EQ(window.get_focus(), &bar.serviceSwitch()->servicesPill());
  EXPECT_TRUE(atkSelected(bar.serviceSwitch()->servicesPill()));
  EXPECT_FALSE(atkSelected(bar.serviceSwitch()->panelPill()));
}

// Every critical and warning GTK and GLib log while it lives.
class ToolkitComplaints {
 public:
  ToolkitComplaints() {
    for (const char* domain : {"Gtk", "Gdk", "GLib", "GLib-GObject"}) {
      handlers_.emplace_back(domain, g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                                       &ToolkitComplaints::record, this));
    }
  }
  ~ToolkitComplaints() {
    for (const auto& [domain, id] : handlers_) g_log_remove_handler(domain, id);
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  static void record(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer self) {
    static_cast<ToolkitComplaints*>(self)->lines_.push_back(std::string(domain) + ": " + message);
  }
  std::vector<std::pair<const char*, guint>> handlers_;
  std::vector<std::string> lines_;
};

// Opening a service, then the panel, rebuilds the switch while its pills
// still animate: the pills go with their container, and their animation with
// them, without a word from the toolkit.
TEST_F(WindowFrameTest, TheSwitchReplacedWhileItsPillsAnimateGoesQuietly) {
  TitleBarHooks hooks;
  hooks.showPanel = [] {};
  hooks.showServices = [] {};
  titleBarHooks.publish(hooks);
  uitest::waitForFrame(window);
  TitleBar& bar = frame->titleBar();
  ToolkitComplaints complaints;
  for (int i = 0; i < 3; ++i) {
    hub.openService(Subscription{}, Workspace{});
    hub.publishOpenTabs({OpenTabSummary{"a", "A", {}, true}});
    ASSERT_TRUE(testsupport::waitFor([&] { return bar.serviceSwitch() && bar.serviceSwitch()->servicesPill().selected(); }));
    ASSERT_LT(bar.serviceSwitch()->servicesPill().fill(), 1) << "the pill should still be filling";
    hub.showPanel();
    ASSERT_TRUE(testsupport::waitFor([&] { return bar.serviceSwitch() && bar.serviceSwitch()->panelPill().selected(); }));
    hub.clearRequest();
    uitest::waitForFrame(window);  // a tick of the pills that go
  }
  // The last switch's pill done filling, its animation over.
  uitest::waitUntil([&] { return !bar.serviceSwitch() || bar.serviceSwitch()->panelPill().fill() >= 1; },
                    "the pill's animation to end");
  uitest::waitForFrame(window);
  EXPECT_EQ(complaints.lines(), std::vector<std::string>{});
}

// The frame around the navigator, as the application puts it together.
class FramedNavigatorTest : public FrameFixture {
 protected:
  void SetUp() override {
    // A page with a background of its own, to see where it reaches.
    page.get_style_context()->add_class("bg-softBackground");
    page.pack_start(pageText, true, true);
    navigator.pushRoute(page);
    mount(navigator, 700);
  }
  Gtk::Allocation inFrame(Gtk::Widget& widget) {
    int x = 0, y = 0;
    widget.translate_coordinates(*frame, 0, 0, x, y);
    return Gtk::Allocation(x, y, widget.get_allocated_width(), widget.get_allocated_height());
  }
  Gtk::Widget* barrier() {
    for (auto* box : uitest::findAll<Gtk::EventBox>(navigator)) {
      if (box->get_style_context()->has_class("modal-barrier")) return box;
    }
    return nullptr;
  }

  ModalHost navigator;
  Gtk::Box page{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label pageText{"صفحه"};
};

TEST_F(FramedNavigatorTest, ContentFillsTheWindowAndPagesStartBelowTheTitleBar) {
  EXPECT_EQ(inFrame(navigator).get_y(), 0);
  EXPECT_EQ(inFrame(navigator).get_height(), 480);
  EXPECT_EQ(navigator.topPadding(), kTitleBarHeight);
  EXPECT_EQ(inFrame(page).get_y(), kTitleBarHeight);
  EXPECT_EQ(inFrame(page).get_height(), 480 - kTitleBarHeight);
  EXPECT_EQ(inFrame(page).get_width(), 700);

  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    uitest::setDark(window, dark);
    const std::string shot = uitest::screenshot(window, std::string("frame_navigator_") + (dark ? "dark" : "light"));
    // The page's background, not the frame's, lies under the title bar.
    auto image = Cairo::ImageSurface::create_from_png(shot);
    const unsigned char* px = image->get_data() + 20 * image->get_stride() + 350 * 4;
    const Color soft = paletteFor(dark ? Brightness::dark : Brightness::light).softBackground;
    EXPECT_EQ((Color{px[2], px[1], px[0], 1.0}), soft);
  }

  // A dialog's barrier covers the title bar's strip too; the bar stays on top.
  uitest::setDark(window, false);
  confirmDialogWith(page, "تایید", "ادامه می‌دهی؟", "تایید", false, nullptr);
  uitest::waitForFrame(window);
  Gtk::Widget* layer = barrier();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(inFrame(*layer).get_y(), 0);
  EXPECT_EQ(inFrame(*layer).get_height(), 480);
  uitest::screenshot(window, "frame_navigator_dialog_light");
  navigator.popToFirstRoute();
}

TEST_F(FramedNavigatorTest, SheetClosesOnADragDownPastTheThreshold) {
  std::vector<bool> closedWithResult;
  auto open = [&] {
    showPanelSheetWith(
        page, [](const SheetRoute&) { return Gtk::make_managed<Gtk::Label>("محتوا"); }, "عنوان", std::nullopt,
        std::nullopt, [&](std::optional<std::any> r) { closedWithResult.push_back(r.has_value()); });
    uitest::waitForFrame(window);
  };
  auto handleCentre = [&] {
    auto handles = uitest::findAll<SheetHandle>(navigator);
    EXPECT_EQ(handles.size(), 1u);
    Gtk::Allocation a = inFrame(*handles.front());
    return std::make_pair(a.get_x() + a.get_width() / 2, a.get_y() + a.get_height() / 2);
  };
  open();
  ASSERT_EQ(navigator.modalCount(), 1u);
  // A click on the sheet's own text, inside its scrolled view, is no click
  // outside.
  Gtk::Allocation title = inFrame(*uitest::findLabel(navigator, "عنوان"));
  click(window, title.get_x() + 4, title.get_y() + title.get_height() / 2);
  EXPECT_EQ(navigator.modalCount(), 1u);
  auto [x, y] = handleCentre();
  drag(window, x, y, 0, ModalHost::kSheetDragDismissPx / 3);
  uitest::waitForFrame(window);
  EXPECT_EQ(navigator.modalCount(), 1u) << "a short drag keeps the sheet";
  drag(window, x, y, 0, -ModalHost::kSheetDragDismissPx * 2);
  uitest::waitForFrame(window);
  EXPECT_EQ(navigator.modalCount(), 1u) << "a drag up keeps it";
  drag(window, x, y, 0, ModalHost::kSheetDragDismissPx + 10);
  uitest::waitUntil([&] { return navigator.modalCount() == 0; }, "the sheet to close");
  EXPECT_EQ(navigator.modalCount(), 0u);
  EXPECT_EQ(closedWithResult, std::vector<bool>{false});
  // A drag from the sheet's header row, away from the handle, does it too.
  open();
  auto [hx, hy] = handleCentre();
  drag(window, hx + 100, hy + 30, 0, ModalHost::kSheetDragDismissPx + 10);
  uitest::waitUntil([&] { return navigator.modalCount() == 0; }, "the sheet to close");
  EXPECT_EQ(navigator.modalCount(), 0u);
  EXPECT_EQ(closedWithResult, (std::vector<bool>{false, false}));
}



// The tooltip window on show, or null.
GtkWidget* shownTooltip() {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (gtk_widget_get_visible(w) && gtk_window_get_type_hint(GTK_WINDOW(w)) == GDK_WINDOW_TYPE_HINT_TOOLTIP) found = w;
  }
  g_list_free(all);
  return found;
}

// A tooltip of the title bar goes when the window loses the focus (the
// pointer may still rest where it was).
TEST_F(WindowFrameTest, TitleBarTooltipGoesWhenTheWindowLosesTheFocus) {
  window.present();
  ASSERT_TRUE(testsupport::waitFor([&] { return window.is_active(); }, std::chrono::seconds(5)));
  TitleBarButton* close = frame->titleBar().closeButton();
  ASSERT_TRUE(close);
  int x = 0, y = 0;
  close->get_window()->get_root_coords(close->get_allocated_width() / 2, close->get_allocated_height() / 2, x, y);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  gdk_device_warp(gdk_seat_get_pointer(seat), gdk_screen_get_default(), x, y);
  ASSERT_TRUE(testsupport::waitFor([] { return shownTooltip() != nullptr; }, std::chrono::seconds(5)));

  Gtk::Window other;
  other.set_default_size(200, 100);
  other.move(1500, 800);
  other.show_all();
  other.present();
  ASSERT_TRUE(testsupport::waitFor([&] { return !window.is_active(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(testsupport::waitFor([] { return shownTooltip() == nullptr; }, std::chrono::seconds(3)))
      << "the tooltip stayed on screen";
}

}  // namespace
}  // namespace talvero
