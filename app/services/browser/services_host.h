// The services layer the shell places above its layouts, and the box that
// keeps the browser page alive while the panel is in front.
#pragma once

#include <gtkmm.h>

#include "app/services/browser/browser_page.h"

namespace talvero {

// Keeps its child alive at all times; offstage the child is not drawn and
// takes no input.
class KeepAliveOffstage : public Gtk::Box {
 public:
  explicit KeepAliveOffstage(Gtk::Widget& child);
  void setOffstage(bool offstage);
  bool offstage() const { return offstage_; }

 private:
  Gtk::Widget& child_;
  bool offstage_ = false;
};

// The services layer the shell places above its layouts: the browser page of
// the hub's pending request, kept alive while the panel is in front.
class ServicesHost : public Gtk::Box {
 public:
  explicit ServicesHost(BrowserDeps deps);
  ~ServicesHost() override;
  BrowserPage* page() const { return page_; }

 private:
  void update();
  void setOpener(GtkWidget* widget);
  void placeFocus();

  BrowserDeps deps_;
  OpenServiceHub* hub_;
  bool shown_ = false;
  GtkWidget* opener_ = nullptr;  // weak
  sigc::connection setFocus_;
  sigc::connection focusIdle_;
  BrowserPage* page_ = nullptr;
  KeepAliveOffstage* keeper_ = nullptr;
  int pageRequestId_ = 0;
  ScopedListener hubListener_;
};

}  // namespace talvero
