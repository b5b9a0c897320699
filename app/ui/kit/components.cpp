/*
 * Builds the shared GTK widgets of the pages: cards, buttons, pills, notices, badges, logos and
 * list rows. Looks come mainly from style classes chosen out of the parameters, while the code
 * sets structure, sizes and accessible names. Child widgets are mostly managed, so the container
 * they are packed into owns them; PanelButton instead keeps its parts as members and packs them
 * anew when its state changes. ServiceLogo draws itself, using librsvg when it can and coloured
 * initials otherwise.
 */
#include "app/ui/kit/components.h"

#include "app/ui/kit/paint.h"

#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>

#include "app/ui/kit/kit_logic.h"
#include "app/ui/kit/layout.h"

namespace talvero {

namespace {

// Snaps a radius to the nearest step, since the result names a class and not a free value. A tie
// keeps the earlier choice, and the search starts at 20: 13 gives r-12, 18 gives r-20, and 100
// gives r-28.
std::string radiusClass(int radius) {
  const int steps[] = {12, 14, 16, 20, 24, 28};
  int best = 20;
  for (int s : steps) {
    if (std::abs(s - radius) < std::abs(best - radius)) best = s;
  }
  return "r-" + std::to_string(best);
}

void applyInsets(Gtk::Widget& w, const Insets& in) { setMargins(w, in.top, in.end, in.bottom, in.start); }

// librsvg (1.8 MB resident once mapped and relocated) is opened with the first
// service logo that carries an SVG, not with the program: most pages, the
// login page among them, draw none. Null when it cannot be opened.
struct Rsvg {
  // The pointer types are taken from the header's declarations, so calls are type checked although
  // the functions are looked up at run time.
  decltype(&rsvg_handle_new_from_data) newFromData;
  decltype(&rsvg_handle_set_stylesheet) setStylesheet;
  decltype(&rsvg_handle_render_document) renderDocument;
};

// The lookup runs once per process and its result is kept, null included, so a failed opening is
// not tried again. Later callers get the same pointer.
const Rsvg* rsvg() {
  static const Rsvg* const loaded = []() -> const Rsvg* {
    void* library = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    Rsvg functions{
        reinterpret_cast<decltype(&rsvg_handle_new_from_data)>(dlsym(library, "rsvg_handle_new_from_data")),
        reinterpret_cast<decltype(&rsvg_handle_set_stylesheet)>(dlsym(library, "rsvg_handle_set_stylesheet")),
        reinterpret_cast<decltype(&rsvg_handle_render_document)>(dlsym(library, "rsvg_handle_render_document")),
    };
    // An older librsvg may lack one of these functions; a partial table counts as no library, so
    // callers need to check just the one pointer.
    if (!functions.newFromData || !functions.setStylesheet || !functions.renderDocument) return nullptr;
    return new Rsvg(functions);  // for the process, like the library
  }();
  return loaded;
}

}  // namespace

// The padding is put on the child as margins. With an onTap the whole surface goes inside a
// button, which brings keyboard focus and activation; without one the surface is packed directly
// and takes no clicks. The choice is made here once, from the callback passed in.
PanelCard::PanelCard(Gtk::Widget& child, PanelCardParams params)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), surface_(Gtk::ORIENTATION_VERTICAL), onTap_(std::move(params.onTap)) {
  auto ctx = surface_.get_style_context();
  ctx->add_class("panel-card");
  ctx->add_class(radiusClass(params.radius));
  if (params.variant == CardVariant::soft) ctx->add_class("soft");
  if (params.variant == CardVariant::brand) ctx->add_class("brand");
  // A brand card ignores borderColor. A soft card needs the extra has-border class beside the
  // colour class.
  if (params.variant != CardVariant::brand && params.borderColor) {
    ctx->add_class(std::string("border-") + colorRoleName(*params.borderColor));
    if (params.variant == CardVariant::soft) ctx->add_class("has-border");
  }
  // Widths fall into two groups: 1 keeps the normal border, and 1.5 gets bw-2.
  if (params.borderWidth > 1.2) ctx->add_class("bw-2");
  applyInsets(child, params.padding);
  surface_.pack_start(child, true, true);
  if (onTap_) {
    auto* press = press_ = Gtk::make_managed<Gtk::Button>();
    press->get_style_context()->add_class("card-press");
    press->set_relief(Gtk::RELIEF_NONE);
    press->add(surface_);
    press->signal_clicked().connect([this] {
      if (onTap_) onTap_();
    });
    pack_start(*press, true, true);
  } else {
    pack_start(surface_, true, true);
  }
  show_all_children();
}

// Returns a managed card, owned by the container it is added to. Missing or empty text leaves no
// gap, whereas a note that is present but empty still adds its label and top margin.
Gtk::Widget* makeHeroCard(const HeroCardParams& p) {
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  auto* square = Gtk::make_managed<Gtk::Box>();
  square->get_style_context()->add_class("hero-icon");
  square->set_valign(Gtk::ALIGN_START);
  square->pack_start(*Gtk::make_managed<Icon>(p.icon, 24), true, true);
  row->pack_start(*square, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* eyebrow = makeText(p.eyebrow, {13, 700, std::nullopt});
  eyebrow->get_style_context()->add_class("hero-eyebrow");
  auto* title = makeText(p.title, {18, 900, std::nullopt});
  title->get_style_context()->add_class("hero-title");
  title->set_margin_top(2);
  column->pack_start(*eyebrow, false, false);
  column->pack_start(*title, false, false);
  if (p.text && !p.text->empty()) {
    auto* text = makeText(*p.text, {13.5, 400, std::nullopt, 1.8});
    text->get_style_context()->add_class("hero-text");
    text->set_margin_top(6);
    column->pack_start(*text, false, false);
  }
  if (p.note) {
    auto* note = makeText(*p.note, {12, 400, std::nullopt});
    note->get_style_context()->add_class("hero-note");
    note->set_margin_top(6);
    column->pack_start(*note, false, false);
  }
  row->pack_start(*column, true, true);
  content->pack_start(*row, false, false);
  auto* actions = Gtk::make_managed<WrapRow>(8);
  actions->set_margin_top(18);
  // Moves the callback into the click handler, so the button does not depend on the parameters
  // after this function returns. An empty callback leaves a button that can be pressed and does
  // nothing.
  auto addAction = [&](const Glib::ustring& label, std::function<void()> fn, const char* cls, int weight) {
    auto* b = Gtk::make_managed<Gtk::Button>();
    b->get_style_context()->add_class(cls);
    b->add(*makeText(label, {14, weight, std::nullopt, 0, false}));
    b->signal_clicked().connect([fn = std::move(fn)] {
      if (fn) fn();
    });
    actions->add(*b);
  };
  addAction(p.primaryLabel, p.onPrimary, "hero-primary", 800);
  if (p.secondaryLabel) addAction(*p.secondaryLabel, p.onSecondary, "hero-secondary", 700);
  content->pack_start(*actions, false, false);
  PanelCardParams params;
  params.variant = CardVariant::brand;
  // Matches a step of radiusClass exactly, so the card gets r-28.
  params.radius = 28;
  auto* card = Gtk::make_managed<PanelCard>(*content, params);
  card->show_all();
  return card;
}

// Styles the fixed parts once and leaves their packing and the sensitivity to rebuild, which runs
// last because it needs the label and icon ready. Later changes go through setLoading and
// setOnPressed, which call rebuild again.
PanelButton::PanelButton(PanelButtonParams params) : params_(std::move(params)) {
  auto ctx = get_style_context();
  ctx->add_class("panel-button");
  switch (params_.variant) {
    case PanelButtonVariant::primary: ctx->add_class("primary"); break;
    case PanelButtonVariant::quiet: ctx->add_class("quiet"); break;
    case PanelButtonVariant::ghost: ctx->add_class("ghost"); break;
    case PanelButtonVariant::danger: ctx->add_class("danger"); break;
  }
  ctx->add_class(params_.size == PanelButtonSize::sm ? "size-sm" : "size-md");
  if (params_.color) ctx->add_class(std::string("content-") + colorRoleName(*params_.color));
  label_.set_text(params_.label);
  styleLabel(label_, {params_.size == PanelButtonSize::sm ? 13.0 : 14.0, 800, std::nullopt, 1.4, false, true});
  label_.set_xalign(0.5f);
  // Created once and kept while the ring takes its place, so it can return after loading.
  if (params_.icon) icon_.emplace(*params_.icon, 17);
  row_.set_halign(Gtk::ALIGN_CENTER);
  row_.set_valign(Gtk::ALIGN_CENTER);
  add(row_);
  if (params_.expand) {
    set_hexpand(true);
    set_halign(Gtk::ALIGN_FILL);
  } else {
    set_halign(Gtk::ALIGN_START);
  }
  set_valign(Gtk::ALIGN_CENTER);
  get_accessible()->set_name(params_.label);
  // The accessible name follows the label when a page changes it.
  label_.property_label().signal_changed().connect([this] { get_accessible()->set_name(label_.get_text()); });
  rebuild();
}

// Empties the row and packs the parts the current state needs. The label, ring and icon are
// members, so removing them from the row does not destroy them and they can be packed again.
void PanelButton::rebuild() {
  for (auto* child : row_.get_children()) row_.remove(*child);
  // Loading comes first: the ring takes the icon's place, and it stands before the label even when
  // iconAfter is set.
  if (params_.loading) {
    row_.pack_start(ring_, false, false);
    row_.pack_start(label_, false, false);
  } else if (icon_ && params_.iconAfter) {
    row_.pack_start(label_, false, false);
    row_.pack_start(*icon_, false, false);
  } else if (icon_) {
    row_.pack_start(*icon_, false, false);
    row_.pack_start(label_, false, false);
  } else {
    row_.pack_start(label_, false, false);
  }
  // A button without a callback is greyed out just like a loading one, so a page can disable it by
  // passing an empty function to setOnPressed.
  set_sensitive(params_.onPressed && !params_.loading);
  row_.show_all();
}

void PanelButton::setLoading(bool loading) {
  params_.loading = loading;
  rebuild();
}

void PanelButton::setOnPressed(std::function<void()> onPressed) {
  params_.onPressed = std::move(onPressed);
  rebuild();
}

void PanelButton::on_clicked() {
  // Repeats the test behind the sensitivity because clicked can also be emitted from code, which
  // an insensitive button does not prevent.
  if (params_.loading || !params_.onPressed) return;
  auto fn = params_.onPressed;  // the callback may replace the button's state
  fn();
}

// A customIcon replaces the icon code, which is then ignored. The button shows no text, so the
// tooltip also serves as its accessible name.
PanelIconButton::PanelIconButton(IconCode icon, const Glib::ustring& tooltip, std::function<void()> onPressed,
                                 Gtk::Widget* customIcon)
    : onPressed_(std::move(onPressed)) {
  get_style_context()->add_class("panel-icon-button");
  set_tooltip_text(tooltip);
  get_accessible()->set_name(tooltip);
  if (customIcon) {
    add(*customIcon);
  } else {
    icon_ = Gtk::make_managed<Icon>(icon, 21);
    add(*icon_);
  }
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  show_all_children();
}

void PanelIconButton::on_clicked() {
  if (onPressed_) onPressed_();
}

// The dot and the icon are independent; with both, the dot comes first. Start alignment keeps the
// pill at its natural width instead of stretching it across the row.
Pill::Pill(const Glib::ustring& label, Tone tone, bool dot, std::optional<IconCode> icon)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  auto ctx = get_style_context();
  ctx->add_class("pill");
  ctx->add_class(std::string("tone-") + toneName(tone));
  if (dot) {
    auto* d = Gtk::make_managed<Gtk::Box>();
    d->get_style_context()->add_class("pill-dot");
    d->set_size_request(6, 6);
    d->set_valign(Gtk::ALIGN_CENTER);
    d->set_margin_end(5);
    pack_start(*d, false, false);
  }
  if (icon) {
    auto* i = Gtk::make_managed<Icon>(*icon, 12);
    i->set_margin_end(4);
    pack_start(*i, false, false);
  }
  pack_start(*makeText(label, {12, 700, std::nullopt, 1.7, false, true}), false, false);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  show_all_children();
}

// Tones without a case of their own share the info icon, so a new tone still gets one.
IconCode Notice::iconFor(Tone tone) {
  switch (tone) {
    case Tone::success: return icons::noticeSuccess;
    case Tone::warning: return icons::noticeWarning;
    case Tone::danger: return icons::noticeDanger;
    default: return icons::noticeInfo;
  }
}

Notice::Notice(const NoticeParams& p) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
  auto ctx = get_style_context();
  ctx->add_class("notice");
  ctx->add_class(std::string("tone-") + toneName(p.tone));
  auto* icon = Gtk::make_managed<Icon>(iconFor(p.tone), 18);
  // Held at the top with a small margin, so the icon stays beside the first line when the
  // paragraph wraps.
  icon->set_valign(Gtk::ALIGN_START);
  icon->set_margin_top(3);
  pack_start(*icon, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  if (p.title) {
    auto* title = makeText(*p.title, {13.5, 800, std::nullopt, 1.8});
    title->set_margin_bottom(2);
    column->pack_start(*title, false, false);
  }
  // One paragraph: text, then the bold part, then the tail; attributes by
  // byte range, never markup.
  std::string text = p.text;
  // Pango counts attribute ranges in UTF-8 bytes, not letters, and size() of a std::string gives
  // bytes. With the text "سلام " the bold part starts at 9 (four letters of two bytes and a
  // space), and a bold "۵٪" ends at 13.
  std::size_t boldStart = text.size();
  if (p.boldText) text += std::string(*p.boldText);
  std::size_t boldEnd = text.size();
  if (p.tailText) text += std::string(*p.tailText);
  paragraph_ = makeText(text, {13.5, 500, std::nullopt, 1.8});
  // False for a missing or an empty bold part, which leaves the label's attributes as makeText set
  // them.
  if (boldEnd > boldStart) {
    // The list returned by the label belongs to the label, so the change is made on a copy, which
    // keeps the existing attributes.
    PangoAttrList* attrs = pango_attr_list_copy(gtk_label_get_attributes(paragraph_->gobj()));
    PangoAttribute* bold = pango_attr_weight_new(static_cast<PangoWeight>(800));
    bold->start_index = static_cast<guint>(boldStart);
    bold->end_index = static_cast<guint>(boldEnd);
    // The list takes ownership of the attribute, so bold is not freed here. The label takes its
    // own reference to the list, and the unref below drops ours.
    pango_attr_list_insert(attrs, bold);
    gtk_label_set_attributes(paragraph_->gobj(), attrs);
    pango_attr_list_unref(attrs);
  }
  column->pack_start(*paragraph_, false, false);
  pack_start(*column, true, true);
  show_all_children();
}

// The icon gets half the badge's size in whole pixels: 38 gives 19, and so does 39. A missing
// background or foreground adds no class and leaves the colour to the stylesheet.
IconBadge::IconBadge(IconCode icon, int size, std::optional<Paint> background, std::optional<ColorRole> foreground) {
  auto ctx = get_style_context();
  ctx->add_class("icon-badge");
  if (background) ctx->add_class(background->cssClass("bg-"));
  if (foreground) ctx->add_class(std::string("fg-") + colorRoleName(*foreground));
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  pack_start(*Gtk::make_managed<Icon>(icon, size / 2), true, true);
  show_all_children();
}

// Parses the SVG once, here, and keeps the handle for the drawing. No SVG, one above the size
// limit, a missing library or a parse failure all leave handle_ null, and on_draw then paints the
// initials.
ServiceLogo::ServiceLogo(const std::optional<std::string>& svg, const std::string& serviceKey,
                         const std::string& name, int size)
    : serviceKey_(serviceKey), initials_(serviceInitials(name)), size_(size) {
  get_style_context()->add_class("service-logo");
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  // The tests run from left to right: isSvgDocument must refuse an absent svg before its size is
  // read, and rsvg() opens the library just for a document that passed both.
  const Rsvg* svgLibrary = isSvgDocument(svg) && svg->size() <= kMaxServiceLogoSvgBytes ? rsvg() : nullptr;
  if (svgLibrary) {
    GError* error = nullptr;
    // From memory, with no base file: nothing outside the text can be loaded.
    handle_ = svgLibrary->newFromData(reinterpret_cast<const guint8*>(svg->data()), svg->size(), &error);
    g_clear_error(&error);
  }
}

ServiceLogo::~ServiceLogo() {
  // The handle's reference is owned by this widget; the library itself stays open for the other
  // logos.
  if (handle_) g_object_unref(handle_);
}

bool ServiceLogo::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double s = size_;
  roundedRectPath(cr, 0, 0, s, s, 16);
  // Clips the SVG as well as the fallback's plain fill to the same rounded corners.
  cr->clip();
  if (handle_) {
    Gdk::RGBA color = get_style_context()->get_color(get_state_flags());
    // Passes the widget's text colour to the SVG, where shapes painted with currentColor follow
    // it. GTK gives channels from 0 to 1, so 0.5 becomes 127 here. It is set again on each draw
    // with a handle, so a theme or state change shows.
    std::string css = "svg { color: rgba(" + std::to_string(int(color.get_red() * 255)) + "," +
                      std::to_string(int(color.get_green() * 255)) + "," +
                      std::to_string(int(color.get_blue() * 255)) + "," + std::to_string(color.get_alpha()) + "); }";
    GError* error = nullptr;
    const Rsvg* svgLibrary = rsvg();  // opened when the handle was made
    svgLibrary->setStylesheet(handle_, reinterpret_cast<const guint8*>(css.data()), css.size(), &error);
    g_clear_error(&error);
    RsvgRectangle viewport{0, 0, s, s};
    // The viewport is the full square, so the drawing scales to the logo's size whatever size the
    // document states.
    if (svgLibrary->renderDocument(handle_, cr->cobj(), &viewport, &error)) return true;
    g_clear_error(&error);
    // Falls back to the initials below.
  }
  Color c = serviceColor(serviceKey_);
  // The service's colour has channels up to 255, while cairo takes 0 to 1. Painting covers the
  // clipped square, including whatever a failed render left.
  cr->set_source_rgb(c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cr->paint();
  auto layout = create_pango_layout(initials_);
  // With automatic direction off, the base direction set on the context decides the layout, not
  // the first strong letter. The layout must be told of the context change to use it.
  layout->set_auto_dir(false);
  pango_context_set_base_dir(layout->get_context()->gobj(), PANGO_DIRECTION_LTR);
  layout->context_changed();
  Pango::FontDescription font("Vazirmatn");
  font.set_weight(Pango::WEIGHT_BOLD);
  // An absolute size is in device units times PANGO_SCALE, so the initials grow with the logo: a
  // size of 50 gives letters of 17.
  font.set_absolute_size(0.34 * s * PANGO_SCALE);
  layout->set_font_description(font);
  Pango::Rectangle ink, logical;
  layout->get_pixel_extents(ink, logical);
  cr->set_source_rgb(1, 1, 1);
  // Centres the logical box and takes off its own offset: with a size of 50, a width of 20 and an
  // offset of 0, the text starts at 15.
  cr->move_to((s - logical.get_width()) / 2.0 - logical.get_x(), (s - logical.get_height()) / 2.0 - logical.get_y());
  layout->show_in_cairo_context(cr);
  return true;
}

// The selected look is fixed at construction, so a change of choice needs a new tile. A tile
// without onTap is insensitive. The accessible name is the title alone, without the subtitle.
OptionTile::OptionTile(const OptionTileParams& p) : onTap_(p.onTap) {
  auto ctx = get_style_context();
  ctx->add_class("option-tile");
  if (p.selected) ctx->add_class("selected");
  set_margin_bottom(8);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  if (p.icon) {
    auto* badge = Gtk::make_managed<IconBadge>(*p.icon, 38);
    badge->set_margin_end(12);
    row->pack_start(*badge, false, false);
  }
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->pack_start(*makeText(p.title, {14, 800, ColorRole::text}), false, false);
  if (p.subtitle) column->pack_start(*makeText(*p.subtitle, {12, 400, ColorRole::mutedText, 1.6}), false, false);
  row->pack_start(*column, true, true);
  // The trailing widget comes from the caller; its margin and alignment are set here, overwriting
  // those it had.
  if (p.trailing) {
    p.trailing->set_margin_start(10);
    p.trailing->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*p.trailing, false, false);
  }
  add(*row);
  set_sensitive(static_cast<bool>(onTap_));
  get_accessible()->set_name(p.title);
  show_all_children();
}

void OptionTile::on_clicked() {
  if (onTap_) onTap_();
}

Chevron::Chevron() : Icon(icons::chevron, 22, ColorRole::subtleText) {}

// Puts a row inside a PanelCard, which supplies the press handling when onTap is set. The badge
// may be null. The chevron is added even without an onTap, though the card then does not react.
Gtk::Widget* makeListRowCard(IconBadge* badge, const Glib::ustring& title, const Glib::ustring& subtitle,
                             std::function<void()> onTap) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  if (badge) {
    badge->set_margin_end(12);
    row->pack_start(*badge, false, false);
  }
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->pack_start(*makeText(title, {14, 800, ColorRole::text, 0, false, true}), false, false);
  // An empty subtitle adds no label, so the title alone is centred against the badge.
  if (!subtitle.empty()) {
    column->pack_start(*makeText(subtitle, {12, 400, ColorRole::mutedText, 1.6, false, true}), false, false);
  }
  row->pack_start(*column, true, true);
  auto* chevron = Gtk::make_managed<Chevron>();
  chevron->set_margin_start(8);
  row->pack_start(*chevron, false, false);
  PanelCardParams params;
  params.padding = Insets::symmetric(14, 12);
  params.onTap = std::move(onTap);
  auto* card = Gtk::make_managed<PanelCard>(*row, params);
  card->show_all();
  return card;
}

}  // namespace talvero
