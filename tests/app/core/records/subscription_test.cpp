// Subscriptions, their workspaces and helpers.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/core/records/subscription.h"
#include "app/core/records/type_error.h"
#include "tests/app/core/records/tehran_time.h"

namespace talvero {
namespace {

using Json = nlohmann::json;
using testing_support::utc;

// Registered while the program's statics are set up, before the tests run, so the zone is in force
// for the whole run. googletest takes ownership of the environment, which is why nothing deletes
// it; the variable exists to make the call happen.
const auto* const kTehran = ::testing::AddGlobalTestEnvironment(new testing_support::TehranTime);

// A base object, changed by `set` (keys set verbatim, null included) and `drop`.
Json patched(const char* base, const char* set, std::vector<std::string> drop = {}) {
  Json object = Json::parse(base);
  const Json changes = Json::parse(set);
  // Replaces whole top-level values, with no merging: a row that sets product to
  // {"id":"p","name":"n"} also loses the base's price and listPrice. A null is stored as a null,
  // which keeps it apart from a dropped key.
  for (const auto& [key, value] : changes.items()) object[key] = value;
  // Runs after the changes, so a key that is both set and dropped ends up absent. Erasing a key
  // that isn't there does nothing.
  for (const auto& key : drop) object.erase(key);
  return object;
}

// ---- Workspace

constexpr const char* kWorkspace =
    R"({"url":"https://app.example.com/chat?x=1","cookieDomain":".example.com",)"
    R"("choiceCookie":"zr_ws_main"})";

// One row of the validation table. The defaults describe the common accepted row: the domain
// .example.com and no pinned address. A row that sets pinnedUrl but leaves the expected one empty
// says that the pinned address is dropped while the workspace itself is accepted. For a refused
// row the last two fields are not looked at.
struct WorkspaceCase {
  const char* name;
  const char* set;
  bool valid;
  const char* cookieDomain = ".example.com";
  std::optional<std::string> pinnedUrl = std::nullopt;
};

// Checks in one table what refuses a whole workspace and what merely drops its pinned address. The
// host has to equal the bare domain or end with a dot and the domain, so a.b.example.com passes
// and badexample.com does not. A backslash, a tab or a second @ before the path is refused even
// where the text ends with the right domain.
TEST(ParseWorkspace, ValidationTable) {
  const std::string pin = "https://panel.example.com/api/workspace/Ab12/proxy";
  const WorkspaceCase cases[] = {
      {"base", "{}", true},
      {"two leading dots keep one", R"({"cookieDomain":"..example.com"})", true},
      {"no leading dot gains one", R"({"cookieDomain":"example.com"})", true},
      {"host is the bare domain", R"({"url":"https://example.com"})", true},
      {"deep subdomain", R"({"url":"https://a.b.example.com:8443/p"})", true},
      {"host case is not significant", R"({"url":"https://APP.Example.COM/"})", true},
      {"host only ends with the letters", R"({"url":"https://badexample.com/"})", false},
      {"domain as a prefix of another host", R"({"url":"https://app.example.com.evil.net/"})", false},
      {"user info names the domain", R"({"url":"https://example.com@evil.net/"})", false},
      {"backslash before @", R"({"url":"https://evil.net\\@app.example.com/"})", false},
      {"backslash in the host", R"({"url":"https://evil.net\\.example.com/"})", false},
      {"tab in the host", R"({"url":"https://evil.net\t.example.com/"})", false},
      {"two @", R"({"url":"https://a@b@c.example.com/"})", false},
      {"escaped dot in the host", R"({"url":"https://app.example.com%2eevil.net/"})", false},
      {"internationalised subdomain", R"({"url":"https://سلام.example.com/"})", true},
      {"http", R"({"url":"http://app.example.com/"})", false},
      {"other scheme", R"({"url":"wss://app.example.com/"})", false},
      {"not a URL", R"({"url":"app.example.com"})", false},
      {"spaces", R"({"url":"https://app example.com/"})", false},
      {"url missing", R"({"url":null})", false},
      {"cookieDomain of two characters", R"({"cookieDomain":"ab","url":"https://ab/"})", false},
      {"two characters with a dot", R"({"cookieDomain":".b","url":"https://x.b/"})", false},
      {"length counts the dots", R"({"cookieDomain":"..b","url":"https://x.b/"})", true, ".b"},
      {"only dots", R"({"cookieDomain":"...","url":"https://x./"})", false},
      {"cookieDomain missing", R"({"cookieDomain":null})", false},
      {"capital letters in the cookie", R"({"choiceCookie":"zr_ws_Main"})", false},
      {"another prefix", R"({"choiceCookie":"ws_main"})", false},
      {"prefix alone", R"({"choiceCookie":"zr_ws_"})", false},
      {"cookie with digits, _ and -", R"({"choiceCookie":"zr_ws_a-1_b"})", true},
      {"pinned kept", R"({"pinnedUrl":"https://panel.example.com/api/workspace/Ab12/proxy"})",
       true, ".example.com", pin},
      {"pinned host normalised",
       R"({"pinnedUrl":"https://PANEL.example.com/api/workspace/Ab12/proxy"})", true,
       ".example.com", pin},
      {"pinned with port",
       R"({"pinnedUrl":"https://panel.example.com:8443/api/workspace/Ab12/proxy"})", true,
       ".example.com", "https://panel.example.com:8443/api/workspace/Ab12/proxy"},
      {"pinned extra segment",
       R"({"pinnedUrl":"https://panel.example.com/api/workspace/Ab12/proxy/x"})", true},
      {"pinned http", R"({"pinnedUrl":"http://panel.example.com/api/workspace/Ab12/proxy"})",
       true},
      {"pinned on the bare domain",
       R"({"pinnedUrl":"https://example.com/api/workspace/Ab12/proxy"})", true},
      {"pinned id with an escape",
       R"({"pinnedUrl":"https://panel.example.com/api/workspace/%2e%2e/proxy"})", true},
      {"pinned empty id", R"({"pinnedUrl":"https://panel.example.com/api/workspace//proxy"})",
       true},
      {"pinned not text", R"({"pinnedUrl":5})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ws = parseWorkspace(patched(kWorkspace, c.set));
    ASSERT_EQ(ws.has_value(), c.valid);
    if (!ws) continue;
    EXPECT_EQ(ws->cookieDomain, c.cookieDomain);
    // An accepted pinned address has its host in lower case while the path keeps its letters:
    // PANEL.example.com becomes panel.example.com, and Ab12 stays Ab12. An explicit port, 8443, is
    // kept.
    EXPECT_EQ(ws->pinnedUrl, c.pinnedUrl);
    EXPECT_FALSE(ws->viaPinnedUrl);
  }
}

// The host check ignores case, yet the stored url must be the text as received: neither the
// capitals in the host nor the %20 in the path may be rewritten. This differs from the pinned
// address, whose host is normalised.
TEST(ParseWorkspace, KeepsUrlAndCookieUnchanged) {
  const auto ws = parseWorkspace(patched(kWorkspace, R"({"url":"https://APP.Example.com/a%20b"})"));
  ASSERT_TRUE(ws);
  EXPECT_EQ(ws->url, "https://APP.Example.com/a%20b");
  EXPECT_EQ(ws->choiceCookie, "zr_ws_main");
}

// ---- Subscription

constexpr const char* kSubscription =
    R"({"id":"s1","product":{"id":"p1","name":"سرویس ابری","price":100000,"listPrice":120000},)"
    R"("status":"active","isActive":true,"daysRemaining":12})";

struct SubscriptionCase {
  const char* name;
  const char* set;
  std::vector<std::string> drop;
  std::function<void(const Subscription&)> check;  // empty: the parse fails
};

// Shows which fields are strict and which are forgiving. A missing or mistyped id or product
// throws, as does text where a number belongs, whereas a bad date or workspace is read as absent
// and a numeric status becomes its text. Of the canRenew values tried, false alone turns it off;
// null, 0 and "no" leave it true. renewPrice comes from the first one present: renewPrice, the
// product's listPrice, its price, then 0.
TEST(ParseSubscription, ReadingTable) {
  const SubscriptionCase cases[] = {
      {"base", "{}", {}, [](const Subscription& s) {
         EXPECT_EQ(s.id, "s1");
         EXPECT_EQ(s.product.name, "سرویس ابری");
         EXPECT_EQ(s.status, "active");
         EXPECT_TRUE(s.isActive);
         EXPECT_EQ(s.daysRemaining, 12);
         EXPECT_FALSE(s.expiresAt);
         EXPECT_FALSE(s.workspace);
         EXPECT_FALSE(s.planName || s.planId || s.title || s.orgName);
         EXPECT_TRUE(s.canRenew);
         EXPECT_FALSE(s.preorder);
       }},
      {"id missing", "{}", {"id"}, nullptr},
      {"id null", R"({"id":null})", {}, nullptr},
      {"id as a number", R"({"id":12})", {}, nullptr},
      {"product missing", "{}", {"product"}, nullptr},
      {"product null", R"({"product":null})", {}, nullptr},
      {"product text", R"({"product":"p1"})", {}, nullptr},
      {"product without name", R"({"product":{"id":"p"}})", {}, nullptr},
      {"status number", R"({"status":3})", {}, [](const Subscription& s) { EXPECT_EQ(s.status, "3"); }},
      {"status null", R"({"status":null})", {}, [](const Subscription& s) { EXPECT_EQ(s.status, ""); }},
      {"status missing", "{}", {"status"}, [](const Subscription& s) { EXPECT_EQ(s.status, ""); }},
      {"isActive text", R"({"isActive":"true"})", {}, nullptr},
      {"isActive null", R"({"isActive":null})", {}, [](const Subscription& s) { EXPECT_FALSE(s.isActive); }},
      {"daysRemaining 4.9", R"({"daysRemaining":4.9})", {}, [](const Subscription& s) { EXPECT_EQ(s.daysRemaining, 4); }},
      {"daysRemaining missing", "{}", {"daysRemaining"}, [](const Subscription& s) { EXPECT_EQ(s.daysRemaining, 0); }},
      {"daysRemaining as text", R"({"daysRemaining":"12"})", {}, nullptr},
      {"daysRemaining 1e300", R"({"daysRemaining":1e300})", {}, nullptr},
      {"renewPrice given", R"({"renewPrice":90000})", {}, [](const Subscription& s) { EXPECT_EQ(s.renewPrice, 90000); }},
      {"renewPrice from listPrice", "{}", {}, [](const Subscription& s) { EXPECT_EQ(s.renewPrice, 120000); }},
      {"renewPrice null falls back", R"({"renewPrice":null})", {}, [](const Subscription& s) { EXPECT_EQ(s.renewPrice, 120000); }},
      {"renewPrice from price", R"({"product":{"id":"p","name":"n","price":7000}})", {}, [](const Subscription& s) { EXPECT_EQ(s.renewPrice, 7000); }},
      {"renewPrice none", R"({"product":{"id":"p","name":"n"}})", {}, [](const Subscription& s) { EXPECT_EQ(s.renewPrice, 0); }},
      {"renewPrice as text", R"({"renewPrice":"90000"})", {}, nullptr},
      {"expiresAt", R"({"expiresAt":"2024-09-22T10:00:00Z"})", {}, [](const Subscription& s) { EXPECT_EQ(s.expiresAt, utc(2024, 9, 22, 10)); }},
      {"expiresAt unreadable", R"({"expiresAt":"never"})", {}, [](const Subscription& s) { EXPECT_FALSE(s.expiresAt); }},
      {"expiresAt number", R"({"expiresAt":17})", {}, [](const Subscription& s) { EXPECT_FALSE(s.expiresAt); }},
      {"workspace text", R"({"workspace":"https://app.example.com"})", {}, [](const Subscription& s) { EXPECT_FALSE(s.workspace); }},
      {"workspace list", R"({"workspace":[]})", {}, [](const Subscription& s) { EXPECT_FALSE(s.workspace); }},
      {"workspace rejected", R"({"workspace":{"url":"https://app.example.com","cookieDomain":".example.com","choiceCookie":"ZR_WS_X"}})", {}, [](const Subscription& s) { EXPECT_FALSE(s.workspace); }},
      {"planName trimmed", R"({"planName":"  طلایی  "})", {}, [](const Subscription& s) { EXPECT_EQ(s.planName, "طلایی"); }},
      {"planName blank", R"({"planName":" \u00a0 "})", {}, [](const Subscription& s) { EXPECT_FALSE(s.planName); }},
      {"planName number", R"({"planName":3})", {}, nullptr},
      {"planId unchanged", R"({"planId":" p-1 "})", {}, [](const Subscription& s) { EXPECT_EQ(s.planId, " p-1 "); }},
      {"title number", R"({"title":3})", {}, nullptr},
      {"orgName", R"({"orgName":"شرکت"})", {}, [](const Subscription& s) { EXPECT_EQ(s.orgName, "شرکت"); }},
      {"canRenew false", R"({"canRenew":false})", {}, [](const Subscription& s) { EXPECT_FALSE(s.canRenew); }},
      {"canRenew null", R"({"canRenew":null})", {}, [](const Subscription& s) { EXPECT_TRUE(s.canRenew); }},
      {"canRenew \"no\"", R"({"canRenew":"no"})", {}, [](const Subscription& s) { EXPECT_TRUE(s.canRenew); }},
      {"canRenew 0", R"({"canRenew":0})", {}, [](const Subscription& s) { EXPECT_TRUE(s.canRenew); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json object = patched(kSubscription, c.set, c.drop);
    // A function built from nullptr is empty, which marks the rows that must fail. An exception of
    // another type than TypeError fails the row too.
    if (!c.check) {
      EXPECT_THROW(parseSubscription(object), TypeError);
      continue;
    }
    // Turns an unexpected exception into a failure of this row, so the rows after it still run.
    // Without the catch it would leave the test body and end the table.
    try {
      c.check(parseSubscription(object));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "threw " << e.what();
    }
  }
}

TEST(ParseSubscription, CarriesAValidWorkspace) {
  Json object = Json::parse(kSubscription);
  object["workspace"] = Json::parse(kWorkspace);
  const Subscription s = parseSubscription(object);
  ASSERT_TRUE(s.workspace);
  EXPECT_EQ(s.workspace->url, "https://app.example.com/chat?x=1");
  EXPECT_EQ(s.workspace->cookieDomain, ".example.com");
}

// The ids come as b, then a, so a parser that sorted by id would fail. The two entries carry just
// an id and a product, which is enough because the other fields have fallbacks.
TEST(ParseMySubscriptions, KeepsOrderAndRefusesOtherShapes) {
  const Json body = Json::parse(
      R"([{"id":"b","product":{"id":"p","name":"n"}},{"id":"a","product":{"id":"p","name":"n"}}])");
  const auto list = parseMySubscriptions(body);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "b");
  EXPECT_EQ(list[1].id, "a");
  EXPECT_TRUE(parseMySubscriptions(Json::array()).empty());
  // The last text has a good entry before a bad one: a single bad entry refuses the whole list and
  // nothing partial is returned. The third is a JSON string that merely contains brackets.
  for (const char* bad : {"{}", "null", R"("[]")", "[1]", "[null]",
                          R"([{"id":"a","product":{"id":"p","name":"n"}}, []])"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parseMySubscriptions(Json::parse(bad)), TypeError);
  }
}

// A missing, empty or blank title falls back to the product's name, while a title with text in it
// is shown with its outer spaces untouched. Waiting needs both an inactive subscription and the
// exact lower-case status.
TEST(SubscriptionHelpers, DisplayNameAndWaiting) {
  Subscription s;
  s.product.name = "سرویس";
  const std::pair<std::optional<std::string>, std::string> names[] = {
      {std::nullopt, "سرویس"}, {"", "سرویس"}, {"  \t ", "سرویس"}, {" پلن من ", " پلن من "}};
  for (const auto& [title, shown] : names) {
    s.title = title;
    EXPECT_EQ(subscriptionDisplayName(s), shown);
  }

  const std::tuple<bool, const char*, bool> waiting[] = {{false, "waiting", true},
                                                         {true, "waiting", false},
                                                         {false, "Waiting", false},
                                                         {false, "paused", false},
                                                         {false, "", false}};
  for (const auto& [active, status, expected] : waiting) {
    s.isActive = active;
    s.status = status;
    EXPECT_EQ(isWaiting(s), expected) << active << " " << status;
  }
}

}  // namespace
}  // namespace talvero
