// The panel shell in a real window under a window manager, inside AppRoot
// and its gate: sections built on first visit and kept, the live switch of
// layouts while the window is resized, badges as drawn and read, logout from
// the rail and the phone menu, the chrome by real key events (rail, bottom
// bar, menu sheet; the focus after login and a section change), and screenshots at phone, tablet and desktop widths in
// light and dark.
#include <gtest/gtest.h>

#include "engine/messenger.h"
#include "app/ui/kit/states.h"
#include "app/shell/root/app_logo.h"
#include "app/ui/nav/dialogs.h"
#include "app/shell/root/app_root.h"
#include "app/shell/panel/panel_shell.h"
#include "tests/app/shell/panel/shell_world.h"
#include "tests/support/ui/a11y_fields.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

using namespace shelltest;

// A tall scrolling page for section 1, so its scroll position can be checked.
Gtk::Widget* tallPage() {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_size_request(-1, 4000);
  scroller->add(*column);
  scroller->set_name("tall-page");
  return scroller;
}

// A tap on a chrome item the pointer can reach.
void tap(ChromeItem& item) {
  ASSERT_TRUE(item.get_mapped() && uitest::isShown(item));
  item.tap();
  testsupport::runQueued();
}

// The chrome item named so under root, or null.
ChromeItem* findItem(Gtk::Widget& root, const std::string& name) {
  for (auto* item : uitest::findAll<ChromeItem>(root)) {
    if (item->get_accessible()->get_name() == name && uitest::isShown(*item)) return item;
  }
  return nullptr;
}

// What the accessibility bus reads: name, role and states through ATK.
std::string atkName(Gtk::Widget& widget) {
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget.gobj()));
  return name ? name : "";
}
AtkRole atkRole(Gtk::Widget& widget) { return atk_object_get_role(gtk_widget_get_accessible(widget.gobj())); }
bool atkState(Gtk::Widget& widget, AtkStateType state) {
  AtkStateSet* set = atk_object_ref_state_set(gtk_widget_get_accessible(widget.gobj()));
  const bool on = set && atk_state_set_contains_state(set, state);
  if (set) g_object_unref(set);
  return on;
}

class ShellPageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    uitest::initUi();
    if (const char* bundle = g_getenv("TALVERO_BUNDLE_DIR")) {
      setAppLogoPathForTests(std::string(bundle) + "/data/logo.png");
    }
  }

  void start(int width, int height = 720) {
    world.signIn();
    ThemeModeStore store;
    store.read = []() -> Task<std::optional<std::string>> { co_return std::string("light"); };
    store.write = [](std::string) -> Task<void> { co_return; };
    auto theme = createThemeController(store);
    themeController = theme.get();
    AuthGate::Pages pages;
    pages.login = [](AuthController&) -> Gtk::Widget* {
      auto* page = Gtk::make_managed<Gtk::Label>("login-page");
      return page;
    };
    pages.panelShell = [this](AuthController& auth) -> Gtk::Widget* {
      PanelShellParams params;
      params.environment = world.environment();
      params.environment.auth = &auth;
      params.theme = themeController;
      params.pageFactory = [this](Section section, const SectionContext& context) -> Gtk::Widget* {
        ++constructed[static_cast<std::size_t>(sectionIndex(section))];
        if (pageOverride) {
          if (Gtk::Widget* page = pageOverride(section)) return page;
        }
        if (section == Section::products) return tallPage();
        return sectionPage(section, context);
      };
      return Gtk::make_managed<PanelShell>(std::move(params));
    };
    root = Gtk::make_managed<AppRoot>(std::move(world.auth), std::move(theme), world.hub, world.titleBarHooks, engine::messenger(),
                                      std::move(pages));
    window.set_default_size(width, height);
    window.add(*root);
    window.show_all();
    ASSERT_TRUE(waitFor([&] { return shell() != nullptr; }));
    // Active, as the window manager makes a new window: the keyboard's focus
    // lands in it.
    uitest::waitUntil([&] { return window.is_active(); }, "the window to be active");
    uitest::waitForFrame(window);
  }

  void TearDown() override {
    // The root goes now, with the shell and its listeners on the world's
    // notifiers, before the world it uses.
    if (root) {
      GtkWidget* widget = GTK_WIDGET(g_object_ref(root->gobj()));
      window.remove();
      gtk_widget_destroy(widget);
      g_object_unref(widget);
      root = nullptr;
    }
    applyPalette(Brightness::light);
  }

  PanelShell* shell() { return root ? dynamic_cast<PanelShell*>(root->gate().current()) : nullptr; }

  // A real key press and release through the window, as the keyboard sends them.
  void key(guint keyval, GdkModifierType state = GdkModifierType(0)) {
    uitest::pressKey(window, keyval, state);
  }

  Gtk::Widget* focus() { return window.get_focus(); }

  // A round trip to the display: the events it sent before (focus, window
  // state) are then handled.
  void displayRoundTrip() {
    gdk_display_sync(gdk_display_get_default());
    testsupport::runQueued();
  }

  // Resizes the real window and waits for the layout of that width.
  void resizeTo(int width, ScreenKind expected) {
    window.resize(width, 720);
    ASSERT_TRUE(waitFor([&] { return window.get_allocated_width() == width && shell()->kind() == expected; }, 20s))
        << "width " << window.get_allocated_width() << " kind " << int(shell()->kind());
    uitest::waitForFrame(window);
  }

  template <class T>
  std::vector<T*> all() {
    return uitest::findAll<T>(*shell());
  }

  RailItem* railItem(const std::string& label) {
    for (auto* item : all<RailItem>()) {
      if (item->label() == label) return item;
    }
    return nullptr;
  }

  void setDarkTheme(bool dark) {
    if (themeController->isDark() != dark) spawn(themeController->toggleThemeMode());
    ASSERT_TRUE(waitFor([&] { return themeController->isDark() == dark; }));
    uitest::waitForFrame(window);
  }

  ShellWorld world{testing::UnitTest::GetInstance()->current_test_info()->name()};
  ThemeController* themeController = nullptr;
  std::array<int, kSectionCount> constructed{};
  std::function<Gtk::Widget*(Section section)> pageOverride;  // null: the usual page
  Gtk::Window window;
  AppRoot* root = nullptr;
};

// The scrolled list of a section (inside its embedded-page scope).
Gtk::ScrolledWindow* scrollerIn(Gtk::Widget* section) {
  if (!section) return nullptr;
  auto found = uitest::findAll<Gtk::ScrolledWindow>(*section);
  return found.empty() ? nullptr : found.front();
}

TEST_F(ShellPageTest, SectionsAreBuiltOnFirstVisitAndKeptWithTheirState) {
  ASSERT_NO_FATAL_FAILURE(start(1280));
  EXPECT_EQ(shell()->kind(), ScreenKind::desktop);
  EXPECT_EQ(constructed, (std::array<int, kSectionCount>{1})) << "only the first section at start";
  ASSERT_NE(railItem("محصولات"), nullptr);
  tap(*railItem("محصولات"));
  uitest::waitForFrame(window);
  EXPECT_EQ(constructed[1], 1);
  Gtk::Widget* products = shell()->sectionWidget(Section::products);
  auto* scroller = scrollerIn(products);
  ASSERT_NE(scroller, nullptr);
  ASSERT_TRUE(waitFor([&] { return scroller->get_vadjustment()->get_upper() > 1000; }));
  scroller->get_vadjustment()->set_value(700);

  tap(*railItem("حساب کاربری"));
  uitest::waitForFrame(window);
  EXPECT_EQ(shell()->sectionStack().get_visible_child(), shell()->sectionWidget(Section::account));
  tap(*railItem("محصولات"));
  uitest::waitForFrame(window);
  EXPECT_EQ(constructed[1], 1) << "never rebuilt";
  EXPECT_EQ(shell()->sectionWidget(Section::products), products);
  EXPECT_EQ(shell()->sectionStack().get_visible_child(), products);
  EXPECT_DOUBLE_EQ(scroller->get_vadjustment()->get_value(), 700);
  EXPECT_EQ(constructed[2], 0);
  EXPECT_EQ(constructed[3], 1);
}

TEST_F(ShellPageTest, ResizingSwitchesLayoutsLiveKeepingTheSectionAndItsScroll) {
  ASSERT_NO_FATAL_FAILURE(start(1280));
  tap(*railItem("محصولات"));
  uitest::waitForFrame(window);
  Gtk::Widget* products = shell()->sectionWidget(Section::products);
  auto* scroller = scrollerIn(products);
  ASSERT_TRUE(scroller && waitFor([&] { return scroller->get_vadjustment()->get_upper() > 1000; }));
  scroller->get_vadjustment()->set_value(900);
  Gtk::Widget* services = &shell()->servicesLayer();
  Gtk::Widget* stackParent = shell()->sectionStack().get_parent();

  struct Step {
    int width;
    ScreenKind kind;
  };
  for (const Step& step : {Step{1040, ScreenKind::desktop}, Step{1039, ScreenKind::tablet}, Step{680, ScreenKind::tablet},
                           Step{679, ScreenKind::phone}, Step{900, ScreenKind::tablet}, Step{1200, ScreenKind::desktop},
                           Step{500, ScreenKind::phone}}) {
    ASSERT_NO_FATAL_FAILURE(resizeTo(step.width, step.kind));
    EXPECT_EQ(shell()->state().section(), Section::products) << step.width;
    EXPECT_EQ(shell()->sectionStack().get_visible_child(), products) << step.width;
    EXPECT_DOUBLE_EQ(scroller->get_vadjustment()->get_value(), 900) << step.width;
    EXPECT_EQ(&shell()->servicesLayer(), services);
    EXPECT_EQ(shell()->sectionStack().get_parent(), stackParent) << "the section stack never moves";
    const bool phone = step.kind == ScreenKind::phone;
    EXPECT_EQ(shell()->rail() != nullptr, !phone) << step.width;
    EXPECT_EQ(shell()->bottomBar() != nullptr, phone) << step.width;
    int stackX = 0, stackY = 0;
    shell()->sectionStack().translate_coordinates(*shell(), 0, 0, stackX, stackY);
    if (phone) {
      // The app bar above the stack, the floating bar over its bottom.
      int barX = 0, barY = 0;
      shell()->appBar()->translate_coordinates(*shell(), 0, 0, barX, barY);
      EXPECT_EQ(stackY, barY + shell()->appBar()->get_allocated_height()) << step.width;
      shell()->bottomBar()->translate_coordinates(*shell(), 0, 0, barX, barY);
      EXPECT_GT(barY, stackY) << step.width;
      EXPECT_LE(barY + shell()->bottomBar()->get_allocated_height(), shell()->get_allocated_height()) << step.width;
    } else {
      EXPECT_EQ(shell()->rail()->get_allocated_width(), step.kind == ScreenKind::tablet ? 92 : 264) << step.width;
      EXPECT_EQ(stackY, 0) << step.width;
      // The rail at the right edge.
      int railX = 0, railY = 0;
      shell()->rail()->translate_coordinates(*shell(), 0, 0, railX, railY);
      EXPECT_EQ(railX + shell()->rail()->get_allocated_width(), shell()->get_allocated_width()) << step.width;
    }
  }
  EXPECT_EQ(constructed[1], 1);

  // A secondary section selected on a wide layout stays on phone, with the
  // back button.
  ASSERT_NO_FATAL_FAILURE(resizeTo(1100, ScreenKind::desktop));
  tap(*railItem("اطلاعیه‌ها"));
  ASSERT_NO_FATAL_FAILURE(resizeTo(600, ScreenKind::phone));
  EXPECT_EQ(shell()->state().section(), Section::announcements);
  Gtk::Button* back = uitest::findButton(*shell()->appBar(), "بازگشت");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(uitest::findLabel(*shell()->appBar(), "اطلاعیه‌ها"));
  uitest::click(*back);
  uitest::waitForFrame(window);
  EXPECT_EQ(shell()->state().section(), Section::subscriptions);
  EXPECT_TRUE(uitest::findButton(*shell()->appBar(), "منو"));
}

TEST_F(ShellPageTest, BadgesInTheCompactRailTheWideRailAndThePhoneMenu) {
  world.panel.onApi("GET", "/inbox", Answer::json(200, {{"gifts", 3}, {"invites", 1200}}));
  world.panel.onApi("GET", "/announcements", Answer::json(200, {{"unread", 5}}));
  ASSERT_NO_FATAL_FAILURE(start(900));
  ASSERT_TRUE(waitFor([&] { return shell()->state().unreadAnnouncements() == 5 && world.notifiers.inboxCounts().value().gifts == 3; }));
  uitest::waitForFrame(window);
  // Tablet: dots, not numbers; the proxy reads its short label.
  ASSERT_NE(railItem("هدیه"), nullptr);
  EXPECT_TRUE(railItem("هدیه")->showsDot());
  EXPECT_TRUE(railItem("اطلاعیه‌ها")->showsDot());
  EXPECT_EQ(atkName(*railItem("هدیه")), "هدیه، ۳ مورد") << "the dot's count is read";
  EXPECT_FALSE(railItem("فاکتورها")->showsDot());
  EXPECT_NE(railItem("پروکسی"), nullptr);
  EXPECT_EQ(uitest::findLabel(*shell()->rail(), "۳"), nullptr);
  uitest::screenshot(window, "shell-tablet-badges-light");

  // Desktop: the count pills, grouped Persian digits.
  ASSERT_NO_FATAL_FAILURE(resizeTo(1280, ScreenKind::desktop));
  EXPECT_TRUE(uitest::findLabel(*railItem("هدیه"), "۳"));
  EXPECT_TRUE(uitest::findLabel(*railItem("پنل سازمانی"), "۱٬۲۰۰"));
  EXPECT_TRUE(uitest::findLabel(*railItem("اطلاعیه‌ها"), "۵"));
  EXPECT_TRUE(railItem("اتصال با پروکسی"));
  EXPECT_TRUE(uitest::findLabel(*shell()->rail(), "سارا رضایی")) << "the user's name in the footer";
  // The counts are read with the items' names, in both rails.
  for (const auto& [label, name] : {std::pair{"هدیه", "هدیه، ۳ مورد"}, std::pair{"پنل سازمانی", "پنل سازمانی، ۱٬۲۰۰ مورد"},
                                    std::pair{"اطلاعیه‌ها", "اطلاعیه‌ها، ۵ مورد"}, std::pair{"فاکتورها", "فاکتورها"}}) {
    EXPECT_EQ(atkName(*railItem(label)), name);
  }

  // Phone: the menu button's dot, and the pills in the sheet.
  ASSERT_NO_FATAL_FAILURE(resizeTo(480, ScreenKind::phone));
  Gtk::Button* menu = uitest::findButton(*shell()->appBar(), "منو");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->get_name(), "menu-with-dot");
  uitest::click(*menu);
  uitest::waitForFrame(window);
  auto sheetItems = uitest::findAll<MenuSheetItem>(root->navigator());
  ASSERT_EQ(sheetItems.size(), 9u);
  auto trailingText = [&](const char* name) -> std::string {
    for (auto* item : sheetItems) {
      if (atkName(*item) == name) {
        auto labels = item->trailing() ? uitest::findAll<Gtk::Label>(*item->trailing()) : std::vector<Gtk::Label*>{};
        return labels.empty() ? "" : labels.front()->get_text();
      }
    }
    return "?";
  };
  EXPECT_EQ(trailingText("هدیه، ۳ مورد"), "۳");
  EXPECT_EQ(trailingText("اطلاعیه‌ها، ۵ مورد"), "۵");
  EXPECT_EQ(trailingText("فاکتورها"), "");
  EXPECT_TRUE(uitest::findLabel(root->navigator(), "سارا رضایی"));
  EXPECT_TRUE(uitest::findLabel(root->navigator(), "09121234567"));
  uitest::screenshot(window, "shell-phone-menu-light");
  setDarkTheme(true);
  uitest::screenshot(window, "shell-phone-menu-dark");
}

TEST_F(ShellPageTest, PhoneMenuPushesPagesWithTheirBackButton) {
  ASSERT_NO_FATAL_FAILURE(start(480));
  EXPECT_EQ(shell()->kind(), ScreenKind::phone);
  for (const char* label : {"هدیه", "پنل سازمانی", "فاکتورها", "اطلاعیه‌ها", "پرداخت‌ها", "پشتیبان چت",
                            "اتصال با پروکسی", "پشتیبانی"}) {
    shell()->showMenu();
    uitest::waitForFrame(window);
    ChromeItem* row = findItem(root->navigator(), label);
    ASSERT_NE(row, nullptr) << label;
    tap(*row);
    uitest::waitForFrame(window);
    EXPECT_EQ(root->navigator().modalCount(), 0u) << "the sheet closes first";
    ASSERT_EQ(root->navigator().routeCount(), 2u) << label;
    Gtk::Widget* page = root->navigator().currentRoute();
    EXPECT_TRUE(uitest::findLabel(*page, label)) << label;
    Gtk::Button* back = uitest::findButton(*page, "بازگشت");
    ASSERT_NE(back, nullptr) << label;
    uitest::click(*back);
    uitest::waitForFrame(window);
    EXPECT_EQ(root->navigator().routeCount(), 1u) << label;
  }
  EXPECT_EQ(shell()->state().section(), Section::subscriptions);
  EXPECT_EQ(constructed[0], 1);
  EXPECT_EQ(constructed[4], 1) << "pushed pages are built each time they open";
}

TEST_F(ShellPageTest, LogoutFromTheRailStopsTheProxyThenLandsOnTheLoginPage) {
  world.stopTakes = 150ms;
  ASSERT_NO_FATAL_FAILURE(start(1280));
  world.proxyCalls.clear();
  ASSERT_NE(railItem("خروج"), nullptr);
  tap(*railItem("خروج"));
  ASSERT_TRUE(waitFor([&] { return root->gate().screen() == GateScreen::login; }));
  uitest::waitForFrame(window);
  EXPECT_EQ(world.proxyCalls, std::vector<std::string>{"stop-reset"});
  EXPECT_EQ(world.logoutsAtStop, 0u);
  EXPECT_EQ(world.callsTo("/auth/logout"), 1u);
  EXPECT_EQ(root->navigator().routeCount(), 1u);
  EXPECT_TRUE(uitest::findLabel(*root, "login-page"));
  EXPECT_FALSE(world.titleBarHooks.current().has_value());
}

TEST_F(ShellPageTest, LogoutFromThePhoneMenuLeavesNoPushedPage) {
  world.stopTakes = 150ms;
  ASSERT_NO_FATAL_FAILURE(start(480));
  // A page pushed from the title bar's proxy button lies over the shell.
  ASSERT_TRUE(waitFor([&] { return world.titleBarHooks.current().has_value(); }));
  world.titleBarHooks.current()->openProxy();
  uitest::waitForFrame(window);
  ASSERT_EQ(root->navigator().routeCount(), 2u);
  root->navigator().popRoute();
  shell()->showMenu();
  uitest::waitForFrame(window);
  world.proxyCalls.clear();
  ASSERT_NE(findItem(root->navigator(), "خروج"), nullptr);
  tap(*findItem(root->navigator(), "خروج"));
  ASSERT_TRUE(waitFor([&] { return root->gate().screen() == GateScreen::login; }));
  uitest::waitForFrame(window);
  EXPECT_EQ(world.proxyCalls, std::vector<std::string>{"stop-reset"});
  EXPECT_EQ(world.logoutsAtStop, 0u);
  EXPECT_EQ(root->navigator().routeCount(), 1u);
  EXPECT_EQ(root->navigator().modalCount(), 0u);
}

TEST_F(ShellPageTest, UpdateDialogWaitsForTheBrowserLayerToLeave) {
  // The answer comes well after the browser layer is in front, even on a
  // slow run.
  world.panel.onApi("GET", "/version", Answer::json(200, {{"latest", "1.3.0"}}).after(1500ms));
  ASSERT_NO_FATAL_FAILURE(start(1280));
  world.hub.openService(Subscription{}, Workspace{});
  uitest::waitForFrame(window);
  EXPECT_TRUE(shell()->servicesLayerInFront());
  ASSERT_TRUE(waitFor([&] { return world.callsTo("/version") == 1; }));
  // The answer is in and the frame after it done: no dialog.
  ASSERT_TRUE(waitFor([&] { return world.update->knownLatest().has_value(); }));
  uitest::waitForFrame(window);
  EXPECT_EQ(root->navigator().modalCount(), 0u) << "not over the browser layer";
  world.titleBarHooks.current()->showPanel();
  ASSERT_TRUE(waitFor([&] { return root->navigator().modalCount() == 1; }));
  EXPECT_FALSE(shell()->servicesLayerInFront());
  EXPECT_TRUE(uitest::findLabel(root->navigator(), "نسخهٔ تازهٔ اپ آمده"));
  // The keyboard is on its first button; the dialog is named by its title.
  waitFor([&] { return window.get_focus() == uitest::findButton(root->navigator(), "دانلود از سایت"); });
  Gtk::Widget* focus = window.get_focus();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus, uitest::findButton(root->navigator(), "دانلود از سایت"));
  auto* barrier = dynamic_cast<Gtk::EventBox*>(focus->get_ancestor(GTK_TYPE_EVENT_BOX));
  ASSERT_NE(barrier, nullptr);
  Gtk::Widget* dialog = barrier->get_child();
  EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(dialog->gobj())), ATK_ROLE_DIALOG);
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(dialog->gobj())), "نسخهٔ تازهٔ اپ آمده");
  uitest::screenshot(window, "shell-update-dialog-light");
}

TEST_F(ShellPageTest, ReturnToTheForegroundChecksTheProxyAndRefreshesTheInbox) {
  ASSERT_NO_FATAL_FAILURE(start(1280));
  window.present();
  ASSERT_TRUE(waitFor([&] { return window.is_active(); }, 20s)) << "the window manager never activated the window";
  displayRoundTrip();
  world.proxyCalls.clear();
  const int inbox = world.inboxRefreshes;
  world.clock += 21s;  // past the last resume's refresh, if the first activation was one
  // Minimised, then back: one resume.
  window.iconify();
  ASSERT_TRUE(waitFor([&] { return !window.is_active(); }, 20s));
  // (A resume on the way out would also show in the count after the return.)
  displayRoundTrip();
  EXPECT_TRUE(world.proxyCalls.empty()) << "going to the background is no resume";
  window.deiconify();
  window.present();
  ASSERT_TRUE(waitFor([&] { return world.proxyCalls.size() == 1; }, 20s));
  EXPECT_EQ(world.proxyCalls.front(), "reconnect");
  EXPECT_EQ(world.inboxRefreshes, inbox + 1);
  displayRoundTrip();
  EXPECT_EQ(world.proxyCalls.size(), 1u) << "one return, one resume";
}

TEST_F(ShellPageTest, OnPhoneAPageListScrollsClearOfTheFloatingBottomBar) {
  PageList* list = nullptr;
  Gtk::Box* last = nullptr;
  pageOverride = [&](Section section) -> Gtk::Widget* {
    if (section != Section::wallet) return nullptr;
    std::vector<Gtk::Widget*> rows;
    for (int i = 0; i < 40; ++i) {
      last = Gtk::make_managed<Gtk::Box>();
      last->set_size_request(-1, 80);
      rows.push_back(last);
    }
    return list = Gtk::make_managed<PageList>(rows, 720);
  };
  ASSERT_NO_FATAL_FAILURE(start(480));
  ASSERT_NE(findItem(*shell()->bottomBar(), "کیف پول"), nullptr);
  tap(*findItem(*shell()->bottomBar(), "کیف پول"));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitFor([&] { return shell()->bodyBottomInset() > 0 && list->bottomPadding() > 28; }));
  uitest::waitForFrame(window);
  // The inset is the bar's whole height, shadow room and margin included.
  Gtk::Widget* barSlot = shell()->bottomBar()->get_parent();
  EXPECT_EQ(shell()->bodyBottomInset(), barSlot->get_allocated_height());
  EXPECT_GE(shell()->bodyBottomInset(), 56 + 14);
  EXPECT_EQ(list->bottomPadding(), 28 + shell()->bodyBottomInset());
  // The pill's width comes from the stylesheet, after its animation.
  const auto pillsSettled = [&] {
    for (auto* item : all<NavItem>()) {
      if (item->pill().get_allocated_width() != (item->selected() ? 52 : 36)) return false;
    }
    return true;
  };
  uitest::waitUntil(pillsSettled, "the pills' widths after their animation");
  for (auto* item : all<NavItem>()) {
    EXPECT_EQ(item->pill().get_allocated_width(), item->selected() ? 52 : 36) << item->get_accessible()->get_name();
    EXPECT_EQ(item->pill().get_allocated_height(), 30);
  }

  // Scrolled to the end, the last row ends above the bar.
  auto adjustment = list->scroller().get_vadjustment();
  ASSERT_TRUE(waitFor([&] { return adjustment->get_upper() > 3200; }));
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  uitest::waitForFrame(window);
  int lastX = 0, lastY = 0, barX = 0, barY = 0;
  last->translate_coordinates(*shell(), 0, 0, lastX, lastY);
  shell()->bottomBar()->translate_coordinates(*shell(), 0, 0, barX, barY);
  EXPECT_LE(lastY + last->get_allocated_height(), barY) << "the last row lies under the bar";
  uitest::screenshot(window, "shell-phone-list-end-light");

  // Beside the rail nothing covers the body.
  ASSERT_NO_FATAL_FAILURE(resizeTo(1280, ScreenKind::desktop));
  ASSERT_TRUE(waitFor([&] { return list->bottomPadding() == 28; }));
  EXPECT_EQ(shell()->bodyBottomInset(), 0);
  ASSERT_NO_FATAL_FAILURE(resizeTo(480, ScreenKind::phone));
  EXPECT_TRUE(waitFor([&] { return list->bottomPadding() == 28 + shell()->bodyBottomInset() && list->bottomPadding() > 28; }));
}

TEST_F(ShellPageTest, TheRailNameAndTheOpenMenuSheetFollowTheProfile) {
  ASSERT_NO_FATAL_FAILURE(start(1280));
  AuthController& auth = shell()->state().authController();
  auto renameTo = [&](const char* first, const char* last) {
    shelltest::Json profile = kCompleteProfile;
    profile["firstName"] = first;
    profile["lastName"] = last;
    world.panel.onApi("GET", "/profile", Answer::json(200, profile));
    spawn(auth.loadProfile());
  };
  ASSERT_TRUE(uitest::findLabel(*shell()->rail(), "سارا رضایی"));
  renameTo("مریم", "احمدی");
  EXPECT_TRUE(waitFor([&] { return uitest::findLabel(*shell()->rail(), "مریم احمدی") != nullptr; }));
  EXPECT_FALSE(uitest::findLabel(*shell()->rail(), "سارا رضایی"));

  // The sheet stays open and is built again with the new name.
  ASSERT_NO_FATAL_FAILURE(resizeTo(480, ScreenKind::phone));
  shell()->showMenu();
  uitest::waitForFrame(window);
  ASSERT_EQ(root->navigator().modalCount(), 1u);
  EXPECT_TRUE(uitest::findLabel(root->navigator(), "مریم احمدی"));
  renameTo("", "");
  EXPECT_TRUE(waitFor([&] { return uitest::findLabel(root->navigator(), "کاربر تالورو") != nullptr; }))
      << "an empty name reads the default";
  EXPECT_EQ(root->navigator().modalCount(), 1u);
  uitest::waitForFrame(window);
  // Built again, the sheet keeps the keyboard focus; it reads as the menu.
  Gtk::Widget* sheet = window.get_focus();
  while (sheet && !(sheet->get_parent() && sheet->get_parent()->get_style_context()->has_class("modal-barrier"))) {
    sheet = sheet->get_parent();
  }
  ASSERT_NE(sheet, nullptr) << "the focus is in the sheet";
  EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(sheet->gobj())), ATK_ROLE_DIALOG);
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(sheet->gobj())), "منو");
  EXPECT_FALSE(uitest::findLabel(root->navigator(), "مریم احمدی"));
  // Its rows still act: the sheet closes and the page is pushed.
  ChromeItem* row = findItem(root->navigator(), "فاکتورها");
  ASSERT_NE(row, nullptr);
  tap(*row);
  uitest::waitForFrame(window);
  EXPECT_EQ(root->navigator().modalCount(), 0u);
  EXPECT_EQ(root->navigator().routeCount(), 2u);
}

TEST_F(ShellPageTest, BackKeysWhileTheServicesLayerIsInFrontGoBackToThePanel) {
  ASSERT_NO_FATAL_FAILURE(start(1280));
  auto sendKey = [&](guint keyval, GdkModifierType state) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.state = state;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(window.gobj()), event);
    gdk_event_free(event);
    uitest::waitForFrame(window);
  };
  struct Key {
    guint keyval;
    GdkModifierType state;
    const char* name;
  };
  for (const Key& key : {Key{GDK_KEY_Escape, GdkModifierType(0), "Escape"}, Key{GDK_KEY_Left, GDK_MOD1_MASK, "Alt+Left"}}) {
    world.hub.openService(Subscription{}, Workspace{});
    uitest::waitForFrame(window);
    ASSERT_TRUE(shell()->servicesLayerInFront()) << key.name;
    sendKey(key.keyval, key.state);
    EXPECT_FALSE(shell()->servicesLayerInFront()) << key.name << ": the browser's back shows the panel";
  }
  // With the panel in front the keys do nothing here; a plain Left is no back key.
  sendKey(GDK_KEY_Escape, GdkModifierType(0));
  EXPECT_EQ(root->navigator().routeCount(), 1u);
  world.hub.openService(Subscription{}, Workspace{});
  uitest::waitForFrame(window);
  sendKey(GDK_KEY_Left, GdkModifierType(0));
  EXPECT_TRUE(shell()->servicesLayerInFront());
  // A dialog over the browser takes the Escape itself.
  spawn([](Gtk::Widget& context) -> Task<void> { co_await confirmDialog(context, "بله", "پیام", "عنوان"); }(*shell()));
  uitest::waitForFrame(window);
  ASSERT_EQ(root->navigator().modalCount(), 1u);
  EXPECT_FALSE(shell()->handleBack());
  EXPECT_TRUE(shell()->servicesLayerInFront());
}

// Whether the focus is on a section's header (a SectionHeader of that
// section, named by its title), and the header's name.
::testing::AssertionResult focusOnHeader(Gtk::Widget* focus, Gtk::Widget* section) {
  auto* header = dynamic_cast<SectionHeader*>(focus);
  if (!header || !section) return ::testing::AssertionFailure() << "the focus is not on a header";
  bool inside = false;
  for (Gtk::Widget* w = header; w; w = w->get_parent()) inside = inside || w == section;
  if (!inside) return ::testing::AssertionFailure() << "a header of another section";
  auto labels = uitest::findAll<Gtk::Label>(*header);
  if (labels.empty() || atkName(*header) != labels.front()->get_text().raw()) {
    return ::testing::AssertionFailure() << "named \"" << atkName(*header) << "\"";
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ShellPageTest, KeyboardReachesTheRailWalksItsItemsAndOpensSectionsAtTheirHeader) {
  ASSERT_NO_FATAL_FAILURE(start(1280));
  ASSERT_EQ(shell()->kind(), ScreenKind::desktop);
  // Signed in: the focus is on the first section's header.
  uitest::waitUntil([&] { return bool(focusOnHeader(focus(), shell()->sectionWidget(Section::subscriptions))); },
                    "the focus on the first header");
  EXPECT_TRUE(focusOnHeader(focus(), shell()->sectionWidget(Section::subscriptions)));

  // Tab reaches the rail; every item is a focusable push button.
  auto items = all<RailItem>();
  ASSERT_EQ(items.size(), 13u) << "twelve sections and the logout";
  for (RailItem* item : items) {
    EXPECT_TRUE(item->get_can_focus()) << item->label();
    EXPECT_EQ(atkRole(*item), ATK_ROLE_PUSH_BUTTON) << item->label();
  }
  auto railIndex = [&] {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i] == focus()) return static_cast<int>(i);
    }
    return -1;
  };
  for (int presses = 0; presses < 80 && railIndex() < 0; ++presses) key(GDK_KEY_Tab);
  ASSERT_GE(railIndex(), 0) << "Tab never reached the rail";

  // Up to the first item, then Down through all of them: each comes into
  // the rail's view (720 high: the rail scrolls).
  for (int i = 0; i < 13; ++i) key(GDK_KEY_Up);
  ASSERT_EQ(railIndex(), 0);
  auto* scroller = uitest::findAll<Gtk::ScrolledWindow>(*shell()->rail()).front();
  for (int i = 1; i < 13; ++i) {
    key(GDK_KEY_Down);
    ASSERT_EQ(railIndex(), i) << items[static_cast<std::size_t>(i - 1)]->label();
    if (i < 12) {
      // Once the rail has scrolled the focused item into view.
      const auto inView = [&] {
        int x = 0, y = 0;
        return items[i]->translate_coordinates(*scroller, 0, 0, x, y) && y >= 0 &&
               y + items[i]->get_allocated_height() <= scroller->get_allocated_height();
      };
      waitFor(inView);
      int x = 0, y = 0;
      ASSERT_TRUE(items[i]->translate_coordinates(*scroller, 0, 0, x, y));
      EXPECT_GE(y, 0) << items[i]->label();
      EXPECT_LE(y + items[i]->get_allocated_height(), scroller->get_allocated_height()) << items[i]->label();
    }
  }
  key(GDK_KEY_Down);
  EXPECT_EQ(railIndex(), 12) << "the logout is the last stop";
  EXPECT_FALSE(atkState(*items[12], ATK_STATE_SELECTABLE));

  // Enter on "کیف پول": its section, the selection moved, and the focus on
  // its header.
  for (int i = 0; i < 10; ++i) key(GDK_KEY_Up);
  ASSERT_EQ(items[2]->label(), "کیف پول");
  ASSERT_EQ(railIndex(), 2);
  EXPECT_TRUE(atkState(*items[0], ATK_STATE_SELECTED));
  key(GDK_KEY_Return);
  ASSERT_TRUE(waitFor([&] { return shell()->state().section() == Section::wallet; }));
  EXPECT_TRUE(atkState(*items[2], ATK_STATE_SELECTED));
  EXPECT_TRUE(atkState(*items[2], ATK_STATE_SELECTABLE));
  EXPECT_FALSE(atkState(*items[0], ATK_STATE_SELECTED));
  ASSERT_TRUE(waitFor([&] { return focusOnHeader(focus(), shell()->sectionWidget(Section::wallet)); }));
  EXPECT_EQ(atkRole(*focus()), ATK_ROLE_HEADING);
  // Tab moves on into the page and never stops at the header again.
  Gtk::Widget* header = focus();
  key(GDK_KEY_Tab);
  EXPECT_NE(focus(), header);
  waitFor([&] { return !header->get_can_focus(); });
  EXPECT_FALSE(header->get_can_focus());

  // "حساب کاربری" loads the profile again and builds its page anew: the new
  // header takes the focus.
  items = all<RailItem>();
  ASSERT_EQ(items[3]->label(), "حساب کاربری");
  const std::size_t profileLoads = world.panel.requestsTo(std::string(FakePanel::kApiBase) + "/profile").size();
  items[3]->grab_focus();
  key(GDK_KEY_Return);
  ASSERT_TRUE(waitFor([&] { return shell()->state().section() == Section::account; }));
  ASSERT_TRUE(waitFor([&] { return world.panel.requestsTo(std::string(FakePanel::kApiBase) + "/profile").size() > profileLoads; }));
  EXPECT_TRUE(waitFor([&] { return focusOnHeader(focus(), shell()->sectionWidget(Section::account)); }))
      << "the focus went with the header the page replaced";

  // Space on a secondary section with a count.
  items = all<RailItem>();
  ASSERT_EQ(items[8]->label(), "اطلاعیه‌ها");
  items[8]->grab_focus();
  key(GDK_KEY_space);
  ASSERT_TRUE(waitFor([&] { return shell()->state().section() == Section::announcements; }));
  ASSERT_TRUE(waitFor([&] { return focusOnHeader(focus(), shell()->sectionWidget(Section::announcements)); }));
  uitest::screenshot(window, "shell-keyboard-announcements-header");
}

TEST_F(ShellPageTest, TheFocusedRailItemKeepsTheFocusWhenTheRailIsBuiltAgain) {
  ASSERT_NO_FATAL_FAILURE(start(1280));
  railItem("پرداخت‌ها")->grab_focus();
  // New counts build the rail again.
  world.notifiers.inboxCounts().setValue({2, 0});
  ASSERT_TRUE(waitFor([&] { return railItem("هدیه") && atkName(*railItem("هدیه")) == "هدیه، ۲ مورد"; }));
  EXPECT_EQ(focus(), railItem("پرداخت‌ها"));
}

TEST_F(ShellPageTest, KeyboardOnPhoneBottomBarArrowsInReadingOrderAndTheMenuSheet) {
  world.panel.onApi("GET", "/inbox", Answer::json(200, {{"gifts", 2}, {"invites", 0}}));
  ASSERT_NO_FATAL_FAILURE(start(600));
  ASSERT_EQ(shell()->kind(), ScreenKind::phone);
  auto nav = all<NavItem>();
  ASSERT_EQ(nav.size(), 4u);
  auto navIndex = [&] {
    for (std::size_t i = 0; i < nav.size(); ++i) {
      if (nav[i] == focus()) return static_cast<int>(i);
    }
    return -1;
  };
  for (int presses = 0; presses < 80 && navIndex() < 0; ++presses) key(GDK_KEY_Tab);
  ASSERT_GE(navIndex(), 0) << "Tab never reached the bottom bar";
  EXPECT_TRUE(atkState(*nav[0], ATK_STATE_SELECTED));
  EXPECT_EQ(atkRole(*nav[0]), ATK_ROLE_PUSH_BUTTON);
  // Right to left: the first section is at the right; Left goes on.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  nav[0]->translate_coordinates(window, 0, 0, x0, y0);
  nav[1]->translate_coordinates(window, 0, 0, x1, y1);
  EXPECT_GT(x0, x1);
  for (int i = 0; i < 4; ++i) key(GDK_KEY_Right);
  ASSERT_EQ(navIndex(), 0) << "Right stops at the first";
  for (int i = 1; i < 4; ++i) {
    key(GDK_KEY_Left);
    EXPECT_EQ(navIndex(), i);
  }
  key(GDK_KEY_Left);
  EXPECT_EQ(navIndex(), 3) << "Left stops at the last";
  key(GDK_KEY_Right);
  ASSERT_EQ(navIndex(), 2);
  key(GDK_KEY_Return);
  ASSERT_TRUE(waitFor([&] { return shell()->state().section() == Section::wallet; }));
  EXPECT_TRUE(atkState(*nav[2], ATK_STATE_SELECTED));
  EXPECT_FALSE(atkState(*nav[0], ATK_STATE_SELECTED));
  ASSERT_TRUE(waitFor([&] { return focusOnHeader(focus(), shell()->sectionWidget(Section::wallet)); }));

  // The menu by its button, then its rows by the arrows and Enter.
  Gtk::Button* menu = uitest::findButton(*shell()->appBar(), "منو");
  ASSERT_NE(menu, nullptr);
  menu->grab_focus();
  // A new count builds the chrome again: the focus stays on the menu button.
  world.notifiers.inboxCounts().setValue({3, 0});
  ASSERT_TRUE(waitFor([&] { return uitest::findButton(*shell()->appBar(), "منو") != menu; }));
  menu = uitest::findButton(*shell()->appBar(), "منو");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(focus(), menu);
  key(GDK_KEY_Return);
  ASSERT_TRUE(waitFor([&] { return root->navigator().modalCount() == 1; }));
  auto rows = uitest::findAll<MenuSheetItem>(root->navigator());
  ASSERT_EQ(rows.size(), 9u);
  for (MenuSheetItem* row : rows) {
    EXPECT_TRUE(row->get_can_focus()) << atkName(*row);
    EXPECT_EQ(atkRole(*row), ATK_ROLE_PUSH_BUTTON) << atkName(*row);
  }
  EXPECT_EQ(atkName(*rows[0]), "هدیه، ۳ مورد");
  rows[0]->grab_focus();
  key(GDK_KEY_Down);
  key(GDK_KEY_Down);
  ASSERT_EQ(focus(), rows[2]);
  ASSERT_EQ(atkName(*rows[2]), "فاکتورها");
  key(GDK_KEY_KP_Enter);
  ASSERT_TRUE(waitFor([&] { return root->navigator().modalCount() == 0 && root->navigator().routeCount() == 2; }));
  EXPECT_TRUE(uitest::findLabel(*root->navigator().currentRoute(), "فاکتورها"));
}

TEST_F(ShellPageTest, ScreenshotsAtEachWidthInLightAndDark) {
  world.panel.onApi("GET", "/inbox", Answer::json(200, {{"gifts", 2}, {"invites", 0}}));
  world.panel.onApi("GET", "/announcements", Answer::json(200, {{"unread", 3}}));
  ASSERT_NO_FATAL_FAILURE(start(1280));
  ASSERT_TRUE(waitFor([&] { return shell()->state().unreadAnnouncements() == 3; }));
  tap(*railItem("حساب کاربری"));
  struct Size {
    int width;
    ScreenKind kind;
    const char* name;
  };
  for (bool dark : {false, true}) {
    ASSERT_NO_FATAL_FAILURE(setDarkTheme(dark));
    for (const Size& size : {Size{1280, ScreenKind::desktop, "desktop"}, Size{860, ScreenKind::tablet, "tablet"},
                             Size{440, ScreenKind::phone, "phone"}}) {
      ASSERT_NO_FATAL_FAILURE(resizeTo(size.width, size.kind));
      uitest::screenshot(window, std::string("shell-") + size.name + (dark ? "-dark" : "-light"));
    }
    ASSERT_NO_FATAL_FAILURE(resizeTo(1280, ScreenKind::desktop));
  }
}

}  // namespace
}  // namespace talvero
