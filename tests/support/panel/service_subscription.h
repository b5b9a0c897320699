// An active subscription of a service whose workspace lies on the service's
// own host of a fake panel (https://<service>.talvero.localhost:<port>), as
// the program's record and as an entry of the panel's subscription list.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/records/subscription.h"

namespace talvero::testsupport {

struct ServiceSubscription {
  std::string id;
  std::string service;  // the product's name and slug, and the host's first label
  int port = 0;         // the fake panel's
  std::int64_t daysRemaining = 0;
  std::string choiceCookie;  // "zr_ws_<service>" when empty
  std::string path;          // of the workspace; "/svc/<service>" when empty
  std::optional<std::string> title;

  std::string workspaceUrl() const {
    return "https://" + service + ".talvero.localhost:" + std::to_string(port) +
           (path.empty() ? "/svc/" + service : path);
  }
  std::string cookieName() const { return choiceCookie.empty() ? "zr_ws_" + service : choiceCookie; }

  Subscription record() const {
    Subscription s;
    s.id = id;
    s.product.id = "p-" + service;
    s.product.name = service;
    s.product.slug = service;
    s.title = title;
    s.isActive = true;
    s.daysRemaining = daysRemaining;
    Workspace w;
    w.url = workspaceUrl();
    w.cookieDomain = ".talvero.localhost";
    w.choiceCookie = cookieName();
    s.workspace = w;
    return s;
  }

  nlohmann::ordered_json json() const {
    nlohmann::ordered_json out = {
        {"id", id},
        {"isActive", true},
        {"daysRemaining", daysRemaining},
        {"product", {{"id", "p-" + service}, {"name", service}, {"slug", service}}},
        {"workspace",
         {{"url", workspaceUrl()}, {"cookieDomain", ".talvero.localhost"}, {"choiceCookie", cookieName()}}}};
    if (title) out["title"] = *title;
    return out;
  }
};

}  // namespace talvero::testsupport
