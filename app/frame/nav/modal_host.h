// The in-window navigator and modal host: routes, dialogs, sheets, the
// loading dialog and snacks all live inside the window as overlay layers.
#pragma once

#include <gtkmm.h>

#include <any>
#include <functional>
#include <optional>
#include <vector>

namespace talvero {

enum class ModalKind { dialog, sheet, loading };

// The theme's snack colours, or the danger background of error snacks.
enum class SnackTone { normal, danger };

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
  std::size_t routeCount() const { return routes_.size(); }
  Gtk::Widget* currentRoute() const { return routes_.empty() ? nullptr : routes_.back(); }

  // A modal layer over everything: a barrier with the content. A dismissible
  // layer closes without a result on a click outside its content or Escape.
  ModalId showModal(Gtk::Widget& content, ModalKind kind, bool dismissible, CloseHandler onClose);
  // Closes that layer only; false when it is already closed.
  bool closeModal(ModalId id, std::optional<std::any> result = std::nullopt);
  std::size_t modalCount() const { return modals_.size(); }
  bool isOpen(ModalId id) const;
  int height() const { return get_allocated_height(); }

  // A snack bar at the bottom for kSnackMs; a new one replaces it.
  void showSnack(const Glib::ustring& text, SnackTone tone = SnackTone::normal);
  Gtk::Widget* currentSnack() const { return snack_; }
  static constexpr unsigned kSnackMs = 4000;

 private:
  struct Modal {
    ModalId id;
    Gtk::EventBox* barrier;
    Gtk::Widget* content;
    bool dismissible;
    CloseHandler onClose;
  };
  void removeSnack();
  Gtk::Stack stack_;
  std::vector<Gtk::Widget*> routes_;
  std::vector<Modal> modals_;
  ModalId nextId_ = 1;
  Gtk::Widget* snack_ = nullptr;
  sigc::connection snackTimer_;
};

}  // namespace talvero
