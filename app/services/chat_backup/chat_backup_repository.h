// The panel's copies of the user's ChatGPT conversations.
#pragma once

#include <string>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/services/chat_backup/chat_backup_records.h"

namespace talvero {

// ApiError passes through; an answer of the wrong shape fails with TypeError.
class ChatBackupRepository {
 public:
  explicit ChatBackupRepository(ApiClient& api) : api_(&api) {}

  // GET /chat-backup/status.
  Task<bool> fetchChatBackupStatus();
  // GET /chat-backup/me?subscriptionId=...
  Task<std::vector<ChatConversationSummary>> fetchChatBackupList(std::string subscriptionId);
  // GET /chat-backup/<conversationId>?subscriptionId=...; the id is one
  // escaped path segment.
  Task<std::vector<ChatMessage>> fetchChatBackup(std::string conversationId, std::string subscriptionId);

 private:
  ApiClient* api_;
};

}  // namespace talvero
