/*
 * Shows the signed-in user's profile as cards, or a loader until there is one. The page holds no
 * editable state: when the model notifies, rebuild() compares the new view with the one on screen
 * and, if they differ, discards the widgets and builds them again. The statistic tiles put their
 * value in a label that shrinks its text to the width it is given.
 */
#include "app/account/profile/account_page.h"

#include <cmath>
#include <tuple>

#include "app/ui/kit/layout.h"
#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/account/profile/profile_texts.h"
#include "app/ui/theme/fonts.h"

namespace talvero {

namespace {

PanelCardParams padded(Insets insets) {
  PanelCardParams p;
  p.padding = insets;
  return p;
}


// One line of text at a size, scaled down when the width is short.
class FitLabel : public Gtk::Label {
 public:
  FitLabel(const Glib::ustring& text, const TextStyle& style) : size_(style.size) {
    styleLabel(*this, style.oneLine());
    set_text(text);
    set_xalign(0);
    set_single_line_mode(true);
  }

 protected:
  // Lets the tile become narrower than its text. If the minimum followed the text, the label would
  // get its full width and on_size_allocate would have nothing to scale. The natural width stays,
  // so the full size is used where there is room.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Label::get_preferred_width_vfunc(minimum, natural);
    minimum = std::min(minimum, 24);
  }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    auto layout = const_cast<FitLabel*>(this)->create_pango_layout(get_text());
    int w = 0, h = 0;
    auto plain = base();
    // Measures at full size, not with the scaled attributes now on the label, so the text can grow
    // back. Text 200 px wide in 150 px gets 0.75; when the label is later given 220 px, the scale
    // returns to 1.0.
    layout->set_attributes(plain);
    layout->get_pixel_size(w, h);
    const double scale = (w > allocation.get_width() && w > 0) ? double(allocation.get_width()) / w : 1.0;
    // Setting attributes queues another resize, so tiny differences are ignored to let the layout
    // settle: going from 0.75 to 0.755 changes nothing.
    if (std::abs(scale - scale_) > 0.01) {
      scale_ = scale;
      auto attrs = base();
      auto s = Pango::Attribute::create_attr_scale(scale);
      attrs.insert(s);
      set_attributes(attrs);
    }
    Gtk::Label::on_size_allocate(allocation);
  }

 private:
  // The unscaled size. set_attributes replaces the whole list, so the size has to be put in again
  // beside each new scale.
  Pango::AttrList base() const {
    Pango::AttrList attrs;
    auto size = Pango::Attribute::create_attr_size(textPoints(size_));
    attrs.insert(size);
    return attrs;
  }
  double size_;
  double scale_ = 1.0;
};

}  // namespace

// ---------------------------------------------------------------- account

StatTile::StatTile(IconCode icon, const Glib::ustring& label, const Glib::ustring& value)
    : PanelCard(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12), padded(Insets::all(16))) {
  // The base class needs its content before this body runs, so the row is created in the
  // initializer and fetched back here. This relies on PanelCard keeping the content as the first
  // child of its surface.
  auto* row = static_cast<Gtk::Box*>(static_cast<Gtk::Box&>(surface()).get_children().front());
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->pack_start(*makeText(label, textStyle(TextRole::statLabel).in(ColorRole::mutedText).oneLine()),
                     false, false);
  column->pack_start(*Gtk::make_managed<FitLabel>(value, textStyle(TextRole::display).in(ColorRole::text)), false,
                     false);
  // The column takes the spare width, which pushes the badge to the end of the tile.
  row->pack_start(*column, true, true);
  auto* badge = Gtk::make_managed<IconBadge>(icon, 38);
  badge->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*badge, false, false);
  show_all_children();
}

AccountPage::AccountPage(AuthController& auth) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), vm_(auth) {
  // The listener only reports later changes, so the first content is built by the direct call
  // below.
  listening_ = vm_.listen([this] { rebuild(); });
  rebuild();
}

// Disposes the model while the page's members still exist, so that no notification reaches
// rebuild() during their destruction.
AccountPage::~AccountPage() { vm_.dispose(); }

namespace {

// Two missing views are equal, and a missing one differs from a present one. A field added to
// AccountView and shown on the page must be added to the tie as well, or a change in it alone
// won't redraw the page.
bool sameView(const std::optional<AccountView>& a, const std::optional<AccountView>& b) {
  if (!a || !b) return !a && !b;
  auto fields = [](const AccountView& v) {
    return std::tie(v.displayName, v.memberSince, v.phone, v.messengerLabel, v.contactId, v.joinedDate,
                    v.purchaseCount, v.totalSpent);
  };
  return fields(*a) == fields(*b);
}

}  // namespace

void AccountPage::rebuild() {
  std::optional<AccountView> shown = vm_.view();
  // A reload that brought the same profile changes nothing on screen.
  if (built_ && sameView(shown, shown_)) return;
  // shown_ starts empty, just like the view before the profile loads. Without this flag the first
  // call would see no difference and leave the page blank instead of showing the loader.
  built_ = true;
  shown_ = shown;
  // The old widgets go as a whole, so pointers to them must not be kept across a rebuild.
  discardChildren(*this);
  if (!shown) {
    pack_start(*Gtk::make_managed<Loader>(), true, true);
    show_all_children();
    return;
  }
  const AccountView& view = *shown;
  using namespace profile_texts;
  std::vector<Gtk::Widget*> children;
  children.push_back(Gtk::make_managed<SectionHeader>(kAccountTitle, kAccountSubtitle));

  auto* identity = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  auto* avatar = Gtk::make_managed<Gtk::Box>();
  style::heroIcon(*avatar);
  avatar->set_size_request(52, 52);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  avatar->pack_start(*Gtk::make_managed<Icon>(icons::accountSelected, 26), true, true);
  identity->pack_start(*avatar, false, false);
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  names->set_valign(Gtk::ALIGN_CENTER);
  auto* name = makeText(view.displayName, textStyle(TextRole::title).ellipsized());
  style::heroTitle(*name);
  auto* since = makeText(view.memberSince, textStyle(TextRole::caption).oneLine());
  style::heroText(*since);
  names->pack_start(*name, false, false);
  names->pack_start(*since, false, false);
  identity->pack_start(*names, true, true);
  PanelCardParams brand;
  brand.variant = CardVariant::brand;
  auto* brandCard = Gtk::make_managed<PanelCard>(*identity, brand);
  brandCard->set_margin_bottom(14);
  children.push_back(brandCard);

  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  rows->pack_start(*makeInfoRow(icons::mobile, kPhone, view.phone, true), false, false);
  rows->pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  // This label comes from the view, not from a fixed text as in the other rows, because it depends
  // on the user's messenger.
  rows->pack_start(*makeInfoRow(icons::messenger, view.messengerLabel, view.contactId, true), false, false);
  rows->pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  rows->pack_start(*makeInfoRow(icons::joinedDate, kJoined, view.joinedDate, false), false, false);
  auto* infoCard = Gtk::make_managed<PanelCard>(*rows, padded(Insets::symmetric(18, 6)));
  infoCard->set_margin_bottom(14);
  children.push_back(infoCard);

  auto* stats = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  // Both tiles get half the width whatever their values are, so a long total shrinks in its own
  // tile instead of squeezing the other.
  stats->set_homogeneous(true);
  stats->pack_start(*Gtk::make_managed<StatTile>(icons::purchaseCount, kPurchaseCount, view.purchaseCount), true, true);
  stats->pack_start(*Gtk::make_managed<StatTile>(icons::purchaseTotal, kPurchaseTotal, view.totalSpent), true, true);
  children.push_back(stats);

  pack_start(*Gtk::make_managed<PageList>(children, kNarrowPageWidth), true, true);
  // New widgets start hidden in GTK 3, and a show_all from before this rebuild doesn't reach them.
  show_all_children();
}

}  // namespace talvero
