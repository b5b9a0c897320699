/*
 * Builds the small repeated pieces of a page, such as headings, label and value rows, empty and
 * error boxes and a loading ring, and wires up text fields. The builders put managed widgets into
 * boxes, so a piece lives and dies with the container it is added to. The wiring functions attach
 * handlers to widgets the caller already has, and those handlers refer to the widgets directly
 * instead of keeping them alive.
 */
#include "app/ui/kit/states.h"
#include "app/ui/kit/kit_texts.h"

#include "app/core/format/digits_only_formatter.h"

namespace talvero {

AccentBar::AccentBar(int height) {
  get_style_context()->add_class("accent-bar");
  set_size_request(5, height);
  set_halign(Gtk::ALIGN_CENTER);
}

SectionHeader::SectionHeader(const Glib::ustring& title, const Glib::ustring& subtitle)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
  auto* bar = Gtk::make_managed<AccentBar>(28);
  // Fill stretches the bar to the height of the text beside it; 28 is only its least height.
  bar->set_valign(Gtk::ALIGN_FILL);
  pack_start(*bar, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->pack_start(*makeText(title, {21, 900, ColorRole::text, 1.5}), false, false);
  column->pack_start(*makeText(subtitle, {13.5, 400, ColorRole::mutedText, 1.75}), false, false);
  pack_start(*column, true, true);
  set_margin_bottom(22);
  show_all_children();
}

SubsectionHeader::SubsectionHeader(const Glib::ustring& title, std::optional<Glib::ustring> subtitle,
                                   PanelButton* actionButton)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10) {
  auto* bar = Gtk::make_managed<AccentBar>(22);
  bar->set_valign(Gtk::ALIGN_FILL);
  pack_start(*bar, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->pack_start(*makeText(title, {17, 900, ColorRole::text, 1.6}), false, false);
  // No subtitle means no label at all, whereas an empty string would still add one and take up a
  // line.
  if (subtitle) column->pack_start(*makeText(*subtitle, {12.5, 400, ColorRole::mutedText, 1.6}), false, false);
  pack_start(*column, true, true);
  // The button is optional. The column before it expands, which pushes the button to the far end
  // of the heading.
  if (actionButton) {
    actionButton->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*actionButton, false, false);
  }
  set_margin_bottom(14);
  show_all_children();
}

Gtk::Label* makeFieldLabel(const Glib::ustring& text) {
  auto* label = makeText(text, {13, 700, ColorRole::text});
  label->set_margin_bottom(6);
  return label;
}

Gtk::Label* makeFieldLabel(const Glib::ustring& text, Gtk::Widget& field) {
  auto* label = makeFieldLabel(text);
  labelField(*label, field);
  return label;
}

// Ties a visible label to its field in two ways: the label's mnemonic leads to the field, and the
// label's text becomes the field's accessible name. The name is taken from get_text, so markup and
// mnemonic underscores stay out of it.
void labelField(Gtk::Label& label, Gtk::Widget& field) {
  label.set_mnemonic_widget(field);
  AtkObject* accessible = gtk_widget_get_accessible(field.gobj());
  atk_object_set_name(accessible, label.get_text().c_str());
  // Keeps the accessible name in step when the label's text changes later. The handler sits on the
  // label but uses the field, so track_obj disconnects it when the field is destroyed first;
  // without that it would reach a dead widget.
  label.property_label().signal_changed().connect(sigc::track_obj(
      [&label, &field] { atk_object_set_name(gtk_widget_get_accessible(field.gobj()), label.get_text().c_str()); },
      field));
}

// For a field with no label of its own. The hint is copied once, so a hint that changes later
// needs another call.
void nameFieldByHint(Gtk::Widget& field, const Glib::ustring& hint) {
  atk_object_set_name(gtk_widget_get_accessible(field.gobj()), hint.c_str());
}

void announceAsAlert(Gtk::Label& label) {
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(label.gobj()));
  atk_object_set_role(accessible, ATK_ROLE_ALERT);
  // Showing is announced by the toolkit when the label is mapped.
  label.property_label().signal_changed().connect([&label] {
    // New text in a label already on screen does not map it again, so the showing state is
    // announced by hand here. A hidden label waits for its mapping, and clearing the text
    // announces nothing.
    if (label.get_mapped() && !label.get_text().empty()) {
      atk_object_notify_state_change(gtk_widget_get_accessible(GTK_WIDGET(label.gobj())), ATK_STATE_SHOWING, TRUE);
    }
  });
}

void announceAsAlert(Notice& notice) { announceAsAlert(notice.paragraph()); }

void moveFocusOnEnter(Gtk::Entry& entry) {
  entry.signal_activate().connect([&entry] {
    // The request goes to the window, which moves on from the widget that has the focus now. An
    // entry outside a window fails the cast, and Enter then does nothing here.
    if (auto* window = dynamic_cast<Gtk::Window*>(entry.get_toplevel())) window->child_focus(Gtk::DIR_TAB_FORWARD);
  });
}

Gtk::Widget* makeMetaItem(const MetaItem& item) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*Gtk::make_managed<Icon>(item.icon, 16, ColorRole::accentColor), false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->pack_start(*makeText(item.label, {11, 700, ColorRole::mutedText, 1.5}), false, false);
  // The value is a ready widget and may be null, which leaves the caption alone. A widget has one
  // parent, so an item with a value can be built into one row only.
  if (item.value) column->pack_start(*item.value, false, false);
  row->pack_start(*column, false, false);
  return row;
}

Gtk::Widget* makeMetaRow(const std::vector<MetaItem>& items) {
  auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  strip->get_style_context()->add_class("meta-row");
  bool first = true;
  for (const auto& item : items) {
    // The flag serves as both expand and fill: the first item takes all the spare width, and the
    // later ones keep their natural width at the far end.
    strip->pack_start(*makeMetaItem(item), first, first);
    first = false;
  }
  strip->show_all();
  return strip;
}

Gtk::Widget* makeInfoRow(IconCode icon, const Glib::ustring& label, const Glib::ustring& value, bool valueLtr) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  setMargins(*row, 12, 0, 12, 0);
  row->pack_start(*Gtk::make_managed<IconBadge>(icon, 34), false, false);
  auto* name = makeText(label, {13.5, 500, ColorRole::mutedText, 0, false});
  row->pack_start(*name, false, false);
  auto* v = makeText(value, {14, 700, ColorRole::text, 0, false});
  // The direction is set on the value alone, so it still reads left to right where the rest of the
  // row runs right to left.
  if (valueLtr) v->set_direction(Gtk::TEXT_DIR_LTR);
  v->set_halign(Gtk::ALIGN_END);
  row->pack_end(*v, false, false);
  row->show_all();
  return row;
}

Gtk::Widget* makeEmptyState(IconCode icon, const Glib::ustring& title, const Glib::ustring& message,
                            PanelButton* actionButton) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_halign(Gtk::ALIGN_FILL);
  auto* square = Gtk::make_managed<Gtk::Box>();
  square->get_style_context()->add_class("empty-state-icon");
  square->set_size_request(64, 64);
  square->set_halign(Gtk::ALIGN_CENTER);
  // Expanding and filling gives the icon the whole 64 px square to sit in, rather than a strip at
  // its start.
  square->pack_start(*Gtk::make_managed<Icon>(icon, 28), true, true);
  column->pack_start(*square, false, false);
  auto* t = makeText(title, {15, 800, ColorRole::text, 0, true, false, true});
  t->set_margin_top(16);
  column->pack_start(*t, false, false);
  auto* m = makeText(message, {13.5, 400, ColorRole::mutedText, 1.8, true, false, true});
  m->set_margin_top(6);
  column->pack_start(*m, false, false);
  // Without a button the box ends at the message; the 20 px gap belongs to the button, so it goes
  // too.
  if (actionButton) {
    actionButton->set_margin_top(20);
    actionButton->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*actionButton, false, false);
  }
  PanelCardParams params;
  params.padding = Insets{48, 24, 48, 24};
  auto* card = Gtk::make_managed<PanelCard>(*column, params);
  card->set_hexpand(true);
  card->show_all();
  return card;
}

Gtk::Widget* makeErrorState(const Glib::ustring& message, std::function<void()> onRetry) {
  PanelButtonParams retry;
  retry.label = kit_text::kRetry;
  // The callback is moved into the button's parameters, so whatever it captures must stay valid
  // for as long as the button can be pressed.
  retry.onPressed = std::move(onRetry);
  retry.variant = PanelButtonVariant::ghost;
  retry.size = PanelButtonSize::md;
  retry.icon = icons::retry;
  return makeEmptyState(icons::errorState, kit_text::kLoadFailedTitle, message, Gtk::make_managed<PanelButton>(retry));
}

Loader::Loader() {
  auto* ring = Gtk::make_managed<ProgressRing>(28, 2.6, true);
  // Expand without fill centres the ring at its own size, while the loader itself takes the full
  // width.
  pack_start(*ring, true, false);
  set_halign(Gtk::ALIGN_FILL);
  set_valign(Gtk::ALIGN_CENTER);
  show_all_children();
}

SheetHandle::SheetHandle() {
  get_style_context()->add_class("sheet-handle");
  set_size_request(40, 4);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_START);
}

void attachDigitsOnlyFormatter(Gtk::Entry& entry) {
  // The handler is copied into the signal's slot, so the flag is held by a shared pointer and
  // lives as long as the connection.
  auto busy = std::make_shared<bool>(false);
  entry.signal_changed().connect([&entry, busy] {
    // set_text below emits the changed signal again, and this return stops the handler from
    // running inside itself.
    if (*busy) return;
    std::string text = entry.get_text();
    std::string filtered = DigitsOnlyFormatter::filter(text);
    // Text the filter leaves as it was is not set again, so ordinary typing keeps its cursor
    // position.
    if (filtered == text) return;
    *busy = true;
    entry.set_text(filtered);
    // Minus one means after the last character: a correction puts the cursor at the end, wherever
    // the edit was made.
    entry.set_position(-1);
    *busy = false;
  });
}

}  // namespace talvero
