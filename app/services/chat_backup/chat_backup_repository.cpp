#include "app/services/chat_backup/chat_backup_repository.h"

namespace talvero {

Task<bool> ChatBackupRepository::fetchChatBackupStatus() {
  Json body = co_await api_->apiGet("/chat-backup/status");
  co_return parseChatBackupStatus(body);
}

Task<std::vector<ChatConversationSummary>> ChatBackupRepository::fetchChatBackupList(std::string subscriptionId) {
  Json body = co_await api_->apiGet("/chat-backup/me", {{"subscriptionId", subscriptionId}});
  co_return parseChatBackupList(body);
}

Task<std::vector<ChatMessage>> ChatBackupRepository::fetchChatBackup(std::string conversationId,
                                                                    std::string subscriptionId) {
  Json body = co_await api_->apiGet("/chat-backup/" + escapePathSegment(conversationId),
                                    {{"subscriptionId", subscriptionId}});
  co_return parseChatMessages(body);
}

}  // namespace talvero
