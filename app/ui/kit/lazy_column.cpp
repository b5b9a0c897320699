#include "app/ui/kit/lazy_column.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/ui/kit/kit_logic.h"

namespace talvero {

namespace {
// The height of the visible part assumed before the scrolled window was laid
// out, and the width before this list was.
constexpr int kAssumedPage = 900;
constexpr int kAssumedWidth = 1080;
}  // namespace

LazyColumn::LazyColumn(Params params)
    : Glib::ObjectBase("TalveroLazyColumn"), params_(params), estimate_(std::max(1, params.estimate)) {
  set_has_window(false);
}

LazyColumn::~LazyColumn() {
  valueChanged_.disconnect();
  adjustmentChanged_.disconnect();
  // As WidthLayout: the toolkit no longer reaches this class's forall here.
  std::vector<Gtk::Widget*> items;
  for (const auto& [index, item] : built_) items.push_back(item);
  for (Gtk::Widget* item : items) {
    if (item->is_managed_()) {
      delete item;
    } else {
      remove(*item);
    }
  }
}

// ---------------------------------------------------------------- items

void LazyColumn::setItems(std::size_t count, Factory factory) {
  FocusKeeper keepFocus(*this);
  std::vector<std::size_t> rebuild;
  std::vector<Gtk::Widget*> old;
  for (const auto& [index, item] : built_) {
    if (index < count) rebuild.push_back(index);
    old.push_back(item);
  }
  for (Gtk::Widget* item : old) discardWidget(*item);
  built_.clear();
  count_ = count;
  factory_ = count > 0 ? std::move(factory) : Factory{};
  // The columns follow the count too (ResponsiveGrid's rule).
  int width = width_;
  if (width < 0) {
    width = kAssumedWidth;
    if (scroller_ && scroller_->get_allocated_width() > 1) width = scroller_->get_allocated_width();
  }
  measureAt(width);
  // The heights stay where the rows were: a reload does not move the page.
  const std::size_t rows = rowCount();
  heights_.resize(rows, estimate_);
  measured_.assign(rows, 0);
  topsValid_ = false;
  building_ = true;
  for (std::size_t index : rebuild) {
    if (!built_.count(index)) buildRow(index / columns_);
  }
  building_ = false;
  updateRows();
  queue_resize();
  // Laid out at once where the old rows were: the focus given back below
  // finds its control in place.
  if (get_allocated_width() > 1 && width_ > 0) {
    Gtk::Allocation a = get_allocation();
    on_size_allocate(a);
  }
}

Gtk::Widget* LazyColumn::itemWidget(std::size_t index) const {
  auto it = built_.find(index);
  return it == built_.end() ? nullptr : it->second;
}

std::vector<Gtk::Widget*> LazyColumn::builtItems() const {
  std::vector<Gtk::Widget*> out;
  for (const auto& [index, item] : built_) out.push_back(item);
  return out;
}

Gtk::Widget* LazyColumn::scrollTo(std::size_t index) {
  if (index >= count_) return nullptr;
  const std::size_t row = index / columns_;
  buildRow(row);
  if (row < measured_.size() && !measured_[row] && get_allocated_width() > 1) {
    Gtk::Allocation a = get_allocation();
    on_size_allocate(a);
  }
  reveal(row);
  updateRows();
  return itemWidget(index);
}

std::size_t LazyColumn::rowCount() const {
  return count_ == 0 ? 0 : (count_ + columns_ - 1) / columns_;
}

int LazyColumn::columnsFor(int width) const {
  if (params_.minItemWidth <= 0) return 1;
  return std::max(1, responsiveGridLayout(width, params_.minItemWidth, params_.spacing, static_cast<int>(count_)).columns);
}

int LazyColumn::itemWidthFor(int width) const {
  if (params_.minItemWidth <= 0) return std::max(width, 1);
  return std::max(1, responsiveGridLayout(width, params_.minItemWidth, params_.spacing, static_cast<int>(count_)).itemWidth);
}

int LazyColumn::rowHeightOf(const Row& row, int width) const {
  int height = 0;
  for (Gtk::Widget* item : row.items) {
    if (!item || !item->get_visible()) continue;
    int mn = 0, nat = 0;
    item->get_preferred_height_for_width(width, mn, nat);
    height = std::max(height, nat);
  }
  return height;
}

void LazyColumn::measureAt(int width) {
  const int columns = columnsFor(width);
  if (width == width_ && columns == columns_) return;
  width_ = width;
  columns_ = columns;
  estimateLearned_ = false;
  const std::size_t rows = rowCount();
  heights_.assign(rows, estimate_);
  measured_.assign(rows, 0);
  topsValid_ = false;
}

void LazyColumn::recomputeTops() const {
  if (topsValid_) return;
  tops_.resize(heights_.size() + 1);
  int y = 0;
  for (std::size_t i = 0; i < heights_.size(); ++i) {
    tops_[i] = y;
    y += heights_[i] + (i + 1 < heights_.size() ? params_.spacing : 0);
  }
  tops_[heights_.size()] = y;
  topsValid_ = true;
}

int LazyColumn::rowTop(std::size_t row) const {
  recomputeTops();
  return tops_[std::min(row, heights_.size())];
}

int LazyColumn::totalHeight() const {
  recomputeTops();
  return tops_.empty() ? 0 : tops_.back();
}

// ---------------------------------------------------------------- building

void LazyColumn::buildRow(std::size_t row) {
  if (!factory_) return;
  const std::size_t first = row * columns_;
  const std::size_t last = std::min(count_, first + columns_);
  for (std::size_t index = first; index < last; ++index) {
    if (built_.count(index)) continue;
    Gtk::Widget* item = factory_(index);
    if (!item) continue;
    built_[index] = item;
    item->set_parent(*this);
    item->show();
  }
}

void LazyColumn::dropRow(std::size_t row) {
  // Destroyed at once: while the user scrolls, the main loop may not be
  // idle for a long time. (Called from the frame clock only: no handler of
  // these rows is running.)
  const std::size_t first = row * columns_;
  const std::size_t last = std::min(count_, first + columns_);
  for (std::size_t index = first; index < last; ++index) {
    Gtk::Widget* item = itemWidget(index);
    if (!item) continue;
    if (item->is_managed_()) {
      delete item;
    } else {
      remove(*item);
    }
  }
}

std::size_t LazyColumn::rowOf(const Gtk::Widget* child) const {
  const std::ptrdiff_t index = itemIndexOf(child);
  return index < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(index) / columns_;
}

std::ptrdiff_t LazyColumn::itemIndexOf(const Gtk::Widget* child) const {
  for (const auto& [index, item] : built_) {
    if (item == child) return static_cast<std::ptrdiff_t>(index);
  }
  return -1;
}

Gtk::Adjustment* LazyColumn::adjustment() const {
  return scroller_ ? scroller_->get_vadjustment().get() : nullptr;
}

double LazyColumn::contentTop() const {
  if (!scroller_ || get_allocated_height() <= 1 || width_ < 0) return 0;
  Gtk::Widget* content = scroller_->get_child();
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(content)) content = viewport->get_child();
  if (!content) return 0;
  int x = 0, y = 0;
  if (!const_cast<LazyColumn*>(this)->translate_coordinates(*content, 0, 0, x, y)) return 0;
  return y;
}

bool LazyColumn::visibleRange(Range& out) const {
  Gtk::Adjustment* adj = adjustment();
  if (!adj) return false;
  double page = adj->get_page_size();
  if (page <= 1) {
    page = kAssumedPage;
    if (auto* top = get_toplevel(); top && top->get_allocated_height() > 1) page = top->get_allocated_height();
  }
  out.top = adj->get_value() - contentTop();
  out.bottom = out.top + page;
  return true;
}

void LazyColumn::updateRows(bool drop) {
  if (updating_ || building_) return;
  // Until it is in a window, a list not yet in a scrolled window waits to
  // know where it is.
  if (!scroller_ && !get_toplevel()->get_is_toplevel()) return;
  updating_ = true;
  const std::size_t rows = rowCount();
  bool changed = false;
  Gtk::Adjustment* adj = adjustment();
  // What shows: the row at the top of the view keeps its place on screen
  // when rows above it change height, and a view at the end stays there.
  Range view;
  const bool scrolled = visibleRange(view);
  std::ptrdiff_t anchor = -1;
  int anchorTop = 0;
  const int oldTotal = totalHeight();
  bool atEnd = false;
  if (scrolled && adj && rows > 0) {
    recomputeTops();
    auto it = std::upper_bound(tops_.begin(), tops_.begin() + rows, static_cast<int>(view.top));
    anchor = std::max<std::ptrdiff_t>(0, (it - tops_.begin()) - 1);
    anchorTop = tops_[anchor];
    atEnd = adj->get_value() > adj->get_lower() + 0.5 &&
            adj->get_value() >= adj->get_upper() - adj->get_page_size() - 0.5;
  }

  const gint64 started = g_get_monotonic_time();
  bool deferred = false;
  for (int pass = 0; pass < 3; ++pass) {
    // The rows on show, then those of the margin below and above while the
    // time allowed lasts (the rest in the next frames).
    std::vector<std::size_t> order;
    if (scrolled) {
      const double margin = (view.bottom - view.top) * kBuildMargin;
      const auto [shownFirst, shownLast] = rowsBetween(view.top, view.bottom);
      const auto [first, last] = rowsBetween(view.top - margin, view.bottom + margin);
      for (std::size_t row = shownFirst; row < shownLast; ++row) order.push_back(row);
      for (std::size_t row = shownLast; row < last; ++row) order.push_back(row);
      for (std::size_t row = shownFirst; row-- > first;) order.push_back(row);
    } else {
      for (std::size_t row = 0; row < rows; ++row) order.push_back(row);  // outside a scrolled window: every row
    }
    const std::size_t shownRows = scrolled ? rowsBetween(view.top, view.bottom).second -
                                                 rowsBetween(view.top, view.bottom).first
                                           : order.size();
    bool built = false;
    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::size_t row = order[k];
      const std::size_t begin = row * columns_;
      const std::size_t end = std::min(count_, begin + columns_);
      bool complete = true;
      for (std::size_t i = begin; i < end; ++i) complete = complete && built_.count(i);
      if (complete) continue;
      if (k >= shownRows && g_get_monotonic_time() - started > kMarginBudgetUs) {
        deferred = true;
        break;
      }
      buildRow(row);
      built = true;
    }
    // Rows are measured in the layout that follows, once the toolkit has
    // given them their style (measured before that, every label is laid out
    // again with its real font); the first ones at a width are measured here,
    // so that the estimate for the others is known before what shows is
    // chosen.
    if (!estimateLearned_) changed = measureBuilt() || changed;
    changed = changed || built;
    // Keep the view where it was.
    if (adj && anchor >= 0 && changed) {
      const int newTotal = totalHeight();
      if (newTotal != oldTotal) adj->set_upper(adj->get_upper() + (newTotal - oldTotal));
      const double before = adj->get_value();
      if (atEnd) {
        adj->set_value(adj->get_upper() - adj->get_page_size());
      } else if (rowTop(anchor) != anchorTop) {
        adj->set_value(before + (rowTop(anchor) - anchorTop));
      }
      if (adj->get_value() != before) {
        anchorTop = rowTop(anchor);
        visibleRange(view);
        continue;
      }
    }
    break;
  }

  if (!drop) {
    if (scrolled && rows > 0) scheduleUpdate();
  } else if (scrolled && rows > 0) {
    // Drop what is far off, except the row holding the focus.
    const double margin = (view.bottom - view.top) * kDropMargin;
    const std::size_t focusRow = rowOf(get_focus_child());
    std::vector<std::size_t> drop;
    for (const auto& [index, item] : built_) {
      const std::size_t row = index / columns_;
      if (row == focusRow) continue;
      const int top = rowTop(row), bottom = top + heights_[row];
      if (bottom < view.top - margin || top > view.bottom + margin) {
        if (drop.empty() || drop.back() != row) drop.push_back(row);
      }
    }
    for (std::size_t row : drop) dropRow(row);
    changed = changed || !drop.empty();
  }
  updating_ = false;
  if (deferred) scheduleUpdate();
  if (changed || resizePending_) {
    resizePending_ = false;
    queue_resize();
    rowsChanged_.emit();
  }
}

std::pair<std::size_t, std::size_t> LazyColumn::rowsBetween(double top, double bottom) const {
  const std::size_t rows = rowCount();
  if (rows == 0) return {0, 0};
  recomputeTops();
  auto from = std::upper_bound(tops_.begin(), tops_.begin() + rows, static_cast<int>(std::floor(top)));
  const auto first = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (from - tops_.begin()) - 1));
  auto to = std::lower_bound(tops_.begin(), tops_.begin() + rows, static_cast<int>(std::ceil(bottom)));
  const std::size_t last = std::min(rows, std::max(first + 1, static_cast<std::size_t>(to - tops_.begin())));
  return {first, last};
}

bool LazyColumn::measureBuilt() {
  const int itemWidth = itemWidthFor(width_);
  std::vector<int> learned;
  std::size_t last = static_cast<std::size_t>(-1);
  for (const auto& [index, item] : built_) {
    const std::size_t row = index / columns_;
    if (row == last || row >= measured_.size() || measured_[row]) continue;
    last = row;
    Row r;
    const std::size_t begin = row * columns_;
    for (std::size_t i = begin; i < std::min(count_, begin + columns_); ++i) r.items.push_back(itemWidget(i));
    const int h = rowHeightOf(r, itemWidth);
    if (h != heights_[row]) topsValid_ = false;
    heights_[row] = h;
    measured_[row] = 1;
    learned.push_back(h);
  }
  if (!estimateLearned_ && !learned.empty()) {
    // Rows not measured yet take the mean of the first ones measured.
    estimate_ = std::max(1, std::accumulate(learned.begin(), learned.end(), 0) / static_cast<int>(learned.size()));
    estimateLearned_ = true;
    for (std::size_t row = 0; row < heights_.size(); ++row) {
      if (!measured_[row]) heights_[row] = estimate_;
    }
    topsValid_ = false;
  }
  return !learned.empty();
}

void LazyColumn::scheduleUpdate() {
  if (tick_.running()) return;
  tick_.start(*this, [this] {
    updateRows(true);
    return false;
  });
}

void LazyColumn::reveal(std::size_t row) {
  Gtk::Adjustment* adj = adjustment();
  if (!adj || row >= heights_.size()) return;
  const double top = contentTop() + rowTop(row);
  const double bottom = top + heights_[row];
  const double page = adj->get_page_size();
  const double value = adj->get_value();
  double target = value;
  if (top < value) {
    target = top;
  } else if (bottom > value + page) {
    target = std::min(top, bottom - page);
  }
  if (target == value) return;
  if (target + page > adj->get_upper()) adj->set_upper(target + page);
  adj->set_value(target);
}

// ---------------------------------------------------------------- container

void LazyColumn::on_add(Gtk::Widget*) {
  g_warning("LazyColumn makes its items through its factory");
}

void LazyColumn::on_remove(Gtk::Widget* child) {
  for (auto it = built_.begin(); it != built_.end(); ++it) {
    if (it->second != child) continue;
    const std::size_t row = it->first / columns_;
    built_.erase(it);
    if (row < measured_.size()) measured_[row] = 0;
    const bool visible = child->get_visible();
    child->unparent();
    if (visible) queue_resize();
    return;
  }
}

void LazyColumn::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  std::vector<Gtk::Widget*> items = builtItems();
  for (Gtk::Widget* item : items) callback(item->gobj(), data);
}

GType LazyColumn::child_type_vfunc() const { return G_TYPE_NONE; }

Gtk::SizeRequestMode LazyColumn::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void LazyColumn::get_preferred_width_vfunc(int& minimum, int& natural) const {
  int width = 0;
  for (const auto& [index, item] : built_) {
    if (!item->get_visible()) continue;
    int mn = 0, nat = 0;
    item->get_preferred_width(mn, nat);
    width = std::max(width, mn);
  }
  minimum = natural = width;
}

void LazyColumn::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  // Heights are kept for the width laid out; the first request sets it.
  if (width_ < 0) const_cast<LazyColumn*>(this)->measureAt(width);
  minimum = natural = totalHeight();
}

void LazyColumn::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = totalHeight();
}

void LazyColumn::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void LazyColumn::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  const int width = allocation.get_width();
  if (width != width_ || columnsFor(width) != columns_) {
    measureAt(width);
    scheduleUpdate();
  }
  // Rows built since the last layout are measured here; the row at the top
  // of the view keeps its place on screen when rows above it change height.
  Range shown;
  Gtk::Adjustment* adj = adjustment();
  std::ptrdiff_t anchor = -1;
  int anchorTop = 0;
  if (adj && count_ > 0 && visibleRange(shown)) {
    const std::size_t first = rowsBetween(shown.top, shown.bottom).first;
    anchor = static_cast<std::ptrdiff_t>(first);
    anchorTop = rowTop(first);
  }
  if (measureBuilt()) {
    resizePending_ = true;
    scheduleUpdate();
    if (anchor >= 0 && !atEnd_ && rowTop(anchor) != anchorTop) {
      const int shift = rowTop(anchor) - anchorTop;
      // The rows for the new place are built in the next frame, not
      // inside this layout.
      building_ = true;
      if (shift > 0) adj->set_upper(adj->get_upper() + shift);
      adj->set_value(adj->get_value() + shift);
      building_ = false;
    }
  }
  const int itemWidth = itemWidthFor(width_);
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  for (const auto& [index, item] : built_) {
    const std::size_t row = index / columns_;
    const int column = static_cast<int>(index % columns_);
    if (row >= heights_.size() || !item->get_visible()) continue;
    int mn = 0, nat = 0;
    item->get_preferred_height_for_width(itemWidth, mn, nat);
    const int x = column * (itemWidth + params_.spacing);
    const int placed = rtl ? width - x - itemWidth : x;
    Gtk::Allocation a(allocation.get_x() + placed, allocation.get_y() + rowTop(row), itemWidth, nat);
    item->size_allocate(a);
  }
  // Rows to build or drop for the new size or place wait for the next frame.
  Range view;
  if (!visibleRange(view)) {
    scheduleUpdate();
    return;
  }
  const std::size_t rows = rowCount();
  if (rows == 0) return;
  recomputeTops();
  auto from = std::upper_bound(tops_.begin(), tops_.begin() + rows, static_cast<int>(view.top));
  auto to = std::lower_bound(tops_.begin(), tops_.begin() + rows, static_cast<int>(view.bottom));
  const std::size_t first = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (from - tops_.begin()) - 1));
  const std::size_t last = std::min(rows, std::max(first + 1, static_cast<std::size_t>(to - tops_.begin())));
  for (std::size_t i = first * columns_; i < std::min(count_, last * columns_); ++i) {
    if (!built_.count(i)) {
      scheduleUpdate();
      return;
    }
  }
}

void LazyColumn::on_map() {
  Gtk::Container::on_map();
  scheduleUpdate();
}

void LazyColumn::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Container::on_hierarchy_changed(previousToplevel);
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(
      Glib::wrap(gtk_widget_get_ancestor(GTK_WIDGET(gobj()), GTK_TYPE_SCROLLED_WINDOW)));
  if (scroller != scroller_) {
    scroller_ = scroller;
    follow();
  }
  updateRows();
}

void LazyColumn::follow() {
  valueChanged_.disconnect();
  adjustmentChanged_.disconnect();
  if (!scroller_) return;
  auto adj = scroller_->get_vadjustment();
  valueChanged_ = adj->signal_value_changed().connect([this] {
    Gtk::Adjustment* a = adjustment();
    atEnd_ = a->get_value() > a->get_lower() + 0.5 && a->get_value() >= a->get_upper() - a->get_page_size() - 0.5;
    updateRows();
  });
  adjustmentChanged_ = adj->signal_changed().connect([this] {
    // A view scrolled to the end stays there as the rows there are measured.
    Gtk::Adjustment* a = adjustment();
    if (atEnd_ && a->get_value() < a->get_upper() - a->get_page_size()) a->set_value(a->get_upper() - a->get_page_size());
    scheduleUpdate();
  });
}

bool LazyColumn::on_focus(Gtk::DirectionType direction) {
  if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD) {
    return Gtk::Container::on_focus(direction);
  }
  if (count_ == 0) return false;
  const std::ptrdiff_t step = direction == Gtk::DIR_TAB_FORWARD ? 1 : -1;
  std::ptrdiff_t index = step > 0 ? 0 : static_cast<std::ptrdiff_t>(count_) - 1;
  if (Gtk::Widget* focused = get_focus_child()) {
    index = itemIndexOf(focused);
    if (index < 0) return false;
    if (focused->child_focus(direction)) return true;
    index += step;
  }
  // The items in order, built as the walk reaches them; a run of items that
  // take no focus ends the walk.
  int misses = 0;
  for (; index >= 0 && index < static_cast<std::ptrdiff_t>(count_); index += step) {
    const auto at = static_cast<std::size_t>(index);
    const bool wasBuilt = built_.count(at) > 0;
    const std::size_t row = at / columns_;
    if (!wasBuilt || (row < measured_.size() && !measured_[row])) {
      building_ = true;
      buildRow(row);
      building_ = false;
      // Measured and laid out at once, so that the toolkit orders its
      // controls by place and the row shows whole.
      if (get_allocated_width() > 1) {
        Gtk::Allocation a = get_allocation();
        on_size_allocate(a);
      }
    }
    Gtk::Widget* item = itemWidget(at);
    if (item && item->get_visible() && item->child_focus(direction)) {
      reveal(at / columns_);
      scheduleUpdate();
      return true;
    }
    if (!wasBuilt && ++misses >= kFocusSearch) break;
  }
  scheduleUpdate();
  return false;
}

void boundNarrowestWidth(Gtk::Label& label) {
  if (!label.get_line_wrap() || label.get_width_chars() >= 0) return;
  if (label.get_text().size() < 3 * static_cast<std::size_t>(kListTextMinChars)) return;
  label.set_width_chars(kListTextMinChars);
}

}  // namespace talvero
