/*
 * Wraps the modal host around a page in an InAppNavigator: the callbacks hold a raw host pointer,
 * and the mounted token ends with the host.
 */
#include "app/ui/nav/navigator.h"

#include "app/ui/nav/modal_host.h"

namespace talvero {

namespace {

// A Lifetime that ends when the widget is destroyed.
LifetimeToken widgetLifetime(Gtk::Widget& widget) {
  auto* lifetime = new Lifetime();
  // Owned by the widget: its destroy callback does the delete, so nothing else may free it.
  widget.add_destroy_notify_callback(lifetime, [](void* data) -> void* {
    delete static_cast<Lifetime*>(data);
    return nullptr;
  });
  return lifetime->token();
}

}  // namespace

InAppNavigator inAppNavigator(const Gtk::Widget& context) {
  ModalHost* host = ModalHost::of(context);
  if (!host) return {};
  InAppNavigator navigator;
  navigator.mounted = widgetLifetime(*host);
  navigator.showSnack = [host](const std::string& text) { host->showSnack(text); };
  navigator.popToFirstRoute = [host] { host->popToFirstRoute(); };
  return navigator;
}

}  // namespace talvero
