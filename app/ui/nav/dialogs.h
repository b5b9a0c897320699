// Snack, bottom sheet, confirmation and loading dialogs on the ModalHost
// that encloses the given widget.
#pragma once

#include <gtkmm.h>

#include <any>
#include <functional>
#include <optional>

#include "app/core/async/task.h"
#include "app/ui/nav/modal_host.h"
#include "app/ui/theme/icons.h"

namespace talvero {

// A snack bar for 4 seconds, replacing the one on show; danger puts it on
// dangerColor. Does nothing when context is not mounted in a host.
void showSnack(const Gtk::Widget& context, const Glib::ustring& text, SnackTone tone = SnackTone::normal);
// The same with a duration, an action button and a placement of its own.
void showSnack(const Gtk::Widget& context, const Glib::ustring& text, SnackOptions options);

// What a sheet's content uses to close it.
class SheetRoute {
 public:
  SheetRoute(ModalHost* host, ModalHost::ModalId id) : host_(host), id_(id) {}
  void pop(std::any result) const { if (host_) host_->closeModal(id_, std::move(result)); }
  void dismiss() const { if (host_) host_->closeModal(id_); }
  ModalHost::ModalId id() const { return id_; }

 private:
  ModalHost* host_;
  ModalHost::ModalId id_;
};

using SheetBuilder = std::function<Gtk::Widget*(const SheetRoute& route)>;

// The sheet: handle, header (icon badge, title, subtitle), then the
// builder's content, at most 85 % of the host's height, scrolling.
// onClose gets the popped result, or nothing when dismissed.
ModalHost::ModalId showPanelSheetWith(const Gtk::Widget& context, const SheetBuilder& builder,
                                      const Glib::ustring& title, std::optional<Glib::ustring> subtitle,
                                      std::optional<IconCode> icon, ModalHost::CloseHandler onClose);

template <class T>
Task<std::optional<T>> showPanelSheet(const Gtk::Widget& context, SheetBuilder builder, Glib::ustring title,
                                      std::optional<Glib::ustring> subtitle = std::nullopt,
                                      std::optional<IconCode> icon = std::nullopt) {
  Completion<std::optional<std::any>> closed;
  if (!ModalHost::of(context)) co_return std::nullopt;
  showPanelSheetWith(context, builder, title, subtitle, icon,
                     [closed](std::optional<std::any> result) mutable { closed.resolve(std::move(result)); });
  auto result = co_await closed;
  if (!result) co_return std::nullopt;
  if (auto* value = std::any_cast<T>(&*result)) co_return *value;
  co_return std::nullopt;
}

// Pushes a page on the navigator of context; the page's PageFrame shows a
// back button that pops it. pushTitledPage frames the page in an app bar with
// the title first. onPopped runs when the route leaves (at once without a
// navigator).
void pushPage(const Gtk::Widget& context, Gtk::Widget& page, std::function<void()> onPopped = {});
void pushTitledPage(const Gtk::Widget& context, const Glib::ustring& title, Gtk::Widget& page,
                    std::function<void()> onPopped = {});
// pushPage, done when the page has left.
Task<void> pushPageUntilPopped(const Gtk::Widget& context, Gtk::Widget& page);

// The actions row of a confirmation: the confirm button filling the row then
// a ghost "انصراف", or a quiet "انصراف" first and then the confirm button.
enum class ConfirmActions { confirmFirst, cancelFirst };

// True only when closed with the confirm button; "انصراف", a click outside
// and Escape give false.
ModalHost::ModalId confirmDialogWith(const Gtk::Widget& context, const Glib::ustring& confirmLabel,
                                     const Glib::ustring& message, const Glib::ustring& title, bool destructive,
                                     std::function<void(bool)> done,
                                     ConfirmActions actions = ConfirmActions::confirmFirst);
Task<bool> confirmDialog(const Gtk::Widget& context, Glib::ustring confirmLabel, Glib::ustring message,
                         Glib::ustring title, bool destructive = false,
                         ConfirmActions actions = ConfirmActions::confirmFirst);

// Closes exactly the loading dialog it came from; closing twice, or after
// the navigator closed it or went, does nothing.
class LoadingDialogHandle {
 public:
  LoadingDialogHandle() = default;
  LoadingDialogHandle(ModalHost* host, ModalHost::ModalId id);
  void close();
  bool isOpen() const;

 private:
  ModalHost* host_ = nullptr;
  LifetimeToken hostAlive_;
  ModalHost::ModalId id_ = 0;
};

// A modal loader that a click outside does not close; returns at once.
LoadingDialogHandle showLoadingDialog(const Gtk::Widget& context);

}  // namespace talvero
