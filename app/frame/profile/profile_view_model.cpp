/*
 * Holds the completion form's logic and turns a UserProfile into display text. saveProfile()
 * validates, sends the update and reloads the profile through AuthController, notifying listeners
 * as errors and the busy flag change. Since the page may leave during an await, it checks a
 * lifetime token before touching members again.
 */
#include "app/frame/profile/profile_view_model.h"

#include "app/core/format/persian_format.h"
#include "app/core/records/json_read.h"
#include "app/core/session/profile_update.h"

namespace talvero {

const std::vector<MessengerOption>& messengerOptions() {
  static const std::vector<MessengerOption> options{{kMessengerTelegram, "تلگرام"}, {kMessengerBale, "بله"}};
  return options;
}

ProfileCompletionViewModel::ProfileCompletionViewModel(AuthController& auth,
                                                       std::function<void(const std::string&)> showError)
    : auth_(auth), showError_(std::move(showError)) {}

void ProfileCompletionViewModel::setMessenger(std::string value) {
  messenger_ = std::move(value);
  notifyListeners();
}

std::string ProfileCompletionViewModel::contactLabel() const {
  return messenger_ == kMessengerTelegram ? "آیدی تلگرام" : "آیدی بله";
}

bool ProfileCompletionViewModel::validate() {
  // All three fields are checked before returning, so their errors appear together. Listeners are
  // told on success too, which clears old messages.
  errors_.firstName = validateFirstName(firstName_);
  errors_.lastName = validateLastName(lastName_);
  errors_.contactId = validateContactId(contactId_);
  notifyListeners();
  return !errors_.any();
}

Task<void> ProfileCompletionViewModel::saveProfile() {
  if (busy_ || !lifetime_.token()) co_return;
  if (!validate()) co_return;
  busy_ = true;
  notifyListeners();
  // Token and callback are copied into the coroutine, so they outlive the view model.
  const LifetimeToken life = lifetime_.token();
  auto showError = showError_;
  std::optional<std::string> failure;
  try {
    co_await updateProfile(auth_.authRepository().api(), json_read::trim(contactId_), messenger_,
                           json_read::trim(firstName_), json_read::trim(lastName_));
    if (!life) co_return;
    co_await auth_.loadProfile();
  } catch (...) {
    // Only kept here; it is shown after the lifetime check, as the call may fail once the page has
    // gone.
    failure = failureText(std::current_exception(), kProfileSaveFailed);
  }
  if (!life) co_return;
  if (failure && showError) showError(*failure);
  busy_ = false;
  notifyListeners();
}

void ProfileCompletionViewModel::logout() { spawn(auth_.logout()); }

AccountView accountView(const UserProfile& profile) {
  AccountView view;
  view.displayName = userDisplayName(profile);
  if (view.displayName.empty()) view.displayName = "کاربر تالورو";
  view.joinedDate = formatJalaliDate(profile.createdAt);
  view.memberSince = "عضو از " + view.joinedDate;
  view.phone = profile.phone ? *profile.phone : "—";
  // An unset or unknown type also gets the second label.
  view.messengerLabel = profile.contactType == std::optional<std::string>(kMessengerBale) ? "بله" : "تلگرام";
  view.contactId = profile.contactId ? *profile.contactId : "—";
  view.purchaseCount = toPersianDigits(profile.purchaseCount);
  view.totalSpent = formatToman(profile.totalSpent);
  return view;
}

}  // namespace talvero
