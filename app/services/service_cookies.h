// The cookie names the services' pages share with the app.
#pragma once

namespace talvero {

// The user's access token, sent to every service page and download.
inline constexpr const char* kUserCookie = "zr_user";

}  // namespace talvero
