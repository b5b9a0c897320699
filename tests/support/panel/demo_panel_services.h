// Service pages of the demo panel for the in-app browser: the sample
// workspace's page (the cookies it received, links of every address class,
// downloads of every kind, permission buttons, iframes), the workspace proxy
// path, and the panel's /login and /panel pages. Every *.talvero.localhost
// host reaches the same server, so links are built from the request's host.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/panel/fake_panel.h"

namespace talvero::testsupport {

void installDemoServicePages(FakePanel& panel);

// The subscriptions as the request's client reaches them: every workspace
// address on a *.talvero.localhost host without a port of its own gets the
// port of the request's Host header (the service pages are served by the
// panel's own server).
nlohmann::ordered_json withServicePort(nlohmann::ordered_json subscriptions, const RecordedRequest& request);

// The "workspace" block of a subscription: the sample page
// https://<slug>.talvero.localhost/workspace, or pinnedUrl (as both url and
// pinnedUrl) when given; its cookies go to every *.talvero.localhost host and
// the choice cookie is zr_ws_<slug> with '-' written '_'.
nlohmann::ordered_json serviceWorkspace(const std::string& slug, const std::string& pinnedUrl = "");

}  // namespace talvero::testsupport
