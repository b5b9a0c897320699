// Products, purchases, the profile and the login answers.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/core/records/login.h"
#include "app/core/records/product.h"
#include "app/core/records/purchase.h"
#include "app/core/records/type_error.h"
#include "app/core/records/user_profile.h"
#include "app/core/records/workspace.h"
#include "tests/app/core/records/tehran_time.h"

namespace talvero {
namespace {

using Json = nlohmann::json;
using testing_support::utc;

// Needed by the rows whose dates carry no zone. For example, the presale date 2025-03-21 is
// expected as 20:30 UTC on 20 March, which is midnight in Tehran.
const auto* const kTehran = ::testing::AddGlobalTestEnvironment(new testing_support::TehranTime);

// One row: a JSON document and a check of its record; no check means the parse fails.
template <typename Record>
struct Row {
  const char* json;
  // A nullptr in a row leaves this function empty, which runTable takes as an expected TypeError.
  // A row that should merely parse therefore needs a check with an empty body, not nullptr.
  std::function<void(const Record&)> check;
};

// Record has to be named at the call, because it cannot be deduced from a braced list; the
// parser's type is deduced.
template <typename Record, typename Parse>
void runTable(const std::vector<Row<Record>>& rows, Parse parse) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    const Json object = Json::parse(row.json);
    // Tested before anything is parsed, since calling an empty std::function would throw
    // bad_function_call.
    if (!row.check) {
      EXPECT_THROW(parse(object), TypeError);
      continue;
    }
    // An exception is reported against its own row and the loop goes on. An ASSERT inside a check
    // likewise leaves only that check, so the remaining rows still run.
    try {
      row.check(parse(object));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "threw " << e.what();
    }
  }
}

// ---- Product

TEST(ParseProduct, ReadingTable) {
  using P = Product;
  // Only id and name are required, and both must be text. Optional fields fall back when missing
  // or null, but a value of the wrong type fails the whole product, also when it sits inside a
  // plan or a tier. The image is checked for its type even though no row reads it back.
  runTable<P>(
      {
          {R"({"id":"p","name":"n"})",
           [](const P& p) {
             EXPECT_EQ(p.slug, "");
             EXPECT_EQ(p.description, "");
             EXPECT_FALSE(p.iconSvg);
             EXPECT_EQ(p.typeLabel, "");
             EXPECT_EQ(p.price, 0);
             EXPECT_FALSE(p.listPrice);
             EXPECT_FALSE(p.presaleUntil);
             EXPECT_EQ(p.durationDays, 30);
             EXPECT_FALSE(p.preorder || p.comingSoon || p.isFeature);
             // The plan list is not left empty: when plans are missing, null or an empty list, one
             // plan is built from the product's own duration and price, here the defaults 30 and
             // 0.
             ASSERT_EQ(p.plans.size(), 1u);
             EXPECT_EQ(p.plans[0].days, 30);
             EXPECT_EQ(p.plans[0].price, 0);
             EXPECT_TRUE(p.tiers.empty());
           }},
          {R"({"name":"n"})", nullptr},
          {R"({"id":7,"name":"n"})", nullptr},
          {R"({"id":"p","name":null})", nullptr},
          {R"({"id":"p","name":"n","plans":[],"durationDays":90,"price":250000})",
           [](const P& p) {
             // The built plan takes over the product's figures, 90 days and 250000, not the
             // general defaults.
             ASSERT_EQ(p.plans.size(), 1u);
             EXPECT_EQ(p.plans[0].days, 90);
             EXPECT_EQ(p.plans[0].price, 250000);
           }},
          {R"({"id":"p","name":"n","plans":[{"days":90,"price":5,"label":"x"},{}]})",
           [](const P& p) {
             // Plans that are given are kept as they are and no extra one is added. The empty
             // object still counts as a plan, with 30 days and price 0.
             ASSERT_EQ(p.plans.size(), 2u);
             EXPECT_EQ(p.plans[0].days, 90);
             EXPECT_EQ(p.plans[1].days, 30);
             EXPECT_EQ(p.plans[1].price, 0);
           }},
          {R"({"id":"p","name":"n","plans":null})", [](const P& p) { EXPECT_EQ(p.plans.size(), 1u); }},
          {R"({"id":"p","name":"n","plans":[30]})", nullptr},
          {R"({"id":"p","name":"n","plans":{"days":30}})", nullptr},
          {R"({"id":"p","name":"n","plans":[{"days":"30"}]})", nullptr},
          {R"({"id":"p","name":"n","slug":5})", nullptr},
          {R"({"id":"p","name":"n","slug":null,"description":null})",
           [](const P& p) { EXPECT_EQ(p.slug + p.description, ""); }},
          {R"({"id":"p","name":"n","description":["a"]})", nullptr},
          {R"({"id":"p","name":"n","typeLabel":"  VPN "})", [](const P& p) { EXPECT_EQ(p.typeLabel, "VPN"); }},
          {R"({"id":"p","name":"n","slug":" ai-chat "})", [](const P& p) {
             // A missing label falls back to the slug with its blanks removed, while the slug
             // itself keeps them. The rows below show that null falls back too, but an empty label
             // is a value of its own and stays empty.
             EXPECT_EQ(p.typeLabel, "ai-chat");
             EXPECT_EQ(p.slug, " ai-chat ");
           }},
          {R"({"id":"p","name":"n","slug":"s","typeLabel":null})", [](const P& p) { EXPECT_EQ(p.typeLabel, "s"); }},
          {R"({"id":"p","name":"n","slug":"s","typeLabel":""})", [](const P& p) { EXPECT_EQ(p.typeLabel, ""); }},
          {R"({"id":"p","name":"n","typeLabel":5})", nullptr},
          {R"({"id":"p","name":"n","iconSvg":" <svg/> "})", [](const P& p) { EXPECT_EQ(p.iconSvg, " <svg/> "); }},
          {R"({"id":"p","name":"n","iconSvg":" \n "})", [](const P& p) { EXPECT_FALSE(p.iconSvg); }},
          {R"({"id":"p","name":"n","iconSvg":true})", nullptr},
          {R"({"id":"p","name":"n","image":"a.png"})", [](const P&) {}},
          {R"({"id":"p","name":"n","image":null})", [](const P&) {}},
          {R"({"id":"p","name":"n","image":{"src":"a.png"}})", nullptr},
          {R"({"id":"p","name":"n","image":0})", nullptr},
          {R"({"id":"p","name":"n","price":9.99e5,"listPrice":1200000})", [](const P& p) {
             // A price written as 9.99e5 is a double in JSON and must still come out as the whole
             // number 999000.
             EXPECT_EQ(p.price, 999000);
             EXPECT_EQ(p.listPrice, 1200000);
           }},
          {R"({"id":"p","name":"n","price":"1000"})", nullptr},
          {R"({"id":"p","name":"n","listPrice":1e300})", nullptr},
          {R"({"id":"p","name":"n","durationDays":null})", [](const P& p) { EXPECT_EQ(p.durationDays, 30); }},
          {R"({"id":"p","name":"n","presaleUntil":"2025-03-21"})",
           [](const P& p) { EXPECT_EQ(p.presaleUntil, utc(2025, 3, 20, 20, 30)); }},
          {R"({"id":"p","name":"n","isFeature":true,"comingSoon":true,"preorder":true})",
           [](const P& p) { EXPECT_TRUE(p.isFeature && p.comingSoon && p.preorder); }},
          {R"({"id":"p","name":"n","isFeature":1})", nullptr},
          {R"({"id":"p","name":"n","tiers":[{"id":"t","name":"ignored","tagline":"  سریع  ",
               "price":10,"listPrice":12,"durationDays":60,"isDefault":true}]})",
           [](const P& p) {
             ASSERT_EQ(p.tiers.size(), 1u);
             const ProductTier& t = p.tiers[0];
             EXPECT_EQ(t.id, "t");
             // The title is read from the key title alone; the name given in this row does not
             // stand in for it.
             EXPECT_EQ(t.title, "");
             // Blanks around the tagline are removed; the next row shows that a tagline of blanks
             // alone counts as absent.
             EXPECT_EQ(t.tagline, "سریع");
             EXPECT_EQ(t.price, 10);
             EXPECT_EQ(t.listPrice, 12);
             EXPECT_EQ(t.durationDays, 60);
             EXPECT_TRUE(t.isDefault);
             EXPECT_FALSE(t.preorder || t.comingSoon);
           }},
          {R"({"id":"p","name":"n","tiers":[{"id":"t","title":5,"tagline":" "}]})", [](const P& p) {
             // A tier's title is read leniently, so the number 5 becomes text, whereas a number as
             // the product's slug or typeLabel fails.
             EXPECT_EQ(p.tiers[0].title, "5");
             EXPECT_FALSE(p.tiers[0].tagline);
             EXPECT_FALSE(p.tiers[0].listPrice);
             EXPECT_EQ(p.tiers[0].durationDays, 30);
           }},
          {R"({"id":"p","name":"n","tiers":[{"title":"no id"}]})", nullptr},
          {R"({"id":"p","name":"n","tiers":[{"id":"t","isDefault":"yes"}]})", nullptr},
          {R"({"id":"p","name":"n","tiers":"gold"})", nullptr},
      },
      parseProduct);
}

// ---- Purchase

TEST(ParsePurchase, ReadingTable) {
  using P = Purchase;
  // Purchases are read more leniently than products: an empty object is valid, and id, status,
  // delivery and the product's name accept values that are not text. The amount must still be a
  // number within range, and product must be an object or null.
  runTable<P>(
      {
          {"{}",
           [](const P& p) {
             EXPECT_EQ(p.id, "");
             EXPECT_EQ(p.productName, "محصول");
             EXPECT_EQ(p.amount, 0);
             EXPECT_EQ(p.status, "pending");
             EXPECT_FALSE(p.createdAt);
             EXPECT_FALSE(p.delivery);
           }},
          {R"({"id":12,"status":"paid","amount":2.5e5,"delivery":"instant","paidAt":{}})",
           [](const P& p) {
             // A numeric id becomes text. The same row gives paidAt an object, which does not make
             // the parse fail.
             EXPECT_EQ(p.id, "12");
             EXPECT_EQ(p.status, "paid");
             EXPECT_EQ(p.amount, 250000);
             EXPECT_EQ(p.delivery, "instant");
           }},
          {R"({"product":{"name":"جی‌پی‌تی"}})", [](const P& p) { EXPECT_EQ(p.productName, "جی‌پی‌تی"); }},
          {R"({"product":{"name":null}})", [](const P& p) { EXPECT_EQ(p.productName, "محصول"); }},
          {R"({"product":{"name":42}})", [](const P& p) { EXPECT_EQ(p.productName, "42"); }},
          {R"({"product":null})", [](const P& p) { EXPECT_EQ(p.productName, "محصول"); }},
          {R"({"product":"VPN"})", nullptr},
          {R"({"product":["VPN"]})", nullptr},
          {R"({"status":null,"delivery":null})", [](const P& p) {
             // A null status falls back to "pending", but a null delivery stays absent because it
             // has no default.
             EXPECT_EQ(p.status, "pending");
             EXPECT_FALSE(p.delivery);
           }},
          {R"({"delivery":2})", [](const P& p) { EXPECT_EQ(p.delivery, "2"); }},
          {R"({"amount":"250000"})", nullptr},
          {R"({"amount":-1e300})", nullptr},
          {R"({"createdAt":"2024-03-20T09:05:00Z"})", [](const P& p) { EXPECT_EQ(p.createdAt, utc(2024, 3, 20, 9, 5)); }},
      },
      parsePurchase);
}

// ---- UserProfile

TEST(ParseUserProfile, ReadingTable) {
  using P = UserProfile;
  // Profile texts are strict: a phone number sent as a JSON number fails instead of being
  // converted. The statistics come from a nested object, which may be null but not a list or a
  // text, and its numbers follow the same cutting and range rules as elsewhere.
  runTable<P>(
      {
          {R"({"firstName":"علی","lastName":"رضایی","phone":"09120000000","contactType":"telegram",
               "contactId":"ali","profileComplete":true,"createdAt":"2023-05-01T08:00:00Z",
               "stats":{"purchaseCount":3,"totalSpent":2.5e6}})",
           [](const P& p) {
             EXPECT_EQ(p.firstName, "علی");
             EXPECT_EQ(p.lastName, "رضایی");
             EXPECT_EQ(p.phone, "09120000000");
             EXPECT_EQ(p.contactType, "telegram");
             EXPECT_EQ(p.contactId, "ali");
             EXPECT_TRUE(p.profileComplete);
             // The creation date must be text or null. Numbers and objects fail, unlike text that
             // is no date, which the next test covers.
             EXPECT_EQ(p.createdAt, utc(2023, 5, 1, 8));
             EXPECT_EQ(p.purchaseCount, 3);
             EXPECT_EQ(p.totalSpent, 2500000);
           }},
          {R"({"firstName":5})", nullptr},
          {R"({"phone":9120000000})", nullptr},
          {R"({"createdAt":1700000000})", nullptr},
          {R"({"createdAt":{}})", nullptr},
          {R"({"profileComplete":"yes"})", nullptr},
          {R"({"stats":[]})", nullptr},
          {R"({"stats":"none"})", nullptr},
          {R"({"stats":null})", [](const P& p) { EXPECT_EQ(p.purchaseCount + p.totalSpent, 0); }},
          {R"({"stats":{"purchaseCount":"3"}})", nullptr},
          {R"({"stats":{"totalSpent":1e300}})", nullptr},
          {R"({"stats":{"purchaseCount":3.7}})", [](const P& p) { EXPECT_EQ(p.purchaseCount, 3); }},
      },
      parseUserProfile);
}

TEST(ParseUserProfile, MissingOrUnreadableCreatedAtIsTheMomentOfParsing) {
  // The three ways to end up without a usable date: no key, null, and text that cannot be read as
  // one. None of them is an error.
  for (const char* json : {"{}", R"({"createdAt":null})", R"({"createdAt":"yesterday"})"}) {
    SCOPED_TRACE(json);
    // The parser reads the clock itself, so the exact value cannot be known in advance. Taking the
    // time before and after gives bounds that hold however long the parse takes.
    const DateTime before = nowDateTime();
    const UserProfile p = parseUserProfile(Json::parse(json));
    const DateTime after = nowDateTime();
    EXPECT_GE(p.createdAt, before);
    EXPECT_LE(p.createdAt, after);
    // Names, phone and contact stay absent rather than becoming empty text.
    EXPECT_FALSE(p.firstName || p.lastName || p.phone || p.contactType || p.contactId);
  }
}

TEST(UserDisplayName, JoinsPresentNonEmptyParts) {
  using N = std::optional<std::string>;
  // Parts are joined by one space, and empty parts are left out together with that space. Names
  // are not trimmed: a first name of one blank gives that blank, the joining space and then the
  // last name, so the result starts with two spaces.
  const std::tuple<N, N, std::string> cases[] = {
      {std::nullopt, std::nullopt, ""}, {"علی", std::nullopt, "علی"},
      {std::nullopt, "رضایی", "رضایی"}, {"", "رضایی", "رضایی"},
      {"علی", "", "علی"},               {"علی", "رضایی", "علی رضایی"},
      {" ", "رضایی", "  رضایی"},  // a name of blanks counts as present
  };
  for (const auto& [first, last, expected] : cases) {
    UserProfile p;
    p.firstName = first;
    p.lastName = last;
    EXPECT_EQ(userDisplayName(p), expected);
  }
}

// ---- Login answers

TEST(ParseLoginResult, ReadingTable) {
  using R = LoginResult;
  // Shared by the rows that end in a session. The variant's type is asserted first, so a wrong
  // outcome fails with a clear message instead of an exception from std::get.
  const auto success = [](const R& r) {
    ASSERT_TRUE(std::holds_alternative<LoginSuccess>(r));
    EXPECT_EQ(std::get<LoginSuccess>(r).session.accessToken, "tok");
  };
  // The parser picks one of two shapes. Only needDeviceSlot with the JSON value true leads to the
  // device-slot answer, which needs no token or user. Anything else is read as a session, which
  // requires a text accessToken and a user object. So the text "true" alone fails for lack of a
  // session, yet succeeds once a token and a user are present.
  runTable<R>(
      {
          {R"({"needDeviceSlot":true})",
           [](const R& r) {
             ASSERT_TRUE(std::holds_alternative<DeviceSlotRequired>(r));
             // The pending token and the device list may both be missing; they come out empty, not
             // as an error.
             EXPECT_EQ(std::get<DeviceSlotRequired>(r).pendingToken, "");
             EXPECT_TRUE(std::get<DeviceSlotRequired>(r).devices.empty());
           }},
          {R"({"needDeviceSlot":true,"pendingToken":"pt","devices":[
               {"id":"d1","label":"لپ‌تاپ","lastSeen":"2024-03-20T09:05:00Z"},{"id":7,"label":null}]})",
           [](const R& r) {
             // If the result held the other alternative, std::get would throw and runTable would
             // report it for this row.
             const auto& slot = std::get<DeviceSlotRequired>(r);
             EXPECT_EQ(slot.pendingToken, "pt");
             ASSERT_EQ(slot.devices.size(), 2u);
             EXPECT_EQ(slot.devices[0].label, "لپ‌تاپ");
             EXPECT_EQ(slot.devices[0].lastSeen, utc(2024, 3, 20, 9, 5));
             // The second device shows the lenient reading: the number 7 becomes text, a null
             // label is replaced by a fixed one, and a missing lastSeen stays absent.
             EXPECT_EQ(slot.devices[1].id, "7");
             EXPECT_EQ(slot.devices[1].label, "دستگاه ناشناس");
             EXPECT_FALSE(slot.devices[1].lastSeen);
           }},
          {R"({"needDeviceSlot":true,"devices":["d1"]})", nullptr},
          {R"({"needDeviceSlot":true,"devices":{}})", nullptr},
          // only the JSON true asks for a device slot
          {R"({"needDeviceSlot":"true"})", nullptr},
          {R"({"needDeviceSlot":"true","accessToken":"tok","user":{}})", success},
          {R"({"needDeviceSlot":false,"accessToken":"tok","user":{"id":1}})", success},
          {R"({"accessToken":"tok","user":{"userId":"u","role":null,"needProfile":true},"needProfile":true})", success},
          {R"({"accessToken":"tok","user":{"id":"u","username":"a","phone":"0912","role":"admin"}})", success},
          {R"({"accessToken":"tok"})", nullptr},
          {R"({"accessToken":"tok","user":null})", nullptr},
          {R"({"accessToken":"tok","user":"u1"})", nullptr},
          {R"({"accessToken":5,"user":{}})", nullptr},
          {R"({"user":{}})", nullptr},
          {R"({"accessToken":"tok","user":{"username":5}})", nullptr},
          {R"({"accessToken":"tok","user":{"phone":{}}})", nullptr},
          {R"({"accessToken":"tok","user":{"role":1}})", nullptr},
      },
      parseLoginResult);
}

TEST(ParseRecords, RefuseValuesThatAreNotObjects) {
  // Null is refused here although a null field often counts as absent, because a record itself
  // must be an object.
  for (const char* json : {"[]", "null", "\"x\"", "1"}) {
    SCOPED_TRACE(json);
    const Json value = Json::parse(json);
    // Each parser is called directly, including those for nested records such as tiers, plans and
    // devices, so each has to check its own argument and cannot count on the list reader. An empty
    // object is a valid purchase and profile, so for these two the refusal comes from the type of
    // the value, not from a missing field.
    EXPECT_THROW(parseProduct(value), TypeError);
    EXPECT_THROW(parseProductTier(value), TypeError);
    EXPECT_THROW(parseProductPlan(value), TypeError);
    EXPECT_THROW(parsePurchase(value), TypeError);
    EXPECT_THROW(parseUserProfile(value), TypeError);
    EXPECT_THROW(parseSession(value), TypeError);
    EXPECT_THROW(parseSessionUser(value), TypeError);
    EXPECT_THROW(parseDeviceInfo(value), TypeError);
    EXPECT_THROW(parseLoginResult(value), TypeError);
    EXPECT_THROW(parseWorkspace(value), TypeError);
  }
}

}  // namespace
}  // namespace talvero
