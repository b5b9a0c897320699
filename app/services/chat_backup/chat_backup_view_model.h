// The state and actions of the chat-backup reader, without widgets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/async/task.h"
#include "app/core/screen/screen_model.h"
#include "app/core/subscriptions/subscriptions_repository.h"
#include "app/services/chat_backup/chat_backup_repository.h"

namespace talvero {

class ChatBackupViewModel : public ScreenModel {
 public:
  explicit ChatBackupViewModel(ApiClient& api);
  ~ChatBackupViewModel() override;

  // None until the status is known.
  const std::optional<bool>& entitled() const { return entitled_; }
  // The active subscriptions of products that are not features.
  const std::vector<Subscription>& subscriptions() const { return subscriptions_; }
  const std::optional<Subscription>& selected() const { return selected_; }
  // None while not loaded.
  const std::optional<std::vector<ChatConversationSummary>>& conversations() const { return conversations_; }
  const std::optional<std::string>& error() const { return error_; }
  // Two or more subscriptions and one chosen: the bar offers the chooser again.
  bool canChangeSubscription() const { return subscriptions_.size() >= 2 && selected_.has_value(); }

  // Start and retry: status, subscriptions, then the list of the only (or
  // the already chosen) subscription.
  Task<void> loadChatBackup();
  // The list of the chosen subscription. Its answer is kept only while that
  // subscription is still the chosen one.
  Task<void> loadChatConversations();
  // A tap in the chooser.
  Task<void> selectSubscription(Subscription subscription);
  // Back to the chooser.
  void clearSelection();

 private:
  ChatBackupRepository repository_;
  SubscriptionsRepository subscriptionsRepository_;
  std::optional<bool> entitled_;
  std::vector<Subscription> subscriptions_;
  std::optional<Subscription> selected_;
  std::optional<std::vector<ChatConversationSummary>> conversations_;
  std::optional<std::string> error_;
};

// One conversation, read only.
class ChatConversationViewModel : public ScreenModel {
 public:
  ChatConversationViewModel(std::string conversationId, std::string subscriptionId,
                            ApiClient& api);
  ~ChatConversationViewModel() override;

  const std::optional<std::vector<ChatMessage>>& messages() const { return messages_; }
  const std::optional<std::string>& error() const { return error_; }

  Task<void> loadChatConversation();

 private:
  ChatBackupRepository repository_;
  std::string conversationId_, subscriptionId_;
  std::optional<std::vector<ChatMessage>> messages_;
  std::optional<std::string> error_;
};

}  // namespace talvero
