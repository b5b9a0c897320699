/*
 * Pages, modals and snacks share one overlay: a Gtk::Stack of pages is its base child, and
 * barriers and the snack are layers above it. showModal appends to modals_, and Escape acts on the
 * last entry. Escape, outside clicks and direct callers go through closeModal, which hands the
 * result to the close handler. The snack has its own timer and is kept above the barriers.
 */
#include "app/frame/nav/modal_host.h"

#include "app/frame/kit/kit_base.h"

namespace talvero {

ModalHost::ModalHost() {
  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  stack_.set_transition_duration(200);
  add(stack_);
  stack_.show();
  add_events(Gdk::KEY_PRESS_MASK);
  // Connected with after = false, so it runs before the widget's default key handling.
  signal_key_press_event().connect(
      [this](GdkEventKey* e) {
        if (e->keyval != GDK_KEY_Escape || modals_.empty()) return false;
        const Modal& top = modals_.back();
        // When the top modal is not dismissible, Escape is still consumed and does not reach a
        // modal below it.
        if (top.dismissible) closeModal(top.id);
        return true;
      },
      false);
}

ModalHost::~ModalHost() {
  snackTimer_.disconnect();
  // Pending waiters learn that their modal is gone.
  auto modals = std::move(modals_);
  // The list was moved out first, so a handler that calls isOpen or closeModal finds no open
  // modal.
  for (auto& m : modals) {
    if (m.onClose) m.onClose(std::nullopt);
  }
}

ModalHost* ModalHost::of(const Gtk::Widget& widget) {
  for (const Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (auto* host = dynamic_cast<const ModalHost*>(w)) return const_cast<ModalHost*>(host);
  }
  return nullptr;
}

void ModalHost::pushRoute(Gtk::Widget& page) {
  routes_.push_back(&page);
  stack_.add(page);
  page.show();
  stack_.set_visible_child(page);
}

bool ModalHost::popRoute() {
  // The last page stays: with A and B this shows A and removes B, with A alone it returns false.
  if (routes_.size() <= 1) return false;
  Gtk::Widget* top = routes_.back();
  routes_.pop_back();
  stack_.set_visible_child(*routes_.back());
  stack_.remove(*top);
  return true;
}

ModalHost::ModalId ModalHost::showModal(Gtk::Widget& content, ModalKind kind, bool dismissible,
                                        CloseHandler onClose) {
  ModalId id = nextId_++;
  auto* barrier = Gtk::make_managed<Gtk::EventBox>();
  barrier->set_visible_window(true);
  barrier->get_style_context()->add_class("modal-barrier");
  barrier->add_events(Gdk::BUTTON_PRESS_MASK);
  if (kind == ModalKind::sheet) {
    content.set_valign(Gtk::ALIGN_END);
    content.set_halign(Gtk::ALIGN_CENTER);
  } else {
    content.set_valign(Gtk::ALIGN_CENTER);
    content.set_halign(Gtk::ALIGN_CENTER);
  }
  barrier->add(content);
  barrier->signal_button_press_event().connect([this, id, &content, barrier](GdkEventButton* e) {
    // A click inside the content is not a click outside.
    int x = 0, y = 0;
    // The click arrives in barrier coordinates. Content of 300 by 200 covers x 0 to 299 and y 0 to
    // 199 after the conversion.
    barrier->translate_coordinates(content, static_cast<int>(e->x), static_cast<int>(e->y), x, y);
    if (x >= 0 && y >= 0 && x < content.get_allocated_width() && y < content.get_allocated_height()) return true;
    for (const auto& m : modals_) {
      if (m.id == id && m.dismissible) {
        // closeModal erases from modals_ and invalidates this loop's iterator, so the break must
        // follow.
        closeModal(id);
        break;
      }
    }
    return true;
  });
  modals_.push_back(Modal{id, barrier, &content, dismissible, std::move(onClose)});
  add_overlay(*barrier);
  barrier->show_all();
  // The new barrier was added last and would cover the snack; position -1 puts the snack back on
  // top.
  if (snack_) reorder_overlay(*snack_, -1);
  // Keys (Escape) reach the host through the barrier while it is on top.
  barrier->set_can_focus(true);
  barrier->grab_focus();
  return id;
}

bool ModalHost::isOpen(ModalId id) const {
  for (const auto& m : modals_) {
    if (m.id == id) return true;
  }
  return false;
}

bool ModalHost::closeModal(ModalId id, std::optional<std::any> result) {
  for (auto it = modals_.begin(); it != modals_.end(); ++it) {
    if (it->id != id) continue;
    Modal m = std::move(*it);
    // The entry is gone before the handler runs, so the handler may open or close modals, and
    // closing the same id again returns false.
    modals_.erase(it);
    Gtk::Container::remove(*m.barrier);  // managed: destroyed with its content
    if (m.onClose) m.onClose(std::move(result));
    return true;
  }
  return false;
}

void ModalHost::removeSnack() {
  // Without this, the old snack's timeout would remove its successor early.
  snackTimer_.disconnect();
  if (snack_) {
    Gtk::Container::remove(*snack_);
    snack_ = nullptr;
  }
}

void ModalHost::showSnack(const Glib::ustring& text, SnackTone tone) {
  removeSnack();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  box->get_style_context()->add_class("snack");
  if (tone == SnackTone::danger) box->get_style_context()->add_class("snack-danger");
  box->pack_start(*makeText(text, {13.5, 500, std::nullopt}), true, true);
  box->set_valign(Gtk::ALIGN_END);
  box->set_halign(Gtk::ALIGN_CENTER);
  // The width is the host's less 32, held between 280 and 560: 1000 gives 560, 500 gives 468, 300
  // gives 280.
  box->set_size_request(std::min(560, std::max(280, get_allocated_width() - 32)), -1);
  box->set_margin_bottom(16);
  add_overlay(*box);
  set_overlay_pass_through(*box, true);
  box->show_all();
  snack_ = box;
  snackTimer_ = Glib::signal_timeout().connect(
      [this] {
        snackTimer_ = {};
        if (snack_) {
          Gtk::Container::remove(*snack_);
          snack_ = nullptr;
        }
        return false;
      },
      kSnackMs);
}

}  // namespace talvero
