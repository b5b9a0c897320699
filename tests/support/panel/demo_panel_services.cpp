/*
 * Serves canned HTML pages and two small downloads that put a browser view through links, cookies,
 * downloads, permission prompts and frames, and prepares the subscription data that leads to them.
 * serviceWorkspace builds a workspace block without adding a port; withServicePort then adds the
 * port of the request at hand, so a client that came in on a test port gets back to the same
 * server. The pages take their port from the Host header in the same way. Nothing is kept between
 * requests.
 */
#include "tests/support/panel/demo_panel_services.h"

#include <string>

namespace talvero::testsupport {

namespace {

// The port of the request's Host header, with its colon; empty for none.
std::string portOf(const RecordedRequest& r) {
  std::string host = r.header("Host").value_or("");
  auto colon = host.rfind(':');
  // The colon stays in the result so that callers can append it straight to a host name: a Host
  // ending in :8443 gives :8443, and one without a port gives an empty string that adds nothing.
  return colon == std::string::npos ? std::string() : host.substr(colon);
}

// Works in one pass over the input, so an ampersand written by one replacement is not escaped
// again.
std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Title and body go into the page as they are, so request data must pass through escapeHtml first,
// as the Cookie header does.
Answer html(const std::string& title, const std::string& body) {
  return Answer::raw(200,
                     "<!doctype html><html dir=rtl><head><meta charset=utf-8><title>" + title +
                         "</title><style>html{background:#fff;color:#1b1b1f}body{font-family:sans-serif;margin:24px;line-height:1.8}"
                         "a,button{display:block;margin:4px 0}iframe{width:100%;height:90px}</style></head><body>" +
                         body + "</body></html>",
                     "text/html; charset=utf-8");
}

Answer servicePage(const RecordedRequest& r, const std::string& title) {
  const std::string port = portOf(r);
  const std::string base = "talvero.localhost" + port;
  // The extra attributes follow the closing quote of href directly, so extra has to begin with a
  // space.
  auto link = [](const std::string& href, const std::string& text, const std::string& extra = "") {
    return "<a href=\"" + href + "\"" + extra + ">" + text + "</a>";
  };
  std::string body = "<h1>" + title + "</h1>";
  body += "<h2>کوکی‌های دریافتی</h2><pre>" + escapeHtml(r.header("Cookie").value_or("(هیچ)")) + "</pre>";
  body += "<h2>پیوندها</h2>";
  body += link("https://files.assistant." + base + "/workspace", "زیردامنهٔ دیگر (در همین تب)", " accesskey=s");
  body += link("https://panel." + base + "/api/workspace/s-1001/proxy", "مسیر workspace روی پنل (در همین تب)");
  body += link("https://panel." + base + "/login", "صفحهٔ ورود پنل (پایان نشست)");
  body += link("https://panel." + base + "/panel", "بازگشت به پنل", " accesskey=j");
  body += link("https://panel." + base + "/panel/backup", "پشتیبان گفتگوها", " accesskey=k");
  body += link("/to-panel", "تغییر مسیر به پنل (بستن تب)", " accesskey=r");
  body += link("https://panel." + base + "/other", "صفحهٔ دیگر پنل (بستن تب)");
  body += link("https://" + base + "/", "دامنهٔ اصلی (مرورگر سیستم)");
  body += link("https://www." + base + "/", "www (مرورگر سیستم)");
  body += link("https://example.com/", "سایت دیگر (مرورگر سیستم)");
  body += link("http://files.assistant." + base + "/", "http (مرورگر سیستم)");
  body += link("mailto:support@example.com", "mailto (مسدود)");
  body += link("file:///etc/hostname", "file (مسدود)");
  body += link("https://files.assistant." + base + "/workspace", "پنجرهٔ جدید (در همین تب)", " target=_blank");
  // Each download link has an access key (Alt and the key in the web view).
  body += "<h2>دانلودها</h2>";
  // The PDF route sends no Content-Disposition, so here the download attribute asks for the
  // download; for notes.txt the response header does.
  body += link("/files/report.pdf", "PDF از همین میزبان", " download accesskey=p");
  body += link("/files/notes.txt", "متن با Content-Disposition", " accesskey=n");
  body += link("data:text/plain;base64,2LPZhNin2YU=", "آدرس data", " download=\"salam.txt\" accesskey=d");
  body += "<a id=blob download=\"blob.csv\" accesskey=b>آدرس blob</a>";
  // The object URL is released by a zero timeout, after the click's own handling has had its turn;
  // releasing it inside the handler could take it away before the download starts. After that
  // first click the link needs a reloaded page.
  body += "<script>(function(){var b=new Blob(['a,b\\n1,2\\n'],{type:'text/csv'});"
          "var u=URL.createObjectURL(b);var a=document.getElementById('blob');a.href=u;"
          "a.addEventListener('click',function(){setTimeout(function(){URL.revokeObjectURL(u);},0);});})();</script>";
  body += link("https://" + base + "/files/report.pdf", "فایل از دامنهٔ اصلی (مرورگر سیستم)", " download");
  // Every showing of the page (a back to it included) asks for /shown.
  body += "<script>addEventListener('pageshow',function(){new Image().src='/shown?t='+Date.now();});</script>";
  // A press inside the page (the web view has the keyboard focus by then)
  // asks for /pressed.
  body += "<script>addEventListener('mousedown',function(){new Image().src='/pressed?t='+Date.now();});</script>";
  body += "<h2>دسترسی‌ها</h2>";
  // The three buttons write to the same perm paragraph, which comes later in the page; that works
  // because it is looked up when the prompt is answered, not when the page is parsed.
  body += "<button onclick=\"navigator.mediaDevices.getUserMedia({audio:true}).then(function(){"
          "document.getElementById('perm').textContent='میکروفون: اجازه'}).catch(function(e){"
          "document.getElementById('perm').textContent='میکروفون: '+e.name})\">میکروفون</button>";
  body += "<button onclick=\"navigator.mediaDevices.getUserMedia({video:true}).then(function(){"
          "document.getElementById('perm').textContent='دوربین: اجازه'}).catch(function(e){"
          "document.getElementById('perm').textContent='دوربین: '+e.name})\">دوربین</button>";
  body += "<button onclick=\"navigator.geolocation.getCurrentPosition(function(){"
          "document.getElementById('perm').textContent='مکان: اجازه'},function(e){"
          "document.getElementById('perm').textContent='مکان: رد شد'})\">مکان</button>";
  body += "<p id=perm></p>";
  body += "<h2>قاب‌ها</h2>";
  body += "<iframe src=\"https://frame.assistant." + base + "/frame\"></iframe>";
  body += "<iframe src=\"https://example.com/\"></iframe>";
  return html(title, body);
}

}  // namespace

nlohmann::ordered_json withServicePort(nlohmann::ordered_json subscriptions, const RecordedRequest& request) {
  const std::string port = portOf(request);
  if (port.empty() || !subscriptions.is_array()) return subscriptions;
  const std::string suffix = ".talvero.localhost";
  for (auto& s : subscriptions) {
    if (!s.is_object() || !s.contains("workspace") || !s["workspace"].is_object()) continue;
    for (const char* field : {"url", "pinnedUrl"}) {
      if (!s["workspace"].contains(field)) continue;  // never add a null field
      auto& value = s["workspace"][field];
      if (!value.is_string()) continue;
      std::string url = value.get<std::string>();
      const auto hostStart = url.find("://");
      if (hostStart == std::string::npos) continue;
      const auto hostEnd = url.find_first_of("/?#", hostStart + 3);
      // For scheme https and host a.talvero.localhost the host starts at index 8 and ends at 27,
      // where the port is inserted before the path. With no path, query or fragment there is no
      // hostEnd, and the port goes at the end.
      const std::string host = url.substr(hostStart + 3, hostEnd == std::string::npos ? std::string::npos
                                                                                        : hostEnd - hostStart - 3);
      // The suffix starts with a dot, so the bare main domain, 17 characters against 18, is left
      // alone, as is a host that already has a port. The length test must come before compare: for
      // a shorter host the subtraction would wrap round and compare would throw.
      if (host.find(':') != std::string::npos || host.size() < suffix.size() ||
          host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0) {
        continue;
      }
      url.insert(hostEnd == std::string::npos ? url.size() : hostEnd, port);
      value = url;
    }
  }
  return subscriptions;
}

nlohmann::ordered_json serviceWorkspace(const std::string& slug, const std::string& pinnedUrl) {
  // Only the cookie name gets underscores; the host name keeps its hyphens. Slug my-service gives
  // the cookie zr_ws_my_service.
  std::string cookie = slug;
  for (char& c : cookie) {
    if (c == '-') c = '_';
  }
  nlohmann::ordered_json workspace;
  if (pinnedUrl.empty()) {
    workspace["url"] = "https://" + slug + ".talvero.localhost/workspace";
  } else {
    workspace["url"] = pinnedUrl;
    workspace["pinnedUrl"] = pinnedUrl;
  }
  workspace["cookieDomain"] = ".talvero.localhost";
  workspace["choiceCookie"] = "zr_ws_" + cookie;
  return workspace;
}

void installDemoServicePages(FakePanel& panel) {
  panel.on("GET", "/workspace", [](const RecordedRequest& r) { return servicePage(r, "سرویس نمونه"); });
  panel.on("GET", "/api/workspace/s-1001/proxy",
           [](const RecordedRequest& r) { return servicePage(r, "سرویس از مسیر workspace پنل"); });
  panel.on("GET", "/frame", [](const RecordedRequest& r) {
    return html("قاب", "<p>قاب از زیردامنهٔ دیگر؛ کوکی‌ها: " + escapeHtml(r.header("Cookie").value_or("(هیچ)")) +
                           "</p>");
  });
  panel.on("GET", "/login", [](const RecordedRequest&) { return html("ورود", "<h1>ورود به پنل</h1>"); });
  panel.on("GET", "/panel", [](const RecordedRequest&) { return html("پنل", "<h1>پنل</h1>"); });
  // A service page that sends the tab back to the panel.
  panel.on("GET", "/to-panel", [](const RecordedRequest& r) {
    // The target names the panel host in full, because a relative one would stay on the service's
    // host, and it carries the request's port to reach the same server.
    return Answer::redirect(302, "https://panel.talvero.localhost" + portOf(r) + "/panel");
  });
  Answer pdf = Answer::raw(200, "%PDF-1.4\n% demo report\n", "application/pdf");
  panel.on("GET", "/files/report.pdf", pdf);
  Answer notes = Answer::raw(200, "یادداشت نمونه\n", "text/plain; charset=utf-8");
  // The filename* form carries a non-ASCII name as percent-encoded UTF-8, so the header itself
  // stays ASCII.
  notes.headers.push_back({"Content-Disposition", "attachment; filename*=UTF-8''%DB%8C%D8%A7%D8%AF%D8%AF%D8%A7%D8%B4%D8%AA.txt"});
  panel.on("GET", "/files/notes.txt", notes);
}

}  // namespace talvero::testsupport
