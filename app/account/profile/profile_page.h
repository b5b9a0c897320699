// The profile-completion page with its messenger selector.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/kit/components.h"
#include "app/account/login/login_hero_card.h"
#include "app/account/profile/profile_view_model.h"

namespace talvero {

// One equal segment (height 40) per option; the selected one is filled with
// the brand gradient. A tap calls onChanged, also on the selected one.
class MessengerSelector : public Gtk::Box {
 public:
  MessengerSelector(std::vector<MessengerOption> options, std::string value,
                    std::function<void(const std::string&)> onChanged);
  void setValue(const std::string& value);
  const std::string& value() const { return value_; }
  Gtk::ToggleButton& segment(std::size_t i) { return *segments_[i]; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void restyle();
  std::vector<MessengerOption> options_;
  std::string value_;
  std::function<void(const std::string&)> onChanged_;
  std::vector<Gtk::ToggleButton*> segments_;
  bool syncing_ = false;
};

class ProfileCompletionPage : public Gtk::ScrolledWindow {
 public:
  ProfileCompletionPage(AuthController& auth, LogoFactory makeLogo);
  ~ProfileCompletionPage() override;

  ProfileCompletionViewModel& model() { return *vm_; }
  Gtk::Entry& firstNameField() { return first_; }
  Gtk::Entry& lastNameField() { return last_; }
  Gtk::Entry& contactField() { return contact_; }
  MessengerSelector& selector() { return *selector_; }
  PanelButton& saveButton() { return *save_; }
  Gtk::Label& contactLabel() { return *contactLabel_; }

 private:
  Gtk::Widget* field(const Glib::ustring& label, Gtk::Entry& entry, Gtk::Label*& error);
  void update();
  // The parts of the form: the fields, then save and log out.
  void packFields(Gtk::Box& body);
  void packButtons(Gtk::Box& body);
  static void showError(Gtk::Label& label, Gtk::Entry& entry, const std::optional<std::string>& text);

  std::unique_ptr<ProfileCompletionViewModel> vm_;
  ScopedListener listening_;
  Gtk::Entry first_, last_, contact_;
  Gtk::Label* firstError_ = nullptr;
  Gtk::Label* lastError_ = nullptr;
  Gtk::Label* contactError_ = nullptr;
  Gtk::Label* contactLabel_ = nullptr;
  MessengerSelector* selector_ = nullptr;
  PanelButton* save_ = nullptr;
};

}  // namespace talvero
