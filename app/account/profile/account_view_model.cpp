/*
 * Passes the controller's notifications on to the account page and converts the current profile on
 * each request, so it keeps no copy that could go stale.
 */
#include "app/account/profile/account_view_model.h"

namespace talvero {

AccountViewModel::AccountViewModel(AuthController& auth) : auth_(auth) {
  listening_ = auth_.listen([this] {
    if (mounted()) notify();
  });
}

AccountViewModel::~AccountViewModel() { dispose(); }

void AccountViewModel::dispose() {
  listening_.reset();
  ScreenModel::dispose();
}

std::optional<AccountView> AccountViewModel::view() const {
  const auto& profile = auth_.profile();
  if (!profile) return std::nullopt;
  return accountView(*profile);
}

}  // namespace talvero
