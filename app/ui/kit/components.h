// Cards, buttons, tones, badges, logos and tiles of the interface kit.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/ui/kit/kit_base.h"
#include "app/ui/theme/tone.h"

// Declares the composite widgets that screens are put together from, on top of the text, icon and
// ring primitives of kit_base.h. Widgets with many options take a parameter struct, so a caller
// sets just the fields that differ from the defaults. Taps travel as std::function values: the
// button classes store theirs and override on_clicked, the toolkit's own hook for a press.
// RsvgHandle is merely declared, which is enough for the pointer that ServiceLogo holds and keeps
// the librsvg header out of the files that include this one.
typedef struct _RsvgHandle RsvgHandle;

namespace talvero {

enum class CardVariant { normal, soft, brand };
enum class PanelButtonVariant { primary, quiet, ghost, danger };
enum class PanelButtonSize { sm, md };

// Field order is top, end, bottom, start, and the two factories fill the fields by position, so
// reordering them would silently swap sides.
struct Insets {
  int top = 20, end = 20, bottom = 20, start = 20;
  static Insets all(int v) { return {v, v, v, v}; }
  // Takes the horizontal inset first, although the fields start with the top: symmetric(16, 8)
  // gives top 8, end 16, bottom 8, start 16.
  static Insets symmetric(int horizontal, int vertical) { return {vertical, horizontal, vertical, horizontal}; }
};

struct PanelCardParams {
  Insets padding = Insets::all(20);
  std::optional<ColorRole> borderColor;
  double borderWidth = 1;
  std::function<void()> onTap;
  CardVariant variant = CardVariant::normal;
  int radius = 20;
};

class PanelCard : public Gtk::Box {
 public:
  // With onTap the card is a button (focusable, Enter and Space press it),
  // named by its first text unless named otherwise.
  PanelCard(Gtk::Widget& child, PanelCardParams params = {});
  // Refers to a member of the card, so the reference is valid only as long as the card is.
  Gtk::Widget& surface() { return surface_; }
  // The button that carries the tap; null without onTap.
  Gtk::Button* tapButton() { return press_; }

 private:
  Gtk::Box surface_;
  Gtk::Button* press_ = nullptr;
  std::function<void()> onTap_;
};

struct HeroCardParams {
  IconCode icon = icons::panel;
  Glib::ustring eyebrow, title;
  std::optional<Glib::ustring> text, note;
  Glib::ustring primaryLabel;
  std::function<void()> onPrimary;
  std::optional<Glib::ustring> secondaryLabel;
  std::function<void()> onSecondary;
};
Gtk::Widget* makeHeroCard(const HeroCardParams& params);

struct PanelButtonParams {
  Glib::ustring label;
  std::function<void()> onPressed;  // none: disabled
  PanelButtonVariant variant = PanelButtonVariant::primary;
  PanelButtonSize size = PanelButtonSize::md;
  std::optional<IconCode> icon;
  bool iconAfter = false;
  bool loading = false;
  bool expand = false;
  std::optional<ColorRole> color;  // quiet and ghost only
};

class PanelButton : public Gtk::Button {
 public:
  explicit PanelButton(PanelButtonParams params);
  void setLoading(bool loading);
  void setOnPressed(std::function<void()> onPressed);
  // Answers from the stored parameters, so params_.loading has to stay in step with what the
  // button shows.
  bool loading() const { return params_.loading; }
  ProgressRing& ring() { return ring_; }
  Gtk::Label& label() { return label_; }

 protected:
  void on_clicked() override;

 private:
  void rebuild();
  PanelButtonParams params_;
  // The row is declared before the label, ring and icon. Members are destroyed in reverse order,
  // so those three go before the row does.
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label label_;
  // Diameter 16 and stroke 2 give an arc of radius 16 / 2 - 2 / 2 = 7. Without the accent class
  // the ring draws in the colour it inherits from the button.
  ProgressRing ring_{16, 2, false};
  // Empty when there is no icon; Icon has no default constructor, so a plain member would always
  // need a glyph.
  std::optional<Icon> icon_;
};

class PanelIconButton : public Gtk::Button {
 public:
  PanelIconButton(IconCode icon, const Glib::ustring& tooltip, std::function<void()> onPressed,
                  Gtk::Widget* customIcon = nullptr);
  // May be null: the pointer starts that way, so check it before use.
  Icon* icon() { return icon_; }

 protected:
  void on_clicked() override;

 private:
  std::function<void()> onPressed_;
  Icon* icon_ = nullptr;
};

class Pill : public Gtk::Box {
 public:
  Pill(const Glib::ustring& label, Tone tone = Tone::neutral, bool dot = false,
       std::optional<IconCode> icon = std::nullopt);
};

struct NoticeParams {
  Tone tone = Tone::info;
  std::optional<Glib::ustring> title;
  Glib::ustring text;
  std::optional<Glib::ustring> boldText, tailText;
};
class Notice : public Gtk::Box {
 public:
  explicit Notice(const NoticeParams& params);
  static IconCode iconFor(Tone tone);
  // Dereferences paragraph_ unchecked, so the pointer must be set before the first call.
  Gtk::Label& paragraph() { return *paragraph_; }

 private:
  Gtk::Label* paragraph_ = nullptr;
};

class IconBadge : public Gtk::Box {
 public:
  IconBadge(IconCode icon, int size, std::optional<Paint> background = std::nullopt,
            std::optional<ColorRole> foreground = std::nullopt);
};

// A service's SVG logo drawn from memory (no base file, size cap), or its
// initials tile.
class ServiceLogo : public Gtk::DrawingArea {
 public:
  ServiceLogo(const std::optional<std::string>& svg, const std::string& serviceKey, const std::string& name, int size);
  ~ServiceLogo() override;
  // The handle doubles as the flag: non-null means that an SVG is held, null that there is none to
  // draw.
  bool showsSvg() const { return handle_ != nullptr; }
  const std::string& initials() const { return initials_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  RsvgHandle* handle_ = nullptr;
  std::string serviceKey_;
  std::string initials_;
  int size_;
};

struct OptionTileParams {
  std::optional<IconCode> icon;
  Glib::ustring title;
  std::optional<Glib::ustring> subtitle;
  Gtk::Widget* trailing = nullptr;
  std::function<void()> onTap;  // none: dimmed and inert
  bool selected = false;
};
// Of its parameters the tile has a field for the tap alone, and it declares no setters; title,
// subtitle and selection are given at construction.
class OptionTile : public Gtk::Button {
 public:
  explicit OptionTile(const OptionTileParams& params);

 protected:
  void on_clicked() override;

 private:
  std::function<void()> onTap_;
};

class Chevron : public Icon {
 public:
  Chevron();
};

Gtk::Widget* makeListRowCard(IconBadge* badge, const Glib::ustring& title, const Glib::ustring& subtitle,
                             std::function<void()> onTap);

}  // namespace talvero
