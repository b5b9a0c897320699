/*
 * Turns three GET endpoints into typed results: each method pairs a path and its query with a
 * parser from the records header and hands both to apiGetParsed, so nothing here inspects a body
 * or catches an error.
 */
#include "app/services/chat_backup/chat_backup_repository.h"

namespace talvero {

Task<bool> ChatBackupRepository::fetchChatBackupStatus() {
  // Declaring the type turns the plain function into a Parser object, which is then moved into the
  // call.
  ApiClient::Parser<bool> parse = parseChatBackupStatus;
  co_return co_await api_->apiGetParsed("/chat-backup/status", {}, std::move(parse));
}

Task<std::vector<ChatConversationSummary>> ChatBackupRepository::fetchChatBackupList(std::string subscriptionId) {
  ApiClient::Parser<std::vector<ChatConversationSummary>> parse = parseChatBackupList;
  co_return co_await api_->apiGetParsed("/chat-backup/me", {{"subscriptionId", subscriptionId}}, std::move(parse));
}

Task<std::vector<ChatMessage>> ChatBackupRepository::fetchChatBackup(std::string conversationId,
                                                                    std::string subscriptionId) {
  ApiClient::Parser<std::vector<ChatMessage>> parse = parseChatMessages;
  co_return co_await api_->apiGetParsed("/chat-backup/" + escapePathSegment(conversationId),
                                        {{"subscriptionId", subscriptionId}}, std::move(parse));
}

}  // namespace talvero
