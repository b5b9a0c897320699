// The WebKit half of the web view environment: lib/libtalvero_webview.so,
// loaded by the engine on first use so that WebKitGTK stays out of start-up.
#pragma once

#include "engine/plugins.h"

extern "C" {
// A new environment without a context; the caller owns it.
typedef talvero::engine::WebViewEnvironment* (*TalveroWebViewCreate)();
}

#define TALVERO_WEBVIEW_LIBRARY "libtalvero_webview.so"
#define TALVERO_WEBVIEW_CREATE_SYMBOL "talvero_webview_create"
