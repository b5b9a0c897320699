#include "app/ui/theme/app_theme.h"

#include <locale>
#include <sstream>

#include "app/ui/theme/tone.h"

namespace talvero {

const char* themeClass(Brightness brightness) {
  return brightness == Brightness::dark ? "theme-dark" : "theme-light";
}

namespace {

// Writes rules whose selectors are all prefixed with the toplevel's class.
class ScopedRules {
 public:
  explicit ScopedRules(const char* scope) : scope_(std::string(".") + scope) {}
  void rule(const std::string& selectors, const std::string& body) {
    std::string out;
    std::size_t start = 0;
    while (start <= selectors.size()) {
      auto comma = selectors.find(',', start);
      std::string one = selectors.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      auto first = one.find_first_not_of(" \n");
      auto last = one.find_last_not_of(" \n");
      one = first == std::string::npos ? "" : one.substr(first, last - first + 1);
      if (!one.empty()) {
        if (!out.empty()) out += ",\n";
        // "window" and "tooltip" rules target the toplevel itself (a
        // tooltip is a toplevel of its own).
        std::string top = toplevelNode(one);
        if (!top.empty()) {
          out += top + scope_ + one.substr(top.size());
        } else {
          out += scope_ + " " + one;
        }
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    css_ << out << " {" << body << "}\n";
  }
  std::string str() const { return css_.str(); }

 private:
  static std::string toplevelNode(const std::string& selector) {
    for (std::string node : {"window", "tooltip"}) {
      if (selector.rfind(node, 0) != 0) continue;
      if (selector.size() == node.size() || std::string(" .:").find(selector[node.size()]) != std::string::npos) {
        return node;
      }
    }
    return {};
  }
  std::string scope_;
  std::ostringstream css_;
};

// Toolkit buttons with a label that are none of the kit's own buttons.
constexpr const char* kPlainTextButton = ":not(.panel-button):not(.hero-primary):not(.hero-secondary):not(.snack-action)";

std::string bg(const Color& c) { return "background-color: " + c.css() + "; background-image: none;"; }
std::string fg(const Color& c) { return "color: " + c.css() + ";"; }
// A length of the design (pixels at 96 dpi) in points: text sizes and the
// paddings around text follow the desktop's text scale.
std::string pt(double px) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << px * 0.75 << "pt";
  return out.str();
}
std::string overlay(const Color& c) { return "linear-gradient(" + c.css() + ", " + c.css() + ")"; }

// The rules of one brightness, built by palette area in a fixed order (a
// later rule wins over an earlier one of the same weight). The members keep
// the short names every rule reads.
class ThemeRules {
 public:
  explicit ThemeRules(Brightness brightness)
      : p(paletteFor(brightness)), dark(brightness == Brightness::dark), r(themeClass(brightness)) {}

  std::string build() {
    pageAndRoles();
    barsAndCards();
    heroCard();
    buttons();
    pillsAndBadges();
    tilesAndChrome();
    fieldsAndControls();
    layers();
    focusRing();
    shadowsAndSnacks();
    return r.str();
  }

 private:
  void pageAndRoles();
  void barsAndCards();
  void heroCard();
  void buttons();
  void pillsAndBadges();
  void tilesAndChrome();
  void fieldsAndControls();
  void layers();
  void focusRing();
  void shadowsAndSnacks();

  const PaletteRoles& p;
  const bool dark;
  const Color white = Color::hex(0xFFFFFF);
  const Color ink = Color::hex(0x17171E);
  const Color brand = kBrandPrimary;
  const Color barrier = Color::hex(0x140C28, 0.5);
  ScopedRules r;
};

// Page and text, and the palette roles by name.
void ThemeRules::pageAndRoles() {
  // Page and text.
  r.rule("window, .page-background", bg(p.pageBackground) + fg(p.text));
  r.rule("label selection", "background-color: " + p.accentSoft.css() + "; color: " + p.accentInk.css() + ";");

  // Palette roles by name, for text, icons and fills.
  for (ColorRole role : kAllColorRoles) {
    std::string name = colorRoleName(role);
    Color c = roleColor(p, role);
    r.rule(".fg-" + name + ", .fg-" + name + ":disabled", fg(c));
    r.rule(".bg-" + name, bg(c));
    r.rule(".border-" + name, "border-color: " + c.css() + ";");
    for (int a : kPaintAlphaSteps) {
      r.rule(".bg-" + name + "-a" + std::to_string(a), bg(c.withOpacity(c.a * a / 100.0)));
    }
  }
  r.rule(".bg-softGradient", "background-image: " + p.softGradient.css() + ";");
  r.rule(".bg-brandGradient", "background-image: " + brandGradient.css() + ";");
}

// The app bar, separators and cards.
void ThemeRules::barsAndCards() {
  // App bar.
  r.rule(".app-bar", bg(p.card) + fg(p.text) + "border-bottom: 1px solid " + p.border.css() + ";");
  r.rule(".app-bar .app-bar-title", fg(p.text));
  r.rule("separator", "background-color: " + p.border.css() + ";");

  // Cards.
  // Cards' blurred shadows are painted from a cache (card_shadow.h): here
  // only their room.
  r.rule(".panel-card", bg(p.card) + "border-color: " + p.border.css() + "; box-shadow: " + p.cardShadow.clear().css() + ";");
  r.rule(".panel-card.soft", "background-color: transparent; background-image: " + p.softGradient.css() + "; box-shadow: none;");
  for (ColorRole role : kAllColorRoles) {
    std::string name = colorRoleName(role);
    r.rule(".panel-card.border-" + name, "border-color: " + roleColor(p, role).css() + ";");
  }
  r.rule(".panel-card.brand",
         "background-color: transparent; border-color: transparent; box-shadow: " + brandCardGlow.clear().css() +
             "; background-image: radial-gradient(circle 90px at 40px 20px, rgba(255,255,255,0.08) 99.5%, "
             "rgba(255,255,255,0) 100%), " + brandGradient.css() + ";");
  r.rule("button.card-press:hover > .panel-card:not(.brand)", "background-image: " + overlay(p.text.withOpacity(0.03)) + ";");
  r.rule("button.card-press:active > .panel-card:not(.brand)", "background-image: " + overlay(p.accentColor.withOpacity(0.10)) + ";");
  r.rule("button.card-press:active > .panel-card.brand",
         "background-image: " + overlay(white.withOpacity(0.10)) + ", " + brandGradient.css() + ";");
}

// The hero card on the brand fill.
void ThemeRules::heroCard() {
  // Hero card.
  r.rule(".hero-icon", bg(white.withOpacity(0.15)) + fg(white));
  r.rule(".hero-eyebrow", fg(white.withOpacity(0.80)));
  r.rule(".hero-title", fg(white));
  r.rule(".hero-text", fg(white.withOpacity(0.90)));
  r.rule(".hero-note", fg(white.withOpacity(0.75)));
  r.rule("button.hero-primary", bg(white) + fg(kBrandDeep) + "border-color: transparent;");
  r.rule("button.hero-primary:active", "background-color: " + Color::hex(0xEDE7FF).css() + ";");
  r.rule("button.hero-secondary", "background-color: transparent; background-image: none;" + fg(white) +
                                      "border-color: " + white.withOpacity(0.40).css() + ";");
  r.rule("button.hero-secondary:active", bg(white.withOpacity(0.12)));
}

// The kit's buttons and the toolkit's plain ones.
void ThemeRules::buttons() {
  // Buttons.
  // The glow is painted from a cache under the button (card_shadow.h).
  r.rule("button.panel-button.primary", "background-color: " + brand.css() + "; background-image: " +
                                            brandGradient.css() + "; box-shadow: " + brandGlow.clear().css() + ";" + fg(white));
  r.rule("button.panel-button.primary:hover", "background-image: " + overlay(white.withOpacity(0.08)) + ", " + brandGradient.css() + ";");
  r.rule("button.panel-button.primary:active", "background-image: " + overlay(white.withOpacity(0.12)) + ", " + brandGradient.css() + ";");
  r.rule("button.panel-button.primary:disabled", "box-shadow: none;");
  r.rule("button.panel-button.quiet", bg(p.card) + fg(p.accentColor) + "border: 1px solid " + p.border.css() + ";");
  r.rule("button.panel-button.quiet:hover", "background-image: " + overlay(p.accentColor.withOpacity(0.05)) + ";");
  r.rule("button.panel-button.quiet:active", "background-image: " + overlay(p.accentColor.withOpacity(0.10)) + ";");
  r.rule("button.panel-button.ghost", "background-color: transparent; background-image: none;" + fg(p.mutedText));
  r.rule("button.panel-button.ghost:hover", bg(p.softBackground));
  r.rule("button.panel-button.ghost:active", bg(p.accentSoft));
  r.rule("button.panel-button.danger", bg(p.dangerColor) + fg(dark ? ink : white));
  r.rule("button.panel-button.danger:active", "background-image: " + overlay(white.withOpacity(0.12)) + ";");
  // An explicit content colour applies to quiet and ghost buttons only.
  for (ColorRole role : kAllColorRoles) {
    std::string name = colorRoleName(role);
    Color c = roleColor(p, role);
    r.rule("button.panel-button.quiet.content-" + name + ", button.panel-button.ghost.content-" + name, fg(c));
    r.rule("button.panel-button.quiet.content-" + name + ":active", "background-image: " + overlay(c.withOpacity(0.10)) + ";");
  }
  r.rule("button.panel-icon-button", "background-color: transparent; background-image: none;" + fg(p.mutedText));
  r.rule("button.panel-icon-button:hover", bg(p.softBackground));
  r.rule("button.panel-icon-button:active",
         bg(dark ? Color::hex(0x865CFF, 0.15) : Color::hex(0xEDE7FF, 0.70)));

  // Toolkit buttons that are not the kit's.
  r.rule("button.text-button" + std::string(kPlainTextButton),
         "background-color: transparent; background-image: none; border-color: transparent; box-shadow: none;" +
             fg(p.accentColor));
  r.rule("button.text-button" + std::string(kPlainTextButton) + ":hover", bg(p.softBackground));
}

// Pills, notices and icon badges by tone and role.
void ThemeRules::pillsAndBadges() {
  // Pills and notices.
  for (Tone tone : kAllTones) {
    std::string t = toneName(tone);
    Color c = toneColor(tone, p);
    std::string fill;
    switch (tone) {
      case Tone::neutral: fill = bg(p.neutralFill); break;
      case Tone::accent: fill = bg(p.accentSoft); break;
      case Tone::brand:
        fill = "background-color: " + brand.css() + "; background-image: " + brandGradient.css() +
               "; box-shadow: " + brandGlow.css() + ";";
        break;
      default: fill = bg(c.withOpacity(0.10)); break;
    }
    r.rule(".pill.tone-" + t, fill + fg(c));
    r.rule(".pill.tone-" + t + " .pill-dot", bg(c));
    Color noticeFg = c, noticeBg = c.withOpacity(0.10);
    if (tone == Tone::info || tone == Tone::accent) {
      noticeFg = p.accentInk;
      noticeBg = dark ? Color::hex(0x865CFF, 0.15) : Color::hex(0xF5F1FF);
    }
    r.rule(".notice.tone-" + t, bg(noticeBg) + fg(noticeFg));
    r.rule(".notice.tone-" + t + " label", fg(noticeFg));
  }

  // Badges: the default roles, then the caller's roles, which must win over
  // the default (one class more than it).
  r.rule(".icon-badge", bg(p.badgeBackground) + fg(p.badgeForeground));
  for (ColorRole role : kAllColorRoles) {
    std::string name = colorRoleName(role);
    Color c = roleColor(p, role);
    r.rule(".icon-badge.fg-" + name, fg(c));
    r.rule(".icon-badge.bg-" + name, bg(c));
    for (int a : kPaintAlphaSteps) {
      r.rule(".icon-badge.bg-" + name + "-a" + std::to_string(a), bg(c.withOpacity(c.a * a / 100.0)));
    }
  }
}

// Tiles, states, and the panel shell's bars and rail.
void ThemeRules::tilesAndChrome() {
  // Tiles, states and bars.
  r.rule("button.option-tile", bg(p.softBackground) + "border: 1px solid " + p.border.css() + ";");
  r.rule("button.option-tile.selected", bg(p.accentSoft) + "border: 1.5px solid " + p.accentColor.css() + ";");
  r.rule("button.option-tile:hover:not(:disabled)", "background-image: " + overlay(p.text.withOpacity(0.03)) + ";");
  r.rule("button.option-tile:active", "background-image: " + overlay(p.accentColor.withOpacity(0.10)) + ";");
  r.rule(".empty-state-icon", "background-image: " + p.softGradient.css() + ";" + fg(p.accentColor));
  // Panel shell chrome: the bottom bar's pill and the rail items.
  r.rule(".nav-pill.selected", "background-image: " + brandGradient.css() +
                                   "; box-shadow: " + Shadow{kBrandPrimary.withOpacity(0.25), 0, 4, 10}.css() + ";");
  r.rule(".rail-item.hovered", "background-color: " + p.softBackground.css() + ";");
  r.rule(".rail-item.selected", "background-color: transparent; background-image: " + brandGradient.css() +
                                    "; box-shadow: " + brandGlow.css() + ";");
  r.rule(".accent-bar", "background-color: " + brand.css() + "; background-image: " + brandGradient.css() + ";");
  r.rule(".sheet-handle", bg(p.strongBorder));
  r.rule(".meta-row", bg(p.softBackground));
  r.rule(".progress-ring", fg(p.accentColor));
  r.rule(".service-logo", fg(p.text));
}

// Fields, progress, switches, tooltips and scrollbars.
void ThemeRules::fieldsAndControls() {
  // Fields.
  r.rule("entry", bg(p.softBackground) + fg(p.text) + "border: 1px solid " + p.border.css() +
                      "; box-shadow: none; caret-color: " + p.accentColor.css() + ";");
  r.rule("entry:focus", "border-color: " + p.accentColor.css() + ";");
  r.rule("entry.error, entry.error:focus", "border-color: " + p.dangerColor.css() + ";");
  r.rule("entry:disabled", "opacity: 0.6;");
  r.rule("entry image", fg(p.subtleText));
  r.rule("entry placeholder", fg(p.mutedText));
  r.rule("entry selection", "background-color: " + p.accentColor.withOpacity(0.3).css() + "; color: " + p.text.css() + ";");

  // Progress, switches, tooltips.
  r.rule("progressbar trough", bg(p.accentColor.withOpacity(0.22)) + "border: none;");
  r.rule("progressbar progress", bg(p.accentColor) + "border: none;");
  r.rule("spinner", fg(p.accentColor));
  r.rule("switch", bg(dark ? p.neutralFill : p.strongBorder) + "border: none;");
  r.rule("switch:checked", bg(brand));
  r.rule("switch:disabled", bg(p.neutralFill));
  r.rule("switch slider", bg(dark ? p.mutedText : white) + "border: none; box-shadow: none;");
  r.rule("switch:checked slider", bg(white));
  r.rule("tooltip, tooltip.background", bg(dark ? white : Color::hex(0x1C1726)) + "border: none;");
  r.rule("tooltip label", fg(dark ? Color::hex(0x1C1726) : white));
  r.rule("scrollbar slider", bg(p.strongBorder));
  r.rule("scrollbar", "background-color: transparent; border: none;");
}

// The navigator's barrier, dialogs and sheets.
void ThemeRules::layers() {
  // Navigator, dialogs, sheets and snacks.
  r.rule(".modal-barrier", bg(barrier));
  r.rule(".dialog-surface", bg(p.card) + "border: 1px solid " + p.border.css() +
                                "; box-shadow: 0px 8px 24px rgba(0,0,0,0.26);");
  r.rule(".sheet-surface", bg(p.card) + "box-shadow: 0px -4px 24px rgba(0,0,0,0.18);");
  r.rule(".loading-box", bg(p.card));
}

// The keyboard focus ring.
void ThemeRules::focusRing() {
  // Keyboard focus, only while the window shows it. Fields keep their own
  // focused border (one more pixel of it); buttons on the brand fill and
  // cards get the ring outside with a gap; the rest an inner ring.
  const std::string kb = std::string("window.") + kFocusVisibleClass + " ";
  const std::string ring = std::to_string(kFocusRingPx) + "px " + p.accentColor.css();
  const std::string innerRing = "inset 0 0 0 " + ring;
  // The toolkit paints a list of shadows in order, each over the one before:
  // the ring goes after the surface's own shadow, the gap after the ring.
  const std::string outerRing =
      "0 0 0 " + std::to_string(2 * kFocusRingPx) + "px " + p.accentColor.css() + ", 0 0 0 " +
      std::to_string(kFocusRingPx) + "px " + p.pageBackground.css();
  r.rule(kb + "entry:focus", "box-shadow: inset 0 0 0 1px " + p.accentColor.css() + ";");
  r.rule(kb + "entry.error:focus", "box-shadow: inset 0 0 0 1px " + p.dangerColor.css() + ";");
  r.rule(kb + "*:focus, " + kb + ":focus > .rail-item, " + kb + ":focus > .nav-item",
         "box-shadow: " + innerRing + ";");
  r.rule(kb + "textview:focus, " + kb + "label:focus, " + kb + "webkitwebview:focus", "box-shadow: none;");
  r.rule(kb + "button.panel-button.primary:focus",
         "background-image: " + overlay(white.withOpacity(0.10)) + ", " + brandGradient.css() + "; box-shadow: " +
             brandGlow.clear().css() + ", " + outerRing + ";");
  r.rule(kb + "button.hero-primary:focus, " + kb + "button.hero-secondary:focus, " + kb + "button.panel-button.danger:focus",
         "box-shadow: " + outerRing + ";");
  r.rule(kb + ".rail-item.selected:focus, " + kb + ":focus > .rail-item.selected",
         "box-shadow: " + brandGlow.css() + ", inset 0 0 0 " + std::to_string(2 * kFocusRingPx) + "px " + p.card.css() +
             ", " + innerRing + ";");
  // A tappable surface inside a bare button carries the ring itself.
  r.rule(kb + "button.card-press:focus", "box-shadow: none;");
  r.rule(kb + "button.card-press:focus > .pill", "box-shadow: " + innerRing + ";");
  r.rule(kb + "button.card-press:focus > .panel-card", "box-shadow: " + p.cardShadow.clear().css() + ", " + outerRing + ";");
  r.rule(kb + "button.card-press:focus > .panel-card.brand", "box-shadow: " + brandCardGlow.clear().css() + ", " + outerRing + ";");
  r.rule(kb + "button.card-press:focus > .panel-card.soft", "box-shadow: " + outerRing + ";");
  r.rule(kb + "switch:focus", "box-shadow: 0 0 0 " + ring + ";");
  r.rule("label link:focus, label:focus, checkbutton:focus, radiobutton:focus",
         "outline-color: " + p.accentColor.css() + ";");
}

// Shadow roles and snacks, last.
void ThemeRules::shadowsAndSnacks() {
  // Shadow roles, after every surface rule so that they win over a surface's
  // own shadow.
  r.rule(".shadow-raisedShadow", "box-shadow: " + p.raisedShadow.css() + ";");
  r.rule(".panel-card.shadow-raisedShadow", "box-shadow: " + p.raisedShadow.clear().css() + ";");
  r.rule(".snack", bg(dark ? white : Color::hex(0x1C1726)) + "box-shadow: 0px 4px 12px rgba(0,0,0,0.25);");
  r.rule(".snack.snack-danger", bg(p.dangerColor));
  r.rule(".snack label", fg(dark ? Color::hex(0x1C1726) : white));
  r.rule(".snack button.snack-action, .snack button.snack-action label", fg(dark ? brand : Color::hex(0xB49BFF)));
}

}  // namespace

std::string buildAppTheme(Brightness brightness) { return ThemeRules(brightness).build(); }

std::string lightTheme() { return buildAppTheme(Brightness::light); }
std::string darkTheme() { return buildAppTheme(Brightness::dark); }

// One stream of fixed rules, read top to bottom like the stylesheet it
// writes (a later rule wins); split, its order would be harder to see.
std::string baseStylesheet() {
  const std::string t = std::to_string(kThemeTransitionMs) + "ms";
  std::ostringstream css;
  css << "* { font-family: \"Vazirmatn\"; }\n"
      // Theme switch and state changes fade over the same time.
      << "window, .page-background, label, .panel-card, button.panel-button, button.panel-icon-button, "
         "button.option-tile, .pill, .notice, .icon-badge, .app-bar, .dialog-surface, .sheet-surface, "
         ".snack, .meta-row, .sheet-handle, .empty-state-icon, entry, .progress-ring, .service-logo "
         "{ transition: all " << t << " " << kThemeTransitionCurve << "; }\n"
      << ".app-bar { min-height: 60px; padding: 0 12px; }\n"
      << ".panel-card { border-style: solid; border-width: 1px; }\n"
      << ".panel-card.soft, .panel-card.brand { border-width: 0; }\n"
      << ".panel-card.soft.has-border { border-width: 1px; }\n"
      << ".panel-card.bw-2 { border-width: 1.5px; }\n"
      << ".r-12 { border-radius: 12px; } .r-14 { border-radius: 14px; } .r-16 { border-radius: 16px; }\n"
      << ".r-20 { border-radius: 20px; } .r-24 { border-radius: 24px; } .r-28 { border-radius: 28px; }\n"
      << "button.card-press { padding: 0; margin: 0; border: none; background: none; box-shadow: none; "
         "min-height: 0; min-width: 0; outline-width: 0; }\n"
      // Focus shows as a ring of the theme (box-shadow under the window's
      // focus-visible class); the toolkit's dashed outline stays off, except
      // for links and labels, which have no box of their own.
      << "button, switch, entry, .rail-item, .nav-item { outline-width: 0; }\n"
      << "label link:focus, label:focus, checkbutton:focus, radiobutton:focus { outline-style: solid; "
         "outline-width: " << kFocusRingPx << "px; outline-offset: 1px; }\n"
      << "button.panel-button, button.panel-icon-button, button.option-tile, button.hero-primary, "
         "button.hero-secondary { border: none; box-shadow: none; text-shadow: none; -gtk-icon-shadow: none; "
         "outline-offset: -2px; }\n"
      << "button.panel-button.size-sm { min-height: 40px; padding: 0 " << pt(14) << "; border-radius: 12px; }\n"
      << "button.panel-button.size-md { min-height: 48px; padding: 0 " << pt(20) << "; border-radius: 16px; }\n"
      << "button.panel-button.quiet { border-style: solid; border-width: 1px; }\n"
      << "button.panel-button:disabled, button.option-tile:disabled { opacity: 0.5; }\n"
      << "button.panel-button label, button.panel-button:disabled label { color: inherit; }\n"
      << "button.panel-icon-button { min-width: 44px; min-height: 44px; padding: 0; border-radius: 14px; }\n"
      << "button.hero-primary, button.hero-secondary { padding: " << pt(14) << " " << pt(22) << "; border-radius: 16px; min-height: 0; }\n"
      << "button.text-button" << kPlainTextButton << ", button.text-button" << kPlainTextButton
      << " label { font-size: " << pt(13) << "; font-weight: 800; text-shadow: none; }\n"
      << "button.text-button" << kPlainTextButton
      << " { min-width: 44px; min-height: 44px; border-radius: 16px; padding: 0 " << pt(12) << "; }\n"
      << "button.snack-action { min-height: 0; padding: " << pt(4) << " " << pt(10) << "; border: none; border-radius: 12px; "
         "background: none; box-shadow: none; text-shadow: none; font-weight: 800; }\n"
      << "button.hero-secondary { border-style: solid; border-width: 1px; }\n"
      << ".pill { border-radius: 999px; padding: " << pt(2) << " " << pt(10) << "; }\n"
      << ".pill-dot { min-width: 6px; min-height: 6px; border-radius: 3px; }\n"
      << ".notice { border-radius: 16px; padding: " << pt(14) << " " << pt(16) << "; }\n"
      << ".icon-badge { border-radius: 12px; }\n"
      << ".hero-icon { border-radius: 20px; min-width: 48px; min-height: 48px; }\n"
      << "button.option-tile { border-radius: 16px; padding: " << pt(12) << " " << pt(14) << "; min-height: 0; }\n"
      << ".empty-state-icon { border-radius: 20px; min-width: 64px; min-height: 64px; }\n"
      << ".nav-pill { min-width: 36px; min-height: 30px; border-radius: 999px; background-image: none; "
         "box-shadow: none; transition: all " << kNavItemTransitionMs << "ms " << kNavItemTransitionCurve << "; }\n"
      << ".nav-pill.selected { min-width: 52px; }\n"
      << ".nav-item label { transition: all " << kNavItemTransitionMs << "ms " << kNavItemTransitionCurve << "; }\n"
      << ".rail-item { border-radius: 16px; background-color: transparent; background-image: none; "
         "box-shadow: none; transition: all " << kRailItemTransitionMs << "ms linear; }\n"
      << ".accent-bar { min-width: 5px; border-radius: 999px; }\n"
      << ".sheet-handle { min-width: 40px; min-height: 4px; border-radius: 2px; }\n"
      << ".meta-row { border-radius: 16px; padding: " << pt(12) << " " << pt(16) << "; }\n"
      << "entry { border-radius: 16px; padding: " << pt(14) << " " << pt(16) << "; min-height: 0; }\n"
      << ".dialog-surface { border-radius: 28px; }\n"
      << ".sheet-surface { border-radius: 28px 28px 0 0; }\n"
      << ".loading-box { border-radius: 20px; min-width: 72px; min-height: 72px; }\n"
      << ".snack { border-radius: 16px; padding: " << pt(14) << " " << pt(18) << "; }\n"
      << "tooltip, tooltip.background { border-radius: 10px; }\n"
      << "tooltip label { font-size: " << pt(12) << "; }\n"
      << "switch { border-radius: 999px; }\n"
      << "switch slider { border-radius: 999px; min-width: 20px; min-height: 20px; }\n";
  return css.str();
}

std::string appStylesheet() { return baseStylesheet() + lightTheme() + darkTheme(); }

}  // namespace talvero
