// Sheets and pieces that the organisation's accounts and members share: the
// options list, the one-field prompt, the fill bar and the divided card.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async/task.h"
#include "app/core/notifiers/value_notifier.h"
#include "app/ui/kit/components.h"
#include "app/ui/theme/icons.h"
#include "app/org/panel/org_actions.h"

namespace talvero {

// What a sheet leads to: an action to perform, or nothing.
using OrgChoice = Task<std::optional<OrgAction>>;
using OrgChooser = std::function<OrgChoice()>;

struct SheetOption {
  IconCode icon;
  std::string label;
  OrgChooser next;  // the option's own step (a prompt, a confirmation, an action)
};

// The options as tiles; the chosen option's step follows while `life` lasts.
OrgChoice pickFromListSheet(const Gtk::Widget& context, LifetimeToken life, std::string title,
                            std::vector<SheetOption> options);

// A field (one line, or `lines` lines high) and a full-width button that
// passes the trimmed text on; an empty text is passed on too.
struct TextPromptParams {
  std::string initial;
  std::string buttonLabel;
  std::optional<std::string> hint;
  int lines = 1;
  std::optional<int> maxLength;
  std::function<void(std::string)> onSubmit;
  // The field's accessible name when there is no hint (the sheet's title).
  std::optional<std::string> name;
};
class TextPromptSheet : public Gtk::Box {
 public:
  explicit TextPromptSheet(TextPromptParams params);
  std::string text() const;
  void setText(const std::string& text);
  void submit();
  Gtk::Widget& field() { return lines_ == 1 ? static_cast<Gtk::Widget&>(entry_) : static_cast<Gtk::Widget&>(view_); }

 private:
  TextPromptParams params_;
  int lines_;
  Gtk::Entry entry_;
  Gtk::TextView view_;
};

// The prompt titled `title` with "ذخیره", one line, at most 40 characters;
// none when dismissed.
Task<std::optional<std::string>> promptForText(const Gtk::Widget& context, std::string title, std::string initial);

// A thin bar with round ends: the neutral fill as track and the brand
// gradient over `fraction` (0..1) from the start edge.
class OrgFillBar : public Gtk::DrawingArea {
 public:
  OrgFillBar(double fraction, int height);
  double fraction() const { return fraction_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double fraction_;
};

// A text view on the soft background, between minLines and maxLines high
// (longer text scrolls), cut at maxLength characters; the placeholder shows
// while it is empty. The line height in pixels is kMultilineLineHeightPx.
inline constexpr int kMultilineLineHeightPx = 24;
Gtk::Box* makeMultilineField(Gtk::TextView& view, int minLines, int maxLines, std::optional<int> maxLength,
                             std::optional<std::string> placeholder = std::nullopt);
// A card of rows with a thin divider in the border colour between them.
Gtk::Widget* makeDividedCard(const std::vector<Gtk::Widget*>& rows);
// Two texts at the ends of a row.
Gtk::Widget* makeEndsRow(Gtk::Widget& start, Gtk::Widget& end);

}  // namespace talvero
