// Page framing and responsive layouts of the interface kit.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/core/async/task.h"
#include "app/ui/kit/components.h"

namespace talvero {

// The widths the pages share: a one-column page (a list, a form, an error
// view) and a wide page (a grid of cards) at most so wide; the grids' least
// card width and the gap between their cards.
inline constexpr int kNarrowPageWidth = 720;
inline constexpr int kWidePageWidth = 1080;
inline constexpr int kCardMinWidth = 340;
inline constexpr int kCardGap = 16;

// A container that places its children by a width-driven rule; children
// are placed left to right and mirrored in right to left.
class WidthLayout : public Gtk::Container {
 public:
  WidthLayout();
  ~WidthLayout() override;
  void append(Gtk::Widget& child);
  const std::vector<Gtk::Widget*>& children() const { return children_; }

 protected:
  // Fills out (when given) with one rectangle per child for the width and
  // returns the height used.
  virtual int layout(int width, std::vector<Gtk::Allocation>* out) const = 0;
  virtual int minimumWidth() const;
  int childHeight(Gtk::Widget& child, int width) const;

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
  // Tab and Shift+Tab walk the children in their order, which is the
  // reading order (the toolkit's own sorts by position and mixes up rows of
  // items of unequal heights).
  bool on_focus(Gtk::DirectionType direction) override;

  std::vector<Gtk::Widget*> children_;
};

// Equal-width items in as many columns as fit, in reading order.
class ResponsiveGrid : public WidthLayout {
 public:
  ResponsiveGrid(int minItemWidth, int gap);
  int columnsFor(int width) const;
  int lastItemWidth() const { return lastItemWidth_; }

 protected:
  int layout(int width, std::vector<Gtk::Allocation>* out) const override;

 private:
  int minItemWidth_, gap_;
  mutable int lastItemWidth_ = 0;
};

// Two equal columns at breakpoint and wider (first at the start), else one
// column of first then second.
class TwoColumnLayout : public WidthLayout {
 public:
  TwoColumnLayout(const std::vector<Gtk::Widget*>& first, const std::vector<Gtk::Widget*>& second,
                  int breakpoint = 760);

 protected:
  int layout(int width, std::vector<Gtk::Allocation>* out) const override;

 private:
  std::size_t firstCount_;
  int breakpoint_;
};

// Children at their natural width in reading order, flowing onto a new line
// when the next one does not fit; gap between items and between lines.
class WrapRow : public WidthLayout {
 public:
  explicit WrapRow(int gap);

 protected:
  int layout(int width, std::vector<Gtk::Allocation>* out) const override;

 private:
  int gap_;
};

// One child, at most maxWidth wide and centred, inside padding.
class MaxWidthColumn : public WidthLayout {
 public:
  MaxWidthColumn(Gtk::Widget& child, int maxWidth, Insets padding);
  const Insets& padding() const { return padding_; }
  void setPadding(Insets padding);

 protected:
  int layout(int width, std::vector<Gtk::Allocation>* out) const override;

 private:
  int maxWidth_;
  Insets padding_;
};

// Marks the pages that the panel shell hosts: a PageFrame inside shows its
// body alone.
class EmbeddedPageScope : public Gtk::Box {
 public:
  explicit EmbeddedPageScope(Gtk::Widget& child);
  static bool encloses(const Gtk::Widget& widget);
};

// The bottom of the area that chrome floating over it covers (the phone's
// bottom bar): a PageList inside pads its end by that much more.
class BottomInsetScope : public Gtk::Box {
 public:
  explicit BottomInsetScope(Gtk::Widget& child);
  int inset() const { return inset_; }
  // Lays out the lists inside again when the inset changes.
  void setInset(int inset);
  // The inset of the scope that encloses a widget, 0 outside any.
  static int insetOf(const Gtk::Widget& widget);

 private:
  int inset_ = 0;
};

// Marks a page pushed over the panel: a PageFrame inside shows a back
// button in its app bar that runs onBack.
class PushedPageScope : public Gtk::Box {
 public:
  PushedPageScope(Gtk::Widget& child, std::function<void()> onBack);
  // The scope that encloses a widget, or null.
  static PushedPageScope* of(const Gtk::Widget& widget);
  void back() const {
    if (onBack_) onBack_();
  }

 private:
  std::function<void()> onBack_;
};

// A page: an app bar with the title above the body, or the body alone inside
// an EmbeddedPageScope. Inside a PushedPageScope the app bar starts with a
// back button.
class PageFrame : public Gtk::Box {
 public:
  PageFrame(const Glib::ustring& title, Gtk::Widget& body);
  bool showsAppBar() const { return appBar_.get_visible(); }
  Gtk::Button* backButton() const { return back_; }
  // An action at the end of the app bar (shown only with the bar).
  void addAction(Gtk::Widget& action);
  Gtk::Widget& appBar() { return appBar_; }

 private:
  void update();
  Gtk::Box appBar_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Button* back_ = nullptr;
};

// The vertically scrolling page body: children stacked at most maxWidth wide,
// centred at the top; the bottom padding grows by the inset of an enclosing
// BottomInsetScope. With onRefresh it can be pulled at the top edge (wheel
// or touchpad, also when the content is short; once per scroll gesture) or
// refreshed with F5. A refresh does not start while one runs.
class PageList : public Gtk::Box {
 public:
  using RefreshHandler = std::function<Task<void>()>;
  PageList(const std::vector<Gtk::Widget*>& children, int maxWidth, RefreshHandler onRefresh = {});
  ~PageList() override;

  void refresh();
  bool refreshing() const { return refreshing_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  Gtk::Box& column() { return column_; }
  // The padding below the children.
  int bottomPadding() const { return sized_->padding().bottom; }
  // Follows the enclosing BottomInsetScope.
  void updateInset();

  // Upward scroll at the top needed to trigger a refresh, in pixels.
  static constexpr double kPullThreshold = 120;
  // Scroll events further apart than this belong to separate gestures.
  static constexpr guint32 kPullGestureGapMs = 400;

 private:
  bool onScroll(GdkEventScroll* event);
  Gtk::Revealer indicator_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
  MaxWidthColumn* sized_ = nullptr;
  RefreshHandler onRefresh_;
  bool refreshing_ = false;
  double pulled_ = 0;
  bool pullArmed_ = true;
  std::optional<guint32> lastScrollTime_;
  Lifetime lifetime_;
};

}  // namespace talvero
