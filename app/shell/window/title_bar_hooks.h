// What the panel shell lends the title bar, and the title bar's layout rules.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/notifiers/value_notifier.h"

namespace talvero {

struct TitleBarHooks {
  int unreadAnnouncements = 0;
  bool proxyConnected = false;
  std::function<void()> openAnnouncements;
  std::function<void()> openProxy;
  std::function<void()> showPanel;
  std::function<void()> showServices;
};

// Runs a callback at the end of the current frame. Default: a default-
// priority idle, which runs after GTK's layout and paint.
using FrameEndScheduler = std::function<void(std::function<void()>)>;

// Where the panel shell leaves its hooks for the window's title bar. The
// composition owns one and hands it to both.
class TitleBarHooksSlot {
 public:
  TitleBarHooksSlot() = default;
  TitleBarHooksSlot(const TitleBarHooksSlot&) = delete;
  TitleBarHooksSlot& operator=(const TitleBarHooksSlot&) = delete;

  // The latest hooks, or none before the shell exists and after it is gone.
  std::optional<TitleBarHooks>& current() { return current_; }
  // Bumped (at the end of a frame) when the hooks appear, go, or change
  // their count or proxy flag. Starts at 0.
  ValueNotifier<std::int64_t>& revision() { return *revision_; }

  // Stores the hooks; bumps the revision after the current frame when the
  // title bar must show something else.
  void publish(std::optional<TitleBarHooks> hooks);

  void setFrameScheduler(FrameEndScheduler scheduler) { scheduler_ = std::move(scheduler); }

 private:
  std::optional<TitleBarHooks> current_;
  // Shared with a pending bump, which may come after this slot is gone.
  std::shared_ptr<ValueNotifier<std::int64_t>> revision_ = std::make_shared<ValueNotifier<std::int64_t>>(0);
  FrameEndScheduler scheduler_;
};

// ---- Layout rules of the title bar, by window width.
inline constexpr int kTitleBarHeight = 38;
inline constexpr int kWindowButtonWidth = 46;
inline constexpr int kTitleBarButtonWidth = 38;
inline constexpr int kNameMinWidth = 520;
inline constexpr int kSwitchCentredMinWidth = 760;
inline constexpr int kSwitchFullMinWidth = 640;

struct TitleBarLayout {
  bool showName = true;       // the product name beside the logo
  bool switchCentred = true;  // otherwise inline after the controls
  bool switchCompact = false; // icons only
};
TitleBarLayout titleBarLayoutFor(int width);

// The bell's tooltip: the count in Western digits.
std::string announcementsTooltip(int unread);
// The bell's badge: Persian digits, at most 9; empty when there is nothing unread.
std::string bellBadgeText(int unread);
// The services pill's count: Persian digits from 2 open tabs on.
std::optional<std::string> servicesCountText(int openTabs);

}  // namespace talvero
