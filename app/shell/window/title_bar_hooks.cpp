/*
 * Turns what the shell publishes, and the window's width, into what the title bar shows. A publish
 * stores the hooks at once and, when the count, the proxy flag or their presence changed, bumps
 * the revision later through the scheduler or a GLib idle. The other public functions are pure
 * mappings to layout flags and texts.
 */
#include "app/shell/window/title_bar_hooks.h"

#include <glib.h>

#include <algorithm>

#include "app/core/format/persian_format.h"
#include "app/shell/window/title_bar_texts.h"

namespace talvero {

namespace {

void atFrameEnd(const FrameEndScheduler& scheduler, std::function<void()> fn) {
  if (scheduler) {
    scheduler(std::move(fn));
    return;
  }
  auto* heap = new std::function<void()>(std::move(fn));
  // The heap copy belongs to the idle source, whose destroy notify frees it once the callback has
  // run or the source is removed.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

void TitleBarHooksSlot::publish(std::optional<TitleBarHooks> hooks) {
  std::optional<TitleBarHooks> old = std::move(current_);
  current_ = std::move(hooks);
  const auto& now = current_;
  if (!old && !now) return;
  // New callbacks alone are stored without a bump, so readers have to take them from current()
  // when needed instead of keeping copies.
  if (old && now && old->unreadAnnouncements == now->unreadAnnouncements &&
      old->proxyConnected == now->proxyConnected) {
    return;
  }
  atFrameEnd(scheduler_, [weak = std::weak_ptr<ValueNotifier<std::int64_t>>(revision_)] {
    if (auto revision = weak.lock()) revision->setValue(revision->value() + 1);
  });
}

TitleBarLayout titleBarLayoutFor(int width) {
  // At 700 the name shows and the switch is inline and full; at 600 it is compact; at 500 the name
  // goes too.
  return TitleBarLayout{width >= kNameMinWidth, width >= kSwitchCentredMinWidth, width < kSwitchFullMinWidth};
}

std::string announcementsTooltip(int unread) {
  using namespace titlebar_text;
  if (unread == 0) return kTipAnnouncements;
  return std::string(kTipAnnouncements) + kTipAnnouncementsUnreadHead + std::to_string(unread) +
         kTipAnnouncementsUnreadTail;
}

std::string bellBadgeText(int unread) {
  if (unread <= 0) return {};
  // 12 unread still gives the digit for 9.
  return toPersianDigits(std::min(unread, 9), false);
}

std::optional<std::string> servicesCountText(int openTabs) {
  if (openTabs < 2) return std::nullopt;
  return toPersianDigits(openTabs, false);
}

}  // namespace talvero
