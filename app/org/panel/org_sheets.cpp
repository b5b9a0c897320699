/*
 * Builds the organisation page's sheets and some of its smaller widgets with GTK. The sheet
 * functions are coroutines: each passes a builder to showPanelSheet, waits while the sheet is
 * open, and goes on with the value its content popped through the route, or with none. A prompt of
 * several lines takes its field from makeMultilineField, which wraps the text view in a LineClamp
 * to bound its height. Child widgets created here are managed, so the container they are added to
 * owns them.
 */
#include "app/org/panel/org_sheets.h"

#include <algorithm>
#include <utility>

#include "app/core/records/json_read.h"
#include "app/ui/kit/paint.h"
#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/ui/nav/dialogs.h"
#include "app/ui/theme/palette.h"
#include "app/org/panel/org_page_texts.h"

namespace talvero {

namespace {

constexpr int kPromptMaxLength = 40;
constexpr int kLineHeightPx = kMultilineLineHeightPx;

}  // namespace

OrgChoice pickFromListSheet(const Gtk::Widget& context, LifetimeToken life, std::string title,
                            std::vector<SheetOption> options) {
  // The reference stays valid because options is a by-value parameter, kept in the coroutine frame
  // while the sheet is awaited; the builder must not run after that. The tiles copy the route and
  // their index instead.
  SheetBuilder builder = [&options](const SheetRoute& route) -> Gtk::Widget* {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    for (std::size_t i = 0; i < options.size(); ++i) {
      column->pack_start(*Gtk::make_managed<OptionTile>(OptionTileParams{
                             .icon = options[i].icon,
                             .title = options[i].label,
                             .onTap = [route, i] { route.pop(i); },
                         }),
                         false, false);
    }
    return column;
  };
  const std::optional<std::size_t> index = co_await showPanelSheet<std::size_t>(context, builder, title);
  // The index is checked before it is used, and life only after the wait, since the caller may
  // have gone while the sheet was open. An option without a next step also ends here with no
  // choice.
  if (!index || *index >= options.size() || !life.alive() || !options[*index].next) co_return std::nullopt;
  // A lambda coroutine reads its captures from the callable itself, so this copy has to stay in
  // the frame until the awaited task finishes.
  OrgChooser next = options[*index].next;
  co_return co_await next();
}

// A line count below 1 is raised to 1. From then on lines_ decides which field is in use, entry_
// for one line and view_ for more, and text() and setText() follow the same test.
TextPromptSheet::TextPromptSheet(TextPromptParams params)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14), params_(std::move(params)), lines_(std::max(1, params_.lines)) {
  if (lines_ == 1) {
    entry_.set_text(params_.initial);
    if (params_.hint) entry_.set_placeholder_text(*params_.hint);
    if (params_.maxLength) entry_.set_max_length(*params_.maxLength);
    entry_.set_activates_default(false);
    entry_.signal_activate().connect([this] { submit(); });
    pack_start(entry_, false, false);
    // Focus is taken on mapping because during construction the field is not yet inside a window.
    entry_.signal_map().connect([this] { entry_.grab_focus(); });
  } else {
    view_.get_buffer()->set_text(params_.initial);
    // Exactly `lines` lines high; the hint is the empty field's placeholder.
    pack_start(*makeMultilineField(view_, lines_, lines_, params_.maxLength, params_.hint), false, false);
    view_.signal_map().connect([this] { view_.grab_focus(); });
  }
  // No label shows over the field: its hint, or the sheet's title, names it.
  if (auto name = params_.hint ? params_.hint : params_.name) nameFieldByHint(field(), *name);
  pack_start(*Gtk::make_managed<PanelButton>(PanelButtonParams{
                 .label = params_.buttonLabel, .onPressed = [this] { submit(); }, .expand = true}),
             false, false);
  show_all_children();
}

std::string TextPromptSheet::text() const {
  if (lines_ == 1) return entry_.get_text();
  // The cast only serves to reach the buffer from a const method; reading the text changes
  // nothing.
  return const_cast<Gtk::TextView&>(view_).get_buffer()->get_text();
}

void TextPromptSheet::setText(const std::string& text) {
  if (lines_ == 1) {
    entry_.set_text(text);
  } else {
    view_.get_buffer()->set_text(text);
  }
}

// Both the button and, in the single-line field, Enter end here. Blank input is passed on as an
// empty string, so the callback has to decide whether to accept it.
void TextPromptSheet::submit() {
  if (params_.onSubmit) params_.onSubmit(json_read::trim(text()));
}

Task<std::optional<std::string>> promptForText(const Gtk::Widget& context, std::string title, std::string initial) {
  // Submitting a blank field yields an empty string, which callers must tell apart from the empty
  // optional that means no text was submitted.
  SheetBuilder builder = [initial, title](const SheetRoute& route) -> Gtk::Widget* {
    return Gtk::make_managed<TextPromptSheet>(TextPromptParams{
        .initial = initial,
        .buttonLabel = org_page_texts::kSave,
        .maxLength = kPromptMaxLength,
        .onSubmit = [route](std::string text) { route.pop(std::move(text)); },
        .name = title,
    });
  };
  co_return co_await showPanelSheet<std::string>(context, builder, title);
}

OrgFillBar::OrgFillBar(double fraction, int height) : fraction_(std::clamp(fraction, 0.0, 1.0)) {
  // A width of -1 requests none, leaving it to the layout; only the height is fixed.
  set_size_request(-1, height);
}

bool OrgFillBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  const PaletteRoles& palette = paletteOf(*this);
  roundedRectPath(cr, 0, 0, w, h, h / 2);
  setSourceColor(cr, palette.neutralFill);
  cr->fill();
  const double fill = w * fraction_;
  if (fill <= 0) return true;
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  const double x = rtl ? w - fill : 0;
  // The gradient runs from the reading start to the end of the filled part, so its whole colour
  // range shows at any fraction. At width 200 and fraction 0.25 the fill is 50 wide: left to right
  // it covers 0 to 50, right to left 150 to 200 with the gradient starting at 200.
  auto gradient = Cairo::LinearGradient::create(rtl ? w : 0, 0, rtl ? w - fill : fill, 0);
  for (const auto& [color, at] : brandGradient.stops) gradient->add_color_stop_rgba(at, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a);
  // The radius is half the smaller side, so a fill narrower than the bar is high keeps corners
  // that fit: a fill of 4 in a height of 8 gets a radius of 2.
  roundedRectPath(cr, x, 0, fill, h, std::min(h, fill) / 2);
  cr->set_source(gradient);
  cr->fill();
  return true;
}

namespace {

// Holds a text view between two heights: it asks for its text's height
// within them, and past the upper one the view scrolls inside itself to
// keep the cursor in sight. (A scrolled window would do it too, but would
// hide the field from the accessibility tree once the page scrolls.)
class LineClamp : public Gtk::Box {
 public:
  // The upper bound is raised to the lower one if needed, because std::clamp requires its bounds
  // in order.
  LineClamp(Gtk::TextView& view, int minPx, int maxPx)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), view_(view), minPx_(minPx), maxPx_(std::max(minPx, maxPx)) {
    pack_start(view, true, true);
  }

 protected:
  // Wrapped text grows taller as it gets narrower, so the height has to be asked for a given
  // width.
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    int childMin = 0, childNat = 0;
    view_.get_preferred_height_for_width(width, childMin, childNat);
    // Minimum and natural are the same, so the layout cannot squeeze the field below its text's
    // clamped height.
    minimum = natural = std::clamp(childNat, minPx_, maxPx_);
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    // With no width given, the height is worked out for the view's natural width.
    int widthMin = 0, widthNat = 0;
    view_.get_preferred_width(widthMin, widthNat);
    get_preferred_height_for_width_vfunc(widthNat, minimum, natural);
  }

 private:
  Gtk::TextView& view_;
  int minPx_, maxPx_;
};

}  // namespace

Gtk::Box* makeMultilineField(Gtk::TextView& view, int minLines, int maxLines, std::optional<int> maxLength,
                             std::optional<std::string> placeholder) {
  view.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view.set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
  // The frame draws the field's background.
  clearTextView(view);
  if (maxLength) {
    view.get_buffer()->signal_changed().connect([&view, max = *maxLength] {
      auto buffer = view.get_buffer();
      // The limit counts characters, and the excess is cut from the end wherever the typing
      // happened: 45 characters with a limit of 40 lose the last five. The erase emits the signal
      // again, but the count then equals the limit and the handler stops. The handler refers to
      // the view, which must outlive its use.
      if (buffer->get_char_count() > max) buffer->erase(buffer->get_iter_at_offset(max), buffer->end());
    });
  }
  // Between minLines and maxLines high.
  auto* clamp = Gtk::make_managed<LineClamp>(view, minLines * kLineHeightPx, maxLines * kLineHeightPx);
  setMargins(*clamp, 12, 14, 12, 14);
  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  style::background(*frame, Paint{ColorRole::softBackground});
  style::rounded(*frame, 16);
  if (!placeholder) {
    frame->pack_start(*clamp, false, false);
    return frame;
  }
  // The text view has no placeholder of its own: the hint lies over the
  // empty field and goes as soon as it holds text.
  auto* hint = makeText(*placeholder, textStyle(TextRole::body).in(ColorRole::subtleText));
  hint->set_halign(Gtk::ALIGN_FILL);
  hint->set_valign(Gtk::ALIGN_START);
  // The same margins as the clamp, so that the hint lies where the first line of text will appear.
  setMargins(*hint, 12, 14, 12, 14);
  // Without this a later show_all on a parent would reveal the hint over a field that already
  // holds text.
  hint->set_no_show_all(true);
  hint->set_visible(view.get_buffer()->size() == 0);
  view.get_buffer()->signal_changed().connect([hint, &view] { hint->set_visible(view.get_buffer()->size() == 0); });
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  overlay->add(*clamp);
  overlay->add_overlay(*hint);
  // Lets clicks on the hint reach the text view beneath it.
  overlay->set_overlay_pass_through(*hint, true);
  frame->pack_start(*overlay, false, false);
  return frame;
}

Gtk::Widget* makeDividedCard(const std::vector<Gtk::Widget*>& rows) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Dividers go only between rows: three rows get two, a single row none. The pointers must not
    // be null.
    if (i > 0) {
      auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
      setMargins(*divider, 12, 0, 12, 0);
      column->pack_start(*divider, false, false);
    }
    column->pack_start(*rows[i], false, false);
  }
  return Gtk::make_managed<PanelCard>(*column);
}

Gtk::Widget* makeEndsRow(Gtk::Widget& start, Gtk::Widget& end) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // The start widget takes the spare width, while the end one keeps its own size at the far edge.
  row->pack_start(start, true, true);
  row->pack_end(end, false, false);
  return row;
}

}  // namespace talvero
