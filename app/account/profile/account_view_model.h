// The state of the account page, without widgets: what it shows of the
// signed-in user's profile, following the controller.
#pragma once

#include <optional>

#include "app/core/screen/screen_model.h"
#include "app/core/session/auth_controller.h"
#include "app/account/profile/profile_view_model.h"

namespace talvero {

class AccountViewModel : public ScreenModel {
 public:
  // Tells its listeners whenever the controller notifies, while mounted.
  explicit AccountViewModel(AuthController& auth);
  ~AccountViewModel() override;
  void dispose() override;

  // The profile as the page shows it; none until the profile has loaded.
  std::optional<AccountView> view() const;

 private:
  AuthController& auth_;
  ScopedListener listening_;
};

}  // namespace talvero
