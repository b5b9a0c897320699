/*
 * Shows the backed-up conversations of a subscription and, as a page of its own, the messages of
 * one of them. Each page owns a view model and listens to it; on a change, update() discards what
 * the slot holds and builds it again from the model's state, so no widget in the slot outlives an
 * update. A conversation's row pushes the reader with the conversation's id and the id of the
 * selected subscription.
 */
#include "app/services/chat_backup/chat_backup_page.h"

#include <algorithm>

#include "app/core/format/persian_format.h"
#include "app/core/records/json_read.h"
#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/ui/theme/fonts.h"
#include "app/ui/theme/text_direction.h"
#include "app/services/chat_backup/chat_backup_texts.h"

namespace talvero {

namespace t = chat_backup_text;

namespace {

constexpr int kListWidth = kNarrowPageWidth;
constexpr int kReaderWidth = 640;
// The share of the window's width a bubble may take: 820 pixels of 1000.
constexpr double kBubbleShare = 0.82;
constexpr std::int64_t kNoEndDays = 9000;
// The narrowest a message's text is laid out: a narrower one would cut a
// long message into one line per letter while sizes are measured.
constexpr int kMinTextWidth = 200;
// Space between the lines of a long message (the short ones use 1.7 lines).
constexpr int kLongLineGap = 5;

Gtk::Widget* centredLoader() {
  auto* loader = Gtk::make_managed<Loader>();
  loader->set_margin_top(48);
  loader->set_margin_bottom(48);
  return loader;
}

std::string chooserTitle(const Subscription& s) {
  // A title that is missing or blank gives way to the product's name.
  if (s.title && !json_read::isBlank(*s.title)) return json_read::trim(*s.title);
  return s.product.name;
}

std::string chooserSubtitle(const Subscription& s) {
  // 8999 days left are shown as a count; from 9000 on the row says there is no end date.
  if (s.daysRemaining < kNoEndDays) return formatDays(s.daysRemaining) + t::kDaysLeftSuffix;
  return t::kNoEndDate;
}

}  // namespace

// ---------------------------------------------------------------- list page

ChatBackupPage::ChatBackupPage(ApiClient& api, std::function<void()> onShowProducts, RoutePusher pushRoute)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      api_(&api),
      onShowProducts_(std::move(onShowProducts)),
      pushRoute_(std::move(pushRoute)) {
  vm_ = std::make_unique<ChatBackupViewModel>(api);
  // The change action sits in the app bar; embedded in the shell, which
  // shows no app bar of the page, at the top of the body.
  change_ = Gtk::make_managed<PanelIconButton>(icons::subscriptions, t::kChangeSubscription,
                                               [this] { vm_->clearSelection(); });
  // Keeps show_all_children below from showing both buttons at once; their visibility is set by
  // showChangeAction alone.
  change_->set_no_show_all(true);
  bodyChange_ = Gtk::make_managed<PanelIconButton>(icons::subscriptions, t::kChangeSubscription,
                                                   [this] { vm_->clearSelection(); });
  bodyChange_->set_halign(Gtk::ALIGN_END);
  setMargins(*bodyChange_, 8, 16, 0, 16);
  bodyChange_->set_no_show_all(true);
  body_.pack_start(*bodyChange_, false, false);
  body_.pack_start(slot_, true, true);
  frame_ = Gtk::make_managed<PageFrame>(t::kTitle, body_);
  frame_->addAction(*change_);
  pack_start(*frame_, true, true);
  show_all_children();
  // Whether the page is embedded depends on its ancestors, which it does not have yet in the
  // constructor. The choice of button is made again when the page comes under another window.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { showChangeAction(); });
  // Listening and the first update come before the load, so the loader is on show while it runs
  // and no change it reports is missed.
  listening_ = vm_->listen([this] { update(); });
  update();
  spawn(vm_->loadChatBackup());
}

// The body runs before the members are destroyed, so the model is disposed while the listener and
// the widgets still exist.
ChatBackupPage::~ChatBackupPage() { vm_->dispose(); }

// Pushed as its own page (the phone), it closes its route and nothing more;
// embedded in the shell, the shell shows the products.
void ChatBackupPage::goToProducts() {
  if (PushedPageScope* scope = PushedPageScope::of(*this)) {
    scope->back();
  } else if (onShowProducts_) {
    onShowProducts_();
  }
}

void ChatBackupPage::showChangeAction() {
  // At most one of the two buttons is visible, and neither when the model allows no change.
  const bool can = vm_->canChangeSubscription();
  const bool inBar = !EmbeddedPageScope::encloses(*this);
  change_->set_visible(can && inBar);
  bodyChange_->set_visible(can && !inBar);
}

void ChatBackupPage::openConversation(const ChatConversationSummary& conversation) {
  // The selection is checked because its id is read just below; without one, or without a
  // navigator, the tap does nothing.
  if (!pushRoute_ || !vm_->selected()) return;
  pushRoute_(*Gtk::make_managed<ChatConversationPage>(*api_, conversation.conversationId, vm_->selected()->id,
                                                      conversation.title));
}

void ChatBackupPage::update() {
  discardChildren(slot_);
  // The old list went with the slot's children, so list() must not hand it out while the new one
  // is being built.
  list_ = nullptr;
  const ChatBackupViewModel& vm = *vm_;
  showChangeAction();

  std::vector<Gtk::Widget*> children;
  PageList::RefreshHandler refresh;
  // The entitlement has three states: not known yet, false and true. Unknown without an error
  // shows the loader. Unknown with an error skips the next branch, as an unset value does not
  // equal false, and reaches the error state. A known false shows the promotion even if an error
  // is set as well.
  if (!vm.entitled() && !vm.error()) {
    children.push_back(centredLoader());
  } else if (vm.entitled() == false) {
    PanelButtonParams go;
    go.label = t::kGoToProducts;
    go.onPressed = [this] { goToProducts(); };
    children.push_back(makeEmptyState(icons::chatBackup, t::kPromoTitle, t::kPromoMessage,
                                      Gtk::make_managed<PanelButton>(go)));
  } else if (vm.error()) {
    // Trying again runs the whole load from the entitlement on, not just the step that failed.
    children.push_back(makeErrorState(*vm.error(), [this] { spawn(vm_->loadChatBackup()); }));
  } else if (vm.subscriptions().empty()) {
    children.push_back(makeEmptyState(icons::chatBackup, t::kNoSubscriptionTitle, t::kNoSubscriptionMessage));
  } else if (!vm.selected()) {
    children.push_back(Gtk::make_managed<SectionHeader>(t::kChooserTitle, t::kChooserSubtitle));
    for (const Subscription& s : vm.subscriptions()) {
      // The row's handler holds its own copy of the subscription, so it does not depend on the
      // model's list staying as it is.
      children.push_back(makeListRowCard(Gtk::make_managed<IconBadge>(icons::subscriptions, 40), chooserTitle(s),
                                         chooserSubtitle(s), [this, s] { spawn(vm_->selectSubscription(s)); }));
    }
  } else if (vm.conversations() && vm.conversations()->empty()) {
    children.push_back(makeEmptyState(icons::chatBackup, t::kEmptyTitle, t::kEmptyMessage));
  } else if (vm.conversations()) {
    children.push_back(Gtk::make_managed<SectionHeader>(t::kTitle, t::kListSubtitle));
    for (const auto& c : *vm.conversations()) {
      children.push_back(makeListRowCard(Gtk::make_managed<IconBadge>(icons::chatBackup, 40), c.title,
                                         toPersianDigits(c.messageCount) + t::kMessagesSuffix,
                                         [this, c] { openConversation(c); }));
    }
    // Only a filled list can be refreshed; in the other states the handler stays empty.
    refresh = [this] { return vm_->loadChatConversations(); };
  } else {
    // A subscription is selected but its conversations are still unset, which differs from the
    // empty list handled above.
    children.push_back(centredLoader());
  }
  list_ = Gtk::make_managed<PageList>(children, kListWidth, refresh);
  if (auto* column = &list_->column()) column->set_spacing(10);
  slot_.pack_start(*list_, true, true);
  slot_.show_all();
}

// ---------------------------------------------------------------- reader

ChatBubble::ChatBubble(const ChatMessage& message)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), fromUser_(message.fromUser) {
  style::rounded(*this, 16);
  if (fromUser_) {
    style::background(*this, Paint{ColorRole::accentSoft});
  } else {
    style::cardSurface(*this);
  }
  auto* label = makeText(fromUser_ ? t::kYou : t::kAssistant,
                         textStyle(TextRole::label).in(fromUser_ ? ColorRole::accentInk : ColorRole::accentColor));
  label->set_xalign(0);
  setMargins(*label, 10, 14, 0, 14);
  pack_start(*label, false, false);
  // Plain text: the message is never read as markup.
  if (message.text.size() > kLongMessageBytes) {
    // The limit counts bytes, not letters: 8192 bytes still make a label, 8193 a text view.
    // Persian letters take two bytes each in UTF-8, so 5000 of them are already long.
    long_ = true;
    pack_start(*longText(message.text), false, false);
  } else {
    auto* text = makeText(message.text, textStyle(TextRole::body).in(ColorRole::text).spaced(1.7));
    text->set_selectable(true);
    text->set_xalign(0);
    text->set_size_request(kMinTextWidth, -1);
    followTextDirection(*text, message.text);
    setMargins(*text, 0, 14, 0, 14);
    pack_start(*text, false, false);
    text_ = text;
  }
  auto* end = Gtk::make_managed<Gtk::Box>();
  end->set_size_request(-1, 12);
  pack_start(*end, false, false);
  // The user's on the left edge, the assistant's on the right.
  const bool rtl = get_default_direction() == Gtk::TEXT_DIR_RTL;
  // START is the right edge in a right-to-left layout and the left edge otherwise. Right to left,
  // the user's bubble gets END, the left; left to right, it gets START, the left again. The
  // assistant's gets the opposite each time.
  set_halign(fromUser_ == rtl ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  set_margin_bottom(10);
  show_all_children();
}

std::string ChatBubble::text() const {
  // Just one of view_ and text_ is set, by the message's length, so the text is read back from
  // whichever widget was made.
  if (view_) return view_->get_buffer()->get_text();
  return text_ ? std::string(text_->get_text()) : std::string();
}

bool ChatBubble::usesMarkup() const { return text_ && text_->get_use_markup(); }

// A long message: a read-only text view, which lays its lines out as they
// come into sight instead of measuring the whole text at every width.
Gtk::Widget* ChatBubble::longText(const std::string& text) {
  view_ = Gtk::make_managed<Gtk::TextView>();
  view_->set_editable(false);
  followTextDirection(*view_, text);
  view_->set_cursor_visible(false);
  view_->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view_->set_left_margin(14);
  view_->set_right_margin(14);
  view_->set_pixels_inside_wrap(kLongLineGap);
  view_->set_pixels_below_lines(kLongLineGap);
  // A tag over the whole text carries the font, and only its size is set, so the family and weight
  // remain those of the view's own style.
  const TextStyle style = textStyle(TextRole::body);
  auto tag = view_->get_buffer()->create_tag();
  Pango::FontDescription font;
  font.set_size(textPoints(style.size));
  tag->property_font_desc() = font;
  view_->get_buffer()->insert_with_tag(view_->get_buffer()->end(), text, tag);
  clearTextView(*view_);
  return view_;
}

// Caps the bubble by the window's width. In a window 1000 wide the cap is 820: a short message
// wanting 300 keeps 300, one wanting 2000 gets 820, and a long one gets 820 whatever its view asks
// for.
void ChatBubble::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  const Gtk::Widget* top = get_toplevel();
  // Outside a window get_toplevel returns the topmost ancestor, whose width says nothing about the
  // space there is, so the box's own sizes stand.
  if (!top || !top->get_is_toplevel()) return;
  const int cap = static_cast<int>(top->get_allocated_width() * kBubbleShare);
  // A window not laid out yet has width 1, which the share cuts to 0.
  if (cap <= 0) return;
  natural = long_ ? cap : std::min(natural, cap);
  // GTK needs the minimum to be no larger than the natural width, which may just have been
  // lowered.
  minimum = std::min(minimum, natural);
}

ChatConversationPage::ChatConversationPage(ApiClient& api, std::string conversationId, std::string subscriptionId,
                                           std::string title)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  vm_ = std::make_unique<ChatConversationViewModel>(std::move(conversationId), std::move(subscriptionId), api);
  pack_start(*Gtk::make_managed<PageFrame>(title, slot_), true, true);
  show_all_children();
  // The same order as on the list page: listen, draw the loader, then load.
  listening_ = vm_->listen([this] { update(); });
  update();
  spawn(vm_->loadChatConversation());
}

ChatConversationPage::~ChatConversationPage() { vm_->dispose(); }

std::vector<ChatBubble*> ChatConversationPage::bubbles() {
  std::vector<ChatBubble*> out;
  forEachDescendant(slot_, [&](Gtk::Widget& w) {
    auto* bubble = dynamic_cast<ChatBubble*>(&w);
    if (bubble) out.push_back(bubble);
    // The walk does not enter a bubble once it is found. While the loader or the error is shown
    // the result is empty.
    return bubble ? WalkStep::past : WalkStep::into;
  });
  return out;
}

void ChatConversationPage::update() {
  discardChildren(slot_);
  const ChatConversationViewModel& vm = *vm_;
  // The loader shows only until there are messages or an error. If both are set the error wins and
  // the messages are not drawn.
  if (!vm.messages() && !vm.error()) {
    slot_.pack_start(*centredLoader(), false, false);
  } else if (vm.error()) {
    NoticeParams params;
    params.tone = Tone::danger;
    params.text = *vm.error();
    auto* notice = Gtk::make_managed<Notice>(params);
    notice->set_halign(Gtk::ALIGN_CENTER);
    notice->set_valign(Gtk::ALIGN_CENTER);
    setMargins(*notice, 24, 24, 24, 24);
    slot_.pack_start(*notice, true, true);
  } else {
    std::vector<Gtk::Widget*> bubbles;
    // One bubble per message, in the model's order.
    for (const auto& message : *vm.messages()) bubbles.push_back(Gtk::make_managed<ChatBubble>(message));
    slot_.pack_start(*Gtk::make_managed<PageList>(bubbles, kReaderWidth), true, true);
  }
  slot_.show_all();
}

}  // namespace talvero
