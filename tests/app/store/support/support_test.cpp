/*
 * Follows support contacts from the panel's JSON to what a tap on a card does. Table tests check
 * how one entry is parsed, how its kind is worked out from the address and which icon a kind gets.
 * The repository tests fetch whole answers through an ApiClient from a fake panel, first with
 * canned bodies and then with the demo panel's contacts. The card tests feed parsed contacts to
 * the tap and copy actions, with a recording page in place of the desktop.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/records/type_error.h"
#include "app/store/support/support_repository.h"
#include "app/core/notifiers/notifier_tasks.h"
#include "engine/plugins.h"
#include "tests/app/core/api/api_test_support.h"
#include "tests/support/panel/demo_panel.h"

namespace talvero {
namespace {

using nlohmann::json;
using testsupport::Answer;

// Each field has an order of sources, and null counts as missing: label, then title; value, then
// handle, then the address; url, then href; kind, then type, then a guess from the address.
// Numbers and booleans become text, so 5 is read as "5" and true as "true".
TEST(SupportContacts, ParseTable) {
  struct Case {
    const char* json;
    const char* label;
    const char* value;
    const char* kind;
    // An empty address is read as nullopt, so a contact without an address has one form, and a tap
    // on it copies instead of opening.
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {R"({"label": "تلفن", "value": "021-1234", "kind": "phone", "url": "tel:+98211234"})", "تلفن", "021-1234",
       "phone", "tel:+98211234"},
      {R"({"href": "https://t.me/talvero_support"})", "", "https://t.me/talvero_support", "telegram",
       "https://t.me/talvero_support"},
      {R"({"title": "بله", "handle": "@talvero"})", "بله", "@talvero", "link", std::nullopt},
      {R"({"url": ""})", "", "", "link", std::nullopt},
      {R"({"url": "", "href": "https://t.me/x"})", "", "", "link", std::nullopt},  // a present url wins over href
      {R"({"label": null, "title": "عنوان", "value": null, "handle": 42, "url": null, "href": "mailto:a@b.c"})",
       "عنوان", "42", "email", "mailto:a@b.c"},
      {R"({"type": "instagram", "url": "https://youtube.com/@t"})", "", "https://youtube.com/@t", "instagram",
       "https://youtube.com/@t"},
      {R"({"kind": "mastodon", "type": "bale", "url": "https://t.me/x"})", "", "https://t.me/x", "mastodon",
       "https://t.me/x"},
      {R"({"label": 5, "value": true, "url": 7})", "5", "true", "link", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto contact = parseSupportContact(json::parse(c.json));
    EXPECT_EQ(contact.label, c.label);
    EXPECT_EQ(contact.value, c.value);
    EXPECT_EQ(contact.kind, c.kind);
    EXPECT_EQ(contact.url, c.url);
  }
}

TEST(SupportContacts, KindFromTheAddressInLowerCase) {
  struct Case {
    const char* url;
    const char* kind;
  };
  // Case is ignored, and the rules are tried in a fixed order over the whole address, not just the
  // host: the instagram.com row counts as telegram because of its query text. An address that
  // matches no rule, the empty one included, is a plain link.
  const Case cases[] = {
      {"tel:+982191001234", "phone"},
      {"TEL:+98", "phone"},
      {"mailto:support@example.com", "email"},
      {"https://t.me/talvero", "telegram"},
      {"tg://resolve?domain=talvero", "link"},
      {"https://instagram.com/talvero?from=telegram", "telegram"},  // an earlier rule wins
      {"https://www.instagram.com/talvero", "instagram"},
      {"HTTPS://WWW.YOUTUBE.COM/@talvero", "youtube"},
      {"https://youtu.be/abc", "youtube"},
      {"https://www.aparat.com/talvero", "aparat"},
      {"https://ble.ir/talvero", "bale"},
      {"https://wa.me/98912", "whatsapp"},
      {"https://api.whatsapp.com/send", "whatsapp"},
      {"https://example.com/contact", "link"},
      {"", "link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(inferContactKind(c.url), c.kind);
  }
}

TEST(SupportContacts, IconByExactKind) {
  struct Case {
    const char* kind;
    SupportIcon icon;
  };
  // Unlike the address matching, this lookup minds case: "Telegram" gets the link icon. A kind
  // sent by the panel is kept as written, so unknown ones such as "mastodon" do arrive here and
  // need the fallback.
  const Case cases[] = {
      {"telegram", SupportIcon::telegram}, {"instagram", SupportIcon::instagram}, {"youtube", SupportIcon::youtube},
      {"aparat", SupportIcon::aparat},     {"whatsapp", SupportIcon::whatsapp},   {"bale", SupportIcon::bale},
      {"phone", SupportIcon::phone},       {"tel", SupportIcon::phone},           {"email", SupportIcon::email},
      {"mail", SupportIcon::email},        {"Telegram", SupportIcon::link},       {"mastodon", SupportIcon::link},
      {"", SupportIcon::link},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(supportIconOf(c.kind), c.icon);
  }
}

class SupportRepositoryTest : public apitest::PanelFixture {};

TEST_F(SupportRepositoryTest, ContactsThenSocialAndWrongShapesFail) {
  ApiClient client(config());
  SupportRepository repository(client);
  struct Case {
    const char* body;
    std::vector<std::string> labels;  // empty with fails: TypeError
    bool fails;
  };
  // Contacts come before social whatever their order in the JSON, and a missing or null list
  // counts as empty. One entry of the wrong shape fails the whole fetch: in the row with c1 and
  // "x", c1 is not returned either.
  const Case cases[] = {
      {R"({"social": [{"label": "s1"}], "contacts": [{"label": "c1"}, {"label": "c2"}]})", {"c1", "c2", "s1"}, false},
      {R"({"social": [{"label": "s1"}]})", {"s1"}, false},
      {R"({"contacts": null})", {}, false},
      {R"({})", {}, false},
      {R"({"contacts": [{"label": "c1"}, "x"]})", {}, true},
      {R"({"contacts": [], "social": {"label": "s1"}})", {}, true},
      {R"([{"label": "c1"}])", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Each row replaces the answer for the same path, so the client and the repository can be
    // shared by the whole table.
    panel_.onApi("GET", "/support", Answer::raw(200, c.body, "application/json"));
    if (c.fails) {
      EXPECT_THROW(runUntilComplete(repository.fetchSupport()), TypeError);
      continue;
    }
    std::vector<std::string> labels;
    for (const auto& contact : runUntilComplete(repository.fetchSupport())) labels.push_back(contact.label);
    EXPECT_EQ(labels, c.labels);
  }
  EXPECT_EQ(panel_.requestsTo("/api/app/support").at(0).rawQuery, "");
  panel_.onApi("GET", "/support", Answer::json(503, {{"message", "بعداً تلاش کنید"}}));
  // The text in the body of a failed answer reaches the caller as the error's message, ready to be
  // shown.
  auto error = apitest::errorOf(repository.fetchSupport());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "بعداً تلاش کنید");
}

TEST_F(SupportRepositoryTest, TheDemoPanelsContactsRead) {
  testsupport::DemoPanel demo;
  demo.install(panel_);
  ApiClient client(config());
  std::vector<std::string> kinds;
  std::size_t withAddress = 0;
  // The temporary repository lives at least until the loop's list has been produced, and
  // runUntilComplete has finished the fetch by then.
  for (const auto& contact : runUntilComplete(SupportRepository(client).fetchSupport())) {
    kinds.push_back(contact.kind);
    // The bool adds 0 or 1. Nine kinds are expected and seven addresses, so two of the demo
    // contacts have none.
    withAddress += contact.url.has_value();
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"phone", "email", "telegram", "link", "link", "instagram", "aparat", "bale",
                                             "mastodon"}));
  EXPECT_EQ(withAddress, 7u);
}

// Records what reaches the desktop: launched addresses, the clipboard, snacks.
struct RecordingPage : engine::UrlLauncher {
  std::vector<std::string> opened, copied, snacks;
  void launch(const std::string& uri, std::function<void(bool)> done) override {
    opened.push_back(uri);
    // Every launch is reported as a success, so a failure snack can only come from an address
    // being refused before it gets here.
    done(true);
  }
  // The opener and both callbacks keep a pointer to this object, so it has to outlive the host and
  // any task that uses it.
  SupportActionsHost host() {
    SupportActionsHost h;
    h.openLink = linkOpener(this);
    h.copyText = [this](const std::string& text) { copied.push_back(text); };
    h.showSnack = [this](const std::string& text) { snacks.push_back(text); };
    return h;
  }
};

TEST(SupportCard, TapOpensTheAddressOrCopiesTheValue) {
  struct Case {
    const char* json;
    const char* title;
    bool showsValue;
    std::vector<std::string> opened, copied, snacks;
  };
  // The four rows are the four outcomes: a web address is launched without a snack; a tel address
  // is refused with a snack and nothing is launched; a contact without an address has its value
  // copied; with no value either, the empty text is copied and the snack still appears. A missing
  // label is replaced by the value as the title.
  const Case cases[] = {
      {R"({"href": "https://t.me/talvero"})", "https://t.me/talvero", true, {"https://t.me/talvero"}, {}, {}},
      {R"({"label": "تلفن", "value": "021-1234", "url": "tel:021"})", "تلفن", true, {}, {},
       {"باز کردن این لینک ممکن نشد."}},
      {R"({"label": "بله", "handle": "@talvero"})", "بله", true, {}, {"@talvero"}, {"کپی شد"}},
      {R"({"url": ""})", "", false, {}, {""}, {"کپی شد"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto contact = parseSupportContact(json::parse(c.json));
    auto content = supportCardContent(contact);
    EXPECT_EQ(content.title, c.title);
    EXPECT_EQ(content.showsValue, c.showsValue);
    // A new page for each row keeps the records of one tap out of the next comparison.
    auto page = std::make_shared<RecordingPage>();
    runUntilComplete(tapSupportContact(contact, page->host()));
    EXPECT_EQ(page->opened, c.opened);
    EXPECT_EQ(page->copied, c.copied);
    EXPECT_EQ(page->snacks, c.snacks);
  }
  RecordingPage page;
  // Copying on its own does the same as a tap on a contact without an address: the value, then the
  // snack.
  copySupportValue("@talvero", page.host());
  EXPECT_EQ(page.copied, std::vector<std::string>{"@talvero"});
  EXPECT_EQ(page.snacks, std::vector<std::string>{"کپی شد"});
}

}  // namespace
}  // namespace talvero
