#include "app/ui/nav/modal_host.h"

#include "app/ui/kit/kit_base.h"

#include <algorithm>
#include <string>
#include <utility>

namespace talvero {

namespace {

bool isTab(Gtk::DirectionType direction) {
  return direction == Gtk::DIR_TAB_FORWARD || direction == Gtk::DIR_TAB_BACKWARD;
}

// A pointer to the widget that turns null when it is destroyed.
std::shared_ptr<GtkWidget*> weakWidget(GtkWidget* widget) {
  std::shared_ptr<GtkWidget*> slot(new GtkWidget*(widget), [](GtkWidget** s) {
    if (*s) g_object_remove_weak_pointer(G_OBJECT(*s), reinterpret_cast<gpointer*>(s));
    delete s;
  });
  if (widget) g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(slot.get()));
  return slot;
}

bool within(GtkWidget* widget, GtkWidget* ancestor) {
  return widget && (widget == ancestor || gtk_widget_is_ancestor(widget, ancestor));
}

// Forgets the path of focus children from the focused widget up to root, so
// that the next focus move into root starts at its first (or last) control.
void forgetFocusPath(GtkWidget* focus, GtkWidget* root) {
  if (!within(focus, root)) return;
  for (GtkWidget* w = gtk_widget_get_parent(focus); w; w = gtk_widget_get_parent(w)) {
    gtk_container_set_focus_child(GTK_CONTAINER(w), nullptr);
    if (w == root) break;
  }
}

// Visible descendants that take the focus, in tree order.
void focusables(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  forEachDescendant(widget, [&](GtkWidget* w) {
    if (!gtk_widget_get_visible(w)) return WalkStep::past;
    if (gtk_widget_get_can_focus(w)) out.push_back(w);
    return WalkStep::into;
  });
}

// The text of the first visible label, depth first.
std::string firstText(GtkWidget* widget) {
  std::string text;
  forEachDescendant(widget, [&](GtkWidget* w) {
    if (!gtk_widget_get_visible(w)) return WalkStep::past;
    if (!GTK_IS_LABEL(w)) return WalkStep::into;
    text = gtk_label_get_text(GTK_LABEL(w));
    return text.empty() ? WalkStep::past : WalkStep::stop;
  });
  return text;
}

}  // namespace

ModalHost::ModalHost() {
  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  stack_.set_transition_duration(200);
  add(stack_);
  stack_.show();
  add_events(Gdk::KEY_PRESS_MASK);
  // While a layer is open, focus moves only inside the top one.
  signal_focus().connect([this](Gtk::DirectionType direction) { return !modals_.empty() && focusWithinTop(direction); },
                         false);
  signal_key_press_event().connect(
      [this](GdkEventKey* e) {
        if (e->keyval != GDK_KEY_Escape || modals_.empty()) return false;
        const Modal& top = modals_.back();
        if (top.dismissible) closeModal(top.id);
        return true;
      },
      false);
}

ModalHost::~ModalHost() {
  lifetime_.end();
  snackTimer_.stop();
  windowFocusWatch_.disconnect();
  // Pending waiters learn that their modal is gone.
  auto modals = std::move(modals_);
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
  if (routes_.size() <= 1) return false;
  Gtk::Widget* top = routes_.back();
  routes_.pop_back();
  stack_.set_visible_child(*routes_.back());
  discardWidget(*top);  // a popped page is gone, with its listeners
  return true;
}

void ModalHost::popToFirstRoute() {
  // The modals open now; one that a close handler opens stays.
  std::vector<ModalId> open;
  for (const auto& m : modals_) open.push_back(m.id);
  for (auto it = open.rbegin(); it != open.rend(); ++it) closeModal(*it);
  while (popRoute()) {
  }
}

void ModalHost::setTopPadding(int px) {
  topPadding_ = px;
  stack_.set_margin_top(px);
  queue_draw();
}

bool ModalHost::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The current route's background reaches up under the padding.
  if (topPadding_ > 0 && !routes_.empty()) {
    routes_.back()->get_style_context()->render_background(cr, 0, 0, get_allocated_width(),
                                                          topPadding_ + routes_.back()->get_allocated_height());
  }
  return Gtk::Overlay::on_draw(cr);
}

ModalHost::Modal* ModalHost::findModal(ModalId id) {
  for (auto& m : modals_) {
    if (m.id == id) return &m;
  }
  return nullptr;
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
  barrier->add_events(Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
  barrier->signal_button_press_event().connect([this, id, &content, barrier](GdkEventButton* e) {
    // A press inside the content is not a click outside; on a sheet it may
    // start a drag down. It may come up from a window inside the content (a
    // scrolled sheet's view): its position is taken in the barrier's first.
    double bx = e->x, by = e->y;
    for (GdkWindow* w = e->window; w && w != barrier->get_window()->gobj(); w = gdk_window_get_parent(w)) {
      gdk_window_coords_to_parent(w, bx, by, &bx, &by);
    }
    int x = 0, y = 0;
    barrier->translate_coordinates(content, static_cast<int>(bx), static_cast<int>(by), x, y);
    Modal* m = findModal(id);
    if (x >= 0 && y >= 0 && x < content.get_allocated_width() && y < content.get_allocated_height()) {
      if (m && m->kind == ModalKind::sheet && e->button == 1 && e->type == GDK_BUTTON_PRESS) m->dragFromY = e->y_root;
      return true;
    }
    if (m && m->dismissible) closeModal(id);
    return true;
  });
  barrier->signal_motion_notify_event().connect([this, id](GdkEventMotion* e) {
    Modal* m = findModal(id);
    if (!m || !m->dragFromY || !(e->state & GDK_BUTTON1_MASK)) return false;
    if (e->y_root - *m->dragFromY < kSheetDragDismissPx) return true;
    m->dragFromY.reset();
    if (m->dismissible) {
      // Not from inside the barrier's own handler: it goes with the modal.
      LifetimeToken alive = lifetime_.token();
      Glib::signal_idle().connect_once([this, alive, id] {
        if (alive) closeModal(id);
      });
    }
    return true;
  });
  barrier->signal_button_release_event().connect([this, id](GdkEventButton*) {
    if (Modal* m = findModal(id)) m->dragFromY.reset();
    return false;
  });
  // The opener is told by its place in the layer below, or behind every
  // layer (where the focus returns when this one closes).
  GtkWidget* below = modals_.empty() ? GTK_WIDGET(gobj()) : GTK_WIDGET(modals_.back().barrier->gobj());
  modals_.push_back(Modal{id, barrier, &content, kind, dismissible, std::move(onClose), std::nullopt,
                          weakWidget(windowFocus()), markFocus(below)});
  add_overlay(*barrier);
  barrier->show_all();
  if (snack_) reorder_overlay(*snack_, -1);
  content.get_accessible()->set_role(Atk::ROLE_DIALOG);
  // The page behind loses the focus at once; the layer's controls may be
  // added after this returns, so the first one is looked for again before
  // any input is handled.
  watchWindowFocus();
  focusInto(modals_.back());
  LifetimeToken alive = lifetime_.token();
  Glib::signal_idle().connect_once(
      [this, alive, id] {
        if (!alive) return;
        Modal* m = findModal(id);
        if (!m) return;
        describe(*m);
        // Unless a control of the content took the focus itself, the first
        // control is looked for again among all of them.
        if (m == &modals_.back() && windowFocus() == m->placed) focusInto(*m, true);
      },
      Glib::PRIORITY_HIGH);
  return id;
}

GtkWidget* ModalHost::windowFocus() const {
  GtkWidget* top = gtk_widget_get_toplevel(const_cast<GtkWidget*>(GTK_WIDGET(gobj())));
  return GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
}

void ModalHost::focusInto(Modal& modal, bool again) {
  GtkWidget* content = GTK_WIDGET(modal.content->gobj());
  GtkWidget* focus = windowFocus();
  // A control of the content has it already (one that focuses itself).
  if (!again && focus != content && within(focus, content)) return;
  modal.content->set_can_focus(false);
  if (within(focus, GTK_WIDGET(modal.barrier->gobj()))) {
    // A focused widget would be passed over as the one focus moves from.
    forgetFocusPath(focus, GTK_WIDGET(modal.barrier->gobj()));
    gtk_window_set_focus(GTK_WINDOW(gtk_widget_get_toplevel(focus)), nullptr);
  }
  if (!modal.barrier->child_focus(Gtk::DIR_TAB_FORWARD)) {
    // Nothing to focus inside: the content holds the focus itself.
    modal.content->set_can_focus(true);
    modal.content->grab_focus();
  }
  modal.placed = windowFocus();
}

void ModalHost::describe(Modal& modal) {
  auto accessible = modal.content->get_accessible();
  if (modal.kind == ModalKind::dialog) {
    // A dialog that only informs has a single button to close it.
    std::vector<GtkWidget*> controls;
    focusables(GTK_WIDGET(modal.content->gobj()), controls);
    controls.erase(std::remove(controls.begin(), controls.end(), GTK_WIDGET(modal.content->gobj())), controls.end());
    const bool informs = controls.size() == 1 && GTK_IS_BUTTON(controls.front());
    accessible->set_role(informs ? Atk::ROLE_ALERT : Atk::ROLE_DIALOG);
  }
  if (accessible->get_name().empty()) {
    const std::string text = firstText(GTK_WIDGET(modal.content->gobj()));
    if (!text.empty()) accessible->set_name(text);
  }
}

void ModalHost::restoreFocus(const Modal& closed) {
  GtkWidget* opener = closed.opener ? *closed.opener : nullptr;
  GtkWidget* self = GTK_WIDGET(gobj());
  const auto canTake = [self](GtkWidget* w) {
    return w && gtk_widget_get_toplevel(w) == gtk_widget_get_toplevel(self) && gtk_widget_is_drawable(w) &&
           gtk_widget_is_visible(w) && gtk_widget_is_sensitive(w) && gtk_widget_get_can_focus(w);
  };
  if (!canTake(opener) && closed.openerMark) {
    // Taken out with a rebuilt page (destroyed, or waiting to be): its
    // successor, in the layer below or behind every layer.
    GtkWidget* successor =
        findMarked(modals_.empty() ? self : GTK_WIDGET(modals_.back().barrier->gobj()), *closed.openerMark);
    if (canTake(successor)) opener = successor;
  }
  const bool usable = canTake(opener);
  if (!modals_.empty()) {
    // The layer below keeps the focus inside it.
    Modal& top = modals_.back();
    if (usable && within(opener, GTK_WIDGET(top.barrier->gobj()))) {
      gtk_widget_grab_focus(opener);
    } else {
      focusInto(top);
    }
    return;
  }
  if (usable) {
    gtk_widget_grab_focus(opener);
    return;
  }
  GtkWidget* focus = windowFocus();
  if (focus && within(focus, self) && gtk_widget_is_drawable(focus)) return;
  if (focusUnplaced_.emit()) return;
  if (Gtk::Widget* route = currentRoute()) route->child_focus(Gtk::DIR_TAB_FORWARD);
}

void ModalHost::watchWindowFocus() {
  if (windowFocusWatch_.connected()) return;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  // A focused control that goes away inside a layer (content built again)
  // leaves no focus, and a page behind may take it: it returns to the layer.
  LifetimeToken alive = lifetime_.token();
  auto astray = [this](GtkWidget* focus) {
    return !focus || (within(focus, GTK_WIDGET(gobj())) && !within(focus, GTK_WIDGET(modals_.back().barrier->gobj())));
  };
  windowFocusWatch_ = window->signal_set_focus().connect([this, alive, astray](Gtk::Widget* focus) {
    if (modals_.empty() || !astray(focus ? focus->gobj() : nullptr)) return;
    Glib::signal_idle().connect_once(
        [this, alive, astray] {
          if (alive && !modals_.empty() && astray(windowFocus())) focusInto(modals_.back());
        },
        Glib::PRIORITY_HIGH);
  });
}

bool ModalHost::focusWithinTop(Gtk::DirectionType direction) {
  // Focus moves only inside the top layer; Tab wraps around within it.
  Modal& top = modals_.back();
  GtkWidget* barrier = GTK_WIDGET(top.barrier->gobj());
  if (top.barrier->child_focus(direction)) return true;
  if (isTab(direction)) {
    // Round again from the start; a control that has the focus would be
    // passed over (and a scrolled window take it in its place).
    GtkWidget* focus = windowFocus();
    if (within(focus, barrier)) {
      forgetFocusPath(focus, barrier);
      gtk_window_set_focus(GTK_WINDOW(gtk_widget_get_toplevel(focus)), nullptr);
    }
    if (top.barrier->child_focus(direction)) return true;
    if (focus && !windowFocus()) gtk_widget_grab_focus(focus);
  }
  if (!within(windowFocus(), barrier)) focusInto(top);
  return true;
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
    modals_.erase(it);
    // Layers opened from this one give the focus back to where it came from.
    for (auto& other : modals_) {
      if (other.opener && within(*other.opener, GTK_WIDGET(m.barrier->gobj()))) other.opener = m.opener;
    }
    Gtk::Container::remove(*m.barrier);  // managed: destroyed with its content
    restoreFocus(m);
    if (m.onClose) m.onClose(std::move(result));
    return true;
  }
  return false;
}

void ModalHost::removeSnack() {
  snackTimer_.stop();
  if (!snack_) return;
  Gtk::Widget* snack = std::exchange(snack_, nullptr);
  // The overlay repaints only the snack's own rectangle when it leaves; its
  // shadow reaches beyond it and would stay on screen as an empty box until
  // something else repainted there.
  discardWidget(*snack);
  queue_draw();
}

void ModalHost::showSnack(const Glib::ustring& text, SnackTone tone) {
  SnackOptions options;
  options.tone = tone;
  showSnack(text, std::move(options));
}

void ModalHost::showSnack(const Glib::ustring& text, SnackOptions options) {
  if (options.placement == SnackPlacement::afterCurrent && (snack_ || !snackQueue_.empty())) {
    snackQueue_.push_back({text, std::move(options)});
    return;
  }
  presentSnack(text, options);
}

void ModalHost::snackLeft() {
  removeSnack();
  if (snackQueue_.empty()) return;
  QueuedSnack next = std::move(snackQueue_.front());
  snackQueue_.pop_front();
  presentSnack(next.text, next.options);
}

void ModalHost::presentSnack(const Glib::ustring& text, const SnackOptions& options) {
  removeSnack();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  box->get_style_context()->add_class("snack");
  if (options.tone == SnackTone::danger) box->get_style_context()->add_class("snack-danger");
  auto* label = makeText(text, {13.5, 500, std::nullopt});
  label->set_valign(Gtk::ALIGN_CENTER);
  box->pack_start(*label, true, true);
  if (options.action) {
    auto* button = Gtk::make_managed<Gtk::Button>(options.action->label);
    button->get_style_context()->add_class("snack-action");
    button->set_valign(Gtk::ALIGN_CENTER);
    LifetimeToken alive = lifetime_.token();
    button->signal_clicked().connect([this, alive, box, onPressed = options.action->onPressed] {
      // The snack goes after the click has been handled.
      Glib::signal_idle().connect_once([this, alive, box] {
        if (alive && snack_ == box) snackLeft();
      });
      if (onPressed) onPressed();
    });
    box->pack_end(*button, false, false);
  }
  box->set_valign(Gtk::ALIGN_END);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_size_request(std::min(560, std::max(280, get_allocated_width() - 32)), -1);
  box->set_margin_bottom(16);
  add_overlay(*box);
  // Only a snack with a button takes the pointer.
  set_overlay_pass_through(*box, !options.action);
  box->show_all();
  snack_ = box;
  snackTimer_.once(std::chrono::milliseconds(options.durationMs), [this] { snackLeft(); });
}

}  // namespace talvero
