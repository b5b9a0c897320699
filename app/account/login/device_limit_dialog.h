// The device-limit dialog: the bound devices, each with a button that signs
// it out and completes the login.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/core/async/task.h"
#include "app/core/records/login.h"
#include "app/core/session/auth_controller.h"
#include "app/core/session/login_calls.h"

namespace talvero {

// Opens the dialog on the modal host around context and completes when it
// closes (a signed-out device, "انصراف" or a click outside). showError is
// the page's showLoginError; it shows under the open dialog.
Task<void> showDeviceLimitDialog(const Gtk::Widget& context, AuthController& auth, DeviceSlotRequired slot,
                                 std::function<void(const std::string&)> showError,
                                 DevicePublicKeySource publicKey = {});

}  // namespace talvero
