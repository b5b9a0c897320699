// Service pages of the demo panel for the in-app browser: the sample
// workspace's page (the cookies it received, links of every address class,
// downloads of every kind, permission buttons, iframes), the workspace proxy
// path, and the panel's /login and /panel pages. Every *.talvero.localhost
// host reaches the same server, so links are built from the request's host.
#pragma once

#include "tests/support/panel/fake_panel.h"

namespace talvero::testsupport {

void installDemoServicePages(FakePanel& panel);

}  // namespace talvero::testsupport
