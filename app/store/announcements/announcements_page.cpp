/*
 * Shows the announcements as cards that follow the view model's state. The page owns the model and
 * starts a load when built; each notification runs update(), which refills slot_ with a loader, an
 * error or an empty state, or leaves it empty and gives the lazy column its item count. Cards take
 * their look from the announcement's kind and paint the coloured border and the new strip
 * themselves.
 */
#include "app/store/announcements/announcements_page.h"

#include <cmath>

#include "app/ui/kit/paint.h"
#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/store/announcements/announcements_texts.h"

namespace talvero {

namespace {

// Must equal the radius passed to style::rounded in the card's constructor, because on_draw traces
// its border and clips the strip with it.
constexpr int kCardRadius = 20;
constexpr int kNewStripWidth = 3;

}  // namespace

// ---------------------------------------------------------------- card

AnnouncementCard::AnnouncementCard(const Announcement& announcement, bool isNew)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12),
      look_(announcementLook(announcementKindOf(announcement.kind))),
      isNew_(isNew) {
  style::cardSurface(*this);
  style::rounded(*this, 20);

  // The paint takes a whole-number percentage: opacity 0.10 becomes 10, and 1.0 becomes 100.
  const int badgeAlpha = static_cast<int>(std::lround(look_.badgeBackgroundOpacity * 100));
  auto* badge = Gtk::make_managed<IconBadge>(look_.icon, 40, Paint{look_.badgeBackground, badgeAlpha}, look_.iconColor);
  badge->set_valign(Gtk::ALIGN_START);
  setMargins(*badge, 16, 0, 16, 16);
  pack_start(*badge, false, false);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  setMargins(*column, 16, 16, 16, 0);
  auto* heading = Gtk::make_managed<WrapRow>(8);
  heading->append(*makeText(announcement.title, textStyle(TextRole::subtitle).in(ColorRole::text)));
  if (isNew_) heading->append(*Gtk::make_managed<Pill>(announcements_text::kNew, Tone::accent, false));
  column->pack_start(*heading, false, false);
  // An empty body adds no widget, so the column spends no spacing on it.
  if (!announcement.body.empty()) {
    auto* body = makeText(announcement.body, textStyle(TextRole::bodySmall).in(ColorRole::mutedText).spaced(1.85));
    boundNarrowestWidth(*body);
    column->pack_start(*body, false, false);
  }
  if (auto date = announcementDateText(announcement)) {
    column->pack_start(*makeText(*date, textStyle(TextRole::small).in(ColorRole::subtleText)), false, false);
  }
  pack_start(*column, true, true);
  show_all_children();
}

bool AnnouncementCard::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  Gtk::Box::on_draw(cr);
  const double w = get_allocated_width(), h = get_allocated_height();
  const PaletteRoles& palette = paletteOf(*this);
  if (look_.border != ColorRole::border || look_.borderOpacity < 1.0) {
    // The kind's border over the stylesheet's one: the card colour first,
    // then the role at its opacity.
    roundedRectPath(cr, 0.5, 0.5, w - 1, h - 1, kCardRadius - 0.5);
    // On a path inset by half a pixel, a line of width 1 fills whole pixels: at w = 400 the sides
    // cover 0 to 1 and 399 to 400.
    cr->set_line_width(1);
    setSourceColor(cr, palette.card);
    // Keeps the path for the second stroke. Without the opaque card colour underneath, a border at
    // 0.35 would blend with the stylesheet's one.
    cr->stroke_preserve();
    setSourceColor(cr, roleColor(palette, look_.border), look_.borderOpacity);
    cr->stroke();
  }
  if (isNew_) {
    cr->save();
    roundedRectPath(cr, 0, 0, w, h, kCardRadius);
    // Cuts the straight strip to the card's rounded corners; the save and restore around it keep
    // the clip from affecting later drawing.
    cr->clip();
    const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
    cr->rectangle(rtl ? w - kNewStripWidth : 0, 0, kNewStripWidth, h);
    setSourceColor(cr, palette.accentColor);
    cr->fill();
    cr->restore();
  }
  return true;
}

// ---------------------------------------------------------------- page

AnnouncementsPage::AnnouncementsPage(ApiClient& api, std::function<void()> onRead)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  using namespace announcements_text;
  // Built before the list, whose refresh callback uses vm_.
  vm_ = std::make_unique<AnnouncementsViewModel>(AnnouncementsRepository(api), std::move(onRead));
  auto* header = Gtk::make_managed<SectionHeader>(kTitle, kSubtitle);
  cards_ = Gtk::make_managed<LazyColumn>(LazyColumn::Params{kCardSpacing, 0, kCardEstimate});
  list_ = Gtk::make_managed<PageList>(std::vector<Gtk::Widget*>{header, &slot_, cards_}, kNarrowPageWidth,
                                      [this] { return vm_->loadAnnouncements(); });
  frame_ = Gtk::make_managed<PageFrame>(kTitle, *list_);
  pack_start(*frame_, true, true);
  show_all_children();
  // Listening and the first update() come before the load is spawned, so the page has its initial
  // state and no notification from the load is missed.
  listening_ = vm_->listen([this] { update(); });
  update();
  spawn(vm_->loadAnnouncements());
}

// Disposes the model while the widgets still exist. Members then go in reverse order of
// declaration, so listening_ is released before vm_; keep vm_ declared first.
AnnouncementsPage::~AnnouncementsPage() { vm_->dispose(); }

std::vector<AnnouncementCard*> AnnouncementsPage::cards() {
  std::vector<AnnouncementCard*> out;
  for (Gtk::Widget* child : cards_->builtItems()) {
    if (auto* card = dynamic_cast<AnnouncementCard*>(child)) out.push_back(card);
  }
  return out;
}

void AnnouncementsPage::update() {
  using namespace announcements_text;
  discardChildren(slot_);
  const AnnouncementsViewModel& vm = *vm_;
  // The order sets the priority: loading hides an earlier error or list, and an error hides any
  // items still held.
  if (vm.loading()) {
    auto* loader = Gtk::make_managed<Loader>();
    loader->set_margin_top(48);
    loader->set_margin_bottom(48);
    slot_.pack_start(*loader, false, false);
  } else if (vm.error()) {
    slot_.pack_start(*makeErrorState(*vm.error(), [this] { spawn(vm_->loadAnnouncements()); }), false, false);
  } else if (vm.items().empty()) {
    slot_.pack_start(*makeEmptyState(icons::announcements, kEmptyTitle, kEmptyMessage), false, false);
  }
  // The cards, built as they scroll into view.
  const bool listed = !vm.loading() && !vm.error() && !vm.items().empty();
  // The builder runs later, as cards scroll into view, and reads the model at that moment. An
  // index is valid only while the items match the count given here, so a changed list needs
  // another update().
  cards_->setItems(listed ? vm.items().size() : 0, [this](std::size_t i) -> Gtk::Widget* {
    const auto& item = vm_->items()[i];
    return Gtk::make_managed<AnnouncementCard>(item, vm_->isNew(item));
  });
  slot_.show_all();
}

}  // namespace talvero
