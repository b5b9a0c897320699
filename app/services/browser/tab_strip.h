// The browser's tab bar: the row of chips (scrolling when they need more
// room), the new-tab button and, while narrow, the options menu. A chip is
// dragged to reorder the tabs: wide, as soon as the pointer leaves the drag
// threshold; narrow, only after a long press.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/async/task.h"
#include "app/services/browser/browser_tabs.h"

namespace talvero {

struct TabStripActions {
  std::function<void(const TabPtr&)> select;
  std::function<void(const TabPtr&)> close;
  std::function<void()> newTab;
  std::function<void()> reload;
  std::function<void()> showPanel;
  // Drops the chip at strip index from into slot to (TabModel::reorderTabs).
  std::function<void(int from, int to)> reorder;
  // The bars again, once a drag that held them back ended without a drop.
  std::function<void()> renderAgain;
  std::function<bool()> leaving;
};

class TabStrip : public Gtk::Box {
 public:
  TabStrip(const TabModel& model, TabStripActions actions);

  // The page's width as last allocated, and whether it is wide.
  void setWidth(int width, bool wide);
  // The chips and the menu for the tabs now; false while a chip is dragged
  // (the strip is rendered again when the drag ends).
  bool render();
  // Shows the current chip whole once the chips are laid out again.
  void revealCurrentAfterLayout() { revealPending_ = true; }
  // Gives the keyboard focus to a tab's chip and scrolls it into sight.
  void focusTab(const TabPtr& tab);
  // The row of chips (the focus in it follows the tab shown).
  Gtk::Widget& chipRow() { return strip_; }

  // The chip being dragged, and the surface that carries it under the
  // pointer (both none outside a drag).
  TabPtr draggedTab() const;
  Gtk::Window* dragProxy() const { return dragProxy_.get(); }

 private:
  void renderChips(int width);
  void renderMenu();
  void revealCurrentChip();
  Gtk::Widget* chipOf(const TabPtr& tab);
  void moveChipFocus(const TabPtr& from, int step);
  bool tapAllowed() const { return !tapSuppressed_; }
  // Drag to reorder: the gestures live on the strip, which outlives its
  // chips.
  void setUpChipDrag();
  void chipPressed(double x, double y);
  void chipLongPressed();
  void chipMoved(double dx, double dy);
  void chipReleased(bool drop);
  void startChipDrag();
  void showDragProxy(Gtk::Widget& chip);
  void moveDragProxy(double x);
  int dropSlot(double x);

  const TabModel& model_;
  TabStripActions actions_;
  bool wide_ = true;
  int barWidth_ = 0;
  bool revealPending_ = false;
  struct ChipDrag {
    std::weak_ptr<BrowserTab> tab;
    double startX = 0, startY = 0;  // in the strip
    double x = 0;                   // the pointer now, in the strip
    double grabX = 0;               // the pointer within the chip
    int top = 0;                    // the chip's top, in the strip
    bool armed = false;             // may start (wide, or after a long press)
    bool active = false;
  };
  std::optional<ChipDrag> chipDrag_;
  bool barsDeferred_ = false;  // the strip is not rebuilt under a drag
  bool tapSuppressed_ = false;
  Cairo::RefPtr<Cairo::ImageSurface> dragImage_;
  std::unique_ptr<Gtk::Window> dragProxy_;
  Glib::RefPtr<Gtk::GestureDrag> stripDrag_;
  Glib::RefPtr<Gtk::GestureLongPress> stripLongPress_;
  Gtk::ScrolledWindow stripScroll_;
  Gtk::Box strip_{Gtk::ORIENTATION_HORIZONTAL, 0};
  // The tabs, the current one and the width the chips were made for.
  std::vector<TabPtr> chipTabs_;
  TabPtr chipCurrent_;
  int chipWidth_ = 0;
  Gtk::MenuButton menuButton_;
  Lifetime lifetime_;
};

}  // namespace talvero
