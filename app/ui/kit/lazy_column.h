// A long list whose rows exist as widgets only near the visible part of the
// scrolled window that holds it.
#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "app/ui/kit/kit_base.h"

namespace talvero {

// Items made by a factory, stacked in rows (with minItemWidth, as many per
// row as fit, by ResponsiveGrid's rule), in reading order. Only the rows
// on screen, a margin above and below and the row holding the focus are
// built; the others stand as space of their measured height, or of an
// estimate until they were built once at the current width. Scrolling
// builds the rows it reaches and drops those far behind. Tab and
// Shift+Tab walk the items in order, building and showing the next one.
class LazyColumn : public Gtk::Container {
 public:
  using Factory = std::function<Gtk::Widget*(std::size_t index)>;
  struct Params {
    int spacing = 12;       // between rows
    int minItemWidth = 0;   // 0: one item per row
    int estimate = 160;     // a row's height until a row is measured
  };

  explicit LazyColumn(Params params);
  ~LazyColumn() override;

  // Shows count items. The rows built are made again at once; the scroll
  // position, the heights measured and the focus (to the control of the
  // same name and place) stay, so a quiet reload does not move the page.
  void setItems(std::size_t count, Factory factory);
  // No items (the factory is let go).
  void clear() { setItems(0, {}); }

  std::size_t size() const { return count_; }
  // Items per row at the width laid out last.
  int columns() const { return columns_; }
  // The widget of a built item, else null.
  Gtk::Widget* itemWidget(std::size_t index) const;
  // The built items in reading order.
  std::vector<Gtk::Widget*> builtItems() const;
  // Builds the row of the item and scrolls so that it shows.
  Gtk::Widget* scrollTo(std::size_t index);
  // Rows were built or dropped.
  sigc::signal<void>& signalRowsChanged() { return rowsChanged_; }

  // Rows beyond the visible part that are built, as a share of its height,
  // above and below; rows further than kDropMargin are dropped.
  static constexpr double kBuildMargin = 0.5;
  static constexpr double kDropMargin = 1.5;
  // A Tab walk gives up after this many built items that take no focus.
  static constexpr int kFocusSearch = 8;
  // Time one pass may spend on the rows of the margins; the rest is built
  // in the next frames.
  static constexpr gint64 kMarginBudgetUs = 4000;

 protected:
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  GType child_type_vfunc() const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_map() override;
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  struct Row {
    std::vector<Gtk::Widget*> items;
  };
  struct Range {
    double top = 0, bottom = 0;
  };

  std::size_t rowCount() const;
  int columnsFor(int width) const;
  int itemWidthFor(int width) const;
  int rowHeightOf(const Row& row, int width) const;
  int rowTop(std::size_t row) const;
  // The rows that reach into [top, bottom) of this widget, as [first, last).
  std::pair<std::size_t, std::size_t> rowsBetween(double top, double bottom) const;
  int totalHeight() const;
  // Heights of the built rows at width; the others by the estimate.
  void measureAt(int width);
  void recomputeTops() const;
  // Measures the built rows not measured at the width yet; true when any was.
  bool measureBuilt();
  // The part of this widget the scrolled window shows, in its own
  // coordinates, or none outside a scrolled window.
  bool visibleRange(Range& out) const;
  Gtk::Adjustment* adjustment() const;
  double contentTop() const;
  void buildRow(std::size_t row);
  void dropRow(std::size_t row);
  // Builds the rows for what shows now; drop: also drops those far off
  // (only from the frame clock), else leaves that to the next frame.
  void updateRows(bool drop = false);
  void scheduleUpdate();
  void follow();
  std::size_t rowOf(const Gtk::Widget* child) const;
  std::ptrdiff_t itemIndexOf(const Gtk::Widget* child) const;
  void reveal(std::size_t row);

  Params params_;
  std::size_t count_ = 0;
  Factory factory_;
  std::map<std::size_t, Gtk::Widget*> built_;  // by item index
  // Per row: its height (measured or the estimate) and whether measured at
  // width_.
  std::vector<int> heights_;
  std::vector<char> measured_;
  mutable std::vector<int> tops_;
  mutable bool topsValid_ = false;
  int width_ = -1;
  int columns_ = 1;
  int estimate_;
  bool estimateLearned_ = false;
  bool updating_ = false;
  bool building_ = false;
  bool resizePending_ = false;
  bool atEnd_ = false;  // the view was scrolled to the end
  Gtk::ScrolledWindow* scroller_ = nullptr;
  sigc::connection valueChanged_, adjustmentChanged_;
  FrameTick tick_;
  sigc::signal<void> rowsChanged_;
};

// A long wrapping text in a list's row: its narrowest width is set to
// kListTextMinChars characters. Without it the toolkit finds the narrowest
// width of a wrapping label by laying the text out one character a line,
// which for a paragraph costs more than the rest of the row. A text shorter
// than three times that is left alone (its natural width could change).
inline constexpr int kListTextMinChars = 20;
void boundNarrowestWidth(Gtk::Label& label);

}  // namespace talvero
