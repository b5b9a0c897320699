/*
 * Turns a vless or vmess share link into the outbound object of the core's configuration.
 * linkToOutbound picks the parser by prefix; each parser reduces its format, a URI with a query or
 * Base64 around JSON, to the same StreamParams plus a user object. From there both share outbound
 * and streamSettings, so the transport and security rules exist once. An unsupported prefix throws
 * ProxyTextError, while a malformed link throws ShareLinkError.
 */
#include "app/services/proxy/launcher/share_link.h"

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>

namespace talvero::CoreLauncher {
namespace {

using Json = nlohmann::ordered_json;
using Opt = std::optional<std::string>;

// The result is a view into the caller's text and must not outlive it. Input of blanks alone gives
// an empty view.
std::string_view trimAscii(std::string_view s) {
  const char* ws = " \t\n\v\f\r";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool hasText(const Opt& v) { return v && !v->empty(); }

// Decimal integer with optional sign, blanks around it allowed.
std::optional<long long> parseInteger(const Opt& text) {
  if (!text) return std::nullopt;
  std::string t(trimAscii(*text));
  if (t.empty()) return std::nullopt;
  // " +443 " gives 443, while "44a", "-" and an empty text give none. The digits are checked by
  // hand because strtoll would stop quietly at the first other character.
  size_t digits = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (digits == t.size()) return std::nullopt;
  for (size_t i = digits; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  }
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(t.c_str(), &end, 10);
  // Without this check an overflowing number would come back clamped to the largest or smallest
  // value.
  if (errno == ERANGE) return std::nullopt;
  return v;
}

// Standard Base64 (the URL-safe letters are accepted too); padding only at the end.
std::string decodeBase64(std::string_view in) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
  };
  if (in.size() % 4 != 0) throw ShareLinkError("vmess link: Base64 length is not a multiple of 4");
  // Counts at most two "=" signs; a third one stays in the data and is rejected below as an
  // invalid character.
  size_t pad = 0;
  while (pad < in.size() && pad < 2 && in[in.size() - 1 - pad] == '=') ++pad;
  std::string out;
  out.reserve(in.size() / 4 * 3);
  unsigned bits = 0;
  int count = 0;
  for (size_t i = 0; i < in.size() - pad; ++i) {
    int v = value(in[i]);
    if (v < 0) throw ShareLinkError("vmess link: invalid Base64");
    // Each letter adds six bits and a byte is taken out as soon as eight are there. For "TW" the
    // values 19 and 22 make 12 bits; the upper eight are 77, the letter "M", and four wait for the
    // next letter. Older bits shifted out at the top have already been written, and bits left over
    // at the end are dropped.
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// The text form of a JSON value; absent and null give none.
Opt textOf(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  // A number is written out as text, so 443 and "443" in the JSON both arrive as "443".
  return it->dump();
}

Json outbound(const char* protocol, const std::string& address, long long port, Json user, const StreamParams& p) {
  Json server;
  server["address"] = address;
  server["port"] = port;
  server["users"] = Json::array({std::move(user)});
  Json out;
  out["protocol"] = protocol;
  out["settings"]["vnext"] = Json::array({std::move(server)});
  out["streamSettings"] = streamSettings(p);
  // The routing rule in coreConfig selects this outbound by exactly this tag.
  out["tag"] = "proxy";
  return out;
}

struct UriDeleter {
  void operator()(GUri* u) const { g_uri_unref(u); }
};
struct TableDeleter {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

Json tlsSettings(const StreamParams& p) {
  Json tls;
  // sni wins over host; with neither, the key is still written, as null.
  if (p.sni) {
    tls["serverName"] = *p.sni;
  } else if (p.host) {
    tls["serverName"] = *p.host;
  } else {
    tls["serverName"] = nullptr;
  }
  tls["allowInsecure"] = false;
  if (hasText(p.fp)) tls["fingerprint"] = *p.fp;
  if (hasText(p.alpn)) {
    Json list = Json::array();
    size_t start = 0;
    for (;;) {
      size_t comma = p.alpn->find(',', start);
      // "h2,http/1.1" becomes two entries. For the last piece comma is npos, and substr cuts the
      // huge length down to the end of the text.
      list.push_back(p.alpn->substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    tls["alpn"] = std::move(list);
  }
  return tls;
}

Json realitySettings(const StreamParams& p) {
  Json r;
  // Both branches are wrapped in Json because the conditional operator needs a common type for
  // text and null.
  r["serverName"] = p.sni ? Json(*p.sni) : Json(nullptr);
  r["fingerprint"] = hasText(p.fp) ? *p.fp : "chrome";
  r["publicKey"] = p.pbk ? Json(*p.pbk) : Json(nullptr);
  r["shortId"] = p.sid.value_or("");
  r["spiderX"] = hasText(p.spx) ? *p.spx : "/";
  return r;
}

// The settings block of the transport (ws, http upgrade, xhttp, grpc, tcp).
void addTransportSettings(Json& ss, const std::string& network, const StreamParams& p) {
  Opt hostClean = p.host;
  // Removes one trailing dot of a fully qualified name, so "example.com." is written as
  // "example.com".
  if (hostClean && !hostClean->empty() && hostClean->back() == '.') hostClean->pop_back();
  const std::string path = hasText(p.path) ? *p.path : "/";

  if (network == "ws") {
    Json ws;
    ws["path"] = path;
    ws["headers"] = Json::object();
    if (hasText(hostClean)) ws["headers"]["Host"] = *hostClean;
    ss["wsSettings"] = std::move(ws);
  } else if (network == "httpupgrade" || network == "xhttp" || network == "splithttp") {
    Json h;
    h["path"] = path;
    if (hasText(hostClean)) h["host"] = *hostClean;
    // xhttp and splithttp are two names for the same block; the network field itself keeps the
    // name from the link.
    ss[network == "httpupgrade" ? "httpupgradeSettings" : "xhttpSettings"] = std::move(h);
  } else if (network == "grpc") {
    ss["grpcSettings"] = {{"serviceName", p.serviceName.value_or("")}};
  } else if (network == "tcp" && hasText(hostClean)) {
    ss["tcpSettings"] = {{"header", {{"type", "none"}}}};
  }
}

std::unique_ptr<GUri, UriDeleter> parseVlessUri(const std::string& text) {
  GError* error = nullptr;
  // Query and path stay percent-encoded at this stage. If the query were decoded here, an escaped
  // "&" inside a value would be taken for a separator later.
  std::unique_ptr<GUri, UriDeleter> uri(g_uri_parse(
      text.c_str(),
      static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_QUERY | G_URI_FLAGS_ENCODED_PATH),
      &error));
  if (!uri) {
    std::string message = std::string("vless link is not a URI: ") + (error ? error->message : "");
    g_clear_error(&error);
    throw ShareLinkError(message);
  }
  return uri;
}

std::map<std::string, std::string> vlessQuery(GUri* uri) {
  std::map<std::string, std::string> q;
  const char* query = g_uri_get_query(uri);
  if (!query) return q;
  GError* error = nullptr;
  // Splits first and decodes afterwards; the form flag also turns "+" into a blank. The entries
  // are then copied into the map, because the table frees its strings.
  std::unique_ptr<GHashTable, TableDeleter> params(
      g_uri_parse_params(query, -1, "&", G_URI_PARAMS_WWW_FORM, &error));
  if (!params) {
    std::string message = std::string("vless link has a malformed query: ") + (error ? error->message : "");
    g_clear_error(&error);
    throw ShareLinkError(message);
  }
  GHashTableIter it;
  gpointer k, v;
  g_hash_table_iter_init(&it, params.get());
  while (g_hash_table_iter_next(&it, &k, &v)) q[static_cast<const char*>(k)] = static_cast<const char*>(v);
  return q;
}

template <typename Param>
StreamParams vlessStreamParams(const Param& param) {
  StreamParams p;
  p.network = param("type").value_or("tcp");
  p.security = param("security").value_or("none");
  p.sni = param("sni");
  // Here host falls back to sni, the reverse of vmessOutbound, where sni falls back to host.
  p.host = param("host") ? param("host") : param("sni");
  if (Opt raw = param("path")) {
    // The value was already decoded once by vlessQuery, so this second pass turns "%252Fws", by
    // then "%2Fws", into "/ws". A malformed escape gives null.
    char* decoded = g_uri_unescape_string(raw->c_str(), nullptr);
    if (!decoded) throw ShareLinkError("vless link: malformed escape in path");
    p.path = std::string(decoded);
    g_free(decoded);
  } else {
    p.path = "/";
  }
  p.fp = param("fp");
  p.pbk = param("pbk");
  p.sid = param("sid");
  p.spx = param("spx");
  p.alpn = param("alpn");
  p.serviceName = param("serviceName");
  return p;
}

}  // namespace

Json streamSettings(const StreamParams& p) {
  Json ss;
  std::string network = hasText(p.network) ? *p.network : "tcp";
  ss["network"] = network;

  // The comparison is exact: any value other than "tls" or "reality", or none at all, ends as
  // "none".
  const std::string security = p.security.value_or("");
  if (security == "tls") {
    ss["security"] = "tls";
    ss["tlsSettings"] = tlsSettings(p);
  } else if (security == "reality") {
    ss["security"] = "reality";
    ss["realitySettings"] = realitySettings(p);
  } else {
    ss["security"] = "none";
  }
  addTransportSettings(ss, network, p);
  return ss;
}

Json vlessOutbound(std::string_view link) {
  // The fragment (the server's label) is not used; it is cut off before
  // parsing so that a label with a stray "%" does not fail the link.
  std::string text(link.substr(0, link.find('#')));
  std::unique_ptr<GUri, UriDeleter> uri = parseVlessUri(text);
  const std::map<std::string, std::string> q = vlessQuery(uri.get());
  auto param = [&q](const char* name) -> Opt {
    auto it = q.find(name);
    if (it == q.end()) return std::nullopt;
    return it->second;
  };

  const StreamParams p = vlessStreamParams(param);
  // host and userinfo point into uri, which must stay alive until they are copied into the JSON
  // below.
  const char* host = g_uri_get_host(uri.get());
  int port = g_uri_get_port(uri.get());
  const char* userinfo = g_uri_get_userinfo(uri.get());

  Json user;
  user["id"] = userinfo ? userinfo : "";
  user["encryption"] = param("encryption").value_or("none");
  if (Opt flow = param("flow"); hasText(flow)) user["flow"] = *flow;

  // GLib reports a missing port as -1, which is written as 0.
  return outbound("vless", host ? host : "", port < 0 ? 0 : port, std::move(user), p);
}

Json vmessOutbound(std::string_view link) {
  // Links often leave out the padding, so it is restored here: six letters get two signs. Five
  // would need three, which decodeBase64 refuses.
  std::string body(link.substr(std::string_view("vmess://").size()));
  while (body.size() % 4 != 0) body.push_back('=');
  std::string bytes = decodeBase64(body);
  if (!g_utf8_validate_len(bytes.data(), bytes.size(), nullptr)) {
    throw ShareLinkError("vmess link: body is not UTF-8");
  }
  // With exceptions turned off a syntax error gives a discarded value, which is no object either,
  // so one check covers both cases.
  nlohmann::json j = nlohmann::json::parse(bytes, nullptr, false);
  if (!j.is_object()) throw ShareLinkError("vmess link: body is not a JSON object");

  StreamParams p;
  p.network = textOf(j, "net").value_or("tcp");
  p.security = textOf(j, "tls") == Opt("tls") ? "tls" : "none";
  p.sni = textOf(j, "sni") ? textOf(j, "sni") : textOf(j, "host");
  p.host = textOf(j, "host");
  p.path = textOf(j, "path").value_or("/");
  p.fp = textOf(j, "fp");
  p.alpn = textOf(j, "alpn");
  // The path field doubles as the gRPC service name. It is read again without the "/" default, so
  // a missing path gives an empty service name.
  p.serviceName = textOf(j, "path");

  Json user;
  user["id"] = textOf(j, "id").value_or("");
  // An absent, malformed or overflowing number falls back to the default: 0 here and 443 for the
  // port below.
  user["alterId"] = parseInteger(textOf(j, "aid")).value_or(0);
  user["security"] = textOf(j, "scy").value_or("auto");

  return outbound("vmess", textOf(j, "add").value_or(""), parseInteger(textOf(j, "port")).value_or(443),
                  std::move(user), p);
}

Json linkToOutbound(std::string_view link) {
  // Blanks around a pasted link are removed before the prefix test, which is case-sensitive.
  std::string_view trimmed = trimAscii(link);
  if (startsWith(trimmed, "vmess://")) return vmessOutbound(trimmed);
  if (startsWith(trimmed, "vless://")) return vlessOutbound(trimmed);
  throw ProxyTextError(std::string(kUnsupportedLinkText));
}

}  // namespace talvero::CoreLauncher
