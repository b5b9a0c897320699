/*
 * Draws the login page and ties its widgets to LoginViewModel, which holds the state. Fields and
 * buttons call the model, and its asynchronous work is started with spawn. The model's listener
 * calls update, which refreshes the hero and the notice, chooses the panel to show and refills
 * both steps, hidden or not. The updating_ flag keeps text written by update from going back to
 * the model as typing. The model has to exist before build, and it is started last, once the
 * listener is in place.
 */
#include "app/account/login/login_page.h"

#include "app/core/records/json_read.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/account/login/device_limit_dialog.h"

namespace talvero {

namespace {

// Returns the widget so that the margin can be set inside a pack_start call.
Gtk::Widget* fieldGap(Gtk::Widget& w, int bottom) {
  w.set_margin_bottom(bottom);
  return &w;
}

}  // namespace

LoginPage::LoginPage(LoginPageParams params) : params_(std::move(params)) {
  LoginEnvironment env;
  env.auth = params_.auth;
  env.publicKey = params_.publicKey;
  env.interfaceNames = params_.interfaceNames;
  env.vpnInterval = params_.vpnInterval;
  env.tickInterval = params_.tickInterval;
  env.showError = [this](const std::string& text) { showLoginError(*this, text); };
  // This lambda is a coroutine. Its slot parameter is kept in the coroutine frame, but the
  // captured this stays in the lambda object, so it is read only before the wait on the dialog.
  env.showDeviceLimit = [this](DeviceSlotRequired slot) -> Task<void> {
    // The dialog's errors go to this page while it exists.
    co_await showDeviceLimitDialog(
        *this, *params_.auth, std::move(slot),
        [this, life = lifetime_.token()](const std::string& text) {
          if (life) showLoginError(*this, text);
        },
        params_.publicKey);
  };
  vm_ = std::make_unique<LoginViewModel>(std::move(env));
  // build reads the first subtitle, step and button labels from vm_, so the model is created
  // before it.
  build();
  listening_ = vm_->listen([this] { update(); });
  update();
  // Comes last, so that whatever it changes already has a listener and finished widgets.
  vm_->start();
}

LoginPage::~LoginPage() {
  // Ended first, so that a device-limit dialog still open after the page is gone no longer calls
  // showLoginError on it.
  lifetime_.end();
  vm_->dispose();
}

void LoginPage::build() {
  // There is no horizontal scrolling, so the content has to fit the page's width; the height
  // scrolls when needed.
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  style::pageBackground(*this);
  style::loginPage(*this);

  body_.pack_start(noticeSlot_, false, false);
  vpnPanel_ = buildVpnPanel();
  body_.pack_start(*vpnPanel_, false, false);
  body_.pack_start(*buildPhoneStep(), false, false);
  body_.pack_start(*buildCodeStep(), false, false);
  hero_ = Gtk::make_managed<LoginHero>(login_texts::kEyebrow, login_texts::kTitle, vm_->subtitle(), vm_->step(),
                                       body_);

  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  content->pack_start(*makeLoginHeaderRow(params_.makeLogo), false, false);
  content->pack_start(*hero_, false, false);
  auto* column = Gtk::make_managed<MaxWidthColumn>(*content, 448, Insets::symmetric(20, 28));
  add(*column);
  show_all();
  // The flag is set after show_all on purpose: set earlier, it would have left the children of
  // these panels hidden. From here on a show_all on the page passes the panels by, and set_visible
  // in update decides which one appears.
  for (Gtk::Widget* w : {vpnPanel_, static_cast<Gtk::Widget*>(&phoneStep_), static_cast<Gtk::Widget*>(&codeStep_)}) {
    w->set_no_show_all(true);
  }
  passwordRow_.set_no_show_all(true);
}

Gtk::Widget* LoginPage::buildPhoneStep() {
  phoneStep_.pack_start(*makeFieldLabel(login_texts::kPhoneLabel, phone_), false, false);
  phone_.set_placeholder_text(login_texts::kPhoneHint);
  phone_.set_alignment(0.5);
  // Eleven characters: 09 and nine more digits, as in kPhoneHint.
  phone_.set_max_length(11);
  phone_.set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
  acceptDigits(phone_);
  setLeftToRight(phone_);
  // The phone travels from the field to the model; update does not write it back as it does the
  // password and the code.
  phone_.signal_changed().connect([this] {
    if (!updating_) vm_->setPhone(phone_.get_text());
  });
  phoneStep_.pack_start(*fieldGap(phone_, 16), false, false);

  passwordRow_.pack_start(*makeFieldLabel(login_texts::kPasswordLabel, password_), false, false);
  password_.set_max_length(200);
  password_.set_visibility(false);
  password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  password_.set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NONE);
  password_.set_alignment(0.0);
  password_.signal_changed().connect([this] {
    if (!updating_) vm_->setPassword(password_.get_text());
  });
  // Enter does not pass through the primary button, so it checks busy itself before starting a
  // login.
  password_.signal_activate().connect([this] {
    if (!vm_->busy()) spawn(vm_->submitPassword());
  });
  // Comes before the eye is built, because FieldWithEndButton reads the entry's direction in its
  // constructor.
  setLeftToRight(password_);
  // The eye sits inside the field, so the field is as wide as the phone's.
  eye_ = Gtk::make_managed<FieldWithEndButton>(password_, icons::showPassword, login_texts::kShowPassword,
                                               [this] { vm_->toggleShowPassword(); });
  // Matches the icon just given to the eye; updatePhoneStep compares against it.
  eyeIcon_ = icons::showPassword;
  passwordRow_.pack_start(*fieldGap(*eye_, 16), false, false);
  phoneStep_.pack_start(passwordRow_, false, false);

  PanelButtonParams p;
  p.label = vm_->primaryLabel();
  p.icon = icons::login;
  p.expand = true;
  // The mode is read at the moment of the press, so one button serves both ways of logging in.
  p.onPressed = [this] { spawn(vm_->passwordMode() ? vm_->submitPassword() : vm_->sendCode()); };
  primary_ = Gtk::make_managed<PanelButton>(p);
  primary_->set_margin_top(4);
  phoneStep_.pack_start(*primary_, false, false);

  modeSwitch_.set_label(vm_->modeSwitchLabel());
  modeSwitch_.set_relief(Gtk::RELIEF_NONE);
  modeSwitch_.set_halign(Gtk::ALIGN_CENTER);
  modeSwitch_.set_margin_top(10);
  modeSwitch_.signal_clicked().connect([this] { vm_->toggleMode(); });
  phoneStep_.pack_start(modeSwitch_, false, false);
  return &phoneStep_;
}

Gtk::Widget* LoginPage::buildCodeStep() {
  codeStep_.pack_start(*makeFieldLabel(login_texts::kCodeLabel, code_), false, false);
  code_.set_placeholder_text(login_texts::kCodeHint);
  code_.set_alignment(0.5);
  code_.set_max_length(kCodeLength);
  code_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  style::codeField(code_);
  {
    // Large, widely spaced digits.
    auto attrs = Pango::AttrList();
    // An absolute size is in device units, not points, and Pango counts in fractions of
    // 1/PANGO_SCALE. None of the three attributes is given a range, so they cover the whole text.
    auto size = Pango::Attribute::create_attr_size_absolute(26 * PANGO_SCALE);
    auto spacing = Pango::Attribute::create_attr_letter_spacing(14 * PANGO_SCALE);
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    attrs.insert(size);
    attrs.insert(spacing);
    attrs.insert(weight);
    code_.set_attributes(attrs);
  }
  acceptDigits(code_);
  setLeftToRight(code_);
  code_.signal_changed().connect([this] {
    if (updating_) return;
    // The callback takes the focus off the code field; the model decides when to run it. If the
    // top-level widget is not a window, it does nothing.
    vm_->codeChanged(code_.get_text(), [this] {
      if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
    });
  });
  codeStep_.pack_start(*fieldGap(code_, 12), false, false);

  auto* sent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  sent->pack_start(*makeText(login_texts::kSentTo, textStyle(TextRole::caption).in(ColorRole::mutedText).oneLine()),
                   false, false);
  styleLabel(sentTo_, textStyle(TextRole::captionStrong).in(ColorRole::text).oneLine());
  // A phone number reads left to right even where the texts around it run right to left.
  sentTo_.set_direction(Gtk::TEXT_DIR_LTR);
  sent->pack_start(sentTo_, false, false);
  auto* sentRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  sentRow->pack_start(*sent, true, true);
  changeNumber_.set_relief(Gtk::RELIEF_NONE);
  changeNumber_.signal_clicked().connect([this] { vm_->changeNumber(); });
  sentRow->pack_start(changeNumber_, false, false);
  codeStep_.pack_start(*fieldGap(*sentRow, 14), false, false);

  PanelButtonParams p;
  p.label = login_texts::kLogin;
  p.icon = icons::login;
  p.expand = true;
  p.onPressed = [this] { spawn(vm_->submitCode()); };
  submit_ = Gtk::make_managed<PanelButton>(p);
  codeStep_.pack_start(*submit_, false, false);

  resend_.set_relief(Gtk::RELIEF_NONE);
  resend_.set_halign(Gtk::ALIGN_CENTER);
  resend_.set_margin_top(10);
  // A separate label, instead of the button's own, lets updateCodeStep restyle the text as
  // resending is allowed or not.
  resend_.add(resendLabel_);
  resend_.signal_clicked().connect([this] {
    if (vm_->resendEnabled()) spawn(vm_->sendCode());
  });
  codeStep_.pack_start(resend_, false, false);
  return &codeStep_;
}

Gtk::Widget* LoginPage::buildVpnPanel() {
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // The tint fills the whole card, whose insets are 0, so the spacing comes from the column's
  // margins. Card and tint share the radius 20, which keeps the tint within the card's corners.
  style::background(*inner, Paint{ColorRole::dangerColor, 10});
  style::rounded(*inner, 20);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  setMargins(*column, 22, 20, 20, 20);
  auto* badge = Gtk::make_managed<IconBadge>(icons::vpnDetected, 56, Paint{ColorRole::dangerColor, 12},
                                             ColorRole::dangerColor);
  badge->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*badge, false, false);
  auto* title = makeText(login_texts::kVpnTitle, textStyle(TextRole::headline).in(ColorRole::text).centered());
  title->set_margin_top(14);
  column->pack_start(*title, false, false);
  auto* text = makeText(login_texts::kVpnText,
                        textStyle(TextRole::bodySmall).in(ColorRole::mutedText).spaced(1.8).centered());
  text->set_margin_top(8);
  column->pack_start(*text, false, false);
  PanelButtonParams p;
  p.label = login_texts::kVpnRecheck;
  p.icon = icons::retry;
  p.expand = true;
  p.onPressed = [this] { spawn(vm_->refreshVpnState()); };
  auto* button = Gtk::make_managed<PanelButton>(p);
  button->set_margin_top(18);
  column->pack_start(*button, false, false);
  inner->pack_start(*column, true, true);
  auto* card = Gtk::make_managed<PanelCard>(*inner, PanelCardParams{Insets::all(0), ColorRole::dangerColor, 1, {},
                                                                    CardVariant::normal, 20});
  return card;
}

// An entry that already shows the text is left alone, so an update caused by the user's own typing
// keeps the caret and selection in place.
void LoginPage::syncEntry(Gtk::Entry& entry, const std::string& text) {
  if (entry.get_text() != text) entry.set_text(text);
}

void LoginPage::update() {
  updating_ = true;
  const LoginViewModel& vm = *vm_;
  hero_->setSubtitle(vm.subtitle());
  hero_->setStep(vm.step());
  updateNotice();

  const auto panel = vm.panel();
  vpnPanel_->set_visible(panel == LoginViewModel::Panel::vpn);
  if (panel == LoginViewModel::Panel::vpn) vpnPanel_->show_all();
  phoneStep_.set_visible(panel == LoginViewModel::Panel::phone);
  codeStep_.set_visible(panel == LoginViewModel::Panel::code);
  updatePhoneStep();
  updateCodeStep();
  if (panel == LoginViewModel::Panel::code) codeStep_.show_all();
  if (panel == LoginViewModel::Panel::phone) {
    phoneStep_.show_all();
    passwordRow_.set_visible(vm.passwordMode());
  }
  updating_ = false;

  // The code field takes the focus when the code step appears.
  if (vm.codeSent() && !wasCodeSent_ && panel == LoginViewModel::Panel::code) code_.grab_focus();
  // Stored on every update, so the focus moves just when codeSent turns from false to true. Later
  // updates with the code still sent leave the focus where the user put it.
  wasCodeSent_ = vm.codeSent();
}

void LoginPage::updateNotice() {
  auto message = vm_->authMessage();
  // Stopping here when nothing changed keeps the same alert from being built and announced again
  // at each update.
  if (message == shownMessage_) return;
  discardChildren(noticeSlot_);
  if (message) {
    NoticeParams np;
    np.tone = Tone::danger;
    np.text = *message;
    auto* notice = Gtk::manage(new Notice(np));
    announceAsAlert(*notice);
    notice->set_margin_bottom(16);
    noticeSlot_.pack_start(*notice, false, false);
    notice->show_all();
  }
  shownMessage_ = message;
}

void LoginPage::updatePhoneStep() {
  const LoginViewModel& vm = *vm_;
  passwordRow_.set_visible(vm.passwordMode());
  if (vm.passwordMode()) passwordRow_.show_all();
  syncEntry(password_, vm.password());
  password_.set_visibility(vm.showPassword());
  // The icon shows what a press will do: while the password is visible it is the hide icon. The
  // button is touched only when the icon changes.
  const IconCode eye = vm.showPassword() ? icons::hidePassword : icons::showPassword;
  if (eye != eyeIcon_) {
    eye_->setButton(eye, vm.showPassword() ? login_texts::kHidePassword : login_texts::kShowPassword);
    eyeIcon_ = eye;
  }
  primary_->label().set_text(vm.primaryLabel());
  primary_->setLoading(vm.busy());
  modeSwitch_.set_label(vm.modeSwitchLabel());
  modeSwitch_.set_sensitive(!vm.busy());
}

void LoginPage::updateCodeStep() {
  const LoginViewModel& vm = *vm_;
  sentTo_.set_text(json_read::trim(vm.phone()));
  syncEntry(code_, vm.code());
  changeNumber_.set_sensitive(!vm.busy());
  submit_->setLoading(vm.busy());
  // Read once so that style and sensitivity agree: strong accent text on a live button, muted text
  // on a disabled one.
  const bool resendOn = vm.resendEnabled();
  resendLabel_.set_text(vm.resendText());
  styleLabel(resendLabel_, textStyle(resendOn ? TextRole::bodyStrong : TextRole::body)
                               .in(resendOn ? ColorRole::accentColor : ColorRole::mutedText)
                               .oneLine());
  resend_.set_sensitive(resendOn);
}

}  // namespace talvero
