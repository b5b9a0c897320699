// Building blocks of the kit: styled text, icon glyphs and the progress ring.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/ui/theme/icons.h"
#include "app/ui/theme/palette.h"

namespace talvero {

// A palette role, optionally at an opacity: one of kPaintAlphaSteps (10, 12,
// 15 or 20 percent); another value takes the nearest step.
struct Paint {
  ColorRole role = ColorRole::text;
  int alphaPercent = 100;
  std::string cssClass(const char* prefix) const;  // "bg-dangerColor-a10"
};

struct TextStyle {
  double size = 14;
  int weight = 400;
  std::optional<ColorRole> color;  // none: the parent's colour
  double lineHeight = 0;           // 0: the font's own
  bool wrap = true;
  bool ellipsize = false;          // one line, cut with an ellipsis
  bool center = false;

  // Refinements of a role's style: textStyle(TextRole::body).in(ColorRole::mutedText).centered().
  TextStyle in(std::optional<ColorRole> role) const { return with([&](TextStyle& s) { s.color = role; }); }
  TextStyle weighted(int w) const { return with([&](TextStyle& s) { s.weight = w; }); }
  TextStyle spaced(double multiple) const { return with([&](TextStyle& s) { s.lineHeight = multiple; }); }
  TextStyle centered() const { return with([](TextStyle& s) { s.center = true; }); }
  TextStyle oneLine() const { return with([](TextStyle& s) { s.wrap = false; }); }
  TextStyle ellipsized() const { return with([](TextStyle& s) { s.wrap = false, s.ellipsize = true; }); }
  // A size of its own, for chrome drawn at the sizes of its design.
  TextStyle sized(double px) const { return with([&](TextStyle& s) { s.size = px; }); }

 private:
  template <class F>
  TextStyle with(F change) const {
    TextStyle copy = *this;
    change(copy);
    return copy;
  }
};

// The type scale. Pages name a role (and refine it), never a size.
enum class TextRole {
  display,     // 20, heaviest: a card's main title
  title,       // 18, heaviest: a screen or dialog title
  headline,    // 17, heaviest: the product name, a panel's title
  subtitle,    // 16, bold
  bodyStrong,  // 14, bold
  body,        // 14
  bodySmall,   // 13.5: paragraphs in cards and dialogs
  caption,     // 13
  captionStrong,  // 13, bold: a figure inside a caption line
  captionHeavy,   // 13, extra bold: a value beside its label
  label,       // 12.5, bold: eyebrows and field labels
  small,       // 12: notes under a line, field errors
  // Refinements of the scale for one use each.
  amount,           // 16, heaviest: the amount heading a history card
  price,            // 14, extra bold: a price or an amount in a row
  segment,          // 13.5, medium: a segmented choice
  segmentSelected,  // 13.5, extra bold: the chosen segment
  statLabel,        // 12.5, medium: the label over a statistic
  trackingCode,     // 12.5, semi-bold: a payment's tracking code
  fieldError,       // 12, medium: a form's error under its fields
  smallStrong,    // 12, bold: a chip's label
  smallHeavy,     // 12, extra bold: a step's number
  // The shell's chrome, drawn at the sizes of its design.
  windowTitle,         // 13.5, heaviest: the product name in the title bar
  titleBarCount,       // 11, extra bold: a count beside a title bar control
  appBarTitle,         // 15, extra bold: the app bar's page title
  menuUserName,        // 16, heaviest: the user's name on the menu sheet
  menuUserPhone,       // 12.5, medium: the phone under it
  railItem,            // 13.5, semi-bold: a rail destination
  railItemSelected,    // 13.5, extra bold: the current destination
  railItemCompact,     // 10.5, semi-bold: a destination of the narrow rail
  railItemCompactSelected,  // 10.5, extra bold
  navItem,             // 11, semi-bold: a bottom bar destination
  navItemSelected,     // 11, extra bold: the current one
  tabTitle,            // 12.5: a browser tab's title
  tabTitleCurrent,     // 12.5, extra bold: the current tab's
};
TextStyle textStyle(TextRole role);

// Plain text (never markup) with size, weight, line height and colour role.
Gtk::Label* makeText(const Glib::ustring& text, const TextStyle& style);
void styleLabel(Gtk::Label& label, const TextStyle& style);
void setColorRole(Gtk::Widget& widget, std::optional<ColorRole> role);
// A text view drawn on whatever frame holds it: no background of its own,
// its text in the colour role (the toolkit's own text colour would stay dark
// on a dark frame).
void clearTextView(Gtk::TextView& view, ColorRole text = ColorRole::text);

// A glyph of the icon font at a pixel size, in the widget's CSS colour
// (its role class, else the parent's colour).
class Icon : public Gtk::DrawingArea {
 public:
  Icon(IconCode code, int px, std::optional<ColorRole> color = std::nullopt);
  void setIcon(IconCode code);
  IconCode icon() const { return code_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  IconCode code_;
  int px_;
};

// Draws an icon glyph at a pixel size centred in a w x h box, in the
// context's current source.
void drawIconGlyph(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, IconCode code, int px, double w,
                   double h);

// A widget's frame-clock callback, held as a member of the widget it
// animates. Whichever goes first is safe: stopped or destroyed here, the
// callback leaves the widget; when the toolkit destroys the widget first
// (its container went), the callback is gone and this only forgets it.
class FrameTick {
 public:
  FrameTick() = default;
  FrameTick(const FrameTick&) = delete;
  FrameTick& operator=(const FrameTick&) = delete;
  ~FrameTick();

  // Calls onTick on every frame of widget until it answers false or stop();
  // a running tick is replaced.
  void start(Gtk::Widget& widget, std::function<bool()> onTick);
  void stop();
  bool running() const { return link_ != nullptr; }

 private:
  struct Link;
  static gboolean tick(GtkWidget* widget, GdkFrameClock* clock, gpointer data);
  static void forget(gpointer data);

  GtkWidget* widget_ = nullptr;
  guint id_ = 0;
  Link* link_ = nullptr;
};

// A spinning circular ring of the given diameter and stroke.
class ProgressRing : public Gtk::DrawingArea {
 public:
  // accent: accentColor; otherwise the parent's colour.
  ProgressRing(int size, double stroke, bool accent);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

 private:
  double stroke_;
  FrameTick tick_;
};

// Sets the same margin on the four sides.
void setMargins(Gtk::Widget& widget, int top, int end, int bottom, int start);

// A managed widget taken out of its container is not destroyed by gtkmm: these
// take it out and destroy it from the main loop (never inside a handler of
// its own, which may still be running).
void discardWidget(Gtk::Widget& widget);
void discardChildren(Gtk::Container& container);

// What a walk of a widget tree does after visiting a widget: go on into its
// children, pass them by, or end the walk.
enum class WalkStep { into, past, stop };
// Visits widget, then its descendants depth first in tree order, while
// visit answers into; true when a visit ended the walk with stop.
bool forEachDescendant(GtkWidget* widget, const std::function<WalkStep(GtkWidget*)>& visit);
bool forEachDescendant(Gtk::Widget& widget, const std::function<WalkStep(Gtk::Widget&)>& visit);

// The focused control inside a part of the window, told by what the user
// knows it by: its accessible name and its place among the visible controls
// of that name there. When the part is built again, its successor is found.
struct FocusMark {
  std::string name;
  int ordinal = 0;
};
// The mark of the window's focused control when it lies inside root (and
// has a name).
std::optional<FocusMark> markFocus(GtkWidget* root);
// The visible control inside root that the mark describes, or null.
GtkWidget* findMarked(GtkWidget* root, const FocusMark& mark);

// Keeps the focus across a rebuild of a part of the window: made before
// the part's children are discarded, it gives the focus, when it is then
// nowhere, to the rebuilt control of the same name and place.
class FocusKeeper {
 public:
  explicit FocusKeeper(Gtk::Widget& root);
  FocusKeeper(const FocusKeeper&) = delete;
  FocusKeeper& operator=(const FocusKeeper&) = delete;
  ~FocusKeeper();

 private:
  Gtk::Widget& root_;
  std::optional<FocusMark> mark_;
};

}  // namespace talvero
