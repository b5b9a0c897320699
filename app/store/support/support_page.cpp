/*
 * Builds the support page and its contact cards from the view model's state. The constructor wires
 * the page's clipboard, snack bar and link opener into the model, listens for changes and starts
 * the first load. Each notification runs update, which shows either the loader or the list, and
 * refills the slot below the header with an error, an empty state or a grid of cards. Card clicks
 * go back to the model, which carries them out.
 */
#include "app/store/support/support_page.h"

#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/ui/nav/dialogs.h"
#include "app/store/support/support_texts.h"

namespace talvero {

namespace {


// Logos of the brand font.
std::optional<std::uint32_t> brandGlyph(SupportIcon icon) {
  // An empty result is what sends contactBadge to materialIcon, so a kind belongs in one of the
  // two switches.
  switch (icon) {
    case SupportIcon::telegram:
      return 0xF2C6;
    case SupportIcon::instagram:
      return 0xF16D;
    case SupportIcon::youtube:
      return 0xF16A;
    case SupportIcon::whatsapp:
      return 0xF232;
    case SupportIcon::aparat:
      return 0xF144;  // the font has no Aparat logo: its play mark
    default:
      return std::nullopt;
  }
}

IconCode materialIcon(SupportIcon icon) {
  switch (icon) {
    case SupportIcon::bale:
      return icons::chatBubble;
    case SupportIcon::phone:
      return icons::call;
    case SupportIcon::email:
      return icons::email;
    // Brand kinds do not get here from contactBadge, which asks brandGlyph first; this covers the
    // plain link.
    default:
      return icons::link;
  }
}

// A brand logo at a pixel size in the widget's CSS colour.
class BrandLogo : public Gtk::DrawingArea {
 public:
  BrandLogo(std::uint32_t glyph, int px) : px_(px) {
    char buf[8];
    // g_unichar_to_utf8 returns the byte count and writes no terminator, so the length must be
    // passed on. It writes at most 6 bytes, which fit the buffer.
    text_.assign(buf, static_cast<std::size_t>(g_unichar_to_utf8(glyph, buf)));
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // Read on each draw, so the logo follows theme and state changes such as hover.
    const Gdk::RGBA color = get_style_context()->get_color(get_state_flags());
    cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
    auto layout = create_pango_layout(text_);
    Pango::FontDescription font;
    font.set_family(kBrandFontFamily);
    // Pango counts in 1024ths: 20 px becomes 20480. An absolute size is in device units, so the
    // font resolution does not scale it.
    font.set_absolute_size(px_ * PANGO_SCALE);
    layout->set_font_description(font);
    Pango::Rectangle ink, logical;
    layout->get_pixel_extents(ink, logical);
    const double w = get_allocated_width(), h = get_allocated_height();
    // Centres the logical rectangle and cancels its own offset. With a width of 40 and a logical
    // width of 18 at x 0, drawing starts at 11.
    cr->move_to((w - logical.get_width()) / 2.0 - logical.get_x(), (h - logical.get_height()) / 2.0 - logical.get_y());
    layout->show_in_cairo_context(cr);
    return true;
  }

 private:
  std::string text_;
  int px_;
};

Gtk::Widget* contactBadge(SupportIcon icon) {
  constexpr int kSize = 40;
  auto glyph = brandGlyph(icon);
  if (!glyph) return Gtk::make_managed<IconBadge>(materialIcon(icon), kSize);
  // A badge like IconBadge's, holding the logo.
  auto* badge = Gtk::make_managed<Gtk::Box>();
  style::iconBadge(*badge);
  badge->set_size_request(kSize, kSize);
  badge->set_halign(Gtk::ALIGN_CENTER);
  badge->set_valign(Gtk::ALIGN_CENTER);
  // BrandLogo requests no size of its own; expand and fill give it the badge's area to centre the
  // 20 px glyph in.
  badge->pack_start(*Gtk::make_managed<BrandLogo>(*glyph, kSize / 2), true, true);
  return badge;
}

PanelCardParams tappable(std::function<void()> onTap) {
  PanelCardParams p;
  p.onTap = std::move(onTap);
  return p;
}

}  // namespace

// ---------------------------------------------------------------- card

SupportContactCard::SupportContactCard(const SupportContact& contact, std::function<void()> onTap,
                                       std::function<void()> onCopy)
    : PanelCard(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12), tappable(std::move(onTap))) {
  const SupportCardContent content = supportCardContent(contact);
  // The row was created inside the base initialiser, so it has to be fetched back from the card's
  // surface. The casts are unchecked: they rely on the surface being a Gtk::Box whose first child
  // is that row.
  auto* row = static_cast<Gtk::Box*>(static_cast<Gtk::Box&>(surface()).get_children().front());
  auto* badge = contactBadge(content.icon);
  badge->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*badge, false, false);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->pack_start(*makeText(content.title, textStyle(TextRole::bodyStrong).in(ColorRole::text)), false, false);
  if (content.showsValue) {
    auto* value = makeText(contact.value, textStyle(TextRole::caption).in(ColorRole::accentColor).ellipsized());
    // Handles and phone numbers read left to right even on a right-to-left page. GTK mirrors
    // xalign for right-to-left labels, so the direction set here also makes 0 mean the left edge.
    value->set_direction(Gtk::TEXT_DIR_LTR);
    value->set_xalign(0);
    value->set_halign(Gtk::ALIGN_FILL);
    column->pack_start(*value, false, false);
  }
  row->pack_start(*column, true, true);

  if (content.showsValue) {
    copy_ = Gtk::make_managed<PanelIconButton>(icons::copy, support_text::kCopy, std::move(onCopy));
    row->pack_start(*copy_, false, false);
    // The card's press target shows its input window over its children when
    // it maps: put the copy button's back on top, or the card takes its clicks.
    pressTarget().signal_map().connect(
        [this] {
          // The true passed to connect runs this after the default map handler; raised any
          // earlier, the button's window would be covered again. The event window is null while
          // the button is unrealized.
          if (GdkWindow* input = gtk_button_get_event_window(copy_->gobj())) gdk_window_raise(input);
        },
        true);
  }
  show_all_children();
}

// Relies on PanelCard keeping a Gtk::Button as its first child.
Gtk::Button& SupportContactCard::pressTarget() { return *dynamic_cast<Gtk::Button*>(get_children().front()); }

// ---------------------------------------------------------------- page

SupportPage::SupportPage(ApiClient& api, LinkOpener openLink) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  using namespace support_text;
  SupportActionsHost host;
  host.openLink = std::move(openLink);
  host.copyText = [](const std::string& text) { Gtk::Clipboard::get()->set_text(text); };
  host.showSnack = [this](const std::string& text) { showSnack(*this, text); };
  // The model wraps the copy and snack sinks so that they fall silent once it is disposed, which
  // matters because the snack sink captures this page.
  vm_ = std::make_unique<SupportViewModel>(SupportRepository(api), std::move(host));

  style::pageBackground(*this);
  auto* loader = Gtk::make_managed<Loader>();
  loader->set_vexpand(true);
  loader_ = loader;
  auto* header = Gtk::make_managed<SectionHeader>(kTitle, kSubtitle);
  list_ = Gtk::make_managed<PageList>(std::vector<Gtk::Widget*>{header, &slot_}, kWidePageWidth,
                                      [this] { return vm_->loadSupport(); });
  pack_start(*loader_, true, true);
  pack_start(*list_, true, true);
  show_all_children();
  // From here on update alone decides which of the two is visible. Without the flag, a show_all on
  // a parent would reveal loader and list together. It has to follow show_all_children, which
  // would otherwise skip them and leave their contents hidden.
  loader_->set_no_show_all(true);
  list_->set_no_show_all(true);
  // Listening starts before the load is spawned, so no change it reports is missed; the direct
  // update call sets the initial view.
  listening_ = vm_->listen([this] { update(); });
  update();
  spawn(vm_->loadSupport());
}

// Disposal comes first, while the widgets still exist. The listener is declared after the model,
// so it is then released before the model is destroyed.
SupportPage::~SupportPage() { vm_->dispose(); }

// Empty while the slot shows an error or the empty state. Call it again after an update, since the
// cards are rebuilt.
std::vector<SupportContactCard*> SupportPage::cards() {
  std::vector<SupportContactCard*> out;
  for (Gtk::Widget* child : slot_.get_children()) {
    if (auto* grid = dynamic_cast<ResponsiveGrid*>(child)) {
      for (Gtk::Widget* item : grid->children()) out.push_back(dynamic_cast<SupportContactCard*>(item));
    }
  }
  return out;
}

void SupportPage::update() {
  using namespace support_text;
  const SupportViewModel& vm = *vm_;
  loader_->set_visible(vm.loading());
  list_->set_visible(!vm.loading());
  // The slot keeps its earlier contents while hidden and is refilled only once loading ends.
  if (vm.loading()) return;
  discardChildren(slot_);
  if (vm.error()) {
    slot_.pack_start(*makeErrorState(*vm.error(), [this] { spawn(vm_->loadSupport()); }), false, false);
  } else if (vm.contacts().empty()) {
    slot_.pack_start(*makeEmptyState(icons::support, kEmptyTitle, kEmptyMessage), false, false);
  } else {
    slot_.pack_start(*Gtk::make_managed<SubsectionHeader>(kContactsHeader), false, false);
    auto* grid = Gtk::make_managed<ResponsiveGrid>(kCardMinWidth, 12);
    for (const auto& contact : vm.contacts()) {
      grid->append(*Gtk::make_managed<SupportContactCard>(
          contact, [this, contact] { spawn(vm_->tap(contact)); }, [this, value = contact.value] { vm_->copy(value); }));
    }
    slot_.pack_start(*grid, false, false);
  }
  // Widgets added after construction start hidden in GTK 3, so each refill has to show them.
  slot_.show_all();
}

}  // namespace talvero
