// Component parameters are aggregates; the gallery gives only the fields it shows.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app/ui/kit/components.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/states.h"
#include "app/ui/nav/dialogs.h"
#include "app/ui/nav/modal_host.h"
#include "app/ui/theme/app_theme.h"
#include "tests/support/main_loop.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// Color, outside the unnamed one below. With it a failed colour comparison prints CSS text instead
// of raw bytes.
void PrintTo(const Color& c, std::ostream* os) { *os << c.css(); }

namespace {

using namespace uitest;

// Coroutines take what they use as parameters: a lambda's captures would die
// with the temporary closure.
Task<void> confirmInto(Gtk::Widget* page, std::optional<bool>* out) {
  *out = co_await confirmDialog(*page, "حذف", "این عضو حذف شود؟", "حذف عضو", true);
}

// The two optionals answer two questions. The outer one is empty until the sheet has closed; the
// inner one is empty when the sheet closed without a choice. After picking tile 3 *out holds
// optional(3); after a dismissal it holds an engaged outer value around nullopt.
Task<void> pickInto(Gtk::Widget* page, std::optional<std::optional<int>>* out) {
  *out = co_await showPanelSheet<int>(
      *page,
      [](const SheetRoute& route) -> Gtk::Widget* {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
        // Forty tiles are far more than a 700-pixel window can show at once. The test of the
        // sheet's height limit needs content that has to scroll, so a much smaller number would
        // make it fail.
        for (int i = 0; i < 40; ++i) {
          // The callback runs on a later click, when this builder has long returned, so it holds
          // its own copies of route and i. The popped int has to match the type argument of
          // showPanelSheet<int>.
          OptionTileParams p{icons::gifts, "گزینهٔ " + std::to_string(i), std::nullopt, nullptr,
                             [route, i] { route.pop(i); }, false};
          box->pack_start(*Gtk::make_managed<OptionTile>(p), false, false);
        }
        return box;
      },
      "انتخاب", Glib::ustring("یکی را انتخاب کن"), icons::gifts);
}

// With the snack showing text just put up (the virtual clock has not moved
// since), moves the clock to one millisecond short of ms and checks it still
// shows, then on to ms and checks it has given way (to none or another one).
void expectSnackShowsFor(testsupport::VirtualClock& clock, ModalHost& host, const Glib::ustring& text, long ms);

// Fixture for tests that drive one ModalHost in a real window, with page_ as its first route.
// Answers, snacks and counts are read back from host_, and clicks use window coordinates, so SetUp
// ends only when a frame has been drawn.
class NavTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }
  void SetUp() override {
    window_ = std::make_unique<Gtk::Window>();
    setDark(*window_, false);
    window_->set_default_size(900, 700);
    // The host is a plain member and not a managed widget, so its lifetime is the fixture's and
    // not the window's.
    window_->add(host_);
    page_ = Gtk::make_managed<Gtk::Label>("صفحه");
    // page_ is what the tests hand to the dialog and snack functions; they find the host through
    // the widget they are given, so it has to be inside the host first.
    host_.pushRoute(*page_);
    window_->show_all();
    waitForFrame(*window_);
  }
  void TearDown() override { window_.reset(); }
  // Declared before window_, so even without TearDown the window would be destroyed first and the
  // host after it.
  ModalHost host_;
  Gtk::Label* page_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

// Runs one dialog per way of closing it. Only the confirm button may give true; the cancel button,
// a click on the barrier and Escape all have to give false, and none may leave the coroutine
// waiting.
TEST_F(NavTest, ConfirmDialogIsTrueOnlyFromTheConfirmButton) {
  struct Case {
    const char* action;
    // The expected value is optional only to match result, where nullopt means that no answer has
    // come yet. A refusal is an engaged false, not nullopt.
    std::optional<bool> expected;
  };
  const Case cases[] = {{"confirm", true}, {"cancel", false}, {"outside", false}, {"escape", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    std::optional<bool> result;
    // The coroutine writes through &result when the dialog closes, and result dies at the end of
    // this round. The wait at the end of the loop body therefore also keeps the pointer valid for
    // as long as it is used.
    spawn(confirmInto(page_, &result));
    waitForFrame(*window_);
    ASSERT_EQ(host_.modalCount(), 1u);
    // Copied into a std::string so that the comparisons below compare text; with const char* they
    // would compare addresses.
    std::string action = c.action;
    if (action == "confirm") click(*findButton(host_, "حذف"));
    if (action == "cancel") click(*findButton(host_, "انصراف"));
    // The point (5, 5) is in the window's corner, away from the dialog, so the click lands on the
    // barrier.
    if (action == "outside") clickWindowAt(*window_, 5, 5);
    if (action == "escape") {
      GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
      // gdk_event_free drops a reference to the event's window. The event needs one of its own, or
      // the window's count would end up one too low.
      e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window_->gobj()))));
      e->key.keyval = GDK_KEY_Escape;
      // An event made by hand carries no device, while GTK looks up the event's device when it
      // works out which grab applies. The seat's keyboard stands for the source of the key.
      gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
      gtk_main_do_event(e);
      gdk_event_free(e);
    }
    // Waits for the answer and for the layer to go, whichever comes last. Otherwise the next round
    // could still find this dialog and count two modals.
    waitUntil([&] { return result.has_value() && host_.modalCount() == 0; }, "the dialog's answer");
    EXPECT_EQ(host_.modalCount(), 0u);
    EXPECT_EQ(result, c.expected);
  }
}

// Two loading dialogs are stacked and the lower one is closed first. This tells a handle that
// knows its own dialog from one that just closes whatever is on top.
TEST_F(NavTest, LoadingHandleClosesOnlyItsOwnDialog) {
  auto first = showLoadingDialog(*page_);
  auto second = showLoadingDialog(*page_);
  waitForFrame(*window_);
  ASSERT_EQ(host_.modalCount(), 2u);
  clickWindowAt(*window_, 5, 5);  // a click outside does not close a loading dialog
  EXPECT_EQ(host_.modalCount(), 2u);
  first.close();
  // The second call has to do nothing. If it closed the top layer instead, the count below would
  // be 0 and second would no longer be open.
  first.close();
  EXPECT_EQ(host_.modalCount(), 1u);
  EXPECT_TRUE(second.isOpen());
  EXPECT_FALSE(first.isOpen());
  // A dialog opened later is not closed by an old handle either.
  // The confirm dialog is still open when the host goes at the end of the
  // test and answers then, so its result lives on the heap.
  auto confirmed = std::make_shared<std::optional<bool>>();
  confirmDialogWith(*page_, "تایید", "؟", "عنوان", false, [confirmed](bool v) { *confirmed = v; });
  // A spent handle is tried once more with a new kind of layer on top. Two layers have to remain:
  // the second loading dialog and the confirm dialog.
  first.close();
  EXPECT_EQ(host_.modalCount(), 2u);
  // This dialog lies under the confirm dialog, so a layer is taken from the middle of the stack.
  // The confirm dialog stays and has not been answered, as the empty result shows.
  second.close();
  EXPECT_EQ(host_.modalCount(), 1u);
  EXPECT_FALSE(confirmed->has_value());
}

TEST_F(NavTest, TallSheetScrollsWithin85PercentAndReturnsWhatItPops) {
  std::optional<std::optional<int>> result;
  spawn(pickInto(page_, &result));
  waitForFrame(*window_);
  ASSERT_EQ(host_.modalCount(), 1u);
  auto scrollers = findAll<Gtk::ScrolledWindow>(host_);
  ASSERT_FALSE(scrollers.empty());
  // The page of this fixture is a bare label with no scroller of its own, so the scrollers found
  // belong to the sheet; the last one is measured.
  Gtk::ScrolledWindow* sheet = scrollers.back();
  // The extra pixel allows for rounding. In a host 700 pixels high the limit is 595, and 596 still
  // passes.
  EXPECT_LE(sheet->get_allocated_height(), static_cast<int>(host_.get_allocated_height() * 0.85) + 1);
  auto adj = sheet->get_vadjustment();
  // The upper bound less the page size is the distance that can be scrolled. A value of 0 would
  // mean the tiles all fit, and the height check above would prove nothing.
  EXPECT_GT(adj->get_upper() - adj->get_page_size(), 0) << "content taller than the sheet scrolls";
  // The labels of tiles 30 to 39 begin with the same text as this one, so the value 3 checked
  // below also shows that the right tile was clicked.
  click(*findButton(host_, "گزینهٔ 3"));
  waitUntil([&] { return result.has_value(); }, "the sheet's result");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, std::optional<int>(3));

  // Dismissed by a click outside: no result.
  result.reset();
  spawn(pickInto(page_, &result));
  waitForFrame(*window_);
  clickWindowAt(*window_, 5, 5);
  // The wait looks only at the outer optional. That is why result was reset before the sheet was
  // opened again: the 3 from the first run would end the wait at once.
  waitUntil([&] { return result.has_value(); }, "the sheet's result");
  ASSERT_TRUE(result.has_value());
  // The outer value is there and the inner one is not: the sheet has closed and nothing was
  // picked.
  EXPECT_FALSE(result->has_value());
}

// Shows the same question with both button orders. The cancel button's look depends on its place:
// ghost when it comes second, quiet when it comes first, while the confirm button is primary in
// both.
TEST_F(NavTest, ConfirmationActionsComeInTheirOrderAndKinds) {
  struct Case {
    ConfirmActions order;
    std::vector<std::string> labels;  // from the start of the row
    const char* cancelKind;
  };
  const Case cases[] = {{ConfirmActions::confirmFirst, {"باز کردن", "انصراف"}, "ghost"},
                        {ConfirmActions::cancelFirst, {"انصراف", "باز کردن"}, "quiet"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cancelKind);
    // confirmed starts as true, so the false checked at the end can only have come from the
    // callback.
    bool answered = false, confirmed = true;
    // The callback refers to locals of this round. The wait for answered below lets it run before
    // they go out of scope.
    confirmDialogWith(*page_, "باز کردن", "جای تب باز می‌شود.", "باز کردن", false,
                      [&](bool ok) { answered = true, confirmed = ok; }, c.order);
    testsupport::waitFor([&] { return findButton(host_, "انصراف") != nullptr; });
    std::vector<std::string> labels;
    // Collects the labels in the order the widgets are found and compares the whole list. A
    // swapped pair fails, and so does a button left over from the dialog of the round before.
    for (auto* button : findAll<PanelButton>(host_)) {
      labels.push_back(button->label().get_text());
      const bool cancel = labels.back() == "انصراف";
      EXPECT_TRUE(button->get_style_context()->has_class(cancel ? c.cancelKind : "primary")) << labels.back();
    }
    EXPECT_EQ(labels, c.labels);
    click(*findButton(host_, "انصراف"));
    testsupport::waitFor([&] { return answered; });
    EXPECT_TRUE(answered);
    EXPECT_FALSE(confirmed);
  }
}

TEST_F(NavTest, SnackShowsThenLeavesAndIgnoresUnmountedPages) {
  // Made before the snack is shown, so that the snack's time is counted on this clock. Time then
  // passes only where the test advances it.
  testsupport::VirtualClock clock;
  showSnack(*page_, "ذخیره شد");
  ASSERT_NE(host_.currentSnack(), nullptr);
  EXPECT_NE(findLabel(host_, "ذخیره شد"), nullptr);
  // This label has no parent, so no host can be reached from it. A snack asked for from such a
  // page has to be dropped without an exception, as happens when a page goes away before its
  // request ends.
  Gtk::Label orphan("بیرون");
  EXPECT_NO_THROW(showSnack(orphan, "هیچ"));
  EXPECT_EQ(findLabel(host_, "هیچ"), nullptr);
  // Takes the snack through its whole default time, kSnackMs, in two steps and without waiting for
  // real seconds.
  expectSnackShowsFor(clock, host_, "ذخیره شد", long(ModalHost::kSnackMs));
  EXPECT_EQ(host_.currentSnack(), nullptr);
  // Nothing opens for a page outside any host.
  EXPECT_FALSE(runUntilComplete(confirmDialog(orphan, "بله", "؟", "؟")));
  // A handle for a dialog that could not open has to report itself closed. The confirmation above
  // likewise completes with false at once, instead of waiting for an answer nobody can give.
  EXPECT_FALSE(showLoadingDialog(orphan).isOpen());
}

// A normal snack is the inverse of the theme: dark with white text on a light page, white with
// dark text on a dark one. A danger snack takes its background from the palette, and its text is
// white in light and dark in dark.
TEST_F(NavTest, SnackColoursFollowToneAndBrightness) {
  struct Case {
    bool dark;
    SnackTone tone;
    Color background, text;
  };
  const Color ink = Color::hex(0x1C1726), white = Color::hex(0xFFFFFF);
  // The virtual clock stands still during the colour waits, so a snack cannot run out while a
  // transition is still being drawn.
  testsupport::VirtualClock clock;
  const Case cases[] = {
      {false, SnackTone::normal, ink, white},
      {true, SnackTone::normal, white, ink},
      {false, SnackTone::danger, paletteFor(Brightness::light).dangerColor, white},
      {true, SnackTone::danger, paletteFor(Brightness::dark).dangerColor, ink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dark ? "dark " : "light ") + (c.tone == SnackTone::danger ? "danger" : "normal"));
    setDark(*window_, c.dark);
    // The snack of the round before is still up here. A snack shown with the default placement
    // replaces it at once, so currentSnack() below is the new one.
    showSnack(*page_, "کد ۵ رقمی را وارد کنید.", c.tone);
    Gtk::Widget* snack = host_.currentSnack();
    ASSERT_NE(snack, nullptr);
    // Past the theme's transitions.
    waitUntil([&] { return computedColor(*snack, "background-color") == c.background; }, "the snack's colour");
    EXPECT_EQ(computedColor(*snack, "background-color"), c.background);
    Gtk::Label* label = findLabel(*snack, "کد ۵ رقمی را وارد کنید.");
    ASSERT_NE(label, nullptr);
    waitUntil([&] { return computedColor(*label, "color") == c.text; }, "the snack's text colour");
    EXPECT_EQ(computedColor(*label, "color"), c.text);
  }
  // A danger snack stays as long as any other.
  expectSnackShowsFor(clock, host_, "کد ۵ رقمی را وارد کنید.", long(ModalHost::kSnackMs));
  EXPECT_EQ(host_.currentSnack(), nullptr);
}

// Puts two routes above the first and opens three kinds of layer, then clears everything in one
// call. Each waiting coroutine has to be resumed with a "no" answer, or it would hang for good.
TEST_F(NavTest, PopToFirstRouteClosesDialogsSheetsAndLoadingDialogs) {
  host_.pushRoute(*Gtk::make_managed<Gtk::Label>("دوم"));
  host_.pushRoute(*Gtk::make_managed<Gtk::Label>("سوم"));
  std::optional<bool> confirmed;
  std::optional<std::optional<int>> picked;
  spawn(confirmInto(page_, &confirmed));
  spawn(pickInto(page_, &picked));
  auto loading = showLoadingDialog(*page_);
  // Lets queued work run, so that all three layers are counted before the host is cleared.
  testsupport::runQueued();
  ASSERT_EQ(host_.modalCount(), 3u);

  host_.popToFirstRoute();
  // Both coroutines write into locals of this test, so they have to finish before it returns. The
  // loading dialog gives no answer and is checked through its handle instead.
  waitUntil([&] { return confirmed.has_value() && picked.has_value(); }, "the dialogs' answers");
  EXPECT_EQ(host_.modalCount(), 0u);
  EXPECT_EQ(host_.routeCount(), 1u);
  EXPECT_EQ(host_.currentRoute(), page_);
  EXPECT_EQ(confirmed, std::optional<bool>(false));
  ASSERT_TRUE(picked.has_value());
  EXPECT_FALSE(picked->has_value()) << "the sheet closes without a result";
  EXPECT_FALSE(loading.isOpen());

  // The old loading handle closes nothing that opened after.
  auto later = showLoadingDialog(*page_);
  // This handle belongs to a dialog the host has already cleared. The count of 1 shows that it
  // does not hit the dialog opened in the meantime.
  loading.close();
  EXPECT_EQ(host_.modalCount(), 1u);
  EXPECT_TRUE(later.isOpen());
  // Popping with only the first route and no modal changes nothing else.
  later.close();
  // With one route and no modal there is nothing to remove, and the first route has to survive the
  // call.
  host_.popToFirstRoute();
  EXPECT_EQ(host_.routeCount(), 1u);
}

// Gives the text of the snack on show, or an empty string when there is none. Callers can then
// treat "gone" and "replaced by another" alike, as a text that differs. The first label found is
// taken as the message; an action's label comes after it.
Glib::ustring snackText(ModalHost& host) {
  Gtk::Widget* snack = host.currentSnack();
  if (!snack) return "";
  auto labels = findAll<Gtk::Label>(*snack);
  return labels.empty() ? "" : labels.front()->get_text();
}

void expectSnackShowsFor(testsupport::VirtualClock& clock, ModalHost& host, const Glib::ustring& text, long ms) {
  SCOPED_TRACE("the snack \"" + text + "\" for " + std::to_string(ms) + " ms");
  // A fatal failure here leaves only this function, and the calling test goes on. The trace above
  // tells which snack and which duration failed.
  ASSERT_EQ(snackText(host), text);
  // For 300 ms the clock goes to 299, where the snack must still show, and then to 300, where it
  // must not. Both a timer that is too short and one that is too long are caught.
  clock.advance(std::chrono::milliseconds(ms - 1));
  // Advancing the clock may leave work waiting in the main loop. It has to run before the text is
  // read, or the check would see the state before the timer.
  testsupport::runQueued();
  EXPECT_EQ(snackText(host), text) << "gone a millisecond early";
  clock.advance(std::chrono::milliseconds(1));
  testsupport::runQueued();
  // Compares for a different text, not for an empty one, since a queued snack may already have
  // moved up. A queued snack with the same text could not be told apart, so the tests give queued
  // ones texts of their own.
  EXPECT_NE(snackText(host), text) << "still there when its time is up";
}

// Goes through the snack queue on a virtual clock: a duration per snack, waiting behind the one on
// show, replacing it, and an action button. The steps build on each other, because each one starts
// from the snack or the empty host the last one left.
TEST_F(NavTest, SnacksKeepTheirDurationQueueAfterTheOneShowingAndCarryAnAction) {
  // Each snack stays its own time.
  testsupport::VirtualClock clock;
  SnackOptions brief;
  brief.durationMs = 300;
  showSnack(*page_, "کوتاه", brief);
  EXPECT_EQ(snackText(host_), "کوتاه");
  expectSnackShowsFor(clock, host_, "کوتاه", 300);
  EXPECT_EQ(host_.currentSnack(), nullptr);

  // Queued: the snack waits for the one on show, in order; a replacing one
  // takes its place at once.
  SnackOptions first = brief, queued = brief;
  queued.placement = SnackPlacement::afterCurrent;
  showSnack(*page_, "اول", first);
  showSnack(*page_, "دوم", queued);
  showSnack(*page_, "سوم", queued);
  EXPECT_EQ(snackText(host_), "اول");
  EXPECT_EQ(host_.queuedSnackCount(), 2u);
  expectSnackShowsFor(clock, host_, "اول", 300);
  // The second snack appears as the first one ends, and its own 300 ms start only then.
  EXPECT_EQ(snackText(host_), "دوم");
  // Replacing affects only the snack on show. The second one is dropped with its time unused,
  // while the third keeps its place in the queue and follows the replacement.
  showSnack(*page_, "جایگزین", brief);
  EXPECT_EQ(snackText(host_), "جایگزین");
  expectSnackShowsFor(clock, host_, "جایگزین", 300);
  EXPECT_EQ(snackText(host_), "سوم");
  expectSnackShowsFor(clock, host_, "سوم", 300);
  EXPECT_EQ(host_.currentSnack(), nullptr);
  // A queued snack with nothing on show appears at once.
  showSnack(*page_, "تنها", queued);
  EXPECT_EQ(snackText(host_), "تنها");
  expectSnackShowsFor(clock, host_, "تنها", 300);

  // An action: its button runs the callback and closes the snack.
  int opened = 0;
  SnackOptions saved;
  saved.durationMs = 6000;
  // The callback counts its runs, so the check at the end can tell one call from two.
  saved.action = SnackAction{"باز کردن", [&opened] { ++opened; }};
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    setDark(*window_, dark);
    // In the second round this replaces the snack of the first, so only one action button is on
    // show when it is looked up.
    showSnack(*page_, "ذخیره شد: /root/Downloads/report.pdf", saved);
    Gtk::Button* action = findButton(*host_.currentSnack(), "باز کردن");
    ASSERT_NE(action, nullptr);
    // The action's colour goes with the snack, not with the page: the light violet lies on the
    // dark snack of the light theme, the deep one on the white snack of the dark theme.
    const Color actionColour = dark ? Color::hex(0x6C35F2) : Color::hex(0xB49BFF);
    // Past the theme's transitions.
    waitUntil([&] { return computedColor(*findLabel(*action, "باز کردن"), "color") == actionColour; },
              "the action's colour");
    EXPECT_EQ(computedColor(*findLabel(*action, "باز کردن"), "color"), actionColour);
    screenshot(*window_, std::string("nav_snack_action_") + (dark ? "dark" : "light"));
  }
  // A 6-second snack outlasts the default 4 seconds.
  static_assert(6000 > ModalHost::kSnackMs);
  // The snack from the dark round is still up, because the loop never moved the clock. Its whole
  // six seconds are measured here.
  expectSnackShowsFor(clock, host_, "ذخیره شد: /root/Downloads/report.pdf", 6000);
  showSnack(*page_, "ذخیره شد: /root/Downloads/report.pdf", saved);
  ASSERT_NE(host_.currentSnack(), nullptr);
  click(*findButton(*host_.currentSnack(), "باز کردن"));
  // The clock is not moved after the click, so it is the click and not the timer that closes the
  // snack.
  testsupport::runQueued();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(host_.currentSnack(), nullptr);
}

// A pixel of what the display shows of the window now.
Color onScreenAt(Gtk::Window& window, int x, int y, const std::string& name = "nav_snack_probe") {
  // Reads the display itself and does not have the widgets drawn again. Pixels left behind by
  // something already closed therefore show up, which is what the shadow test looks for.
  return pixelAt(screenCapture(window, name), x, y);
}

// Compares a pixel in the snack's shadow with the plain page beside it, first while the snack
// shows and again once it has gone. It runs on real time, as the pixels come from the real screen.
TEST_F(NavTest, ASnackThatLeavesTakesItsShadowWithIt) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    setDark(*window_, dark);
    SnackOptions brief;
    // The colour wait, the search for a steady page colour and the shadow probe all have to be
    // done within this second.
    brief.durationMs = 1000;  // long enough to be read back from the screen
    showSnack(*page_, "شارژ شد", brief);
    Gtk::Widget* snack = host_.currentSnack();
    ASSERT_NE(snack, nullptr);
    // Past the theme's transitions, and drawn.
    const Color background = dark ? Color::hex(0xFFFFFF) : Color::hex(0x1C1726);
    waitUntil([&] { return computedColor(*snack, "background-color") == background; }, "the snack's colour");
    waitForFrame(*window_);
    // Just under the snack, in its shadow, and the page beside it.
    int x = 0, y = 0;
    // The probe is in the middle of the snack's width and 3 pixels below its lower edge. The
    // position is turned into window coordinates now, because the snack is gone when the pixel is
    // read again.
    ASSERT_TRUE(snack->translate_coordinates(*window_, snack->get_allocated_width() / 2,
                                             snack->get_allocated_height() + 3, x, y));
    // The page's colour once its transition is over: the same in two frames.
    Color page = onScreenAt(*window_, 4, y);
    waitUntil(
        [&] {
          waitForFrame(*window_);
          const Color now = onScreenAt(*window_, 4, y);
          // std::exchange stores the new colour and returns the one before it, so the wait ends
          // when two frames in a row agree. With colours A, B, B the first comparison fails and
          // stores B, and the second one succeeds.
          return std::exchange(page, now) == now;
        },
        "the page's colour to settle");
    // Without this the final check could pass for the wrong reason: if there were no shadow at
    // this point, the pixel would equal the page from the start.
    ASSERT_NE(onScreenAt(*window_, x, y), page) << "the shadow shows while the snack does";

    ASSERT_TRUE(testsupport::waitFor([&] { return host_.currentSnack() == nullptr; }));
    const std::string shot = std::string("nav_after_snack_") + (dark ? "dark" : "light");
    // The widget leaves the host before the screen is sure to be drawn again, so the pixel is read
    // repeatedly for up to three seconds.
    EXPECT_TRUE(testsupport::waitFor([&] { return onScreenAt(*window_, x, y, shot) == page; },
                                     std::chrono::seconds(3)))
        << "the snack's shadow stayed on screen";
  }
  setDark(*window_, false);
}

// ------------------------------------------------------------------ keyboard

// A page with two buttons (the first opens what a test gives it) in a window
// that has the display's keyboard focus; keys are real X key presses.
class ModalKeyboardTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }
  void SetUp() override {
    window_ = std::make_unique<Gtk::Window>();
    setDark(*window_, false);
    window_->set_default_size(900, 700);
    window_->add(host_);
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    opener_ = Gtk::make_managed<Gtk::Button>("باز کن");
    other_ = Gtk::make_managed<Gtk::Button>("دیگر");
    // open_ is looked up at the click, not when the handler is connected. A test can therefore set
    // or replace it at any time after SetUp, and a click without one does nothing.
    opener_->signal_clicked().connect([this] {
      if (open_) open_();
    });
    page->pack_start(*opener_, false, false);
    page->pack_start(*other_, false, false);
    page_ = page;
    host_.pushRoute(*page);
    window_->show_all();
    window_->present();
    // xdotool sends its keys to whichever window has the keyboard focus. If this window did not
    // have it, the tests would type somewhere else, so the test stops here.
    ASSERT_TRUE(testsupport::waitFor([&] { return window_->has_toplevel_focus(); }));
    opener_->grab_focus();
    testsupport::waitFor([&] { return window_->get_focus() == opener_; });
  }
  void TearDown() override { window_.reset(); }

  // Presses the keys (xdotool names) one by one, letting each be handled.
  void press(const std::string& keys) {
    // The call blocks, so the main loop stands still until xdotool has sent the whole sequence;
    // with "Tab Return" both keys are out before the first is handled. A fatal failure leaves only
    // this function, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(std::system(("xdotool key --delay 30 " + keys).c_str()), 0) << keys;
    // xdotool has returned: a round trip to the server brings every event
    // it made into our queue, and the loop then handles them all.
    gdk_display_sync(gdk_display_get_default());
    testsupport::runQueued();
  }
  Gtk::Widget* focus() { return window_->get_focus(); }
  // The content of the top layer (the barrier's child).
  Gtk::Widget* layer() {
    auto barriers = findAll<Gtk::EventBox>(host_);
    // Goes backwards, because the layer opened last is found last. The style class has to be
    // checked as well, since content can hold event boxes of its own, as the scrolled sheet below
    // does.
    for (auto it = barriers.rbegin(); it != barriers.rend(); ++it) {
      if ((*it)->get_style_context()->has_class("modal-barrier")) return (*it)->get_child();
    }
    return nullptr;
  }
  bool focusInLayer() {
    Gtk::Widget* f = focus();
    Gtk::Widget* l = layer();
    // The layer itself counts too, since a layer without any control holds the focus on its own
    // widget.
    return f && l && (f == l || f->is_ancestor(*l));
  }

  ModalHost host_;
  Gtk::Widget* page_ = nullptr;
  Gtk::Button* opener_ = nullptr;
  Gtk::Button* other_ = nullptr;
  std::function<void()> open_;
  std::unique_ptr<Gtk::Window> window_;
};

// Opened with Enter from a focused button: the focus goes to the first
// button, Tab and Shift+Tab go round the two buttons (never the barrier nor
// the page behind), Enter, Space or Escape close it, and the opener has the
// focus again.
TEST_F(ModalKeyboardTest, ConfirmDialogHoldsTheFocusAndGivesItBack) {
  struct Case {
    const char* keys;  // after the dialog opened
    std::optional<bool> result;
  };
  // The keys are pressed after the walks below have brought the focus back to the confirm button.
  // Return then confirms, while one Tab or one Shift+Tab leads to the cancel button, as there are
  // only two stops.
  const Case cases[] = {{"Return", true}, {"Tab space", false}, {"Escape", false}, {"shift+Tab Return", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    auto result = std::make_shared<std::optional<bool>>();
    bool closed = false;
    // Replaces the opener's action for this round. result is captured by value and shares the heap
    // object with the test, while closed is a local of the round.
    open_ = [&, result] {
      confirmDialogWith(*page_, "حذف", "این عضو حذف شود؟", "حذف عضو", true, [&closed, result](bool v) {
        *result = v;
        closed = true;
      });
    };
    opener_->grab_focus();
    testsupport::waitFor([&] { return focus() == opener_; });
    ASSERT_NO_FATAL_FAILURE(press("Return"));
    ASSERT_EQ(host_.modalCount(), 1u);
    // Searches only the top layer, so a button of the page behind cannot be taken for one of the
    // dialog's.
    Gtk::Button* confirm = findButton(*layer(), "حذف");
    Gtk::Button* cancel = findButton(*layer(), "انصراف");
    ASSERT_TRUE(confirm && cancel);
    EXPECT_EQ(focus(), confirm) << "the first control has the focus";

    // N + 1 presses each way come back round to the start.
    std::vector<Gtk::Widget*> forward, backward;
    // From the confirm button three Tabs give cancel, confirm, cancel. Three steps back from there
    // give confirm, cancel, confirm, so both ends of the ring are crossed in each direction.
    for (int i = 0; i < 3; ++i) {
      ASSERT_NO_FATAL_FAILURE(press("Tab"));
      forward.push_back(focus());
    }
    EXPECT_EQ(forward, (std::vector<Gtk::Widget*>{cancel, confirm, cancel}));
    for (int i = 0; i < 3; ++i) {
      ASSERT_NO_FATAL_FAILURE(press("shift+Tab"));
      backward.push_back(focus());
    }
    EXPECT_EQ(backward, (std::vector<Gtk::Widget*>{confirm, cancel, confirm}));
    EXPECT_EQ(host_.modalCount(), 1u) << "Tab presses activate nothing";

    // Sent in one go. For "Tab space" the first key moves to the cancel button and the second one
    // activates it.
    ASSERT_NO_FATAL_FAILURE(press(c.keys));
    EXPECT_TRUE(testsupport::waitFor([&] { return closed; }, std::chrono::seconds(3)));
    EXPECT_EQ(*result, c.result);
    EXPECT_EQ(host_.modalCount(), 0u);
    EXPECT_EQ(focus(), opener_) << "the opener has the focus again";
  }
}

// Stacked layers: the focus stays in the top one; closing it gives the focus
// back to the control of the layer below that opened it. An opener that has
// gone meanwhile leaves the focus where closing puts it, never on a widget
// of a closed layer.
TEST_F(ModalKeyboardTest, StackedLayersGiveTheFocusBackToTheirOpener) {
  Gtk::Button* inner = nullptr;
  ModalHost::ModalId sheet = 0;
  // Opens a sheet with two buttons, the second of which opens a confirm dialog on top of it. inner
  // is set by the builder, so it can be used only once the sheet has been opened.
  open_ = [&] {
    sheet = showPanelSheetWith(
        *page_,
        [&](const SheetRoute&) -> Gtk::Widget* {
          auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
          inner = Gtk::make_managed<Gtk::Button>("پرسش");
          inner->signal_clicked().connect([&] {
            // The dialog is opened from a button inside the sheet and not from the page, so the
            // host also has to be found from within a layer. No callback is given, as only the
            // focus matters here.
            confirmDialogWith(*inner, "بله", "مطمئنی؟", "پرسش", false, nullptr);
          });
          box->pack_start(*Gtk::make_managed<Gtk::Button>("اول"), false, false);
          box->pack_start(*inner, false, false);
          return box;
        },
        "برگه", std::nullopt, std::nullopt, nullptr);
  };
  ASSERT_NO_FATAL_FAILURE(press("Return"));
  ASSERT_EQ(host_.modalCount(), 1u);
  // The sheet starts with the focus on its first button, so Tab goes to inner and Return activates
  // it.
  ASSERT_NO_FATAL_FAILURE(press("Tab Return"));
  ASSERT_EQ(host_.modalCount(), 2u);
  EXPECT_EQ(focus(), findButton(*layer(), "بله"));
  ASSERT_NO_FATAL_FAILURE(press("Tab Tab Tab"));
  EXPECT_TRUE(focusInLayer()) << "Tab stays in the top layer";
  ASSERT_NO_FATAL_FAILURE(press("Escape"));
  EXPECT_EQ(host_.modalCount(), 1u);
  // Only the top layer closes with one Escape. The focus goes back to the button in the sheet, and
  // not yet to the opener on the page.
  EXPECT_EQ(focus(), inner);
  ASSERT_NO_FATAL_FAILURE(press("Escape"));
  EXPECT_EQ(host_.modalCount(), 0u);
  EXPECT_EQ(focus(), opener_);

  // The opener hidden while the sheet was up: the focus is not put on it;
  // the host asks who places it, and when nobody does the route's first
  // control takes it (never no focus at all).
  ASSERT_NO_FATAL_FAILURE(press("Return"));
  ASSERT_EQ(host_.modalCount(), 1u);
  // Hidden while the sheet is up, the opener still exists but cannot take the focus when the sheet
  // closes.
  opener_->hide();
  bool asked = false;
  // Returning false says that the handler has not placed the focus, so the host has to do it. The
  // flag shows that it asked before it fell back to the other button.
  sigc::connection unplaced = host_.signal_focus_unplaced().connect([&] {
    asked = true;
    return false;
  });
  ASSERT_NO_FATAL_FAILURE(press("Escape"));
  // The handler refers to the local flag while the host lives on after the test body, so the
  // connection is cut as soon as it has done its work.
  unplaced.disconnect();
  EXPECT_EQ(host_.modalCount(), 0u);
  EXPECT_NE(focus(), opener_);
  EXPECT_TRUE(asked);
  EXPECT_EQ(focus(), other_);
  opener_->show();
}

// The page behind built again while a dialog was up (a quiet reload): the
// opener is gone, and closing gives the focus to its successor, the control
// of the same name and place; with no successor the route's first control
// takes it.
TEST_F(ModalKeyboardTest, ARebuiltPageGivesTheFocusToTheOpenersSuccessor) {
  // Each case takes the opener out while a dialog is up and puts a new button on the page.
  // successor says whether the new one should get the focus; otherwise the page's other button
  // should.
  struct Case {
    const char* name;
    const char* rebuiltLabel;
    bool destroyed;  // else taken out and still waiting to be destroyed
    bool successor;
  };
  const Case cases[] = {{"same name and place", "باز کن", true, true},
                        {"taken out, not destroyed yet", "باز کن", false, true},
                        {"renamed", "بسته", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_ = [&] { confirmDialogWith(*page_, "بله", "مطمئنی؟", "پرسش", false, nullptr); };
    opener_->grab_focus();
    testsupport::waitFor([&] { return focus() == opener_; });
    ASSERT_NO_FATAL_FAILURE(press("Return"));
    ASSERT_EQ(host_.modalCount(), 1u);
    auto* box = static_cast<Gtk::Box*>(page_);
    // Takes charge of the old button. If the case destroys it, that happens right after the
    // removal; if not, it lives until the end of the round, so the host meets an opener that still
    // exists but is no longer on the page.
    std::unique_ptr<Gtk::Button> old(opener_);
    box->remove(*opener_);
    if (c.destroyed) old.reset();
    opener_ = Gtk::make_managed<Gtk::Button>(c.rebuiltLabel);
    // The new button needs the same handler as the one from SetUp, because the next round opens
    // its dialog through it.
    opener_->signal_clicked().connect([this] {
      if (open_) open_();
    });
    box->pack_start(*opener_, false, false);  // after the other button now
    opener_->show();
    // Laid out below it (the route's first control is then the other one).
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return opener_->get_allocation().get_y() > other_->get_allocation().get_y(); }));
    ASSERT_NO_FATAL_FAILURE(press("Escape"));
    EXPECT_EQ(host_.modalCount(), 0u);
    // The cast gives both branches a common type. With the "renamed" case no control matches the
    // old name, so the focus has to be on other_, which is laid out first at this moment.
    EXPECT_EQ(focus(), c.successor ? static_cast<Gtk::Widget*>(opener_) : other_)
        << "focus on " << (focus() ? G_OBJECT_TYPE_NAME(focus()->gobj()) : "nothing") << " '"
        << (dynamic_cast<Gtk::Button*>(focus()) ? static_cast<Gtk::Button*>(focus())->get_label() : "") << "'";
    // Puts the new button back in the first place, so each round starts from the order SetUp made.
    box->reorder_child(*opener_, 0);
  }
  opener_->set_label("باز کن");
}

// A sheet whose content starts with a field focuses the field; typing goes
// there and Escape dismisses the sheet without a result.
TEST_F(ModalKeyboardTest, SheetFocusesItsFieldAndKeepsTheFocusInside) {
  Gtk::Entry* field = nullptr;
  std::optional<std::optional<std::string>> result;
  open_ = [&] {
    showPanelSheetWith(
        *page_,
        [&](const SheetRoute& route) -> Gtk::Widget* {
          auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
          field = Gtk::make_managed<Gtk::Entry>();
          // The popped value travels in a std::any, which gives back only the exact type put in.
          // The text is therefore turned into a std::string here, to match the any_cast in the
          // callback below. route is copied because the handler outlives the builder call.
          field->signal_activate().connect([route, &field] { route.pop(std::string(field->get_text())); });
          box->pack_start(*field, false, false);
          box->pack_start(*Gtk::make_managed<Gtk::Button>("ذخیره"), false, false);
          return box;
        },
        "نام", Glib::ustring("نام تازه را بنویس"), icons::gifts, [&](std::optional<std::any> r) {
          // emplace() marks the sheet as closed with nothing returned; the next line fills in the
          // text if there is some. Escape leaves it at the first step.
          result.emplace();
          if (r) *result = std::any_cast<std::string>(*r);
        });
  };
  ASSERT_NO_FATAL_FAILURE(press("Return"));
  ASSERT_EQ(host_.modalCount(), 1u);
  EXPECT_EQ(focus(), field);
  // After typing "ab" the first Tab goes to the button and the second one back to the field. The
  // keys also show that the field really receives text.
  ASSERT_NO_FATAL_FAILURE(press("a b Tab Tab"));
  EXPECT_EQ(focus(), field) << "the field and the button, round again";
  // An entry reached with Tab selects its text, so typing would replace it. End drops the
  // selection and puts the cursor behind "ab"; c then makes it "abc" and Return activates the
  // field.
  ASSERT_NO_FATAL_FAILURE(press("End c Return"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, std::optional<std::string>("abc"));
  EXPECT_EQ(focus(), opener_);

  // Emptied so that the checks below see the answer of the second sheet and not the "abc" of the
  // first.
  result.reset();
  ASSERT_NO_FATAL_FAILURE(press("Return"));
  ASSERT_NO_FATAL_FAILURE(press("Escape"));
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->has_value());
  EXPECT_EQ(focus(), opener_);
}

// The loading dialog has no control: it holds the focus itself, and neither
// Tab nor Enter reaches the page behind.
TEST_F(ModalKeyboardTest, LoadingDialogHoldsTheFocusWithoutAControl) {
  int opened = 0;
  LoadingDialogHandle loading;
  open_ = [&] {
    ++opened;
    loading = showLoadingDialog(*page_);
  };
  ASSERT_NO_FATAL_FAILURE(press("Return"));
  ASSERT_EQ(opened, 1);
  ASSERT_NE(layer(), nullptr);
  // With no control to focus, the content widget of the layer takes the focus itself. This keeps
  // key presses away from the opener, which had it before.
  EXPECT_EQ(focus(), layer());
  ASSERT_NO_FATAL_FAILURE(press("Tab Tab shift+Tab Return space Escape"));
  EXPECT_EQ(focus(), layer());
  // A Return or space reaching the opener would run open_ again and make this 2.
  EXPECT_EQ(opened, 1) << "the page behind got a key";
  EXPECT_TRUE(loading.isOpen()) << "not dismissible";
  // A page behind that takes the focus meanwhile does not keep it.
  other_->grab_focus();
  testsupport::waitFor([&] { return focus() == layer(); });
  EXPECT_EQ(focus(), layer());
  loading.close();
  testsupport::waitFor([&] { return focus() == opener_; });
  // The focus returns to the button that opened the dialog, although other_ was the last one on
  // the page to ask for it.
  EXPECT_EQ(focus(), opener_);
}

// A sheet with its own scrolled list of focusable items (as the phone menu
// is built): the first item has the focus, Tab goes through the items and
// round, never stopping on the scrolled window, and when the list is built
// again under the focus the focus stays in the sheet.
TEST_F(ModalKeyboardTest, FocusReachesTheItemsOfASheetThatScrollsItself) {
  auto* surface = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  std::vector<std::string> tapped;
  // Fills the list, and is called again later to replace all its items while one of them has the
  // focus.
  auto build = [&] {
    // get_children() returns a list of its own, so deleting the children while going through it
    // does not disturb the loop.
    for (auto* child : holder->get_children()) delete child;
    for (const char* name : {"هدیه", "فاکتورها", "خروج"}) {
      auto* item = Gtk::make_managed<Gtk::EventBox>();
      // An event box takes no focus by default; without this Tab would have no items to stop at.
      item->set_can_focus(true);
      item->add(*Gtk::make_managed<Gtk::Label>(name));
      item->signal_key_press_event().connect([&tapped, name](GdkEventKey* e) {
        // Other keys are passed on, so Tab can still move the focus and Escape can still close the
        // sheet.
        if (e->keyval != GDK_KEY_Return) return false;
        tapped.push_back(name);
        return true;
      });
      holder->pack_start(*item, false, false);
    }
    holder->show_all();
  };
  build();
  scroller->add(*holder);
  surface->pack_start(*scroller, true, true);
  open_ = [&] {
    host_.showModal(*surface, ModalKind::sheet, true, nullptr);
    surface->show_all();
  };
  ASSERT_NO_FATAL_FAILURE(press("Return"));
  ASSERT_EQ(host_.modalCount(), 1u);
  // Looks the items up each time, because pointers kept from before would dangle once the list is
  // built again.
  auto items = [&] { return findAll<Gtk::EventBox>(*holder); };
  EXPECT_EQ(focus(), items()[0]);
  std::vector<Gtk::Widget*> walked;
  for (int i = 0; i < 4; ++i) {
    ASSERT_NO_FATAL_FAILURE(press("Tab"));
    walked.push_back(focus());
  }
  // The walk starts on the first item, so four Tabs visit the second, the third, the first and the
  // second again. Return then lands on the second, the only name recorded.
  EXPECT_EQ(walked, (std::vector<Gtk::Widget*>{items()[1], items()[2], items()[0], items()[1]}));
  ASSERT_NO_FATAL_FAILURE(press("Return"));
  EXPECT_EQ(tapped, std::vector<std::string>{"فاکتورها"});

  build();
  // Deleting the items takes the focused widget away, so the host has to choose a new place. The
  // scrolled window could take the focus too, but it is no useful stop for the keyboard.
  testsupport::waitFor([&] { return focusInLayer() && focus() != scroller; });
  EXPECT_TRUE(focusInLayer()) << "the rebuilt list's sheet keeps the focus";
  EXPECT_NE(focus(), scroller);
  ASSERT_NO_FATAL_FAILURE(press("Escape"));
  EXPECT_EQ(host_.modalCount(), 0u);
  EXPECT_EQ(focus(), opener_);
}

// What the accessibility tree reads: a dialog by its title, an alert where a
// single button only closes it, a sheet by its title, the loading dialog by
// what it does; the barrier is never a focus stop.
TEST_F(ModalKeyboardTest, LayersReadAsDialogsNamedByTheirTitle) {
  struct Case {
    const char* what;
    std::function<void()> open;
    AtkRole role;
    const char* name;
  };
  const Case cases[] = {
      {"confirm", [&] { confirmDialogWith(*page_, "تایید", "ادامه می‌دهی؟", "به‌روزرسانی", false, nullptr); },
       ATK_ROLE_DIALOG, "به‌روزرسانی"},
      {"info",
       [&] {
         // Built by hand without a title and with a single button. The layer is then expected to
         // read as an alert, named by its message.
         auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
         column->pack_start(*Gtk::make_managed<Gtk::Label>("پرداخت انجام نشد."), false, false);
         column->pack_start(*Gtk::make_managed<Gtk::Button>("باشه"), false, false);
         host_.showModal(*column, ModalKind::dialog, true, nullptr);
         column->show_all();
       },
       ATK_ROLE_ALERT, "پرداخت انجام نشد."},
      {"sheet",
       [&] {
         showPanelSheetWith(
             *page_, [](const SheetRoute&) { return Gtk::make_managed<Gtk::Button>("درگاه پرداخت"); },
             "روش پرداخت", Glib::ustring("یکی را انتخاب کن"), icons::payments, nullptr);
       },
       ATK_ROLE_DIALOG, "روش پرداخت"},
      {"loading", [&] { showLoadingDialog(*page_); }, ATK_ROLE_DIALOG, "در حال بارگذاری"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.open();
    // Until the layer is up, named and holds the focus.
    testsupport::waitFor([&] {
      return host_.modalCount() == 1u && focusInLayer() &&
             atk_object_get_role(gtk_widget_get_accessible(GTK_WIDGET(layer()->gobj()))) == c.role;
    });
    ASSERT_EQ(host_.modalCount(), 1u);
    AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(layer()->gobj()));
    EXPECT_EQ(atk_object_get_role(accessible), c.role);
    // A null name is turned into an empty string, because a string may not be made from a null
    // pointer. Zero-width non-joiners are removed on both sides, so only the letters are compared.
    EXPECT_EQ(testsupport::withoutZwnj(atk_object_get_name(accessible) ? atk_object_get_name(accessible) : ""),
              testsupport::withoutZwnj(c.name));
    for (auto* barrier : findAll<Gtk::EventBox>(host_)) {
      if (barrier->get_style_context()->has_class("modal-barrier")) EXPECT_FALSE(barrier->get_can_focus());
    }
    EXPECT_TRUE(focusInLayer());
    // Closes any of the layers, including the loading dialog, which Escape does not dismiss and
    // whose handle was not kept. The next case then starts with no layer up.
    host_.popToFirstRoute();
    testsupport::waitFor([&] { return host_.modalCount() == 0u; });
  }
}

// ------------------------------------------------------------------ gallery

Gtk::Widget* galleryPage() {
  auto text = [](const char* s, TextStyle st) { return makeText(s, st); };
  // The two columns of the gallery, each filled from top to bottom in the order of the calls
  // below.
  std::vector<Gtk::Widget*> first, second;
  first.push_back(Gtk::make_managed<SectionHeader>("نمونهٔ اجزای رابط", "همهٔ اجزای کیت در حالت روشن و تیره"));
  first.push_back(makeHeroCard({icons::subscriptions, "اشتراک فعال", "چت‌جی‌پی‌تی پلاس",
                                Glib::ustring("۲۸ روز از اشتراک شما باقی مانده است و می‌توانید همین حالا وارد شوید."),
                                Glib::ustring("تمدید خودکار خاموش است"), "ورود به سرویس", [] {},
                                Glib::ustring("تمدید"), [] {}}));
  {
    auto* cards = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    PanelCardParams soft;
    soft.variant = CardVariant::soft;
    soft.padding = Insets::all(14);
    PanelCardParams accent;
    accent.borderColor = ColorRole::accentColor;
    accent.borderWidth = 1.5;
    accent.padding = Insets::all(14);
    accent.onTap = [] {};
    cards->pack_start(*Gtk::make_managed<PanelCard>(*text("کارت عادی", {14, 700, ColorRole::text}), PanelCardParams{Insets::all(14)}), true, true);
    cards->pack_start(*Gtk::make_managed<PanelCard>(*text("کارت ملایم", {14, 700, ColorRole::text}), soft), true, true);
    cards->pack_start(*Gtk::make_managed<PanelCard>(*text("کارت برجسته", {14, 700, ColorRole::accentColor}), accent), true, true);
    first.push_back(cards);
  }
  {
    auto* buttons = Gtk::make_managed<Gtk::FlowBox>();
    buttons->set_selection_mode(Gtk::SELECTION_NONE);
    buttons->set_column_spacing(8);
    buttons->set_row_spacing(8);
    auto add = [&](PanelButtonParams p) { buttons->add(*Gtk::make_managed<PanelButton>(p)); };
    // The fields are given by position, so their order has to follow the struct; those left out at
    // the end keep their defaults.
    add({"خرید اشتراک", [] {}, PanelButtonVariant::primary, PanelButtonSize::md, icons::login});
    add({"جزئیات", [] {}, PanelButtonVariant::quiet, PanelButtonSize::md});
    add({"تلاش مجدد", [] {}, PanelButtonVariant::ghost, PanelButtonSize::md, icons::retry});
    add({"حذف", [] {}, PanelButtonVariant::danger, PanelButtonSize::sm});
    add({"در حال پرداخت", [] {}, PanelButtonVariant::primary, PanelButtonSize::sm, std::nullopt, false, true});
    // An empty callback instead of a lambda: the example of a button that has nothing to run.
    add({"غیرفعال", {}, PanelButtonVariant::primary, PanelButtonSize::sm});
    add({"خروج", [] {}, PanelButtonVariant::ghost, PanelButtonSize::sm, icons::logout, false, false, false, ColorRole::dangerColor});
    buttons->add(*Gtk::make_managed<PanelIconButton>(icons::menu, "منو", [] {}));
    buttons->add(*Gtk::make_managed<PanelIconButton>(icons::switchToDark, "حالت تیره", [] {}));
    first.push_back(buttons);
  }
  {
    auto* pills = Gtk::make_managed<Gtk::FlowBox>();
    pills->set_selection_mode(Gtk::SELECTION_NONE);
    pills->set_column_spacing(6);
    pills->set_row_spacing(6);
    const char* names[] = {"خنثی", "تأکید", "برند", "فعال", "در انتظار", "منقضی", "اطلاع"};
    int i = 0;
    // The names are matched to the tones by position. There are seven, so kAllTones may not hold
    // more than seven tones, and a change of its order has to be made here as well.
    for (Tone t : kAllTones) pills->add(*Gtk::make_managed<Pill>(names[i++], t, t == Tone::success, t == Tone::warning ? std::optional<IconCode>(icons::noticeWarning) : std::nullopt));
    pills->add(*Gtk::make_managed<Pill>("۱۲ روز", Tone::accent));
    first.push_back(pills);
  }
  first.push_back(Gtk::make_managed<Notice>(NoticeParams{Tone::info, Glib::ustring("نکته"), "برای ادامه ابتدا ", Glib::ustring("کیف پول"), Glib::ustring(" را شارژ کن.")}));
  first.push_back(Gtk::make_managed<Notice>(NoticeParams{Tone::success, std::nullopt, "پرداخت با موفقیت انجام شد.", std::nullopt, std::nullopt}));
  first.push_back(Gtk::make_managed<Notice>(NoticeParams{Tone::warning, std::nullopt, "فقط ۳ روز از اشتراک باقی مانده است.", std::nullopt, std::nullopt}));
  first.push_back(Gtk::make_managed<Notice>(NoticeParams{Tone::danger, Glib::ustring("خطا"), "اتصال برقرار نشد.", std::nullopt, std::nullopt}));
  {
    auto* logos = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    // One logo with an SVG of its own. The next two have none, and the last has a name of nothing
    // but spaces, from which no letter can be taken.
    logos->pack_start(*Gtk::make_managed<ServiceLogo>(std::string("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><rect width='24' height='24' fill='#10A37F'/><circle cx='12' cy='12' r='6' fill='none' stroke='white' stroke-width='2'/></svg>"), "gpt", "ChatGPT", 40), false, false);
    logos->pack_start(*Gtk::make_managed<ServiceLogo>(std::nullopt, "gemini", "Gemini", 40), false, false);
    logos->pack_start(*Gtk::make_managed<ServiceLogo>(std::nullopt, "perplexity", "پرپلکسیتی", 40), false, false);
    logos->pack_start(*Gtk::make_managed<ServiceLogo>(std::nullopt, "other", "   ", 32), false, false);
    logos->pack_start(*Gtk::make_managed<IconBadge>(icons::wallet, 40), false, false);
    logos->pack_start(*Gtk::make_managed<IconBadge>(icons::offline, 40, Paint{ColorRole::dangerColor, 10}, ColorRole::dangerColor), false, false);
    logos->pack_start(*Gtk::make_managed<Chevron>(), false, false);
    second.push_back(logos);
  }
  second.push_back(Gtk::make_managed<SubsectionHeader>("روش پرداخت", Glib::ustring("یکی را انتخاب کن"),
                                                       Gtk::make_managed<PanelButton>(PanelButtonParams{"همه", [] {}, PanelButtonVariant::quiet, PanelButtonSize::sm})));
  {
    auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    tiles->pack_start(*Gtk::make_managed<OptionTile>(OptionTileParams{icons::wallet, "کیف پول", Glib::ustring("موجودی: ۲۵۰٬۰۰۰ تومان"), Gtk::make_managed<Pill>("پیشنهادی", Tone::success), [] {}, true}), false, false);
    tiles->pack_start(*Gtk::make_managed<OptionTile>(OptionTileParams{icons::payments, "درگاه بانکی", std::nullopt, nullptr, [] {}, false}), false, false);
    // This tile has no callback, unlike the two above it, so the gallery also shows an option that
    // cannot be chosen.
    tiles->pack_start(*Gtk::make_managed<OptionTile>(OptionTileParams{icons::gifts, "کارت هدیه", Glib::ustring("به‌زودی"), nullptr, {}, false}), false, false);
    second.push_back(tiles);
  }
  second.push_back(makeListRowCard(Gtk::make_managed<IconBadge>(icons::invoices, 40), "فاکتورها", "۱۲ فاکتور در ۳ ماه گذشته", [] {}));
  second.push_back(makeListRowCard(Gtk::make_managed<IconBadge>(icons::support, 40), "پشتیبانی", "", [] {}));
  second.push_back(makeMetaRow({{icons::joinedDate, "تاریخ شروع", text("۱۴۰۳/۰۲/۱۵", {14, 700, ColorRole::text})},
                                {icons::purchaseCount, "مدت", text("۳۰ روز", {14, 700, ColorRole::text})}}));
  {
    auto* info = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    info->pack_start(*makeInfoRow(icons::mobile, "شماره موبایل", "0912 345 6789", true), false, false);
    info->pack_start(*makeInfoRow(icons::purchaseTotal, "مجموع خرید", "۱٬۲۵۰٬۰۰۰ تومان", false), false, false);
    second.push_back(info);
  }
  {
    auto* form = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    form->pack_start(*makeFieldLabel("مبلغ (تومان)"), false, false);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_placeholder_text("50000");
    attachDigitsOnlyFormatter(*entry);
    form->pack_start(*entry, false, false);
    second.push_back(form);
  }
  auto* grid = Gtk::make_managed<ResponsiveGrid>(130, 12);
  for (const char* s : {"۱", "۲", "۳", "۴"}) {
    grid->append(*Gtk::make_managed<PanelCard>(*text(s, {18, 900, ColorRole::accentColor, 0, false, false, true}), PanelCardParams{Insets::all(14)}));
  }
  second.push_back(grid);
  second.push_back(makeEmptyState(icons::gifts, "هدیه‌ای نداری", "وقتی کسی برایت هدیه بفرستد اینجا نشان داده می‌شود.",
                                  Gtk::make_managed<PanelButton>(PanelButtonParams{"ارسال هدیه", [] {}, PanelButtonVariant::primary, PanelButtonSize::sm})));
  second.push_back(makeErrorState("ارتباط با سرور برقرار نشد. دوباره تلاش کن.", [] {}));
  {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 24);
    row->pack_start(*Gtk::make_managed<Loader>(), true, true);
    row->pack_start(*Gtk::make_managed<SheetHandle>(), true, true);
    row->pack_start(*Gtk::make_managed<Gtk::Switch>(), false, false);
    auto* on = Gtk::make_managed<Gtk::Switch>();
    on->set_active(true);
    row->pack_start(*on, false, false);
    second.push_back(row);
  }
  auto* two = Gtk::make_managed<TwoColumnLayout>(first, second, 760);
  auto* list = Gtk::make_managed<PageList>(std::vector<Gtk::Widget*>{two}, 1240);
  auto* frame = Gtk::make_managed<PageFrame>("نمونهٔ اجزا", *list);
  // New GTK 3 widgets start hidden, so the whole tree is shown here. The caller still has to put
  // the returned frame into a host.
  frame->show_all();
  return frame;
}

// Takes pictures of the kit and of each kind of layer in both themes. Most of the value lies in
// the screenshots; the checks only make sure that a layer has gone before the next one opens.
TEST(Gallery, KitAndModalsInLightAndDark) {
  initUi();
  for (bool dark : {false, true}) {
    const std::string suffix = dark ? "dark" : "light";
    Gtk::Window window;
    setDark(window, dark);
    window.set_default_size(1280, 1400);
    // A new window and host for each theme, so no layer, snack or id is carried over from the
    // light round to the dark one.
    ModalHost host;
    window.add(host);
    Gtk::Widget* page = galleryPage();
    host.pushRoute(*page);
    window.show_all();
    window.resize(1280, 1400);
    waitForFrame(window);
    screenshot(window, "kit_gallery_" + suffix);

    // Shown just before the sheet so that both appear in one picture. This test uses the real
    // clock, so the snack does run out after its time.
    showSnack(*page, "تغییرات ذخیره شد و تا ۴ ثانیه دیگر این پیام بسته می‌شود.");
    // The page comes in as a parameter, which is copied into the coroutine's own frame; the
    // closure itself is gone when this statement ends.
    spawn([](Gtk::Widget* p) -> Task<void> {
      co_await showPanelSheet<int>(
          *p,
          [](const SheetRoute& route) -> Gtk::Widget* {
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
            box->pack_start(*Gtk::make_managed<OptionTile>(OptionTileParams{icons::wallet, "کیف پول", Glib::ustring("موجودی: ۲۵۰٬۰۰۰ تومان"), nullptr, [route] { route.pop(1); }, true}), false, false);
            box->pack_start(*Gtk::make_managed<OptionTile>(OptionTileParams{icons::payments, "درگاه بانکی", std::nullopt, nullptr, [route] { route.pop(2); }, false}), false, false);
            PanelButtonParams pay{"پرداخت ۱۲۰٬۰۰۰ تومان", [] {}};
            pay.expand = true;
            box->pack_start(*Gtk::make_managed<PanelButton>(pay), false, false);
            return box;
          },
          "روش پرداخت", Glib::ustring("مبلغ قابل پرداخت: ۱۲۰٬۰۰۰ تومان"), icons::payments);
    }(page));
    waitForFrame(window);
    screenshot(window, "nav_sheet_snack_" + suffix);
    // The sheet is the first layer of this new host, and its id is 1. Opening another modal before
    // it would change the number.
    host.closeModal(1);
    waitUntil([&] { return host.modalCount() == 0; }, "the sheet to close");

    spawn([](Gtk::Widget* p) -> Task<void> {
      co_await confirmDialog(*p, "حذف عضو", "با حذف این عضو، دسترسی او به همهٔ اشتراک‌های سازمان قطع می‌شود. ادامه می‌دهی؟", "حذف عضو", true);
    }(page));
    waitForFrame(window);
    screenshot(window, "nav_confirm_" + suffix);
    clickWindowAt(window, 5, 5);
    waitUntil([&] { return host.modalCount() == 0; }, "the dialog to close");
    EXPECT_EQ(host.modalCount(), 0u);

    auto loading = showLoadingDialog(*page);
    waitForFrame(window);
    screenshot(window, "nav_loading_" + suffix);
    loading.close();
    // Lets the closing finish, so that the loading dialog is not in the next picture.
    testsupport::runQueued();

    showSnack(*page, "شماره موبایل باید با ۰۹ شروع شود و ۱۱ رقم باشد.", SnackTone::danger);
    screenshot(window, "nav_snack_danger_" + suffix);
  }
}

}  // namespace
}  // namespace talvero
