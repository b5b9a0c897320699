/*
 * Reads the bodies of the chat-backup answers into plain records for the view models. The shape of
 * the body is checked first, then the text and number fields are read with a fallback each.
 */
#include "app/services/chat_backup/chat_backup_records.h"

#include "app/core/records/json_read.h"
#include "app/core/records/type_error.h"
#include "app/services/chat_backup/chat_backup_texts.h"

namespace talvero {

namespace jr = json_read;

bool parseChatBackupStatus(const nlohmann::json& body) {
  jr::requireObject(body, "chat-backup/status");
  return jr::isTrue(body, "entitled");
}

std::vector<ChatConversationSummary> parseChatBackupList(const nlohmann::json& body) {
  // An empty array passes and gives an empty list, which the page shows as its own state; a body
  // of another kind throws.
  if (!body.is_array()) throw TypeError("chat-backup/me: expected a list");
  std::vector<ChatConversationSummary> out;
  out.reserve(body.size());
  for (const auto& element : body) {
    const auto& object = jr::requireObject(element, "chat-backup/me");
    ChatConversationSummary summary;
    summary.conversationId = jr::textOr(object, "conversationId", "");
    summary.title = jr::textOr(object, "title", chat_backup_text::kUntitled);
    summary.messageCount = jr::integer(object, "messageCount", 0);
    out.push_back(std::move(summary));
  }
  return out;
}

std::vector<ChatMessage> parseChatMessages(const nlohmann::json& body) {
  jr::requireObject(body, "chat-backup conversation");
  return jr::list(body, "messages", [](const nlohmann::json& object) {
    ChatMessage message;
    // Only the exact role "user" counts; a different role, or the empty fallback, makes it the
    // assistant's message.
    message.fromUser = jr::textOr(object, "role", "") == "user";
    message.text = jr::textOr(object, "text", "");
    return message;
  });
}

}  // namespace talvero
