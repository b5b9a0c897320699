#include "app/shell/window/title_bar_hooks.h"

#include <glib.h>

#include <algorithm>

#include "app/core/format/persian_format.h"
#include "app/shell/window/title_bar_texts.h"

namespace talvero {

namespace {

FrameEndScheduler& scheduler() {
  static auto* s = new FrameEndScheduler();
  return *s;
}

void atFrameEnd(std::function<void()> fn) {
  if (scheduler()) {
    scheduler()(std::move(fn));
    return;
  }
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

std::optional<TitleBarHooks>& currentTitleBarHooks() {
  static auto* slot = new std::optional<TitleBarHooks>();
  return *slot;
}

ValueNotifier<std::int64_t>& titleBarRevision() {
  static auto* revision = new ValueNotifier<std::int64_t>(0);
  return *revision;
}

void setTitleBarFrameScheduler(FrameEndScheduler s) { scheduler() = std::move(s); }

void publishTitleBarHooks(std::optional<TitleBarHooks> hooks) {
  std::optional<TitleBarHooks> old = std::move(currentTitleBarHooks());
  currentTitleBarHooks() = std::move(hooks);
  const auto& now = currentTitleBarHooks();
  if (!old && !now) return;
  if (old && now && old->unreadAnnouncements == now->unreadAnnouncements &&
      old->proxyConnected == now->proxyConnected) {
    return;
  }
  atFrameEnd([] { titleBarRevision().setValue(titleBarRevision().value() + 1); });
}

TitleBarLayout titleBarLayoutFor(int width) {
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
  return toPersianDigits(std::min(unread, 9), false);
}

std::optional<std::string> servicesCountText(int openTabs) {
  if (openTabs < 2) return std::nullopt;
  return toPersianDigits(openTabs, false);
}

}  // namespace talvero
