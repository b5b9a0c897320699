// The web process's page guard (lib/web-extensions/): what it and the web
// views say to each other, and the rule it applies.
//
// Each web view may carry a rule (text). The guard keeps the rules by page
// id: the web processes get all of them when they start (initialization
// data, a{ts}) and every later change as a message to all of them. Before a
// main-frame request of a page with a rule is sent (redirects included), the
// guard asks mainFrameRequestAllowed; a refused request is reported to the
// page's view and turned into TALVERO_REFUSED_URI, whose load fails.
#pragma once

// The folder beside the web view library that holds the guard, and only it.
#define TALVERO_WEB_EXTENSIONS_DIRECTORY "web-extensions"
// Views -> guards: (ts) page id, rule; an empty rule forgets the page.
#define TALVERO_PAGE_RULE_MESSAGE "talvero.page-rule"
// Guard -> view: (sb) the refused address, whether it was a redirect.
#define TALVERO_MAIN_FRAME_REFUSED_MESSAGE "talvero.main-frame-refused"
// What a refused request asks for instead: a scheme nothing handles, so the
// load fails without a request and the page stays.
#define TALVERO_REFUSED_URI "talvero-refused:"

namespace talvero::webext {

// Whether a main-frame request to uri may be sent under rule. Supplied by the
// program that ships the guard; runs in the web process, so it must decide
// from its arguments alone.
bool mainFrameRequestAllowed(const char* rule, const char* uri);

}  // namespace talvero::webext
