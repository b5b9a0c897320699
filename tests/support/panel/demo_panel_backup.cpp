/*
 * Answers the demo panel's chat-backup requests from sample conversations built in code: whether
 * an account is entitled, the list of its conversations, and one conversation in full. The
 * handlers first ask caller for the account behind the session and answer 401 when there is none;
 * the list and the single conversations then answer 403 to any number but the demo one. Each
 * sample gets a route of its own at install time, so no handler looks an id up.
 */
#include "tests/support/panel/demo_panel_backup.h"

#include <string>
#include <vector>

#include <glib.h>

#include "tests/support/panel/demo_panel.h"

namespace talvero::testsupport {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kSubscription = "s-1001";

// messages is a JSON array of role and text objects that goes into the answer unchanged; the list
// route reports only its size.
struct Conversation {
  std::string id;
  std::string title;
  Json messages;
};

Json message(const char* role, std::string text) { return Json{{"role", role}, {"text", std::move(text)}}; }

// Builds the samples anew on each call. The ids are fixed, so those the list route answers with
// match the routes registered at install.
std::vector<Conversation> sampleConversations() {
  std::string long_text = "خلاصهٔ فصل‌ها:\n";
  for (int i = 1; i <= 40; ++i) {
    long_text += "فصل " + std::to_string(i) + ": مروری بر مفاهیم پایه، مثال‌ها و تمرین‌های پایان فصل.\n";
  }
  return {
      {"0b6e2f4a-1c3d-4e5f-8a9b-0c1d2e3f4a5b",
       "برنامهٔ سفر به شیراز",
       Json::array({message("user", "برای سه روز سفر به شیراز برنامه بده."),
                    message("assistant",
                            "روز اول: حافظیه و باغ ارم. روز دوم: تخت جمشید و نقش رستم. روز سوم: بازار وکیل و "
                            "مسجد نصیرالملک در صبح زود.")})},
      {"3c7d9e1f-2a4b-4c6d-9e8f-1a2b3c4d5e6f",
       "HTML escaping",
       Json::array({message("user", "Why does <b>bold</b> show as tags & not bold?"),
                    message("assistant", "Because the text is shown as it is: <b>bold</b> & <i>italic</i> stay text."),
                    message("system", "پیامی بدون نقش کاربر.")})},
      {"7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "خلاصهٔ کتاب",
       Json::array({message("user", "این کتاب را فصل به فصل خلاصه کن."), message("assistant", long_text)})},
  };
}

Answer refuse(unsigned status, const std::string& text) { return Answer::json(status, Json{{"error", text}}); }

// Percent-encodes an id so that it stays one path segment: a "/" in it would become %2F. The
// sample ids hold only hex digits and hyphens and come out unchanged. GLib hands over the buffer,
// so it is copied before g_free.
std::string escapeSegment(const std::string& text) {
  char* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out(escaped);
  g_free(escaped);
  return out;
}

}  // namespace

void installDemoBackupRoutes(FakePanel& panel, DemoOrgCaller caller) {
  // False for a missing session as well as for another number, so the handlers test caller first
  // to tell 401 from 403.
  auto entitled = [caller](const RecordedRequest& r) {
    auto phone = caller(r);
    return phone && *phone == DemoPanel::kDemoPhone;
  };
  panel.onApi("GET", "/chat-backup/status", [caller, entitled](const RecordedRequest& r) {
    if (!caller(r)) return refuse(401, "نشست نامعتبر است");
    return Answer::json(200, Json{{"entitled", entitled(r)}});
  });
  panel.onApi("GET", "/chat-backup/me", [caller, entitled](const RecordedRequest& r) {
    if (!caller(r)) return refuse(401, "نشست نامعتبر است");
    if (!entitled(r)) return refuse(403, "پشتیبان چت برای شما فعال نیست.");
    Json list = Json::array();
    auto it = r.query.find("subscriptionId");
    // A missing or different subscriptionId is no error here: the answer is 200 with an empty
    // list.
    if (it != r.query.end() && it->second == kSubscription) {
      for (const auto& c : sampleConversations()) {
        list.push_back(Json{{"conversationId", c.id}, {"title", c.title}, {"messageCount", c.messages.size()}});
      }
    }
    return Answer::json(200, list);
  });
  for (const auto& conversation : sampleConversations()) {
    // The handler keeps its own copy of the conversation, because the vector this loop runs over
    // is gone once installing ends.
    panel.onApi("GET", "/chat-backup/" + escapeSegment(conversation.id),
                [caller, entitled, conversation](const RecordedRequest& r) {
                  if (!caller(r)) return refuse(401, "نشست نامعتبر است");
                  if (!entitled(r)) return refuse(403, "پشتیبان چت برای شما فعال نیست.");
                  auto it = r.query.find("subscriptionId");
                  // Unlike the list, a single conversation answers 404 when the subscription does
                  // not match.
                  if (it == r.query.end() || it->second != kSubscription) return refuse(404, "گفتگو پیدا نشد.");
                  return Answer::json(200, Json{{"conversationId", conversation.id},
                                                {"title", conversation.title},
                                                {"messages", conversation.messages}});
                });
  }
}

}  // namespace talvero::testsupport
