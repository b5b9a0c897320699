/*
 * Builds the form that completes a profile with names and a messenger contact, and ties it to its
 * view model. Edits and taps go into the model; its notifications come back through update(),
 * which refreshes errors, the chosen messenger, the contact label and the save button. The
 * entries' text flows only towards the model, so a refresh never disturbs typing. The constructor
 * creates the model first, then the widgets, and listens last, because update() uses pointers that
 * the pack methods fill.
 */
#include "app/account/profile/profile_page.h"

#include "app/ui/kit/layout.h"
#include "app/ui/kit/paint.h"
#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/ui/theme/palette.h"

namespace talvero {

namespace {

// Keeps the text of a right-to-left field at its right edge, Latin text too:
// the entry mirrors its alignment for text it reads as left to right.
void keepTextRightAligned(Gtk::Entry& entry) {
  // In a right-to-left entry "abc" gets 1.0 and Persian text 0.0; after GTK's mirroring both sit
  // at the right edge.
  auto align = [&entry] {
    entry.get_layout();  // resolves the text's direction
    const bool ltr = entry.get_pango_context()->get_base_dir() == Pango::DIRECTION_LTR;
    entry.set_alignment(entry.get_direction() == Gtk::TEXT_DIR_RTL && ltr ? 1.0f : 0.0f);
  };
  // Runs after the default handlers, so it sees the entry's new state.
  entry.signal_changed().connect(align, true);
  // Focus matters because GTK takes the direction of empty or neutral text from the keyboard while
  // the entry has focus, and from the widget otherwise. Returning false lets the event go on.
  entry.signal_focus_in_event().connect([align](GdkEventFocus*) { return align(), false; }, true);
  entry.signal_focus_out_event().connect([align](GdkEventFocus*) { return align(), false; }, true);
}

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
    style::smallButton(*segment);
    style::messengerSegment(*segment);
    segment->get_accessible()->set_name(option.label);
    const std::string v = option.value;
    // A tap has already flipped the button when this runs. The handler reports the option but
    // leaves value_ alone; only setValue changes it. The closing restyle() then sets the buttons
    // to match value_, so a tap on the selected segment doesn't leave it unpressed.
    segment->signal_toggled().connect([this, v] {
      if (syncing_) return;
      if (onChanged_) onChanged_(v);
      restyle();
    });
    segments_.push_back(segment);
    pack_start(*segment, true, true);
  }
  restyle();
  show_all_children();
}

void MessengerSelector::setValue(const std::string& value) {
  if (value_ == value) return;
  value_ = value;
  restyle();
}

// Relies on segments_ and options_ having the same order. If value_ matches no option, no segment
// is selected.
void MessengerSelector::restyle() {
  // set_active emits toggled when the state changes. Without this flag those signals would reach
  // onChanged_ as if the user had tapped, and call restyle() again from within itself.
  syncing_ = true;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const bool selected = options_[i].value == value_;
    auto* segment = segments_[i];
    style::chosenSegment(*segment, selected);
    segment->set_active(selected);
    if (auto* label = dynamic_cast<Gtk::Label*>(segment->get_child())) {
        // Centred in its segment.
      styleLabel(*label, textStyle(selected ? TextRole::segmentSelected : TextRole::segment)
                             .in(selected ? ColorRole::white : ColorRole::mutedText)
                             .oneLine()
                             .centered());
    }
  }
  syncing_ = false;
}

bool MessengerSelector::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Painted before the base class draws the segments, so the frame lies behind them.
  paintSoftFrame(cr, get_allocated_width(), get_allocated_height(), 16, paletteOf(*this));
  return Gtk::Box::on_draw(cr);
}

// ---------------------------------------------------------------- completion

ProfileCompletionPage::ProfileCompletionPage(AuthController& auth, LogoFactory makeLogo) {
  // Must come before packFields, which reads the messenger and the contact label from the model.
  vm_ = std::make_unique<ProfileCompletionViewModel>(
      auth, [this](const std::string& text) { showLoginError(*this, text); });
  using namespace profile_texts;
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  style::pageBackground(*this);

  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  packFields(*body);
  packButtons(*body);

  first_.signal_changed().connect([this] { vm_->setFirstName(first_.get_text()); });
  last_.signal_changed().connect([this] { vm_->setLastName(last_.get_text()); });
  contact_.signal_changed().connect([this] { vm_->setContactId(contact_.get_text()); });

  auto* hero = Gtk::make_managed<LoginHero>(kEyebrow, kTitle, kSubtitle, 2, *body);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  content->pack_start(*makeLoginHeaderRow(makeLogo), false, false);
  content->pack_start(*hero, false, false);
  add(*Gtk::make_managed<MaxWidthColumn>(*content, 448, Insets::symmetric(20, 28)));
  // Error labels are marked no_show_all, so they stay hidden here until update() has an error for
  // them.
  show_all();
  listening_ = vm_->listen([this] { update(); });
  update();
}

void ProfileCompletionPage::packFields(Gtk::Box& body) {
  using namespace profile_texts;
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  names->set_homogeneous(true);
  names->pack_start(*field(kFirstName, first_, firstError_), true, true);
  names->pack_start(*field(kLastName, last_, lastError_), true, true);
  body.pack_start(*names, false, false);

  auto* messengerLabel = makeFieldLabel(kMessenger);
  body.pack_start(*messengerLabel, false, false);
  selector_ = Gtk::make_managed<MessengerSelector>(messengerOptions(), vm_->messenger(),
                                                   [this](const std::string& v) { vm_->setMessenger(v); });
  labelField(*messengerLabel, *selector_);
  selector_->set_margin_bottom(16);
  body.pack_start(*selector_, false, false);

  contact_.set_placeholder_text(kContactHint);
  // Contact ids are kept left to right even in a right-to-left page, which is why field() leaves
  // this entry out of keepTextRightAligned.
  contact_.set_alignment(0.0);
  setLeftToRight(contact_);
  auto* contactBox = field(vm_->contactLabel(), contact_, contactError_);
  // Relies on field() packing the label first. The pointer is kept because the text changes with
  // the messenger, and update() uses it without a null check.
  contactLabel_ = dynamic_cast<Gtk::Label*>(static_cast<Gtk::Box*>(contactBox)->get_children().front());
  body.pack_start(*contactBox, false, false);
}

void ProfileCompletionPage::packButtons(Gtk::Box& body) {
  using namespace profile_texts;
  PanelButtonParams save;
  save.label = kSave;
  save.icon = icons::saveContinue;
  save.expand = true;
  // Saving is a coroutine and has to be spawned; logging out is a plain call.
  save.onPressed = [this] { spawn(vm_->saveProfile()); };
  save_ = Gtk::make_managed<PanelButton>(save);
  save_->set_margin_top(6);
  body.pack_start(*save_, false, false);

  PanelButtonParams out;
  out.label = kLogout;
  out.variant = PanelButtonVariant::quiet;
  out.size = PanelButtonSize::sm;
  out.onPressed = [this] { vm_->logout(); };
  auto* logout = Gtk::make_managed<PanelButton>(out);
  logout->set_halign(Gtk::ALIGN_CENTER);
  logout->set_margin_top(12);
  body.pack_start(*logout, false, false);
}

// Disposes the model while the widgets still exist, since its error sink and the listener both
// refer to this page.
ProfileCompletionPage::~ProfileCompletionPage() { vm_->dispose(); }

// Stacks label, entry and error line, and hands the error label back through the reference so that
// update() can reach it later.
Gtk::Widget* ProfileCompletionPage::field(const Glib::ustring& label, Gtk::Entry& entry, Gtk::Label*& error) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->pack_start(*makeFieldLabel(label, entry), false, false);
  box->pack_start(entry, false, false);
  if (&entry != &contact_) keepTextRightAligned(entry);
  error = makeText("", textStyle(TextRole::fieldError).in(ColorRole::dangerColor));
  error->set_margin_top(6);
  // Without this, show_all() on the page would reveal the empty error line and its margin.
  error->set_no_show_all(true);
  announceAsAlert(*error);
  box->pack_start(*error, false, false);
  box->set_margin_bottom(16);
  return box;
}

void ProfileCompletionPage::showError(Gtk::Label& label, Gtk::Entry& entry,
                                      const std::optional<std::string>& text) {
  // A missing text clears and hides the label and removes the invalid mark, so one call covers
  // both setting and clearing an error.
  label.set_text(text.value_or(""));
  label.set_visible(text.has_value());
  style::invalidField(entry, text.has_value());
}

// Copies the whole model state each time, so it doesn't matter what changed or how often it runs.
// setValue returns early when the messenger is the same.
void ProfileCompletionPage::update() {
  const auto& errors = vm_->errors();
  showError(*firstError_, first_, errors.firstName);
  showError(*lastError_, last_, errors.lastName);
  showError(*contactError_, contact_, errors.contactId);
  selector_->setValue(vm_->messenger());
  contactLabel_->set_text(vm_->contactLabel());
  save_->setLoading(vm_->busy());
}

}  // namespace talvero
