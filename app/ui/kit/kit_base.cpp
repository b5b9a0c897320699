/*
 * Implements the primitives under the kit's widgets: colour classes, label styling, icon and ring
 * drawing, frame callbacks, deferred deletion, tree walks and focus restoring. Colours pass
 * through CSS classes, and the drawing code reads the resolved colour back from the style context,
 * so a glyph or ring follows the theme and its parent. Fonts and line heights are Pango
 * attributes, with the line height also stored on the label so that it can be computed again when
 * the text scale changes. A rebuild of a part of a window creates a FocusKeeper, discards the old
 * children, adds the new ones and lets the keeper go out of scope.
 */
#include "app/ui/kit/kit_base.h"

#include <cmath>
#include <cstdlib>

#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/fonts.h"

namespace talvero {

std::string Paint::cssClass(const char* prefix) const {
  std::string out = std::string(prefix) + colorRoleName(role);
  // Full opacity, or more, uses the plain class without a suffix.
  if (alphaPercent >= 100) return out;
  // Only the stylesheet's steps have a class: take the nearest one.
  int step = kPaintAlphaSteps[0];
  for (int s : kPaintAlphaSteps) {
    // The strict comparison keeps the earlier step on a tie. With steps of 10, 12, 15 and 20, a
    // value of 14 is 2 away from 12 and 1 away from 15, so it ends in "-a15"; a value of 60 lands
    // on 20.
    if (std::abs(s - alphaPercent) < std::abs(step - alphaPercent)) step = s;
  }
  return out + "-a" + std::to_string(step);
}

void setColorRole(Gtk::Widget& widget, std::optional<ColorRole> role) {
  auto context = widget.get_style_context();
  // Every role's class is removed first, so repeated calls never leave two competing colours on
  // the widget. With no role, none is added back and the parent's colour shows through.
  for (ColorRole r : kAllColorRoles) context->remove_class(std::string("fg-") + colorRoleName(r));
  if (role) context->add_class(std::string("fg-") + colorRoleName(*role));
}

void clearTextView(Gtk::TextView& view, ColorRole text) {
  // Built on the first call and shared by all text views after that, so the CSS is parsed once.
  static const Glib::RefPtr<Gtk::CssProvider> clear = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data("textview, textview text { background-color: transparent; color: inherit; }");
    return provider;
  }();
  view.get_style_context()->add_provider(clear, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  setColorRole(view, text);
}

TextStyle textStyle(TextRole role) {
  // Sets size and weight only; colour, line height and wrapping keep the TextStyle defaults until
  // the caller refines them.
  const auto style = [](double size, int weight) {
    TextStyle s;
    s.size = size;
    s.weight = weight;
    return s;
  };
  switch (role) {
    case TextRole::display: return style(20, 900);
    case TextRole::title: return style(18, 900);
    case TextRole::headline: return style(17, 900);
    case TextRole::subtitle: return style(16, 700);
    case TextRole::bodyStrong: return style(14, 700);
    case TextRole::body: return style(14, 400);
    case TextRole::bodySmall: return style(13.5, 400);
    case TextRole::caption: return style(13, 400);
    case TextRole::captionStrong: return style(13, 700);
    case TextRole::captionHeavy: return style(13, 800);
    case TextRole::label: return style(12.5, 700);
    case TextRole::small: return style(12, 400);
    case TextRole::amount: return style(16, 900);
    case TextRole::price: return style(14, 800);
    case TextRole::segment: return style(13.5, 500);
    case TextRole::segmentSelected: return style(13.5, 800);
    case TextRole::statLabel: return style(12.5, 500);
    case TextRole::trackingCode: return style(12.5, 600);
    case TextRole::fieldError: return style(12, 500);
    case TextRole::smallStrong: return style(12, 700);
    case TextRole::smallHeavy: return style(12, 800);
    case TextRole::windowTitle: return style(13.5, 900);
    case TextRole::titleBarCount: return style(11, 800);
    case TextRole::appBarTitle: return style(15, 800);
    case TextRole::menuUserName: return style(16, 900);
    case TextRole::menuUserPhone: return style(12.5, 500);
    case TextRole::railItem: return style(13.5, 600);
    case TextRole::railItemSelected: return style(13.5, 800);
    case TextRole::railItemCompact: return style(10.5, 600);
    case TextRole::railItemCompactSelected: return style(10.5, 800);
    case TextRole::navItem: return style(11, 600);
    case TextRole::navItemSelected: return style(11, 800);
    case TextRole::tabTitle: return style(12.5, 400);
    case TextRole::tabTitleCurrent: return style(12.5, 800);
  }
  // Reached only by a value outside the enum, which gets the default 14 at weight 400. The switch
  // has no default label, so compilers that check enum switches can report a role that was left
  // out.
  return {};
}

namespace {

constexpr const char* kLineHeightKey = "talvero-line-height";

PangoAttribute* lineHeightAttr(double designPx) {
  // Pango wants the height in units of 1/1024 pixel. A design height of 21 at a text scale of 1.25
  // is 26.25 pixels, or 26880 units.
  return pango_attr_line_height_new_absolute(static_cast<int>(designPx * desktopTextScale() * PANGO_SCALE));
}

void refreshLineHeights(GtkWidget* widget, gpointer) {
  if (GTK_IS_LABEL(widget)) {
    // Only labels that styleLabel gave a line height carry this value; the others keep the font's
    // own height and are passed over.
    if (auto* px = static_cast<double*>(g_object_get_data(G_OBJECT(widget), kLineHeightKey))) {
      PangoAttrList* current = gtk_label_get_attributes(GTK_LABEL(widget));
      // Works on a copy, since the list returned belongs to the label. Changing the copy replaces
      // the old line height and keeps size and weight, and setting it makes the label lay out
      // again.
      PangoAttrList* attrs = current ? pango_attr_list_copy(current) : pango_attr_list_new();
      pango_attr_list_change(attrs, lineHeightAttr(*px));
      gtk_label_set_attributes(GTK_LABEL(widget), attrs);
      pango_attr_list_unref(attrs);
    }
  }
  // forall also reaches a container's internal children, such as the parts of a composite widget,
  // which a plain walk of its children would miss.
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), refreshLineHeights, nullptr);
}

// Sizes in points follow a change of the desktop's text scale by themselves;
// line heights are absolute and are set again.
void followTextScaleChanges() {
  static bool connected = false;
  GtkSettings* settings = gtk_settings_get_default();
  // Connects once per process. Without default settings the flag stays false, so a later call
  // tries again.
  if (connected || !settings) return;
  connected = true;
  g_signal_connect(settings, "notify::gtk-xft-dpi", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) {
                     GList* toplevels = gtk_window_list_toplevels();
                     for (GList* l = toplevels; l; l = l->next) refreshLineHeights(GTK_WIDGET(l->data), nullptr);
                     // The list is ours to free, but the windows in it are borrowed and must not
                     // be unreferenced.
                     g_list_free(toplevels);
                   }),
                   nullptr);
}

}  // namespace

void styleLabel(Gtk::Label& label, const TextStyle& style) {
  PangoAttrList* attrs = pango_attr_list_new();
  // In points, so that the size follows the desktop's text scale.
  pango_attr_list_insert(attrs, pango_attr_size_new(textPoints(style.size)));
  pango_attr_list_insert(attrs, pango_attr_weight_new(static_cast<PangoWeight>(style.weight)));
  // Line height as a multiple of the font size, as in CSS (Pango's relative
  // form would multiply the font's own, taller line).
  if (style.lineHeight > 0) {
    pango_attr_list_insert(attrs, lineHeightAttr(style.size * style.lineHeight));
    // Stores the unscaled height, so each refresh starts from the design value and rounding does
    // not add up. GObject calls the deleter when the value is replaced or the label is finalized.
    g_object_set_data_full(G_OBJECT(label.gobj()), kLineHeightKey, new double(style.size * style.lineHeight),
                           [](gpointer p) { delete static_cast<double*>(p); });
    followTextScaleChanges();
  } else {
    // Clears what an earlier style may have stored; otherwise the next change of text scale would
    // put the old line height back.
    g_object_set_data(G_OBJECT(label.gobj()), kLineHeightKey, nullptr);
  }
  gtk_label_set_attributes(label.gobj(), attrs);
  pango_attr_list_unref(attrs);
  // Keeps characters such as "<" and "&" literal in text that comes from outside the kit.
  label.set_use_markup(false);
  if (style.ellipsize) {
    label.set_ellipsize(Pango::ELLIPSIZE_END);
    label.set_line_wrap(false);
    label.set_single_line_mode(true);
  } else if (style.wrap) {
    label.set_line_wrap(true);
    // Breaks between words where possible and inside a word that is longer than the line, so a
    // long code or address cannot force the label wider.
    label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  }
  label.set_xalign(style.center ? 0.5f : 0.0f);
  label.set_justify(style.center ? Gtk::JUSTIFY_CENTER : Gtk::JUSTIFY_LEFT);
  setColorRole(label, style.color);
}

Gtk::Label* makeText(const Glib::ustring& text, const TextStyle& style) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  styleLabel(*label, style);
  return label;
}

Icon::Icon(IconCode code, int px, std::optional<ColorRole> color) : code_(code), px_(px) {
  // The requested size is a minimum. Centre alignment keeps a larger parent from stretching the
  // icon.
  set_size_request(px, px);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  setColorRole(*this, color);
}

void Icon::setIcon(IconCode code) {
  code_ = code;
  queue_draw();
}

bool Icon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int w = get_allocated_width(), h = get_allocated_height();
  Gdk::RGBA color = get_style_context()->get_color(get_state_flags());
  cr->save();
  // For glyphs that point somewhere, right-to-left layout flips the drawing: x becomes w - x, so
  // in a box 24 wide a point at 4 is drawn at 20. The save and restore around it keep the flip
  // from later drawing.
  if (iconMirrorsWithDirection(code_) && get_direction() == Gtk::TEXT_DIR_RTL) {
    cr->translate(w, 0);
    cr->scale(-1, 1);
  }
  cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
  drawIconGlyph(cr, *this, code_, px_, w, h);
  cr->restore();
  return true;
}

void drawIconGlyph(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, IconCode code, int px, double w,
                   double h) {
  auto layout = widget.create_pango_layout(iconText(code));
  Pango::FontDescription font;
  font.set_family(kIconFontFamily);
  // An absolute size is in device units, not points, so icons keep their pixel size when the text
  // scale changes.
  font.set_absolute_size(px * PANGO_SCALE);
  layout->set_font_description(font);
  Pango::Rectangle ink, logical;
  layout->get_pixel_extents(ink, logical);
  // Centres the logical box, not the ink, so glyphs share one placement whatever their shape.
  // Subtracting its origin matters when the box does not start at 0: a 20 pixel box starting at 1
  // in a width of 24 moves to 2 - 1 = 1.
  cr->move_to((w - logical.get_width()) / 2.0 - logical.get_x(), (h - logical.get_height()) / 2.0 - logical.get_y());
  layout->show_in_cairo_context(cr);
}

// What the toolkit holds for one tick: the callback and, while it lives, the
// FrameTick that started it.
struct FrameTick::Link {
  FrameTick* owner;
  std::function<bool()> onTick;
};

FrameTick::~FrameTick() { stop(); }

void FrameTick::start(Gtk::Widget& widget, std::function<bool()> onTick) {
  // Drops the old link first, so one FrameTick never has two callbacks registered.
  stop();
  widget_ = widget.gobj();
  link_ = new Link{this, std::move(onTick)};
  // The toolkit now owns the link and hands it to forget exactly once, however the callback ends;
  // nothing else may delete it.
  id_ = gtk_widget_add_tick_callback(widget_, &FrameTick::tick, link_, &FrameTick::forget);
}

void FrameTick::stop() {
  if (!link_) return;
  Link* link = link_;
  link_ = nullptr;
  // Must come before the removal, which may free the link at once. With the owner cleared, forget
  // leaves this object alone, which also holds when stop() runs from the destructor.
  link->owner = nullptr;
  // While a link is held the widget lives (its destruction forgets the
  // link); the toolkit frees the link now, or after the tick it is running.
  gtk_widget_remove_tick_callback(widget_, id_);
  widget_ = nullptr;
  id_ = 0;
}

gboolean FrameTick::tick(GtkWidget*, GdkFrameClock*, gpointer data) {
  auto* link = static_cast<Link*>(data);
  // A link without an owner has been stopped, so its function must not be called any more.
  if (!link->owner) return G_SOURCE_REMOVE;
  return link->onTick() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// The toolkit let go of the callback: it ended, was removed, or its widget
// was destroyed.
void FrameTick::forget(gpointer data) {
  auto* link = static_cast<Link*>(data);
  // The owner is still set when the callback ended by itself or the widget went first. Clearing
  // its fields makes running() false and turns a later stop() into a no-op.
  if (FrameTick* owner = link->owner) {
    owner->link_ = nullptr;
    owner->widget_ = nullptr;
    owner->id_ = 0;
  }
  delete link;
}

ProgressRing::ProgressRing(int size, double stroke, bool accent) : stroke_(stroke) {
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  if (accent) get_style_context()->add_class("progress-ring");
}

void ProgressRing::on_map() {
  Gtk::DrawingArea::on_map();
  // Runs only while the ring is mapped, so a hidden ring asks for no frames. The callback always
  // answers true and therefore ends through on_unmap or the destruction of tick_.
  tick_.start(*this, [this] {
    queue_draw();
    return true;
  });
}

void ProgressRing::on_unmap() {
  tick_.stop();
  Gtk::DrawingArea::on_unmap();
}

bool ProgressRing::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  // Half the stroke lies outside the arc's radius, so it is taken off to keep the line inside the
  // box.
  const double r = std::min(w, h) / 2.0 - stroke_ / 2.0;
  Gdk::RGBA color = get_style_context()->get_color(get_state_flags());
  double t = g_get_monotonic_time() / 1e6;
  // The angle comes from the clock and not from a frame count, so dropped frames do not slow the
  // ring: one turn takes 1.2 seconds.
  double start = std::fmod(t * 2 * M_PI / 1.2, 2 * M_PI);
  // The sine moves the arc's length between 0.3 and 1.5 times pi, or 54 and 270 degrees, so the
  // ring never closes or vanishes.
  double sweep = M_PI * (0.9 + 0.6 * std::sin(t * 2.5));
  cr->set_line_width(stroke_);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
  cr->arc(w / 2, h / 2, r, start, start + sweep);
  cr->stroke();
  return true;
}

void setMargins(Gtk::Widget& widget, int top, int end, int bottom, int start) {
  widget.set_margin_top(top);
  widget.set_margin_end(end);
  widget.set_margin_bottom(bottom);
  widget.set_margin_start(start);
}

void discardWidget(Gtk::Widget& widget) {
  // Removing it first lets replacements be added right away, while the object itself lives until
  // the main loop is idle.
  if (auto* parent = widget.get_parent()) static_cast<Gtk::Container*>(parent)->remove(widget);
  widget.hide();
  // The widget must be heap-allocated and discarded only once, since each call queues its own
  // delete.
  Glib::signal_idle().connect_once([w = &widget] { delete w; });
}

void discardChildren(Gtk::Container& container) {
  // get_children returns a separate vector, so taking children out of the container does not
  // disturb the loop.
  for (Gtk::Widget* child : container.get_children()) discardWidget(*child);
}

bool forEachDescendant(GtkWidget* widget, const std::function<WalkStep(GtkWidget*)>& visit) {
  const WalkStep step = visit(widget);
  // Both past and stop skip the children; only stop returns true, which ends the loops of all the
  // callers above.
  if (step != WalkStep::into) return step == WalkStep::stop;
  if (!GTK_IS_CONTAINER(widget)) return false;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  bool stopped = false;
  // The list holds borrowed pointers collected beforehand, so visit must not destroy siblings that
  // are still to come.
  for (GList* l = children; l && !stopped; l = l->next) stopped = forEachDescendant(GTK_WIDGET(l->data), visit);
  g_list_free(children);
  return stopped;
}

bool forEachDescendant(Gtk::Widget& widget, const std::function<WalkStep(Gtk::Widget&)>& visit) {
  return forEachDescendant(GTK_WIDGET(widget.gobj()), [&](GtkWidget* w) { return visit(*Glib::wrap(w)); });
}

namespace {

GtkWidget* windowFocusOf(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  // A widget that is not inside a window has itself or its topmost container as toplevel, hence
  // the check.
  return GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
}

std::string accessibleName(GtkWidget* widget) {
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
  return name ? name : "";
}

// Visits the visible controls that take the focus inside widget, in tree
// order, until visit answers true.
bool eachFocusable(GtkWidget* widget, const std::function<bool(GtkWidget*)>& visit) {
  return forEachDescendant(widget, [&](GtkWidget* w) {
    // A hidden widget is passed by with its whole subtree, as nothing below it can be seen either.
    if (!gtk_widget_get_visible(w)) return WalkStep::past;
    return gtk_widget_get_can_focus(w) && visit(w) ? WalkStep::stop : WalkStep::into;
  });
}

}  // namespace

std::optional<FocusMark> markFocus(GtkWidget* root) {
  GtkWidget* focus = windowFocusOf(root);
  // The focus counts when it is root itself or lies below it; focus elsewhere in the window is not
  // this part's to restore.
  if (!focus || (focus != root && !gtk_widget_is_ancestor(focus, root))) return std::nullopt;
  FocusMark mark{accessibleName(focus), 0};
  if (mark.name.empty()) return std::nullopt;
  bool found = eachFocusable(root, [&](GtkWidget* w) {
    if (w == focus) return true;
    // Counts the controls of the same name before the focused one: with three buttons named
    // "Remove" and the focus on the third, the ordinal is 2.
    if (accessibleName(w) == mark.name) ++mark.ordinal;
    return false;
  });
  // The focused widget was not met on the walk, for instance because it sits under a hidden
  // parent, so its ordinal would mean nothing.
  if (!found) return std::nullopt;
  return mark;
}

GtkWidget* findMarked(GtkWidget* root, const FocusMark& mark) {
  GtkWidget* match = nullptr;
  int seen = 0;
  eachFocusable(root, [&](GtkWidget* w) {
    if (accessibleName(w) != mark.name) return false;
    // Counts over the same walk as markFocus, so ordinal 2 picks the third control of that name.
    // With fewer of them left, the result is null.
    if (seen++ == mark.ordinal) match = w;
    return match != nullptr;
  });
  return match;
}

// The mark is taken here, while the old controls still exist. Root is held by reference and must
// outlive the keeper.
FocusKeeper::FocusKeeper(Gtk::Widget& root) : root_(root), mark_(markFocus(GTK_WIDGET(root.gobj()))) {}

FocusKeeper::~FocusKeeper() {
  // Focus that the rebuild or the user has meanwhile put anywhere in the window is left where it
  // is.
  if (!mark_ || windowFocusOf(GTK_WIDGET(root_.gobj()))) return;
  GtkWidget* successor = findMarked(GTK_WIDGET(root_.gobj()), *mark_);
  // An insensitive successor cannot take input, so the focus then stays unset.
  if (successor && gtk_widget_is_sensitive(successor)) gtk_widget_grab_focus(successor);
}

}  // namespace talvero
