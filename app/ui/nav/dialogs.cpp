/*
 * Finds the ModalHost around a context widget and builds on it the snacks, sheets, confirmations,
 * loaders and pushed pages the rest of the interface asks for. The layered ones assemble a
 * surface, hand it to showModal and keep the returned id, which is the key for closing that layer
 * later. Results travel back through the host's close handler; the coroutine forms wrap the
 * callback forms, resolving a Completion from the callback and awaiting it. Where no host encloses
 * the context, callbacks run at once with an empty or false result, so a waiter is not left
 * hanging.
 */
#include "app/ui/nav/dialogs.h"
#include "app/ui/nav/nav_texts.h"

#include <algorithm>

#include "app/ui/kit/components.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/states.h"

namespace talvero {

void showSnack(const Gtk::Widget& context, const Glib::ustring& text, SnackTone tone) {
  if (auto* host = ModalHost::of(context)) host->showSnack(text, tone);
}

// Unlike the tone overload, the options may ask for SnackPlacement::afterCurrent, which queues the
// text behind a snack already on show.
void showSnack(const Gtk::Widget& context, const Glib::ustring& text, SnackOptions options) {
  if (auto* host = ModalHost::of(context)) host->showSnack(text, std::move(options));
}

namespace {
constexpr double kSheetMaxHeight = 0.85;
constexpr int kSheetMaxWidth = 640;
constexpr const char* kLoadingName = nav_text::kLoading;
}  // namespace

// Without a host, onClose runs before this returns and the id is 0.
ModalHost::ModalId showPanelSheetWith(const Gtk::Widget& context, const SheetBuilder& builder,
                                      const Glib::ustring& title, std::optional<Glib::ustring> subtitle,
                                      std::optional<IconCode> icon, ModalHost::CloseHandler onClose) {
  ModalHost* host = ModalHost::of(context);
  if (!host) {
    if (onClose) onClose(std::nullopt);
    return 0;
  }
  auto* surface = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  surface->get_style_context()->add_class("sheet-surface");
  // The host's width held between 200 and 640 px: a 360 px host gives 360, a 1000 px host gives
  // 640.
  surface->set_size_request(std::min(kSheetMaxWidth, std::max(200, host->get_allocated_width())), -1);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The sheet is as tall as its content until the cap below, and scrolls from there.
  scroller->set_propagate_natural_height(true);
  // An 800 px high host allows 680 px; the floor of 100 covers a host that is tiny or has no size
  // yet.
  scroller->set_max_content_height(std::max(100, static_cast<int>(host->get_allocated_height() * kSheetMaxHeight)));
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  setMargins(*column, 10, 20, 16, 20);
  column->pack_start(*Gtk::make_managed<SheetHandle>(), false, false);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  header->set_margin_top(16);
  header->set_margin_bottom(16);
  if (icon) header->pack_start(*Gtk::make_managed<IconBadge>(*icon, 40), false, false);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  titles->set_valign(Gtk::ALIGN_CENTER);
  titles->pack_start(*makeText(title, {17, 800, ColorRole::text}), false, false);
  if (subtitle) titles->pack_start(*makeText(*subtitle, {13, 400, ColorRole::mutedText, 1.7}), false, false);
  header->pack_start(*titles, true, true);
  column->pack_start(*header, false, false);
  scroller->add(*column);
  // A control that takes the focus is scrolled into view.
  column->set_focus_vadjustment(scroller->get_vadjustment());
  surface->pack_start(*scroller, true, true);
  surface->get_accessible()->set_name(title);
  // The route is known once the layer exists; the content is built after.
  auto id = host->showModal(*surface, ModalKind::sheet, true, std::move(onClose));
  // A missing builder, or one that returns null, leaves a sheet with its header only.
  if (Gtk::Widget* content = builder ? builder(SheetRoute(host, id)) : nullptr) {
    column->pack_start(*content, false, false);
  }
  // showModal has already shown the surface, but the builder's content was added after that and
  // needs showing too.
  surface->show_all();
  return id;
}

ModalHost::ModalId confirmDialogWith(const Gtk::Widget& context, const Glib::ustring& confirmLabel,
                                     const Glib::ustring& message, const Glib::ustring& title, bool destructive,
                                     std::function<void(bool)> done, ConfirmActions order) {
  ModalHost* host = ModalHost::of(context);
  if (!host) {
    if (done) done(false);
    return 0;
  }
  auto* surface = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  surface->get_style_context()->add_class("dialog-surface");
  // Leaves 24 px on each side within 280 to 400 px: a 360 px host gives 312, a 300 px host still
  // gives 280.
  surface->set_size_request(std::min(400, std::max(280, host->get_allocated_width() - 48)), -1);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  setMargins(*column, 24, 24, 20, 24);
  column->pack_start(*makeText(title, {18, 800, ColorRole::text}), false, false);
  auto* body = makeText(message, {14, 400, ColorRole::text, 1.85});
  body->set_margin_top(14);
  body->set_max_width_chars(40);
  column->pack_start(*body, false, false);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_margin_top(22);
  // The buttons are built before showModal hands out the id, so their handlers share this cell,
  // which is filled once the dialog is open.
  auto id = std::make_shared<ModalHost::ModalId>(0);
  PanelButtonParams ok;
  ok.label = confirmLabel;
  ok.variant = destructive ? PanelButtonVariant::danger : PanelButtonVariant::primary;
  ok.expand = true;
  ok.onPressed = [host, id] { host->closeModal(*id, std::any(true)); };
  PanelButtonParams cancel;
  cancel.label = nav_text::kCancel;
  cancel.variant = order == ConfirmActions::cancelFirst ? PanelButtonVariant::quiet : PanelButtonVariant::ghost;
  cancel.onPressed = [host, id] { host->closeModal(*id, std::any(false)); };
  if (order == ConfirmActions::cancelFirst) actions->pack_start(*Gtk::make_managed<PanelButton>(cancel), false, false);
  actions->pack_start(*Gtk::make_managed<PanelButton>(ok), true, true);
  if (order == ConfirmActions::confirmFirst) actions->pack_start(*Gtk::make_managed<PanelButton>(cancel), false, false);
  column->pack_start(*actions, false, false);
  surface->pack_start(*column, true, true);
  surface->get_accessible()->set_name(title);
  *id = host->showModal(*surface, ModalKind::dialog, true, [done = std::move(done)](std::optional<std::any> r) {
    // Stays false when the dialog is dismissed, since the result is then empty.
    bool confirmed = false;
    if (r) {
      // The pointer form of any_cast gives null for another type instead of throwing.
      if (auto* b = std::any_cast<bool>(&*r)) confirmed = *b;
    }
    if (done) done(confirmed);
  });
  surface->show_all();
  return *id;
}

// The strings are taken by value so that the coroutine owns them; context is a reference and is
// used only before the wait.
Task<bool> confirmDialog(const Gtk::Widget& context, Glib::ustring confirmLabel, Glib::ustring message,
                         Glib::ustring title, bool destructive, ConfirmActions actions) {
  // The callback resolves its own copy, and without a host it does so before the co_await below is
  // reached.
  Completion<bool> closed;
  confirmDialogWith(
      context, confirmLabel, message, title, destructive,
      [closed](bool confirmed) mutable { closed.resolve(confirmed); }, actions);
  co_return co_await closed;
}

// Takes the host's lifetime token now, because the handle may outlive the host.
LoadingDialogHandle::LoadingDialogHandle(ModalHost* host, ModalHost::ModalId id)
    : host_(host), hostAlive_(host ? host->lifetime() : LifetimeToken()), id_(id) {}

void LoadingDialogHandle::close() {
  // Ids are never reused: a closed dialog's id closes nothing else.
  if (isOpen()) host_->closeModal(id_);
}

// The token is checked before host_ is dereferenced; a default handle stops at the null host.
bool LoadingDialogHandle::isOpen() const { return host_ && hostAlive_.alive() && host_->isOpen(id_); }

LoadingDialogHandle showLoadingDialog(const Gtk::Widget& context) {
  ModalHost* host = ModalHost::of(context);
  // An empty handle: isOpen is false and close does nothing.
  if (!host) return {};
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->get_style_context()->add_class("loading-box");
  box->get_style_context()->add_class("shadow-raisedShadow");
  box->set_size_request(72, 72);
  box->pack_start(*Gtk::make_managed<Loader>(), true, true);
  box->get_accessible()->set_name(kLoadingName);
  // Not dismissible: the host swallows Escape and outside clicks without closing, so the caller
  // must close the handle when its work ends.
  auto id = host->showModal(*box, ModalKind::loading, false, nullptr);
  box->show_all();
  return LoadingDialogHandle(host, id);
}

// onPopped runs synchronously when there is no host, but from the main loop's idle once a pushed
// page has left.
void pushPage(const Gtk::Widget& context, Gtk::Widget& page, std::function<void()> onPopped) {
  ModalHost* host = ModalHost::of(context);
  if (!host) {
    if (onPopped) onPopped();
    return;
  }
  const LifetimeToken hostAlive = host->lifetime();
  auto* scope = Gtk::make_managed<PushedPageScope>(page, [host, hostAlive] {
    if (hostAlive) host->popRoute();
  });
  scope->get_style_context()->add_class("page-background");
  if (onPopped) {
    // The signal also fires when pushRoute puts the scope into the stack; a parent is set then, so
    // only the removal passes the check below. It is connected before the push.
    scope->signal_parent_changed().connect([scope, onPopped](Gtk::Widget*) {
      if (scope->get_parent()) return;
      // Not inside the navigator's own removal.
      Glib::signal_idle().connect_once(onPopped);
    });
  }
  host->pushRoute(*scope);
  scope->show_all();
}

void pushTitledPage(const Gtk::Widget& context, const Glib::ustring& title, Gtk::Widget& page,
                    std::function<void()> onPopped) {
  // The frame, not the bare page, becomes the route, so onPopped follows the frame's removal.
  pushPage(context, *Gtk::make_managed<PageFrame>(title, page), std::move(onPopped));
}

Task<void> pushPageUntilPopped(const Gtk::Widget& context, Gtk::Widget& page) {
  // The bool carries no meaning; only the fact of being resolved is awaited.
  Completion<bool> popped;
  pushPage(context, page, [popped]() mutable { popped.resolve(true); });
  co_await popped;
}

}  // namespace talvero
