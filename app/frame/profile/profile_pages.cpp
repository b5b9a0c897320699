/*
 * Builds the profile completion form and the account page, with the small widgets they need. In
 * the form, edits go to the view model, and its notifications come back through update(), which
 * copies errors, messenger, contact label and busy state into the widgets. The account page
 * listens to AuthController directly and builds its content anew on each notification. Both pages
 * register a listener that captures this, so their destructors must remove it.
 */
#include "app/frame/profile/profile_pages.h"

#include <cmath>

#include "app/frame/kit/layout.h"
#include "app/frame/kit/paint.h"
#include "app/frame/kit/states.h"
#include "app/frame/theme/palette.h"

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
  FitLabel(const Glib::ustring& text, double size, int weight, ColorRole color) : size_(size) {
    styleLabel(*this, {size, weight, color, 0, false});
    set_text(text);
    set_xalign(0);
    set_single_line_mode(true);
  }

 protected:
  // Lowers the minimum to at most 24 pixels. Otherwise the label would demand its full text width,
  // the parent could not allocate less, and the scaling in on_size_allocate would have nothing to
  // do.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Label::get_preferred_width_vfunc(minimum, natural);
    minimum = std::min(minimum, 24);
  }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    // Measures in a fresh layout with the unscaled attributes, so a scale applied earlier does not
    // distort the result. Text 120 pixels wide in an allocation of 90 gives 0.75; text that fits
    // gives 1.0 and is never enlarged.
    auto layout = const_cast<FitLabel*>(this)->create_pango_layout(get_text());
    int w = 0, h = 0;
    auto plain = base();
    layout->set_attributes(plain);
    layout->get_pixel_size(w, h);
    const double scale = (w > allocation.get_width() && w > 0) ? double(allocation.get_width()) / w : 1.0;
    // set_attributes queues another resize, so tiny differences are ignored to let the layout
    // settle: with 0.75 applied, 0.755 changes nothing.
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
  Pango::AttrList base() const {
    Pango::AttrList attrs;
    // Pango takes the size in units of 1/PANGO_SCALE pixel, so a size of 20 becomes 20480. An
    // absolute size does not follow the font resolution.
    auto size = Pango::Attribute::create_attr_size_absolute(int(size_ * PANGO_SCALE));
    attrs.insert(size);
    return attrs;
  }
  double size_;
  double scale_ = 1.0;
};

}  // namespace

// ---------------------------------------------------------------- selector

MessengerSelector::MessengerSelector(std::vector<MessengerOption> options, std::string value,
                                     std::function<void(const std::string&)> onChanged)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4),
      options_(std::move(options)),
      value_(std::move(value)),
      onChanged_(std::move(onChanged)) {
  set_homogeneous(true);
  set_app_paintable(true);
  setMargins(*this, 0, 0, 0, 0);
  set_border_width(4);
  for (const auto& option : options_) {
    auto* segment = Gtk::make_managed<Gtk::ToggleButton>();
    auto* label = Gtk::make_managed<Gtk::Label>(option.label);
    segment->add(*label);
    segment->set_relief(Gtk::RELIEF_NONE);
    auto ctx = segment->get_style_context();
    ctx->add_class("panel-button");
    ctx->add_class("size-sm");
    ctx->add_class("messenger-segment");
    segment->get_accessible()->set_name(option.label);
    // Copied so that the handler owns its value and does not depend on the loop variable.
    const std::string v = option.value;
    segment->signal_toggled().connect([this, v] {
      // restyle() calls set_active, which also emits toggled. The flag keeps those signals from
      // being taken for user clicks and from starting a restyle inside a restyle.
      if (syncing_) return;
      if (onChanged_) onChanged_(v);
      // value_ is not changed here; the owner answers onChanged_ by calling setValue. This call
      // then brings the buttons back in line with value_: clicking the selected segment switches
      // it off, and this switches it on again.
      restyle();
    });
    segments_.push_back(segment);
    pack_start(*segment, true, true);
  }
  restyle();
  show_all_children();
}

void MessengerSelector::setValue(const std::string& value) {
  // The form's update() passes the value on every notification, so an unchanged one returns before
  // any restyling.
  if (value_ == value) return;
  value_ = value;
  restyle();
}

void MessengerSelector::restyle() {
  syncing_ = true;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    // Relies on segments_ and options_ having the same order and length, as the constructor's loop
    // builds them. A value that matches no option leaves all segments unselected.
    const bool selected = options_[i].value == value_;
    auto* segment = segments_[i];
    auto ctx = segment->get_style_context();
    if (selected) {
      ctx->remove_class("ghost");
      ctx->add_class("primary");
    } else {
      ctx->remove_class("primary");
      ctx->add_class("ghost");
    }
    segment->set_active(selected);
    if (auto* label = dynamic_cast<Gtk::Label*>(segment->get_child())) {
      styleLabel(*label, {13.5, selected ? 800 : 500, selected ? ColorRole::white : ColorRole::mutedText, 0, false});
    }
  }
  syncing_ = false;
}

bool MessengerSelector::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The frame goes first because the base class then draws the segments over it.
  paintSoftFrame(cr, get_allocated_width(), get_allocated_height(), 16, paletteOf(*this));
  return Gtk::Box::on_draw(cr);
}

// ---------------------------------------------------------------- completion

ProfileCompletionPage::ProfileCompletionPage(AuthController& auth, LogoFactory makeLogo) {
  // Made before the widgets, because the selector and the contact field below read their first
  // messenger and label from it.
  vm_ = std::make_unique<ProfileCompletionViewModel>(
      auth, [this](const std::string& text) { showLoginError(*this, text); });
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  get_style_context()->add_class("page-background");

  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  names->set_homogeneous(true);
  names->pack_start(*field("نام", first_, firstError_), true, true);
  names->pack_start(*field("نام خانوادگی", last_, lastError_), true, true);
  body->pack_start(*names, false, false);

  body->pack_start(*makeFieldLabel("پیامرسان"), false, false);
  selector_ = Gtk::make_managed<MessengerSelector>(messengerOptions(), vm_->messenger(),
                                                   [this](const std::string& v) { vm_->setMessenger(v); });
  selector_->set_margin_bottom(16);
  body->pack_start(*selector_, false, false);

  contact_.set_placeholder_text("@username");
  contact_.set_alignment(0.0);
  setLeftToRight(contact_);
  auto* contactBox = field(vm_->contactLabel(), contact_, contactError_);
  // Picks out the caption so that update() can change it with the messenger. This depends on
  // field() packing the caption as the first child of its box.
  contactLabel_ = dynamic_cast<Gtk::Label*>(static_cast<Gtk::Box*>(contactBox)->get_children().front());
  body->pack_start(*contactBox, false, false);

  PanelButtonParams save;
  save.label = "ذخیره و ادامه";
  save.icon = icons::saveContinue;
  save.expand = true;
  save.onPressed = [this] { spawn(vm_->saveProfile()); };
  save_ = Gtk::make_managed<PanelButton>(save);
  save_->set_margin_top(6);
  body->pack_start(*save_, false, false);

  PanelButtonParams out;
  out.label = "خروج";
  out.variant = PanelButtonVariant::quiet;
  out.size = PanelButtonSize::sm;
  out.onPressed = [this] { vm_->logout(); };
  auto* logout = Gtk::make_managed<PanelButton>(out);
  logout->set_halign(Gtk::ALIGN_CENTER);
  logout->set_margin_top(12);
  body->pack_start(*logout, false, false);

  first_.signal_changed().connect([this] { vm_->setFirstName(first_.get_text()); });
  last_.signal_changed().connect([this] { vm_->setLastName(last_.get_text()); });
  contact_.signal_changed().connect([this] { vm_->setContactId(contact_.get_text()); });

  auto* hero = Gtk::make_managed<LoginHero>("فقط یک قدم مانده", "تکمیل پروفایل",
                                            "برای تکمیل ثبتنام اطلاعات زیر را وارد کنید", 2, *body);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  content->pack_start(*makeLoginHeaderRow(makeLogo), false, false);
  content->pack_start(*hero, false, false);
  add(*Gtk::make_managed<MaxWidthColumn>(*content, 448, Insets::symmetric(20, 28)));
  show_all();
  // The listener and the first update() come after all widgets exist, since update() dereferences
  // the error labels, selector_, contactLabel_ and save_. The direct call is needed to show the
  // starting state before any notification.
  listener_ = vm_->addListener([this] { update(); });
  update();
}

ProfileCompletionPage::~ProfileCompletionPage() {
  // Removed before dispose(), so that no notification can reach update() while the page is being
  // destroyed.
  vm_->removeListener(listener_);
  vm_->dispose();
}

// Stacks caption, entry and error line. The new error label is handed back through the error
// reference, which the constructor binds to a member for later use by update().
Gtk::Widget* ProfileCompletionPage::field(const Glib::ustring& label, Gtk::Entry& entry, Gtk::Label*& error) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->pack_start(*makeFieldLabel(label), false, false);
  box->pack_start(entry, false, false);
  error = makeText("", {12, 500, ColorRole::dangerColor, 0, true});
  error->set_margin_top(6);
  // Keeps the page's show_all() from revealing the empty error line; its visibility is left to
  // showError().
  error->set_no_show_all(true);
  box->pack_start(*error, false, false);
  box->set_margin_bottom(16);
  return box;
}

void ProfileCompletionPage::showError(Gtk::Label& label, Gtk::Entry& entry,
                                      const std::optional<std::string>& text) {
  label.set_text(text.value_or(""));
  // Visibility follows whether text is set, not whether it is empty. Without text the label is
  // hidden and the entry loses its error style, so a corrected field clears itself on the next
  // update.
  label.set_visible(text.has_value());
  if (text) {
    entry.get_style_context()->add_class("error");
  } else {
    entry.get_style_context()->remove_class("error");
  }
}

void ProfileCompletionPage::update() {
  const auto& errors = vm_->errors();
  showError(*firstError_, first_, errors.firstName);
  showError(*lastError_, last_, errors.lastName);
  showError(*contactError_, contact_, errors.contactId);
  // Cannot loop back into setMessenger: an equal value returns at once, and a new one changes the
  // buttons while syncing_ is set.
  selector_->setValue(vm_->messenger());
  contactLabel_->set_text(vm_->contactLabel());
  save_->setLoading(vm_->busy());
}

// ---------------------------------------------------------------- account

StatTile::StatTile(IconCode icon, const Glib::ustring& label, const Glib::ustring& value)
    : PanelCard(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12), padded(Insets::all(16))) {
  // The row was created inside the base constructor's arguments and has no name here, so it is
  // fetched back from the card. The casts are unchecked and need the card to keep its content as
  // the first child of a Gtk::Box surface.
  auto* row = static_cast<Gtk::Box*>(static_cast<Gtk::Box&>(surface()).get_children().front());
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->pack_start(*makeText(label, {12.5, 500, ColorRole::mutedText, 0, false}), false, false);
  // Half of the row's width may be too short for a long total, so the value shrinks to fit where
  // the caption above keeps its size.
  column->pack_start(*Gtk::make_managed<FitLabel>(value, 20, 900, ColorRole::text), false, false);
  row->pack_start(*column, true, true);
  auto* badge = Gtk::make_managed<IconBadge>(icon, 38);
  badge->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*badge, false, false);
  show_all_children();
}

AccountPage::AccountPage(AuthController& auth) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), auth_(auth) {
  listener_ = auth_.addListener([this] { rebuild(); });
  // Shows the current profile, or the loader, without waiting for a notification.
  rebuild();
}

AccountPage::~AccountPage() { auth_.removeListener(listener_); }

void AccountPage::rebuild() {
  // The children are managed, so removing them destroys them with their content. No pointer to a
  // child may be kept from one rebuild to the next.
  for (Gtk::Widget* child : get_children()) remove(*child);
  const auto& profile = auth_.profile();
  // Without a profile the page holds only the loader, and the next notification runs rebuild()
  // again.
  if (!profile) {
    pack_start(*Gtk::make_managed<Loader>(), true, true);
    show_all_children();
    return;
  }
  const AccountView view = accountView(*profile);
  // The order of insertion is the order handed to PageList: header, identity card, details, then
  // statistics.
  std::vector<Gtk::Widget*> children;
  children.push_back(Gtk::make_managed<SectionHeader>("حساب کاربری", "اطلاعات حساب و خلاصهٔ خریدهای شما."));

  auto* identity = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  auto* avatar = Gtk::make_managed<Gtk::Box>();
  avatar->get_style_context()->add_class("hero-icon");
  avatar->set_size_request(52, 52);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  avatar->pack_start(*Gtk::make_managed<Icon>(icons::accountSelected, 26), true, true);
  identity->pack_start(*avatar, false, false);
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  names->set_valign(Gtk::ALIGN_CENTER);
  auto* name = makeText(view.displayName, {18, 900, std::nullopt, 0, false, true});
  name->get_style_context()->add_class("hero-title");
  auto* since = makeText(view.memberSince, {13, 400, std::nullopt, 0, false});
  since->get_style_context()->add_class("hero-text");
  names->pack_start(*name, false, false);
  names->pack_start(*since, false, false);
  identity->pack_start(*names, true, true);
  PanelCardParams brand;
  brand.variant = CardVariant::brand;
  auto* brandCard = Gtk::make_managed<PanelCard>(*identity, brand);
  brandCard->set_margin_bottom(14);
  children.push_back(brandCard);

  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  rows->pack_start(*makeInfoRow(icons::mobile, "شماره موبایل", view.phone, true), false, false);
  rows->pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  rows->pack_start(*makeInfoRow(icons::messenger, view.messengerLabel, view.contactId, true), false, false);
  rows->pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  rows->pack_start(*makeInfoRow(icons::joinedDate, "تاریخ عضویت", view.joinedDate, false), false, false);
  auto* infoCard = Gtk::make_managed<PanelCard>(*rows, padded(Insets::symmetric(18, 6)));
  infoCard->set_margin_bottom(14);
  children.push_back(infoCard);

  auto* stats = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  // Gives both tiles the same width whatever their values are.
  stats->set_homogeneous(true);
  stats->pack_start(*Gtk::make_managed<StatTile>(icons::purchaseCount, "تعداد خرید", view.purchaseCount), true, true);
  stats->pack_start(*Gtk::make_managed<StatTile>(icons::purchaseTotal, "مجموع خرید", view.totalSpent), true, true);
  children.push_back(stats);

  pack_start(*Gtk::make_managed<PageList>(children, 720), true, true);
  // New gtkmm widgets start hidden, so each rebuild has to show its own, even when the page is
  // already visible.
  show_all_children();
}

}  // namespace talvero
