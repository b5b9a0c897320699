// Headers, information rows and page states of the interface kit.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/ui/kit/components.h"

namespace talvero {

class AccentBar : public Gtk::Box {
 public:
  explicit AccentBar(int height);
};

class SectionHeader : public Gtk::Box {
 public:
  SectionHeader(const Glib::ustring& title, const Glib::ustring& subtitle);
};

class SubsectionHeader : public Gtk::Box {
 public:
  SubsectionHeader(const Glib::ustring& title, std::optional<Glib::ustring> subtitle = std::nullopt,
                   PanelButton* actionButton = nullptr);
};

// The label over a form field. With a field, the label is linked to it (see
// labelField).
Gtk::Label* makeFieldLabel(const Glib::ustring& text);
Gtk::Label* makeFieldLabel(const Glib::ustring& text, Gtk::Widget& field);

// Links a field to its visible label: the label becomes the field's mnemonic
// label (the labelled-by and label-for relations; Alt with the label's
// underlined letter, when it has one, focuses the field) and the label's text
// is the field's accessible name, also after the text changes.
void labelField(Gtk::Label& label, Gtk::Widget& field);
// A field with no visible label is named by its hint.
void nameFieldByHint(Gtk::Widget& field, const Glib::ustring& hint);

// An error shown under a form is spoken as it appears: the label takes the
// alert role, whose showing screen readers announce; a new text while it
// shows is announced again.
void announceAsAlert(Gtk::Label& label);
// The notice's paragraph as above.
void announceAsAlert(Notice& notice);

// The keyboard action "next": Enter in the entry moves the focus on to the
// next control.
void moveFocusOnEnter(Gtk::Entry& entry);

struct MetaItem {
  IconCode icon;
  Glib::ustring label;
  Gtk::Widget* value;
};
Gtk::Widget* makeMetaItem(const MetaItem& item);
Gtk::Widget* makeMetaRow(const std::vector<MetaItem>& items);

// value is laid out left to right when valueLtr (numbers, codes, phones).
Gtk::Widget* makeInfoRow(IconCode icon, const Glib::ustring& label, const Glib::ustring& value, bool valueLtr);

Gtk::Widget* makeEmptyState(IconCode icon, const Glib::ustring& title, const Glib::ustring& message,
                            PanelButton* actionButton = nullptr);
Gtk::Widget* makeErrorState(const Glib::ustring& message, std::function<void()> onRetry);

// The accent progress ring, 28 px with stroke 2.6, centred.
class Loader : public Gtk::Box {
 public:
  Loader();
};

class SheetHandle : public Gtk::Box {
 public:
  SheetHandle();
};

// Filters every edit of the entry through DigitsOnlyFormatter.
void attachDigitsOnlyFormatter(Gtk::Entry& entry);

}  // namespace talvero
