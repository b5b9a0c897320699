/*
 * Drives two screens as coroutines: one asks for the entitlement, then the subscriptions, then the
 * chosen subscription's conversations; the other loads a single conversation. Each load takes a
 * ticket before its first wait and consults it before writing state afterwards, so a late answer
 * can be dropped. State changes are followed by notify(), and a failed request ends as text in
 * error_.
 */
#include "app/services/chat_backup/chat_backup_view_model.h"

#include "app/services/chat_backup/chat_backup_texts.h"

namespace talvero {

namespace t = chat_backup_text;

ChatBackupViewModel::ChatBackupViewModel(ApiClient& api) : repository_(api), subscriptionsRepository_(api) {}

ChatBackupViewModel::~ChatBackupViewModel() { dispose(); }

Task<void> ChatBackupViewModel::loadChatBackup() {
  if (!mounted()) co_return;
  const Ticket ticket = beginLoad();
  conversations_.reset();
  error_.reset();
  // Empty means the answer is still open, which differs from false. subscriptions_ and selected_
  // are kept, so a retry can go on with an earlier choice.
  entitled_.reset();
  notify();
  // The copies live in the coroutine's frame, so the requests do not go through the view model's
  // own members.
  ChatBackupRepository repository = repository_;
  SubscriptionsRepository subscriptions = subscriptionsRepository_;
  try {
    const bool entitled = co_await repository.fetchChatBackupStatus();
    if (!ticket.alive()) co_return;
    if (!entitled) {
      if (!ticket.apply()) co_return;
      entitled_ = false;
      notify();
      co_return;
    }
    std::vector<Subscription> kept;
    for (auto& s : co_await subscriptions.fetchMySubscriptions()) {
      if (s.isActive && !s.product.isFeature) kept.push_back(std::move(s));
    }
    if (!ticket.apply()) co_return;
    entitled_ = true;
    subscriptions_ = std::move(kept);
    // A single subscription needs no chooser. With none, or with two or more, selected_ stays as
    // it was.
    if (subscriptions_.size() == 1) selected_ = subscriptions_.front();
    notify();
  } catch (...) {
    const std::string text = screenFailureText(std::current_exception(), t::kLoadFailed);
    if (!ticket.apply()) co_return;
    error_ = text;
    notify();
    co_return;
  }
  // Outside the try block because loadChatConversations turns its own request failures into
  // error_.
  if (selected_) co_await loadChatConversations();
}

Task<void> ChatBackupViewModel::loadChatConversations() {
  if (!mounted() || !selected_) co_return;
  const Ticket ticket = beginLoad();
  const std::string subscriptionId = selected_->id;
  conversations_.reset();
  error_.reset();
  notify();
  // Kept only when this is still the chosen subscription (a list of A must
  // not show under B).
  auto stillChosen = [this, &ticket, &subscriptionId] {
    // Evaluated left to right: the ticket is asked before selected_ is read, and apply() runs only
    // once the choice is known to match.
    return ticket.alive() && selected_ && selected_->id == subscriptionId && ticket.apply();
  };
  ChatBackupRepository repository = repository_;
  try {
    auto list = co_await repository.fetchChatBackupList(subscriptionId);
    if (!stillChosen()) co_return;
    conversations_ = std::move(list);
    notify();
  } catch (...) {
    const std::string text = screenFailureText(std::current_exception(), t::kLoadFailed);
    if (!stillChosen()) co_return;
    error_ = text;
    notify();
  }
}

Task<void> ChatBackupViewModel::selectSubscription(Subscription subscription) {
  if (!mounted()) co_return;
  // Set before the load, which returns at once when nothing is selected.
  selected_ = std::move(subscription);
  notify();
  co_await loadChatConversations();
}

// A list still on its way is dropped as well, since stillChosen() then finds no selection.
void ChatBackupViewModel::clearSelection() {
  if (!mounted()) return;
  selected_.reset();
  conversations_.reset();
  notify();
}

ChatConversationViewModel::ChatConversationViewModel(std::string conversationId, std::string subscriptionId,
                                                     ApiClient& api)
    : repository_(api), conversationId_(std::move(conversationId)), subscriptionId_(std::move(subscriptionId)) {}

ChatConversationViewModel::~ChatConversationViewModel() { dispose(); }

Task<void> ChatConversationViewModel::loadChatConversation() {
  if (!mounted()) co_return;
  const Ticket ticket = beginLoad();
  ChatBackupRepository repository = repository_;
  try {
    auto messages = co_await repository.fetchChatBackup(conversationId_, subscriptionId_);
    if (!ticket.apply()) co_return;
    messages_ = std::move(messages);
    notify();
  } catch (...) {
    const std::string text = screenFailureText(std::current_exception(), t::kConversationFailed);
    if (!ticket.apply()) co_return;
    error_ = text;
    notify();
  }
}

}  // namespace talvero
