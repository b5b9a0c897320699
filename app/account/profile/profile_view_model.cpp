/*
 * Keeps the state of the profile form and turns a user profile into display strings. Saving
 * validates the fields, sends their trimmed values and then reloads the profile through the
 * controller that also handles logout. The account strings are built separately, from the given
 * profile alone.
 */
#include "app/account/profile/profile_view_model.h"

#include "app/core/format/persian_format.h"
#include "app/core/records/json_read.h"
#include "app/core/session/profile_update.h"

namespace talvero {

const std::vector<MessengerOption>& messengerOptions() {
  static const std::vector<MessengerOption> options{{kMessengerTelegram, profile_texts::kTelegram},
                                                                     {kMessengerBale, profile_texts::kBale}};
  return options;
}

ProfileCompletionViewModel::ProfileCompletionViewModel(AuthController& auth, ErrorSink showError)
    : ScreenModel(std::move(showError)), auth_(auth) {}

void ProfileCompletionViewModel::setMessenger(std::string value) {
  // Notifies because contactLabel() depends on this value; the text setters change their fields
  // silently.
  messenger_ = std::move(value);
  notify();
}

std::string ProfileCompletionViewModel::contactLabel() const {
  return messenger_ == kMessengerTelegram ? profile_texts::kTelegramId : profile_texts::kBaleId;
}

bool ProfileCompletionViewModel::validate() {
  // All three validators run before the result is taken, so one failed save can report several
  // fields at once.
  errors_.firstName = validateFirstName(firstName_);
  errors_.lastName = validateLastName(lastName_);
  errors_.contactId = validateContactId(contactId_);
  notify();
  return !errors_.any();
}

Task<void> ProfileCompletionViewModel::saveProfile() {
  // validate() stands last because it replaces the errors and notifies; a busy or unmounted page
  // must not get that far.
  if (busy() || !mounted() || !validate()) co_return;
  auto action = beginAction();
  if (!action) co_return;
  // Read before the first await, so the handler can tell a session that ended during this save
  // from one already unauthenticated.
  const AuthStatus before = auth_.status();
  try {
    co_await updateProfile(auth_.authRepository().api(), json_read::trim(contactId_), messenger_,
                           json_read::trim(firstName_), json_read::trim(lastName_));
    // The page may have gone while the update was under way; the reload is then skipped.
    if (!action->alive()) co_return;
    co_await auth_.loadProfile();
  } catch (...) {
    // A 401 (or a 403 on the reload) ended the session: the gate is taking
    // this page away, so its snack would land on the login page.
    const bool sessionEnded = auth_.status() == AuthStatus::unauthenticated && before != AuthStatus::unauthenticated;
    if (!sessionEnded) action->fail(std::current_exception(), profile_texts::kSaveFailed);
  }
}

void ProfileCompletionViewModel::logout() { spawn(auth_.logout()); }

AccountView accountView(const UserProfile& profile) {
  AccountView view;
  view.displayName = userDisplayName(profile);
  if (view.displayName.empty()) view.displayName = profile_texts::kDefaultName;
  view.joinedDate = formatJalaliDate(profile.createdAt);
  view.memberSince = profile_texts::kMemberSince + view.joinedDate;
  view.phone = profile.phone ? *profile.phone : profile_texts::kNone;
  // An absent contact type compares unequal to "bale", so it is labelled as Telegram, like any
  // other value.
  view.messengerLabel = profile.contactType == std::optional<std::string>(kMessengerBale) ? profile_texts::kBale
                                                                                           : profile_texts::kTelegram;
  view.contactId = profile.contactId ? *profile.contactId : profile_texts::kNone;
  view.purchaseCount = toPersianDigits(profile.purchaseCount);
  view.totalSpent = formatToman(profile.totalSpent);
  return view;
}

}  // namespace talvero
