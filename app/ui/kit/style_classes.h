// The stylesheet's classes by name, for the surfaces a page draws itself
// (the kit's own widgets add theirs).
#pragma once

#include <gtkmm.h>

#include <string>

#include "app/ui/kit/kit_base.h"

namespace talvero::style {

inline void add(Gtk::Widget& widget, const std::string& name) { widget.get_style_context()->add_class(name); }

// The window's page colour behind a whole page.
inline void pageBackground(Gtk::Widget& page) { add(page, "page-background"); }
// A dialog's or a sheet's own surface.
inline void dialogSurface(Gtk::Widget& surface) { add(surface, "dialog-surface"); }
// A card's surface (as PanelCard draws it) for a hand-built card.
inline void cardSurface(Gtk::Widget& card) { add(card, "panel-card"); }
// Corners rounded at one of the stylesheet's radii (12, 14, 16, 20, 24, 28).
inline void rounded(Gtk::Widget& widget, int radius) { add(widget, "r-" + std::to_string(radius)); }
// The raised shadow of a floating card.
inline void raisedShadow(Gtk::Widget& widget) { add(widget, "shadow-raisedShadow"); }
// A background in a colour role (and its alpha).
inline void background(Gtk::Widget& widget, Paint paint) { add(widget, paint.cssClass("bg-")); }
// The soft gradient of a product tile.
inline void softGradient(Gtk::Widget& widget) { add(widget, "bg-softGradient"); }
// The brand gradient of an icon tile.
inline void brandGradient(Gtk::Widget& widget) { add(widget, "bg-brandGradient"); }
// The press feedback of a card that acts as a button.
inline void cardPress(Gtk::Widget& card) { add(card, "card-press"); }
// The round icon button's look (as PanelIconButton).
inline void iconButton(Gtk::Widget& button) { add(button, "panel-icon-button"); }
// A hand-built button with PanelButton's small look.
inline void smallButton(Gtk::Widget& button) {
  add(button, "panel-button");
  add(button, "size-sm");
}
// A segment of a segmented choice: the primary look when chosen, else ghost.
inline void chosenSegment(Gtk::Widget& segment, bool chosen) {
  auto context = segment.get_style_context();
  context->remove_class(chosen ? "ghost" : "primary");
  context->add_class(chosen ? "primary" : "ghost");
}
// The badge behind an icon (as IconBadge).
inline void iconBadge(Gtk::Widget& badge) { add(badge, "icon-badge"); }

// A class on while on is true, off otherwise.
inline void toggle(Gtk::Widget& widget, const std::string& name, bool on) {
  if (on) {
    widget.get_style_context()->add_class(name);
  } else {
    widget.get_style_context()->remove_class(name);
  }
}
// The selected and hovered states the stylesheet animates.
inline void selected(Gtk::Widget& widget, bool on) { toggle(widget, "selected", on); }
inline void hovered(Gtk::Widget& widget, bool on) { toggle(widget, "hovered", on); }

// The shell's chrome: the phone's app bar, the menu sheet's surface, a rail
// destination, a bottom bar destination and the pill behind its icon.
inline void appBar(Gtk::Widget& bar) { add(bar, "app-bar"); }
inline void sheetSurface(Gtk::Widget& surface) { add(surface, "sheet-surface"); }
inline void railItem(Gtk::Widget& item) { add(item, "rail-item"); }
inline void navItem(Gtk::Widget& item) { add(item, "nav-item"); }
inline void navPill(Gtk::Widget& pill) { add(pill, "nav-pill"); }

// The parts of a brand (hero) card: the icon square, the eyebrow, the title
// and the text.
inline void heroIcon(Gtk::Widget& widget) { add(widget, "hero-icon"); }
inline void heroEyebrow(Gtk::Widget& widget) { add(widget, "hero-eyebrow"); }
inline void heroTitle(Gtk::Widget& widget) { add(widget, "hero-title"); }
inline void heroText(Gtk::Widget& widget) { add(widget, "hero-text"); }

// The surfaces of one page each, by name: the login page, its hero card and
// code field, the device-limit dialog, a messenger choice of the profile
// form, the gift form's message and a browser tab's chip.
inline void loginPage(Gtk::Widget& page) { add(page, "login-page"); }
inline void loginHero(Gtk::Widget& card) { add(card, "login-hero"); }
inline void codeField(Gtk::Widget& entry) { add(entry, "code-field"); }
inline void deviceLimitDialog(Gtk::Widget& dialog) { add(dialog, "device-limit-dialog"); }
inline void messengerSegment(Gtk::Widget& segment) { add(segment, "messenger-segment"); }
inline void giftMessage(Gtk::Widget& field) { add(field, "gift-message"); }
inline void tabChip(Gtk::Widget& chip) { add(chip, "tab-chip"); }

// An entry's invalid state: the danger border while on.
inline void invalidField(Gtk::Widget& entry, bool on) {
  if (on) {
    entry.get_style_context()->add_class("error");
  } else {
    entry.get_style_context()->remove_class("error");
  }
}

}  // namespace talvero::style
