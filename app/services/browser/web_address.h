// Web addresses as GLib reads them, refused where the web engine could read
// them otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvero {

struct WebAddress {
  std::string scheme;  // lower case
  std::string host;    // lower case, IDN in ASCII form
  std::string path;    // still percent-encoded
  std::string text;    // the whole address as GLib writes it
};

// The scheme of any absolute address, in lower case; nullopt when the text
// has none.
std::optional<std::string> addressScheme(std::string_view text);

// An http or https address with a plain host name (or IP literal). nullopt
// for other schemes and for text that is refused: white space, control
// characters or a backslash anywhere, a host that is not a host name. GLib
// decodes escaped unreserved characters and removes dot segments, as the web
// engine does.
std::optional<WebAddress> parseWebAddress(std::string_view text);

// `reference` (absolute or relative) resolved against `base`, parsed as above.
std::optional<WebAddress> resolveWebAddress(std::string_view base, std::string_view reference);

}  // namespace talvero
