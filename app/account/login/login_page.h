// The login page: phone step, code step, password, resend countdown and the
// VPN panel, over LoginViewModel.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>

#include "app/ui/kit/components.h"
#include "app/account/login/login_hero_card.h"
#include "app/account/login/login_view_model.h"

namespace talvero {

// The page keeps this struct whole and copies the model's share of it into a LoginEnvironment.
struct LoginPageParams {
  // Not owned, and must be set: the page dereferences it to open the device-limit dialog.
  AuthController* auth = nullptr;
  LogoFactory makeLogo;
  DevicePublicKeySource publicKey;  // required: the device key
  // Seams for tests; empty means the real ones.
  std::function<std::vector<std::string>()> interfaceNames;
  std::chrono::milliseconds vpnInterval = kVpnCheckInterval;
  std::chrono::milliseconds tickInterval = kResendTickInterval;
};

// The panels are built once and then shown or hidden. The accessors return references into the
// page, so they are good only while it lives.
class LoginPage : public Gtk::ScrolledWindow {
 public:
  explicit LoginPage(LoginPageParams params);
  ~LoginPage() override;

  LoginViewModel& model() { return *vm_; }
  LoginHero& hero() { return *hero_; }
  Gtk::Entry& phoneField() { return phone_; }
  Gtk::Entry& codeField() { return code_; }
  Gtk::Entry& passwordField() { return password_; }
  Gtk::Button& passwordEye() { return eye_->button(); }
  Gtk::Widget& vpnPanel() { return *vpnPanel_; }
  Gtk::Widget& phoneStep() { return phoneStep_; }
  Gtk::Widget& codeStep() { return codeStep_; }
  Gtk::Button& resendButton() { return resend_; }
  Gtk::Label& resendLabel() { return resendLabel_; }

 private:
  void build();
  Gtk::Widget* buildPhoneStep();
  Gtk::Widget* buildCodeStep();
  Gtk::Widget* buildVpnPanel();
  void update();
  // The parts of update: the error notice, the fields of each step.
  void updateNotice();
  void updatePhoneStep();
  void updateCodeStep();
  void syncEntry(Gtk::Entry& entry, const std::string& text);

  LoginPageParams params_;
  std::unique_ptr<LoginViewModel> vm_;
  // Declared after vm_, so it is destroyed before the model it listens to.
  ScopedListener listening_;
  // Managed by its container, like the other raw widget pointers here, and null until build has
  // run.
  LoginHero* hero_ = nullptr;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box noticeSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  // The message now in noticeSlot_, or no value when the slot is empty.
  std::optional<std::string> shownMessage_;
  Gtk::Widget* vpnPanel_ = nullptr;
  Gtk::Box phoneStep_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box codeStep_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Entry phone_, code_, password_;
  Gtk::Box passwordRow_{Gtk::ORIENTATION_VERTICAL, 0};
  FieldWithEndButton* eye_ = nullptr;
  IconCode eyeIcon_ = 0;
  PanelButton* primary_ = nullptr;
  Gtk::Button modeSwitch_;
  Gtk::Label sentTo_;
  Gtk::Button changeNumber_{login_texts::kChangeNumber};
  PanelButton* submit_ = nullptr;
  Gtk::Button resend_;
  Gtk::Label resendLabel_;
  // The model's codeSent as of the last update, kept to notice the change.
  bool wasCodeSent_ = false;
  // True while update writes to the fields; their changed handlers do nothing then.
  bool updating_ = false;
  // Its token lets a callback that may outlast the page check that the page is still there.
  Lifetime lifetime_;
};

}  // namespace talvero
