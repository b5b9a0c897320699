// The two scripts every service page gets at document start (top frame).
#pragma once

namespace talvero {

// Keeps object URLs readable for 60 s after the page revokes them.
inline constexpr const char* kBlobKeepAliveScript = R"JS((function () {
  try {
    var U = window.URL;
    if (!U || typeof U.revokeObjectURL !== 'function') return;
    var own = U.revokeObjectURL;
    var late = function (url) {
      setTimeout(function () { try { own.call(U, url); } catch (e) {} }, 60000);
    };
    late.toString = function () { return own.toString(); };
    U.revokeObjectURL = late;
  } catch (e) {}
})();)JS";

// The service follows the system theme: local storage "theme" and, except on
// Grok, one "codex_appearance_theme" cookie.
inline constexpr const char* kThemeSyncScript = R"JS((function () {
  try {
    if (window.top !== window) return;
    var host = location.hostname, path = location.pathname;
    var grok = host.indexOf('grok.') === 0;
    if (!grok && host.indexOf('chatgpt.') !== 0 && path.indexOf('/api/workspace/') !== 0) return;
    if (localStorage.getItem('theme') !== 'system') localStorage.setItem('theme', 'system');
    if (grok) return;
    var found = document.cookie.split(';').map(function (c) { return c.trim(); })
        .filter(function (c) { return c.indexOf('codex_appearance_theme=') === 0; });
    if (found.length !== 1 || found[0] !== 'codex_appearance_theme=system') {
      document.cookie = 'codex_appearance_theme=system; path=/; max-age=31536000; secure; samesite=lax';
    }
  } catch (e) {}
})();)JS";

}  // namespace talvero
