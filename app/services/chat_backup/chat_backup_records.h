// The answers of the chat-backup endpoints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvero {

// One element of GET /chat-backup/me.
struct ChatConversationSummary {
  std::string conversationId;  // any JSON value, as text
  std::string title;           // "گفتگو" when absent
  std::int64_t messageCount = 0;
};

// One element of a conversation's "messages".
struct ChatMessage {
  bool fromUser = false;  // role "user"; anything else is the assistant
  std::string text;       // empty when absent
};

// true only for an object whose "entitled" is the JSON value true; TypeError
// for a body that is not an object.
bool parseChatBackupStatus(const nlohmann::json& body);
// TypeError unless the body is a list of objects.
std::vector<ChatConversationSummary> parseChatBackupList(const nlohmann::json& body);
// The "messages" of a conversation object (empty when absent); TypeError for
// a body that is not an object or a message that is not one.
std::vector<ChatMessage> parseChatMessages(const nlohmann::json& body);

}  // namespace talvero
