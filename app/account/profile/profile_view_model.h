// The profile-completion form and what the account page shows, without widgets.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/async/task.h"
#include "app/core/records/user_profile.h"
#include "app/core/screen/screen_model.h"
#include "app/core/session/auth_controller.h"
#include "app/account/profile/profile_texts.h"

namespace talvero {

inline constexpr const char* kMessengerTelegram = "telegram";
inline constexpr const char* kMessengerBale = "bale";

struct MessengerOption {
  std::string value;
  std::string label;
};

// ("telegram", "تلگرام") then ("bale", "بله").
const std::vector<MessengerOption>& messengerOptions();

struct ProfileFormErrors {
  std::optional<std::string> firstName, lastName, contactId;
  bool any() const { return firstName || lastName || contactId; }
};

class ProfileCompletionViewModel : public ScreenModel {
 public:
  // showError: showLoginError on the page.
  ProfileCompletionViewModel(AuthController& auth, ErrorSink showError);

  const std::string& firstName() const { return firstName_; }
  const std::string& lastName() const { return lastName_; }
  const std::string& contactId() const { return contactId_; }
  void setFirstName(std::string text) { firstName_ = std::move(text); }
  void setLastName(std::string text) { lastName_ = std::move(text); }
  void setContactId(std::string text) { contactId_ = std::move(text); }

  const std::string& messenger() const { return messenger_; }
  void setMessenger(std::string value);
  // "آیدی تلگرام" for telegram, else "آیدی بله".
  std::string contactLabel() const;

  // The validators' texts from the last save; nothing before the first.
  const ProfileFormErrors& errors() const { return errors_; }

  // Runs every validator and keeps their texts; true when all pass.
  bool validate();
  Task<void> saveProfile();
  // The controller's logout, not awaited.
  void logout();

 private:
  AuthController& auth_;
  std::string firstName_, lastName_, contactId_;
  std::string messenger_ = kMessengerTelegram;
  ProfileFormErrors errors_;
};

// What the account page shows of a profile.
struct AccountView {
  std::string displayName;    // userDisplayName or "کاربر تالورو"
  std::string memberSince;    // "عضو از " + Jalali date
  std::string phone;          // or "—"
  std::string messengerLabel; // "بله" or "تلگرام"
  std::string contactId;      // or "—"
  std::string joinedDate;     // Jalali date
  std::string purchaseCount;  // Persian digits
  std::string totalSpent;     // toman
};
AccountView accountView(const UserProfile& profile);

}  // namespace talvero
