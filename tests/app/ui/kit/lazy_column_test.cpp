// LazyColumn inside a PageList in a real window: what is built, where it is
// laid out, the keyboard walk and a reload.
#include "app/ui/kit/lazy_column.h"

#include <gtest/gtest.h>

#include <atk/atk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ui/kit/layout.h"
#include "tests/support/main_loop.h"
#include "tests/support/ui/a11y_fields.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

using testsupport::waitFor;
using namespace uitest;

// Items are buttons named by their index, of heights cycling through a
// pattern.
class LazyColumnTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    initUi();
    // A critical (a row destroyed while the toolkit still uses it) fails the test.
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
  }
  void TearDown() override { window_.reset(); }

  LazyColumn& open(std::size_t count, std::vector<int> heights, int minItemWidth = 0, int width = 420,
                   int height = 500) {
    heights_ = std::move(heights);
    window_ = std::make_unique<Gtk::Window>();
    setDark(*window_, false);
    lazy_ = Gtk::make_managed<LazyColumn>(LazyColumn::Params{kSpacing, minItemWidth, 80});
    before_ = Gtk::make_managed<Gtk::Button>("پیش");
    after_ = Gtk::make_managed<Gtk::Button>("پس");
    list_ = Gtk::make_managed<PageList>(std::vector<Gtk::Widget*>{before_, lazy_, after_}, kNarrowPageWidth);
    window_->set_default_size(width, height);
    window_->add(*list_);
    window_->show_all();
    frames_ = 0;
    changedAt_ = 0;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_->gobj()));
    g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, int* frames) { ++*frames; }), &frames_);
    lazy_->signalRowsChanged().connect([this] { changedAt_ = frames_; });
    lazy_->setItems(count, factory());
    settleLayout();
    return *lazy_;
  }
  LazyColumn::Factory factory() {
    return [this](std::size_t i) {
      ++made_;
      auto* b = Gtk::make_managed<Gtk::Button>(std::to_string(i));
      b->set_size_request(60, heights_[i % heights_.size()]);
      return b;
    };
  }
  // Until two frames were drawn with no row built or dropped and the built
  // rows are laid out.
  void settleLayout() {
    ASSERT_TRUE(waitFor([&] {
      for (Gtk::Widget* item : lazy_->builtItems()) {
        if (item->get_allocated_height() <= 1) return false;
      }
      if (frames_ >= changedAt_ + 2) return true;
      window_->queue_draw();
      return false;
    }));
  }
  Glib::RefPtr<Gtk::Adjustment> adjustment() { return list_->scroller().get_vadjustment(); }
  // The item's place in the scroller's view (0 is the top edge of what shows).
  int viewTop(Gtk::Widget& item) {
    int x = 0, y = 0;
    item.translate_coordinates(list_->scroller(), 0, 0, x, y);
    return y;
  }
  int indexOf(Gtk::Widget* item) { return std::stoi(static_cast<Gtk::Button*>(item)->get_label().raw()); }
  std::string focused() {
    auto* b = dynamic_cast<Gtk::Button*>(window_->get_focus());
    return b ? b->get_label().raw() : "-";
  }
  // Rows and their tops: items of one row share their top, a row starts
  // spacing below the tallest item of the one before it.
  void expectRowsTile(int columns) {
    std::vector<Gtk::Widget*> items = lazy_->builtItems();
    for (std::size_t k = 1; k < items.size(); ++k) {
      const int i = indexOf(items[k]), p = indexOf(items[k - 1]);
      const Gtk::Allocation a = items[k]->get_allocation(), b = items[k - 1]->get_allocation();
      if (i / columns == p / columns) {
        EXPECT_EQ(a.get_y(), b.get_y()) << "item " << i;
        EXPECT_FALSE(a.intersects(b)) << "item " << i;
      } else if (i / columns == p / columns + 1) {
        int tallest = 0;
        for (int j = (p / columns) * columns; j <= p; ++j) {
          ASSERT_TRUE(lazy_->itemWidget(j)) << "rows are built whole";
          tallest = std::max(tallest, lazy_->itemWidget(j)->get_allocated_height());
        }
        EXPECT_EQ(a.get_y(), b.get_y() + tallest + kSpacing) << "item " << i;
      }
    }
  }

  static constexpr int kSpacing = 12;
  std::unique_ptr<Gtk::Window> window_;
  PageList* list_ = nullptr;
  LazyColumn* lazy_ = nullptr;
  Gtk::Button* before_ = nullptr;
  Gtk::Button* after_ = nullptr;
  std::vector<int> heights_;
  int made_ = 0;
  int frames_ = 0, changedAt_ = 0;
};

TEST_F(LazyColumnTest, BuildsABoundedPartAndReachesTheLastRow) {
  struct Case {
    const char* what;
    std::size_t count;
    std::vector<int> heights;
    int minItemWidth;
    int columns;
  };
  const Case cases[] = {
      {"one short item", 1, {40}, 0, 1},
      {"a few items all shown", 5, {40}, 0, 1},
      {"ten thousand equal rows", 10000, {40}, 0, 1},
      {"ten thousand rows of three heights", 10000, {30, 140, 70}, 0, 1},
      {"a grid of two columns, unequal items", 3001, {50, 120, 35}, 150, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    made_ = 0;
    open(c.count, c.heights, c.minItemWidth);
    EXPECT_EQ(lazy_->columns(), c.columns);
    const int page = static_cast<int>(adjustment()->get_page_size());
    const int shortest = *std::min_element(c.heights.begin(), c.heights.end());
    // The view, the build margin on either side and the drop margin beyond it.
    const std::size_t bound = static_cast<std::size_t>(
        (page * (1 + 2 * LazyColumn::kDropMargin) / (shortest + kSpacing) + 2) * c.columns);
    EXPECT_LE(lazy_->builtItems().size(), std::min(bound, c.count));
    if (c.count <= 5) EXPECT_EQ(lazy_->builtItems().size(), c.count);
    expectRowsTile(c.columns);

    // To the end, as the End key or the scroll bar does.
    auto adj = adjustment();
    adj->set_value(adj->get_upper() - adj->get_page_size());
    Gtk::Widget* last = nullptr;
    ASSERT_TRUE(waitFor([&] {
      last = lazy_->itemWidget(c.count - 1);
      if (!last || last->get_allocated_height() <= 1) return false;
      return adj->get_value() >= adj->get_upper() - adj->get_page_size() - 0.5 &&
             viewTop(*last) + last->get_allocated_height() <= page && viewTop(*last) >= 0;
    })) << "last at " << (last ? viewTop(*last) : -1) << " of " << page << " value " << adj->get_value() << " upper " << adj->get_upper() << " page " << adj->get_page_size() << " h " << (last ? last->get_allocated_height() : 0) << " lazy h " << lazy_->get_allocated_height();
    EXPECT_TRUE(last->get_mapped());
    settleLayout();
    EXPECT_LE(lazy_->builtItems().size(), std::min(bound, c.count));
    EXPECT_LE(static_cast<std::size_t>(made_), std::min(c.count, 4 * bound));
    expectRowsTile(c.columns);
    window_.reset();
  }
}

TEST_F(LazyColumnTest, RowsInReadingOrderForTheKeyboardAndScreenReaders) {
  open(40, {40, 90}, 0, 420, 300);
  before_->grab_focus();
  // Tab walks every item in order, into rows not built yet, and scrolls
  // each into view; then on past the list.
  std::vector<std::string> order, expected;
  for (int i = 0; i < 40; ++i) {
    pressKey(*window_, GDK_KEY_Tab);
    order.push_back(focused());
    expected.push_back(std::to_string(i));
    auto* focus = window_->get_focus();
    ASSERT_TRUE(focus);
    ASSERT_TRUE(waitFor([&] {
      return focus->get_allocated_height() > 1 && viewTop(*focus) >= 0 &&
             viewTop(*focus) + focus->get_allocated_height() <= adjustment()->get_page_size();
    })) << "item " << i << " at " << viewTop(*focus);
  }
  EXPECT_EQ(order, expected);
  pressKey(*window_, GDK_KEY_Tab);
  EXPECT_EQ(window_->get_focus(), after_);
  EXPECT_LT(lazy_->builtItems().size(), 40u);
  // Back from after the list: the last item, then the ones before it.
  std::vector<std::string> back;
  for (int i = 0; i < 3; ++i) {
    pressKey(*window_, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
    back.push_back(focused());
  }
  EXPECT_EQ(back, (std::vector<std::string>{"39", "38", "37"}));

  // Read aloud in the same order: the built rows, first to last.
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(lazy_->gobj()));
  std::vector<int> read;
  for (int i = 0; i < atk_object_get_n_accessible_children(accessible); ++i) {
    AtkObject* child = atk_object_ref_accessible_child(accessible, i);
    read.push_back(std::stoi(atk_object_get_name(child)));
    g_object_unref(child);
  }
  ASSERT_FALSE(read.empty());
  for (std::size_t i = 1; i < read.size(); ++i) EXPECT_EQ(read[i], read[i - 1] + 1);
}

TEST_F(LazyColumnTest, AReloadKeepsTheScrollPositionAndTheFocus) {
  open(500, {40, 90, 60});
  auto adj = adjustment();
  adj->set_value(6000);
  settleLayout();
  const double value = adj->get_value();
  ASSERT_GT(value, 5000);
  // An item in the middle of the view holds the focus.
  Gtk::Widget* held = nullptr;
  for (Gtk::Widget* item : lazy_->builtItems()) {
    if (viewTop(*item) > 100 && !held) held = item;
  }
  ASSERT_TRUE(held);
  const std::string name = static_cast<Gtk::Button*>(held)->get_label().raw();
  const int top = viewTop(*held);
  held->grab_focus();
  made_ = 0;

  lazy_->setItems(500, factory());
  settleLayout();
  EXPECT_GT(made_, 0) << "the rows are made again";
  EXPECT_EQ(adj->get_value(), value);
  ASSERT_NE(window_->get_focus(), held);
  EXPECT_EQ(focused(), name);
  EXPECT_EQ(viewTop(*window_->get_focus()), top);

  // A longer list keeps the place too; an empty one builds nothing.
  lazy_->setItems(800, factory());
  settleLayout();
  EXPECT_EQ(adj->get_value(), value);
  EXPECT_EQ(focused(), name);
  lazy_->clear();
  EXPECT_TRUE(lazy_->builtItems().empty());
}

// Rows above the view come in at an estimated height and are measured in a
// later layout: the rows on show stay where the scroll put them.
TEST_F(LazyColumnTest, ScrollingUpIntoRowsNotMeasuredKeepsTheViewStill) {
  open(500, {40, 90, 60});
  auto adj = adjustment();
  adj->set_value(6000);
  settleLayout();
  for (int step = 0; step < 12; ++step) {
    SCOPED_TRACE(step);
    Gtk::Widget* shown = nullptr;
    for (Gtk::Widget* item : lazy_->builtItems()) {
      if (viewTop(*item) >= 0 && (!shown || viewTop(*item) < viewTop(*shown))) shown = item;
    }
    ASSERT_TRUE(shown);
    const int before = viewTop(*shown);
    adj->set_value(adj->get_value() - 150);
    settleLayout();
    EXPECT_EQ(viewTop(*shown), before + 150);
  }
}

// ResponsiveGrid's rule: two items take two columns of a width that fits
// more; a longer list loaded into the same grid takes them all.
TEST_F(LazyColumnTest, AGridFollowsTheCountOfItsItems) {
  open(2, {50}, 150, 900);
  EXPECT_EQ(lazy_->columns(), 2);
  lazy_->setItems(300, factory());
  settleLayout();
  EXPECT_EQ(lazy_->columns(), 4);  // the list is at most 720 wide
  expectRowsTile(4);
  lazy_->setItems(1, factory());
  settleLayout();
  EXPECT_EQ(lazy_->columns(), 4) << "a single item keeps the computed columns";
}

}  // namespace
}  // namespace talvero
