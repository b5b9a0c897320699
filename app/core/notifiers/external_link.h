// Opens an http(s) address in the desktop's default application.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace talvero {

namespace engine {
class UrlLauncher;
}

// The address to hand to the launcher: the parsed URI when its scheme is
// http or https (any case), nullopt for anything else or text that does not
// parse as an absolute URI.
std::optional<std::string> externalLinkTarget(const std::string& text);

// Fails with std::invalid_argument("unsupported url") without launching, or
// std::runtime_error("could not open") when the launcher reports failure; a
// null error means opened. done runs on the main loop (or at once for an
// unsupported address or a missing launcher).
void openExternalLinkWith(engine::UrlLauncher* launcher, const std::string& url,
                          std::function<void(std::exception_ptr error)> done);

}  // namespace talvero
