/*
 * Lays out pages by width and frames them. WidthLayout does the toolkit side once and leaves the
 * placing rule to each subclass's layout, which runs without a rectangle list to measure height
 * and with one to place children, so both answers come from the same rule. The scope boxes are
 * found by walking up a widget's parents; frames and lists look them up again when they enter or
 * leave a window. PageList puts its column in a MaxWidthColumn inside a scroller, and turns an
 * upward pull or F5 into a refresh.
 */
#include "app/ui/kit/layout.h"
#include "app/ui/kit/kit_texts.h"

#include <algorithm>

#include "app/ui/kit/kit_logic.h"
#include "app/ui/kit/states.h"

namespace talvero {

namespace {
constexpr int kPageListBottomPadding = 28;
}  // namespace

namespace {
// The back button of a pushed page's app bar.
constexpr const char* kBackTooltip = kit_text::kBack;
}  // namespace

// Without a window of its own, the container places children in its parent window's coordinates,
// which is why on_size_allocate adds the allocation's origin.
WidthLayout::WidthLayout() : Glib::ObjectBase("TalveroWidthLayout") { set_has_window(false); }

WidthLayout::~WidthLayout() {
  // GTK destroys a container's children through its forall, which no longer
  // reaches this class once its destructor has begun: they go here. Managed
  // children are destroyed (each leaves through on_remove), others only
  // taken out for their owner.
  const std::vector<Gtk::Widget*> children = children_;
  // The walk uses a copy because removing a child erases it from children_, which would invalidate
  // the iterators.
  for (Gtk::Widget* child : children) {
    if (child->is_managed_()) {
      delete child;
    } else {
      remove(*child);
    }
  }
}

void WidthLayout::append(Gtk::Widget& child) { add(child); }

void WidthLayout::on_add(Gtk::Widget* child) {
  // The order of this list is both the layout order and the Tab order.
  children_.push_back(child);
  child->set_parent(*this);
  queue_resize();
}

void WidthLayout::on_remove(Gtk::Widget* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  // Read before unparent, which drops the container's reference and may end the child. A hidden
  // child took no room, so its removal needs no new layout.
  bool visible = child->get_visible();
  children_.erase(it);
  child->unparent();
  if (visible) queue_resize();
}

void WidthLayout::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // The callback may remove the child it is given, as happens on destruction, so children_ itself
  // must not be iterated here.
  auto copy = children_;
  for (auto* child : copy) callback(child->gobj(), data);
}

GType WidthLayout::child_type_vfunc() const { return Gtk::Widget::get_type(); }

Gtk::SizeRequestMode WidthLayout::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

int WidthLayout::minimumWidth() const {
  int width = 0;
  for (auto* child : children_) {
    if (!child->get_visible()) continue;
    int mn = 0, nat = 0;
    child->get_preferred_width(mn, nat);
    width = std::max(width, mn);
  }
  return width;
}

int WidthLayout::childHeight(Gtk::Widget& child, int width) const {
  int mn = 0, nat = 0;
  // Asked for at least 1 pixel, since a very narrow allocation can leave an item width of 0. The
  // natural height is used, so children are not squeezed to their minimum.
  child.get_preferred_height_for_width(std::max(width, 1), mn, nat);
  return nat;
}

void WidthLayout::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = minimumWidth();
  // Asking for no more than the minimum leaves the real width to the parent; layout then adapts to
  // whatever is allocated.
  natural = minimum;
}

void WidthLayout::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  // A null list makes this a dry run of the rule that on_size_allocate uses, so the height asked
  // for fits the placement at that width.
  minimum = natural = layout(width, nullptr);
}

void WidthLayout::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int mw = 0, nw = 0;
  get_preferred_width_vfunc(mw, nw);
  // With no width given, the height is the one needed at the narrowest width.
  get_preferred_height_for_width_vfunc(nw, minimum, natural);
}

void WidthLayout::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void WidthLayout::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  std::vector<Gtk::Allocation> rects;
  layout(allocation.get_width(), &rects);
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  std::size_t i = 0;
  for (auto* child : children_) {
    // Must skip the same children as layout does: rectangles are matched to visible children by
    // position, not by identity.
    if (!child->get_visible()) continue;
    if (i >= rects.size()) break;
    Gtk::Allocation r = rects[i++];
    // Rules count x from the start edge. In a 1000 wide right-to-left allocation, a 300 wide item
    // at x 0 lands at 1000 - 0 - 300 = 700.
    int x = rtl ? allocation.get_width() - r.get_x() - r.get_width() : r.get_x();
    Gtk::Allocation a(allocation.get_x() + x, allocation.get_y() + r.get_y(), r.get_width(), r.get_height());
    child->size_allocate(a);
  }
}

bool WidthLayout::on_focus(Gtk::DirectionType direction) {
  if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD) {
    return Gtk::Container::on_focus(direction);
  }
  std::vector<Gtk::Widget*> order = children_;
  if (direction == Gtk::DIR_TAB_BACKWARD) std::reverse(order.begin(), order.end());
  // From the child that holds the focus (inside it first), else from the
  // first one.
  Gtk::Widget* focused = get_focus_child();
  auto it = order.begin();
  if (focused) {
    it = std::find(order.begin(), order.end(), focused);
    // Returning false hands the focus on to whatever follows this container.
    if (it == order.end()) return false;
    if ((*it)->child_focus(direction)) return true;
    ++it;
  }
  for (; it != order.end(); ++it) {
    if ((*it)->get_is_drawable() && (*it)->child_focus(direction)) return true;
  }
  return false;
}

ResponsiveGrid::ResponsiveGrid(int minItemWidth, int gap) : minItemWidth_(minItemWidth), gap_(gap) {}

int ResponsiveGrid::columnsFor(int width) const {
  int visible = 0;
  for (auto* c : children_) visible += c->get_visible() ? 1 : 0;
  return responsiveGridLayout(width, minItemWidth_, gap_, visible).columns;
}

int ResponsiveGrid::layout(int width, std::vector<Gtk::Allocation>* out) const {
  std::vector<Gtk::Widget*> visible;
  for (auto* c : children_) {
    if (c->get_visible()) visible.push_back(c);
  }
  auto grid = responsiveGridLayout(width, minItemWidth_, gap_, static_cast<int>(visible.size()));
  // Recorded only when placing, so a height request for some other width does not overwrite the
  // width really in use.
  if (out) lastItemWidth_ = grid.itemWidth;
  int y = 0, total = 0;
  for (std::size_t start = 0; start < visible.size(); start += grid.columns) {
    int rowHeight = 0;
    std::size_t end = std::min(visible.size(), start + grid.columns);
    // The row height needs a pass of its own; items then keep their own natural height and are not
    // stretched to the tallest one.
    for (std::size_t i = start; i < end; ++i) rowHeight = std::max(rowHeight, childHeight(*visible[i], grid.itemWidth));
    for (std::size_t i = start; i < end; ++i) {
      if (out) {
        int col = static_cast<int>(i - start);
        out->emplace_back(col * (grid.itemWidth + gap_), y, grid.itemWidth, childHeight(*visible[i], grid.itemWidth));
      }
    }
    // The total leaves out the gap after the last row: rows of 100 and 80 with gap 16 end at 116 +
    // 80 = 196.
    total = y + rowHeight;
    y += rowHeight + gap_;
  }
  return total;
}

WrapRow::WrapRow(int gap) : gap_(gap) {}

int WrapRow::layout(int width, std::vector<Gtk::Allocation>* out) const {
  int x = 0, y = 0, lineHeight = 0;
  for (auto* child : children_) {
    if (!child->get_visible()) continue;
    int mn = 0, nat = 0;
    child->get_preferred_width(mn, nat);
    // An item wider than the line is narrowed to the line and may grow taller instead.
    const int w = std::min(nat, std::max(width, 1));
    // The first item of a line never wraps, or an item as wide as the line could leave an empty
    // line above it. x already includes the gap: at width 100 and gap 8, a 50 wide item puts x at
    // 58, so a 42 wide item still fits and a 43 wide one wraps.
    if (x > 0 && x + w > width) {
      y += lineHeight + gap_;
      x = 0;
      lineHeight = 0;
    }
    const int h = childHeight(*child, w);
    if (out) out->emplace_back(x, y, w, h);
    lineHeight = std::max(lineHeight, h);
    x += w + gap_;
  }
  return y + lineHeight;
}

TwoColumnLayout::TwoColumnLayout(const std::vector<Gtk::Widget*>& first, const std::vector<Gtk::Widget*>& second,
                                 int breakpoint)
    : firstCount_(first.size()), breakpoint_(breakpoint) {
  // The columns are told apart only by position in children_, so all of first must go in before
  // second.
  for (auto* w : first) append(*w);
  for (auto* w : second) append(*w);
}

int TwoColumnLayout::layout(int width, std::vector<Gtk::Allocation>* out) const {
  const int spacing = 14;
  auto stack = [&](std::size_t from, std::size_t to, int x, int w) {
    int y = 0;
    bool any = false;
    for (std::size_t i = from; i < to; ++i) {
      auto* c = children_[i];
      if (!c->get_visible()) continue;
      // Spacing goes in only once a visible child was placed, so hidden children leave no double
      // gap.
      if (any) y += spacing;
      int h = childHeight(*c, w);
      if (out) out->emplace_back(x, y, w, h);
      y += h;
      any = true;
    }
    return y;
  };
  if (twoColumnsFor(width, breakpoint_)) {
    // 18 is the space between the columns: width 760 gives 371 each, with the second starting at
    // 389. Measuring the second from the far edge puts the odd pixel of an uneven width into the
    // space between.
    int columnWidth = (width - 18) / 2;
    // Rectangles are pushed in child order: first column, then second.
    int h1 = stack(0, firstCount_, 0, columnWidth);
    int h2 = stack(firstCount_, children_.size(), width - columnWidth, columnWidth);
    return std::max(h1, h2);
  }
  return stack(0, children_.size(), 0, width);
}

MaxWidthColumn::MaxWidthColumn(Gtk::Widget& child, int maxWidth, Insets padding)
    : maxWidth_(maxWidth), padding_(padding) {
  append(child);
}

int MaxWidthColumn::layout(int width, std::vector<Gtk::Allocation>* out) const {
  if (children_.empty()) return padding_.top + padding_.bottom;
  int inner = std::max(0, width - padding_.start - padding_.end);
  int w = std::min(inner, maxWidth_);
  int h = childHeight(*children_[0], w);
  // Centred in the padded width; start and end padding are equal at every use.
  if (out) out->emplace_back(padding_.start + (inner - w) / 2, padding_.top, w, h);
  return padding_.top + h + padding_.bottom;
}

void MaxWidthColumn::setPadding(Insets padding) {
  padding_ = padding;
  queue_resize();
}

BottomInsetScope::BottomInsetScope(Gtk::Widget& child) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  pack_start(child, true, true);
  show_all_children();
}

void BottomInsetScope::setInset(int inset) {
  if (inset == inset_) return;
  // Stored before the walk, because each list reads it back through insetOf. A list inside a
  // nested scope still gets the inset of its own nearest scope.
  inset_ = inset;
  std::vector<Gtk::Widget*> todo{this};
  while (!todo.empty()) {
    Gtk::Widget* w = todo.back();
    todo.pop_back();
    if (auto* list = dynamic_cast<PageList*>(w)) list->updateInset();
    if (auto* c = dynamic_cast<Gtk::Container*>(w)) {
      for (Gtk::Widget* child : c->get_children()) todo.push_back(child);
    }
  }
}

int BottomInsetScope::insetOf(const Gtk::Widget& widget) {
  // Starts at the parent, so a scope does not count as enclosing itself, and the nearest scope
  // wins.
  for (const Gtk::Widget* w = widget.get_parent(); w; w = w->get_parent()) {
    if (auto* scope = dynamic_cast<const BottomInsetScope*>(w)) return scope->inset();
  }
  return 0;
}

EmbeddedPageScope::EmbeddedPageScope(Gtk::Widget& child) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  pack_start(child, true, true);
  show_all_children();
}

bool EmbeddedPageScope::encloses(const Gtk::Widget& widget) {
  for (const Gtk::Widget* w = widget.get_parent(); w; w = w->get_parent()) {
    if (dynamic_cast<const EmbeddedPageScope*>(w)) return true;
  }
  return false;
}

PushedPageScope::PushedPageScope(Gtk::Widget& child, std::function<void()> onBack)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), onBack_(std::move(onBack)) {
  pack_start(child, true, true);
  show_all_children();
}

PushedPageScope* PushedPageScope::of(const Gtk::Widget& widget) {
  for (const Gtk::Widget* w = widget.get_parent(); w; w = w->get_parent()) {
    if (auto* scope = dynamic_cast<const PushedPageScope*>(w)) return const_cast<PushedPageScope*>(scope);
  }
  return nullptr;
}

PageFrame::PageFrame(const Glib::ustring& title, Gtk::Widget& body) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  appBar_.get_style_context()->add_class("app-bar");
  back_ = Gtk::make_managed<PanelIconButton>(icons::back, kBackTooltip, [this] {
    // Looked up at the click rather than at construction, when the frame has no parent yet.
    if (auto* scope = PushedPageScope::of(*this)) scope->back();
  });
  back_->set_valign(Gtk::ALIGN_CENTER);
  // Keeps show_all from revealing the button; update alone decides whether it shows.
  back_->set_no_show_all(true);
  appBar_.pack_start(*back_, false, false);
  auto* label = makeText(title, {16, 800, ColorRole::text, 0, false, true});
  label->get_style_context()->add_class("app-bar-title");
  appBar_.pack_start(*label, true, true);
  appBar_.set_size_request(-1, 60);
  pack_start(appBar_, false, false);
  pack_start(body, true, true);
  get_style_context()->add_class("page-background");
  show_all_children();
  // Set only after show_all_children has shown the bar's contents. From here on, a show_all from
  // outside cannot bring back a bar that update has hidden.
  appBar_.set_no_show_all(true);
  // The scopes are unknown until the page is placed, so both visibilities are worked out again
  // whenever it joins or leaves a window.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { update(); });
  update();
}

void PageFrame::addAction(Gtk::Widget& action) {
  action.set_valign(Gtk::ALIGN_CENTER);
  // Packed from the end, so the first action added sits outermost.
  appBar_.pack_end(action, false, false);
}

void PageFrame::update() {
  appBar_.set_visible(!EmbeddedPageScope::encloses(*this));
  back_->set_visible(PushedPageScope::of(*this) != nullptr);
}

PageList::PageList(const std::vector<Gtk::Widget*>& children, int maxWidth, RefreshHandler onRefresh)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), onRefresh_(std::move(onRefresh)) {
  for (auto* child : children) column_.pack_start(*child, false, false);
  auto* loader = Gtk::make_managed<Loader>();
  loader->set_margin_top(12);
  indicator_.add(*loader);
  indicator_.set_reveal_child(false);
  indicator_.set_transition_duration(200);
  sized_ = Gtk::make_managed<MaxWidthColumn>(column_, maxWidth, Insets{22, 16, kPageListBottomPadding, 16});
  // Never scrolling sideways makes the scroller ask for the full minimum width of its content.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*sized_);
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { updateInset(); });
  scroller_.set_vexpand(true);
  pack_start(indicator_, false, false);
  pack_start(scroller_, true, true);
  add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::KEY_PRESS_MASK);
  scroller_.add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  // Connected ahead of the scroller's own handler, so onScroll sees the position before this event
  // moves it.
  scroller_.signal_scroll_event().connect([this](GdkEventScroll* e) { return onScroll(e); }, false);
  signal_key_press_event().connect([this](GdkEventKey* e) {
    if (e->keyval == GDK_KEY_F5 && onRefresh_) {
      refresh();
      return true;
    }
    return false;
  });
  show_all_children();
}

PageList::~PageList() = default;

void PageList::updateInset() {
  Insets padding = sized_->padding();
  // Computed from the fixed base, not from the present padding, so repeated calls do not add up:
  // an inset of 64 gives 92, and going back to 0 gives 28 again.
  const int bottom = kPageListBottomPadding + BottomInsetScope::insetOf(*this);
  if (padding.bottom == bottom) return;
  padding.bottom = bottom;
  sized_->setPadding(padding);
}

bool PageList::onScroll(GdkEventScroll* e) {
  if (!onRefresh_) return false;
  // A pause in the scrolling ends a gesture: one gesture pulls at most once,
  // however many notches it has.
  const bool newGesture = !lastScrollTime_ || e->time - *lastScrollTime_ > kPullGestureGapMs;
  lastScrollTime_ = e->time;
  if (newGesture) {
    pulled_ = 0;
    pullArmed_ = true;
  }
  auto adj = scroller_.get_vadjustment();
  // Away from the top edge this is ordinary scrolling, and the pull starts over; half a pixel
  // absorbs fractional positions.
  if (adj->get_value() > adj->get_lower() + 0.5) {
    pulled_ = 0;
    return false;
  }
  double dy = 0;
  // A notch counts as 40 pixels, so three upward notches in one gesture reach kPullThreshold.
  if (e->direction == GDK_SCROLL_UP) dy = -40;
  else if (e->direction == GDK_SCROLL_DOWN) dy = 40;
  else if (e->direction == GDK_SCROLL_SMOOTH) dy = e->delta_y * 40;
  if (dy >= 0) {
    pulled_ = 0;
    return false;
  }
  if (!pullArmed_) return false;
  pulled_ += -dy;
  if (pulled_ >= kPullThreshold) {
    pulled_ = 0;
    // Disarmed until a pause opens a new gesture, so the rest of a long scroll cannot start
    // another refresh.
    pullArmed_ = false;
    refresh();
  }
  // False even after a pull, so the scroller still handles the event itself.
  return false;
}

void PageList::refresh() {
  if (!onRefresh_ || refreshing_) return;
  // Set before the handler is called, so a refresh requested from inside it returns at once.
  refreshing_ = true;
  indicator_.set_reveal_child(true);
  // The task may outlast the list, so the token is tested before any member is touched. The
  // callback ends the refresh whether or not it is passed an exception; otherwise refreshing_
  // would block later ones.
  spawnWithCallback(onRefresh_(), nullptr, [this, life = lifetime_.token()](std::exception_ptr) {
    if (!life) return;
    refreshing_ = false;
    indicator_.set_reveal_child(false);
  });
}

}  // namespace talvero
