// The card that frames the login and profile-completion pages, the header
// row above it, and the error snack bar both pages use.
#pragma once

#include <gtkmm.h>

#include <array>
#include <functional>
#include <string>

#include "app/ui/theme/icons.h"

namespace talvero {

class Icon;

// Builds the application's logo at a size (the lead's AppLogo).
using LogoFactory = std::function<Gtk::Widget*(int size)>;

// The logo at 34 and the product name "تالورو" (17, heaviest weight).
Gtk::Widget* makeLoginHeaderRow(const LogoFactory& makeLogo);

// The header band: the brand gradient with the brand card's decorative
// circle, its top corners rounded like the card.
class LoginHeroBand : public Gtk::Box {
 public:
  explicit LoginHeroBand(int radius);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int radius_;
};

class LoginHero : public Gtk::Box {
 public:
  static constexpr int kRadius = 28;
  static constexpr int kBarAnimationMs = 200;

  LoginHero(const Glib::ustring& eyebrow, const Glib::ustring& title, const Glib::ustring& subtitle, int step,
            Gtk::Widget& body);
  ~LoginHero() override;

  void setSubtitle(const Glib::ustring& subtitle);
  // Bar i is solid when i <= step; the change fades over 200 ms.
  void setStep(int step);
  int step() const { return step_; }
  Gtk::Label& subtitle() { return *subtitle_; }
  // The opacity each bar is heading to.
  double barTarget(int i) const { return i <= step_ ? 1.0 : 0.25; }
  Gtk::Widget& bar(int i) { return *bars_[i]; }

 private:
  bool onTick();
  LoginHeroBand band_{LoginHero::kRadius};
  Gtk::Label* subtitle_ = nullptr;
  std::array<Gtk::Box*, 3> bars_{};
  int step_ = 0;
  sigc::connection animation_;
  gint64 animationStart_ = 0;
  std::array<double, 3> from_{};
};

// A 4-second danger snack bar with the text, when the page is still in a
// window's modal host.
void showLoginError(const Gtk::Widget& page, const Glib::ustring& text);

// An entry filter for the phone and code fields: Persian and Arabic-Indic
// digits become ASCII digits as they are typed or pasted; nothing else enters.
void acceptDigits(Gtk::Entry& entry);

// An entry with a button inside it at its end (the password's eye): a real
// button, after the entry in the focus order, named by its tooltip. The
// entry's direction is set before; the overlay takes it too.
class FieldWithEndButton : public Gtk::Overlay {
 public:
  FieldWithEndButton(Gtk::Entry& entry, IconCode icon, const Glib::ustring& tooltip, std::function<void()> onPressed);
  void setButton(IconCode icon, const Glib::ustring& tooltip);
  Gtk::Button& button() { return *button_; }

 protected:
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  Gtk::Entry& entry_;
  Gtk::Button* button_ = nullptr;
  Icon* icon_ = nullptr;
};

// Runs every child of the widget left to right (phone, code, contact fields).
void setLeftToRight(Gtk::Widget& widget);

}  // namespace talvero
