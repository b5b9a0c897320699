/*
 * Builds one centred column, from the logo down to the retry button, for a busy value fixed at
 * construction. The button is not updated afterwards, so a different busy state takes a new
 * screen. A press calls the retry action and passes its task to spawn.
 */
#include "app/shell/root/offline_screen.h"

#include "app/ui/kit/style_classes.h"
#include "app/ui/kit/components.h"
#include "app/shell/root/app_logo.h"
#include "app/shell/root/root_texts.h"

namespace talvero {

OfflineScreen::OfflineScreen(RetryAction retry, bool busy) : retry_(std::move(retry)), busy_(busy) {
  style::pageBackground(*this);
  set_orientation(Gtk::ORIENTATION_VERTICAL);
  column_.set_valign(Gtk::ALIGN_CENTER);
  column_.set_halign(Gtk::ALIGN_CENTER);
  column_.set_vexpand(true);
  column_.set_margin_start(24);
  column_.set_margin_end(24);

  column_.pack_start(*Gtk::make_managed<AppLogo>(72), false, false);
  auto* badge = Gtk::make_managed<IconBadge>(icons::offline, 64, Paint{ColorRole::dangerColor, 10},
                                             ColorRole::dangerColor);
  badge->set_halign(Gtk::ALIGN_CENTER);
  badge->set_margin_top(24);
  column_.pack_start(*badge, false, false);
  auto* title = makeText(root_text::kOfflineTitle, textStyle(TextRole::title).in(ColorRole::text).centered());
  title->set_margin_top(16);
  column_.pack_start(*title, false, false);
  auto* hint = makeText(root_text::kOfflineHint, textStyle(TextRole::body).in(ColorRole::mutedText).spaced(1.7).centered());
  hint->set_margin_top(10);
  // Caps the natural width at about 52 characters, so that the long hint does not set the column's
  // width.
  hint->set_max_width_chars(52);
  column_.pack_start(*hint, false, false);

  PanelButtonParams params;
  params.label = busy_ ? root_text::kChecking : root_text::kRetry;
  params.variant = PanelButtonVariant::primary;
  params.size = PanelButtonSize::md;
  params.icon = icons::retry;
  params.loading = busy_;
  params.expand = true;
  // The press handler captures a copy of the action instead of this, so it reads no member of the
  // screen.
  RetryAction action = retry_;
  params.onPressed = [action] {
    if (action) spawn(action());
  };
  button_ = Gtk::make_managed<PanelButton>(params);
  // 220 is a minimum width; -1 leaves the height to the button's own request.
  button_->set_size_request(220, -1);
  button_->set_halign(Gtk::ALIGN_CENTER);
  button_->set_margin_top(24);
  column_.pack_start(*button_, false, false);

  pack_start(column_, true, true);
  show_all();
}

}  // namespace talvero
