// The chat-backup reader (section 9 of the panel shell) and the page of one
// conversation, over ChatBackupViewModel.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/layout.h"
#include "app/services/chat_backup/chat_backup_view_model.h"

namespace talvero {

// Pushes a page as its own route (the shell's navigator).
using RoutePusher = std::function<void(Gtk::Widget& page)>;

class ChatBackupPage : public Gtk::Box {
 public:
  // onShowProducts: "رفتن به محصولات" on the wide layout (the shell selects
  // the products section); pushed on a phone the page only closes its route.
  // pushRoute: opens a conversation as its own route.
  ChatBackupPage(ApiClient& api, std::function<void()> onShowProducts, RoutePusher pushRoute);
  ~ChatBackupPage() override;

  ChatBackupViewModel& model() { return *vm_; }
  PageFrame& frame() { return *frame_; }
  // The list on show, or null.
  PageList* list() { return list_; }
  // The change action on show: in the app bar, or in the body when the page
  // is embedded (the shell shows no app bar of its own pages).
  Gtk::Widget& changeAction() { return EmbeddedPageScope::encloses(*this) ? *bodyChange_ : *change_; }

 private:
  void update();
  void showChangeAction();
  void goToProducts();
  void openConversation(const ChatConversationSummary& conversation);

  ApiClient* api_;
  std::function<void()> onShowProducts_;
  RoutePusher pushRoute_;
  std::unique_ptr<ChatBackupViewModel> vm_;
  ScopedListener listening_;
  PageFrame* frame_ = nullptr;
  PanelIconButton* change_ = nullptr;      // in the app bar
  PanelIconButton* bodyChange_ = nullptr;  // at the top of the body
  PageList* list_ = nullptr;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box slot_{Gtk::ORIENTATION_VERTICAL};
};

// One message: the label above the selectable plain text, at most 82 % of
// the window's width. A text above kLongMessageBytes goes into a read-only
// text view that fills that width.
inline constexpr std::size_t kLongMessageBytes = 8 * 1024;

class ChatBubble : public Gtk::Box {
 public:
  explicit ChatBubble(const ChatMessage& message);
  bool fromUser() const { return fromUser_; }
  bool isLong() const { return long_; }
  std::string text() const;
  bool usesMarkup() const;

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  Gtk::Widget* longText(const std::string& text);

  bool fromUser_;
  bool long_ = false;
  Gtk::Label* text_ = nullptr;
  Gtk::TextView* view_ = nullptr;
};

class ChatConversationPage : public Gtk::Box {
 public:
  ChatConversationPage(ApiClient& api, std::string conversationId, std::string subscriptionId, std::string title);
  ~ChatConversationPage() override;

  ChatConversationViewModel& model() { return *vm_; }
  std::vector<ChatBubble*> bubbles();

 private:
  void update();

  std::unique_ptr<ChatConversationViewModel> vm_;
  ScopedListener listening_;
  Gtk::Box slot_{Gtk::ORIENTATION_VERTICAL};
};

}  // namespace talvero
