// Share links to core outbounds, the core configuration, the core path and ports.
#include "app/services/proxy/launcher/core_config.h"
#include "app/services/proxy/launcher/ports.h"
#include "app/services/proxy/launcher/share_link.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace talvero::CoreLauncher {
namespace {

using Json = nlohmann::ordered_json;

// "vmess://" + the JSON body in Base64 with its padding taken off.
std::string vmess(const std::string& body) {
  // The encoder returns a new buffer that the caller frees, hence the copy. Taking off the padding
  // makes the decoder put it back: the 10 bytes of {"id":"a"} encode to 16 characters, two of them
  // =, and 14 are left.
  gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(body.data()), body.size());
  std::string s(b64);
  g_free(b64);
  while (!s.empty() && s.back() == '=') s.pop_back();
  return "vmess://" + s;
}

// One row of the table: a link and the two parts of the outbound it must give. The expected parts
// are compared as text, so they must be written without spaces and with their keys in the order
// the code inserts them. The name becomes part of the test's name, so it has to be unique and made
// of letters, digits and underscores.
struct LinkCase {
  const char* name;
  std::string link;
  const char* server;  // settings.vnext[0], compact JSON
  const char* stream;  // streamSettings, compact JSON
};

class ShareLinkTable : public testing::TestWithParam<LinkCase> {};

TEST_P(ShareLinkTable, GivesTheOutbound) {
  const LinkCase& c = GetParam();
  Json out = linkToOutbound(c.link);
  EXPECT_EQ(out["settings"]["vnext"][0].dump(), c.server);
  EXPECT_EQ(out["streamSettings"].dump(), c.stream);
  // Fixed frame: protocol, settings with one server, stream settings, tag.
  std::vector<std::string> keys;
  for (auto& [k, v] : out.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"protocol", "settings", "streamSettings", "tag"}));
  EXPECT_EQ(out["protocol"], c.link.find("vmess://") != std::string::npos ? "vmess" : "vless");
  // Settings are rebuilt from the first server alone; equal text shows that there is no second
  // server and no other key beside vnext.
  EXPECT_EQ(out["settings"].dump(), Json({{"vnext", Json::array({out["settings"]["vnext"][0]})}}).dump());
  EXPECT_EQ(out["tag"], "proxy");
}

// Rules the rows fix: a vless path is decoded twice, so %252Fws first becomes %2Fws and then /ws.
// A final dot is dropped from the host in transport settings but kept in serverName, and a host
// that is just a dot counts as none. In vless links sni stands in for an absent host, which is why
// such rows have tcpSettings. A missing or unreadable port becomes 443 for vmess, whereas a vless
// link without one gets 0.
const LinkCase kLinks[] = {
    // vless: user, address, port
    {"vless_spaces_around_fragment_ignored", " \t vless://uuid-1@example.com:443?type=tcp&security=none#My%20Server \n",
     R"({"address":"example.com","port":443,"users":[{"id":"uuid-1","encryption":"none"}]})",
     R"({"network":"tcp","security":"none"})"},
    {"vless_label_with_stray_percent", "vless://u@h:2#50%off سرور",
     R"({"address":"h","port":2,"users":[{"id":"u","encryption":"none"}]})", R"({"network":"tcp","security":"none"})"},
    {"vless_no_port_gives_0", "vless://uuid@example.com?encryption=custom",
     R"({"address":"example.com","port":0,"users":[{"id":"uuid","encryption":"custom"}]})",
     R"({"network":"tcp","security":"none"})"},
    {"vless_userinfo_decoded_ipv6_flow", "vless://a%40b%3Ac@[2001:db8::1]:8443?flow=xtls-rprx-vision",
     R"({"address":"2001:db8::1","port":8443,"users":[{"id":"a@b:c","encryption":"none","flow":"xtls-rprx-vision"}]})",
     R"({"network":"tcp","security":"none"})"},
    {"vless_empty_flow_left_out", "vless://u@h:1?flow=",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})", R"({"network":"tcp","security":"none"})"},
    // transports
    {"tcp_host_with_final_dot", "vless://u@h:1?host=cdn.example.com.",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"tcp","security":"none","tcpSettings":{"header":{"type":"none"}}})"},
    {"tcp_host_only_a_dot", "vless://u@h:1?host=.",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})", R"({"network":"tcp","security":"none"})"},
    {"empty_type_is_tcp", "vless://u@h:1?type=&host=x",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"tcp","security":"none","tcpSettings":{"header":{"type":"none"}}})"},
    {"ws_host_dot_path_decoded_twice", "vless://u@h:1?type=ws&host=cdn.example.com.&path=%252Fws%253Fed%253D2048",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"ws","security":"none","wsSettings":{"path":"/ws?ed=2048","headers":{"Host":"cdn.example.com"}}})"},
    {"ws_no_host_empty_path", "vless://u@h:1?type=ws&path=",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"ws","security":"none","wsSettings":{"path":"/","headers":{}}})"},
    {"query_plus_is_a_space", "vless://u@h:1?type=ws&path=/a+b",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"ws","security":"none","wsSettings":{"path":"/a b","headers":{}}})"},
    {"httpupgrade_with_host", "vless://u@h:1?type=httpupgrade&host=up.example&path=/up",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"httpupgrade","security":"none","httpupgradeSettings":{"path":"/up","host":"up.example"}})"},
    {"httpupgrade_without_host", "vless://u@h:1?type=httpupgrade",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"httpupgrade","security":"none","httpupgradeSettings":{"path":"/"}})"},
    {"xhttp", "vless://u@h:1?type=xhttp&host=x.example.&path=/x",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"xhttp","security":"none","xhttpSettings":{"path":"/x","host":"x.example"}})"},
    {"splithttp_uses_xhttp_block", "vless://u@h:1?type=splithttp",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"splithttp","security":"none","xhttpSettings":{"path":"/"}})"},
    {"grpc_service_name", "vless://u@h:1?type=grpc&serviceName=svc&host=g.example",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"grpc","security":"none","grpcSettings":{"serviceName":"svc"}})"},
    {"grpc_without_service_name", "vless://u@h:1?type=grpc",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"grpc","security":"none","grpcSettings":{"serviceName":""}})"},
    {"unknown_network_no_block", "vless://u@h:1?type=kcp&host=k.example",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})", R"({"network":"kcp","security":"none"})"},
    // security
    {"tls_full", "vless://u@h:1?security=tls&sni=s.example&fp=firefox&alpn=h2,http/1.1&type=ws&host=w.example",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"ws","security":"tls","tlsSettings":{"serverName":"s.example","allowInsecure":false,"fingerprint":"firefox","alpn":["h2","http/1.1"]},"wsSettings":{"path":"/","headers":{"Host":"w.example"}}})"},
    {"tls_without_sni_uses_host_alpn_untrimmed", "vless://u@h:1?security=tls&host=h.example.&alpn=h2,%20h3&fp=",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"tcp","security":"tls","tlsSettings":{"serverName":"h.example.","allowInsecure":false,"alpn":["h2"," h3"]},"tcpSettings":{"header":{"type":"none"}}})"},
    {"tls_sni_is_host_when_host_absent", "vless://u@h:1?security=tls&sni=only-sni.example",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"tcp","security":"tls","tlsSettings":{"serverName":"only-sni.example","allowInsecure":false},"tcpSettings":{"header":{"type":"none"}}})"},
    {"tls_without_sni_or_host", "vless://u@h:1?security=tls",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"tcp","security":"tls","tlsSettings":{"serverName":null,"allowInsecure":false}})"},
    {"reality_full", "vless://u@h:1?security=reality&sni=r.example&fp=safari&pbk=PUBKEY&sid=ab12&spx=%2Fstart",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"tcp","security":"reality","realitySettings":{"serverName":"r.example","fingerprint":"safari","publicKey":"PUBKEY","shortId":"ab12","spiderX":"/start"},"tcpSettings":{"header":{"type":"none"}}})"},
    {"reality_defaults", "vless://u@h:1?security=reality&fp=&spx=",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"tcp","security":"reality","realitySettings":{"serverName":null,"fingerprint":"chrome","publicKey":null,"shortId":"","spiderX":"/"}})"},
    {"other_security_is_none", "vless://u@h:1?security=xtls&sni=s.example",
     R"({"address":"h","port":1,"users":[{"id":"u","encryption":"none"}]})",
     R"({"network":"tcp","security":"none","tcpSettings":{"header":{"type":"none"}}})"},
    // vmess
    {"vmess_full_port_as_text",
     vmess(R"({"v":"2","ps":"n","add":"v.example","port":"8443","id":"uid","aid":"2","scy":"aes-128-gcm","net":"ws","host":"cdn.example.","path":"/p","tls":"tls","sni":"s.example","fp":"chrome","alpn":"h2,h3"})"),
     R"({"address":"v.example","port":8443,"users":[{"id":"uid","alterId":2,"security":"aes-128-gcm"}]})",
     R"({"network":"ws","security":"tls","tlsSettings":{"serverName":"s.example","allowInsecure":false,"fingerprint":"chrome","alpn":["h2","h3"]},"wsSettings":{"path":"/p","headers":{"Host":"cdn.example"}}})"},
    {"vmess_port_as_number_defaults", vmess(R"({"add":"v.example","port":2053,"id":"uid"})"),
     R"({"address":"v.example","port":2053,"users":[{"id":"uid","alterId":0,"security":"auto"}]})",
     R"({"network":"tcp","security":"none"})"},
    {"vmess_missing_port_and_add", vmess(R"({"id":"uid","aid":"x"})"),
     R"({"address":"","port":443,"users":[{"id":"uid","alterId":0,"security":"auto"}]})",
     R"({"network":"tcp","security":"none"})"},
    {"vmess_unparsable_port_numeric_aid", vmess(R"({"add":"a","port":"80a","aid":4})"),
     R"({"address":"a","port":443,"users":[{"id":"","alterId":4,"security":"auto"}]})",
     R"({"network":"tcp","security":"none"})"},
    {"vmess_tls_sni_from_host_tcp_header", vmess(R"({"add":"a","port":1,"id":"i","host":"h.example","tls":"tls"})"),
     R"({"address":"a","port":1,"users":[{"id":"i","alterId":0,"security":"auto"}]})",
     R"({"network":"tcp","security":"tls","tlsSettings":{"serverName":"h.example","allowInsecure":false},"tcpSettings":{"header":{"type":"none"}}})"},
    {"vmess_never_reality", vmess(R"({"add":"a","port":1,"id":"i","tls":"reality","sni":"r"})"),
     R"({"address":"a","port":1,"users":[{"id":"i","alterId":0,"security":"auto"}]})",
     R"({"network":"tcp","security":"none"})"},
    {"vmess_grpc_service_from_path", vmess(R"({"add":"a","port":1,"id":"i","net":"grpc","path":"svc"})"),
     R"({"address":"a","port":1,"users":[{"id":"i","alterId":0,"security":"auto"}]})",
     R"({"network":"grpc","security":"none","grpcSettings":{"serviceName":"svc"}})"},
    {"vmess_grpc_without_path", vmess(R"({"add":"a","port":1,"id":"i","net":"grpc"})"),
     R"({"address":"a","port":1,"users":[{"id":"i","alterId":0,"security":"auto"}]})",
     R"({"network":"grpc","security":"none","grpcSettings":{"serviceName":""}})"},
    {"vmess_persian_text_padded_body", vmess(R"({"ps":"سرور آلمان","add":"a","port":"1","id":"i","net":"httpupgrade","path":""})"),
     R"({"address":"a","port":1,"users":[{"id":"i","alterId":0,"security":"auto"}]})",
     R"({"network":"httpupgrade","security":"none","httpupgradeSettings":{"path":"/"}})"},
};

// The name function makes a failure show the row's name in place of its index.
INSTANTIATE_TEST_SUITE_P(Links, ShareLinkTable, testing::ValuesIn(kLinks),
                         [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(ShareLink, VmessBodiesOfEveryLengthDecodeAfterPadding) {
  // Base64 of these bodies without padding has lengths 2, 3 and 0 modulo 4.
  for (std::string id : {"a", "ab", "abc"}) {
    // The bodies are 10, 11 and 12 bytes long. Base64 makes 16 characters of each, with two, one
    // and no padding signs, so 14, 15 and 16 remain. The decoder has to add what is needed to
    // reach a multiple of 4.
    std::string link = vmess(R"({"id":")" + id + R"("})");
    EXPECT_EQ(linkToOutbound(link)["settings"]["vnext"][0]["users"][0]["id"], id) << link;
  }
}

// A link is refused by its scheme alone. The match is exact: capitals, a single slash, other
// schemes and an empty or blank string all fail.
TEST(ShareLink, UnsupportedLinksFailWithTheText) {
  for (std::string link : {"VLESS://u@h:1", "Vmess://e30", "ss://abc@h:1", "", "   ", "vless:/u@h:1", "trojan://p@h:443"}) {
    try {
      linkToOutbound(link);
      ADD_FAILURE() << "accepted: " << link;
    } catch (const ProxyTextError& e) {
      EXPECT_STREQ(e.what(), "فقط لینک vless:// یا vmess:// پشتیبانی میشود");
    }
  }
}

// These links pass the scheme check and fail later, which gives ShareLinkError in place of the
// text for unsupported links.
TEST(ShareLink, MalformedLinksFailWithAParseErrorNotAText) {
  // Base64 that decodes without trouble, so the failure comes from the text step after it: ff
  // cannot occur in UTF-8, even though the last two bytes are {}.
  const std::string notUtf8 = "vmess://" + std::string("/v57fQ");  // bytes ff fe 7b 7d
  // The links break at different steps. %zz is no valid escape; %25zz passes the first decoding as
  // %zz and fails in the second one made for paths. A single Base64 character cannot make up a
  // byte, whatever padding is added. [1,2] and "text" are valid JSON but not objects, and { is cut
  // short.
  for (std::string link : {std::string("vless://u@h:notaport"), std::string("vless://u@h:1?path=%zz"),
                           std::string("vless://u@h:1?path=%25zz"), std::string("vmess://!!!!"),
                           std::string("vmess://e"), vmess("[1,2]"), vmess("{"), vmess("\"text\""), notUtf8}) {
    EXPECT_THROW(linkToOutbound(link), ShareLinkError) << link;
  }
}

// Compares the whole text, so a new key, a lost default or another order shows at once.
TEST(CoreConfig, IsWrittenInItsExactKeyOrder) {
  // This link leaves out encryption, which then takes its default, and its label does not reach
  // the configuration.
  Json outbound = linkToOutbound(
      "vless://0b8e-11@srv.example.net:443?type=ws&security=tls&sni=front.example.net&host=front.example.net&path=%2Fapi&flow=xtls-rprx-vision#label");
  // The listener is bound to loopback, so other machines cannot connect to it. The order of the
  // rules counts: the panel's domain is matched before the rule for all tcp and udp traffic, which
  // would otherwise send it out directly too. The domain in the rule is the third argument, not
  // the address of the server in the link.
  EXPECT_EQ(coreConfig(10808, outbound, "talvero.example").dump(),
            R"({"log":{"loglevel":"warning"},)"
            R"("inbounds":[{"listen":"127.0.0.1","port":10808,"protocol":"http","settings":{}}],)"
            R"("outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"srv.example.net","port":443,)"
            R"("users":[{"id":"0b8e-11","encryption":"none","flow":"xtls-rprx-vision"}]}]},)"
            R"("streamSettings":{"network":"ws","security":"tls","tlsSettings":{"serverName":"front.example.net","allowInsecure":false},)"
            R"("wsSettings":{"path":"/api","headers":{"Host":"front.example.net"}}},"tag":"proxy"},)"
            R"({"protocol":"freedom","tag":"direct"}],)"
            R"("routing":{"domainStrategy":"AsIs","rules":[)"
            R"({"type":"field","domain":["domain:talvero.example"],"outboundTag":"proxy"},)"
            R"({"type":"field","network":"tcp,udp","outboundTag":"direct"}]}})");
  EXPECT_EQ(coreConfig(1, outbound)["routing"]["rules"][0]["domain"][0], "domain:talvero.localhost");
}

// corePath goes by the running program and not by the working directory: a program /opt/app/run
// would look for /opt/app/lib/TalveroCore.
TEST(CoreConfig, CorePathIsBesideTheExecutable) {
  char buf[4096];
  // readlink adds no closing zero, so the string below is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  ASSERT_GT(n, 0);
  std::filesystem::path exe(std::string(buf, static_cast<size_t>(n)));
  EXPECT_EQ(corePath(), (exe.parent_path() / "lib" / "TalveroCore").string());

  namespace fs = std::filesystem;
  const char* tmp = std::getenv("TALVERO_TEST_TMP");
  fs::path dir = fs::path(tmp ? tmp : "/tmp") / "core-files";
  // Leftovers of an earlier run are removed first, because create_symlink fails when the name is
  // already taken.
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "file") << "x";
  fs::create_symlink(dir / "file", dir / "link");
  fs::create_symlink(dir / "missing", dir / "dangling");
  EXPECT_TRUE(isExistingFile((dir / "file").string()));
  // A symlink is judged by its target: the one to a file counts as a file, the dangling one does
  // not. A folder exists but is no file, and an empty path is answered with false and not an
  // error.
  EXPECT_TRUE(isExistingFile((dir / "link").string()));
  EXPECT_FALSE(isExistingFile((dir / "folder").string()));
  EXPECT_FALSE(isExistingFile((dir / "dangling").string()));
  EXPECT_FALSE(isExistingFile((dir / "missing").string()));
  EXPECT_FALSE(isExistingFile(""));
}

TEST(Ports, PickFreePortAvoidsReservedPortsForAtMostTwentyMoreBinds) {
  // reservedPorts gives the set shared by the whole process, so the test can fill it directly and
  // must empty it at the end for whatever runs next.
  reservedPorts() = {5001, 5002};
  std::vector<int> given;
  // Builds the port source that takes the place of real binds. Each call hands out the next port
  // of the script and repeats the last one when the script is over, so {5002} gives 5002 on each
  // call. given keeps the ports handed out, and its size is the number of binds.
  auto binder = [&given](std::vector<int> script) {
    return [&given, script, i = size_t{0}]() mutable {
      int p = script[std::min(i++, script.size() - 1)];
      given.push_back(p);
      return p;
    };
  };
  // 5001 and 5002 are reserved, so the third bind is the first one accepted. The false argument
  // means the result is not reserved, and the set stays as it was.
  EXPECT_EQ(pickFreePort(false, binder({5001, 5002, 5003})), 5003);
  EXPECT_EQ(given.size(), 3u);
  EXPECT_EQ(reservedPorts(), (std::set<int>{5001, 5002}));

  given.clear();
  // A free port needs a single bind, and true adds it to the set.
  EXPECT_EQ(pickFreePort(true, binder({5004})), 5004);
  EXPECT_EQ(reservedPorts(), (std::set<int>{5001, 5002, 5004}));

  given.clear();
  // One bind plus the twenty more make 21. After that the last port is returned although it is
  // reserved, so the search ends in any case, but callers cannot count on a port that nobody else
  // holds.
  EXPECT_EQ(pickFreePort(true, binder({5002})), 5002);  // used though reserved
  EXPECT_EQ(given.size(), 21u);

  // Emptied so that the check below sees just the port picked next. Without a binder the number is
  // not known beforehand, so it is compared with 0 and then looked for in the set.
  reservedPorts().clear();
  int port = pickFreePort(true);
  EXPECT_GT(port, 0);
  EXPECT_EQ(reservedPorts(), (std::set<int>{port}));
  reservedPorts().clear();
}

}  // namespace
}  // namespace talvero::CoreLauncher
