// The in-window navigator and modal host: routes, dialogs, sheets, the
// loading dialog and snacks all live inside the window as overlay layers.
#pragma once

#include <gtkmm.h>

#include <any>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/async/clock.h"
#include "app/core/async/task.h"
#include "app/ui/kit/kit_base.h"

namespace talvero {

enum class ModalKind { dialog, sheet, loading };

// The theme's snack colours, or the danger background of error snacks.
enum class SnackTone { normal, danger };

// Whether a new snack takes the place of the one on show at once, or waits
// until it has left (and any snack queued before it).
enum class SnackPlacement { replaceCurrent, afterCurrent };

// A button at the end of a snack; pressing it closes the snack and runs it.
struct SnackAction {
  Glib::ustring label;
  std::function<void()> onPressed;
};

inline constexpr unsigned kSnackDefaultMs = 4000;

struct SnackOptions {
  SnackTone tone = SnackTone::normal;
  unsigned durationMs = kSnackDefaultMs;
  std::optional<SnackAction> action;
  SnackPlacement placement = SnackPlacement::replaceCurrent;
};

class ModalHost : public Gtk::Overlay {
 public:
  using ModalId = unsigned;
  using CloseHandler = std::function<void(std::optional<std::any> result)>;

  ModalHost();
  ~ModalHost() override;

  // The host that encloses a widget, or null when it is not mounted in one.
  static ModalHost* of(const Gtk::Widget& widget);

  // Routes: the top one is shown.
  void pushRoute(Gtk::Widget& page);
  bool popRoute();
  // Closes every open dialog, sheet and loading dialog, topmost first (each
  // learns it closed without a result), then pops the routes down to the
  // first one.
  void popToFirstRoute();
  std::size_t routeCount() const { return routes_.size(); }
  Gtk::Widget* currentRoute() const { return routes_.empty() ? nullptr : routes_.back(); }

  // A modal layer over everything: a barrier with the content. A dismissible
  // layer closes without a result on a click outside its content or Escape.
  // The layer holds the keyboard focus: it goes to the content's first
  // control (or stays on the control the content focused itself), Tab and
  // Shift+Tab cycle inside it, and closing gives it back to the widget that
  // had it before, when that is still shown. A content without controls
  // holds the focus itself. The content reads as a dialog (an alert when its
  // only control is one button) named by its accessible name when it has
  // one, else by its first text.
  ModalId showModal(Gtk::Widget& content, ModalKind kind, bool dismissible, CloseHandler onClose);
  // Closes that layer only; false when it is already closed.
  bool closeModal(ModalId id, std::optional<std::any> result = std::nullopt);
  std::size_t modalCount() const { return modals_.size(); }
  bool isOpen(ModalId id) const;
  // Emitted when the last layer closed and the widget that had the focus
  // before it is gone: a handler that places the focus returns true; when
  // none does, the current route's first control takes it.
  sigc::signal<bool()>& signal_focus_unplaced() { return focusUnplaced_; }
  int height() const { return get_allocated_height(); }
  // Tells whether the host still exists, for handles that outlive it.
  LifetimeToken lifetime() const { return lifetime_.token(); }

  // Space at the top that routes keep free (the window's title bar lies
  // there); their background and the modal barriers still reach under it.
  void setTopPadding(int px);
  int topPadding() const { return topPadding_; }

  // A drag down on a dismissible sheet by this much closes it.
  static constexpr int kSheetDragDismissPx = 80;

  // A snack bar at the bottom for options.durationMs.
  void showSnack(const Glib::ustring& text, SnackOptions options = {});
  void showSnack(const Glib::ustring& text, SnackTone tone);
  Gtk::Widget* currentSnack() const { return snack_; }
  std::size_t queuedSnackCount() const { return snackQueue_.size(); }
  static constexpr unsigned kSnackMs = kSnackDefaultMs;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  struct Modal {
    ModalId id;
    Gtk::EventBox* barrier;
    Gtk::Widget* content;
    ModalKind kind;
    bool dismissible;
    CloseHandler onClose;
    std::optional<double> dragFromY;  // a sheet pressed, in root coordinates
    // The widget focused before the layer opened; null once it is destroyed.
    std::shared_ptr<GtkWidget*> opener;
    // What the opener is known by, for its successor when the page behind
    // was built again while the layer was up.
    std::optional<FocusMark> openerMark;
    // Where the host put the focus last (compared only, never used).
    const void* placed = nullptr;
  };
  struct QueuedSnack {
    Glib::ustring text;
    SnackOptions options;
  };
  Modal* findModal(ModalId id);
  GtkWidget* windowFocus() const;
  void focusInto(Modal& modal, bool again = false);
  void describe(Modal& modal);
  void restoreFocus(const Modal& closed);
  void watchWindowFocus();
  bool focusWithinTop(Gtk::DirectionType direction);
  void removeSnack();
  void presentSnack(const Glib::ustring& text, const SnackOptions& options);
  void snackLeft();
  Gtk::Stack stack_;
  std::vector<Gtk::Widget*> routes_;
  std::vector<Modal> modals_;
  ModalId nextId_ = 1;
  Gtk::Widget* snack_ = nullptr;
  Timer snackTimer_;
  std::deque<QueuedSnack> snackQueue_;
  int topPadding_ = 0;
  sigc::connection windowFocusWatch_;
  sigc::signal<bool()> focusUnplaced_;
  Lifetime lifetime_;
};

}  // namespace talvero
