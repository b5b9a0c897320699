/*
 * Builds the proxy page's widgets from the view model and rebuilds them whole after changes. The
 * constructor sets a fixed header and frame around slot_, subscribes to the view model and starts
 * the first load; after that a notification runs through scheduleUpdate to update, which empties
 * slot_ and fills it again from the present state. Taps and the switch go the other way, into view
 * model methods. Widgets inside slot_ live only until the next update, so a pointer to one must
 * not be kept across main-loop turns.
 */
#include "app/services/proxy/page/proxy_page.h"

#include "app/ui/kit/states.h"
#include "app/services/proxy/page/proxy_page_texts.h"

namespace talvero {

namespace {

constexpr int kStatusBadgeSize = 44;
constexpr int kRowBadgeSize = 40;
constexpr int kStatusRingSize = 18;
constexpr int kBadgeRingSize = 16;
constexpr double kActiveBorderWidth = 1.5;

IconBadge* makeRouteBadge(IconCode icon, int size, bool success) {
  if (!success) return Gtk::make_managed<IconBadge>(icon, size);
  return Gtk::make_managed<IconBadge>(icon, size, Paint{ColorRole::successColor, 12}, ColorRole::successColor);
}

Notice* makeNotice(Tone tone, const std::string& text) {
  NoticeParams params;
  params.tone = tone;
  params.text = text;
  return Gtk::make_managed<Notice>(params);
}

Gtk::Widget* makePingBadge(const PingBadge& badge) {
  if (badge.progress) {
    auto* ring = Gtk::make_managed<ProgressRing>(kBadgeRingSize, 2, true);
    ring->set_valign(Gtk::ALIGN_CENTER);
    return ring;
  }
  return Gtk::make_managed<Pill>(badge.text, toneOf(badge.tone), badge.dot);
}

}  // namespace

// There is no default case, so a compiler that checks switches can point out a PingTone added
// later. Neutral, and a value outside the enum, reach the last return.
Tone toneOf(PingTone tone) {
  switch (tone) {
    case PingTone::success:
      return Tone::success;
    case PingTone::warning:
      return Tone::warning;
    case PingTone::danger:
      return Tone::danger;
    case PingTone::neutral:
      break;
  }
  return Tone::neutral;
}

// ---------------------------------------------------------------- row

ProxyRouteRow::ProxyRouteRow(std::string key, const Glib::ustring& title, const std::optional<Glib::ustring>& subtitle,
                             const PingBadge& badge, bool active, std::function<void()> onTap)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), key_(std::move(key)), active_(active) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  // Reads the member key_, since the parameter key was already moved from in the initializer list.
  const bool direct = key_ == kDirectKey;
  // The icon tells the kind of route and the colour whether it is in use, so an active direct row
  // shows proxyOff in the success colours.
  row->pack_start(*makeRouteBadge(direct ? icons::proxyOff : icons::proxyOn, kRowBadgeSize, active_), false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->pack_start(*makeText(title, textStyle(TextRole::bodyStrong).in(ColorRole::text).ellipsized()), false, false);
  if (subtitle) {
    column->pack_start(*makeText(*subtitle, textStyle(TextRole::small).in(ColorRole::mutedText).ellipsized()), false,
                       false);
  }
  row->pack_start(*column, true, true);
  row->pack_start(*makePingBadge(badge), false, false);

  PanelCardParams params;
  params.padding = Insets::symmetric(14, 12);
  params.onTap = std::move(onTap);
  if (active_) {
    params.borderColor = ColorRole::successColor;
    params.borderWidth = kActiveBorderWidth;
  }
  card_ = Gtk::make_managed<PanelCard>(*row, params);
  pack_start(*card_, false, false);
  show_all_children();
}

// ---------------------------------------------------------------- page

ProxyPage::ProxyPage(ApiClient& api, ProxyController& controller) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  using namespace proxy_page_text;
  ProxyRepository::Options repository;
  // Only the api is set: the view model uses this repository for nothing but fetchProxies, which
  // needs no messenger.
  repository.api = &api;
  vm_ = std::make_unique<ProxyPageViewModel>(ProxyRepository(repository), controller);
  auto* header = Gtk::make_managed<SectionHeader>(kTitle, kSubtitle);
  list_ = Gtk::make_managed<PageList>(std::vector<Gtk::Widget*>{header, &slot_}, kNarrowPageWidth,
                                      [this] { return vm_->loadProxyPage(); });
  frame_ = Gtk::make_managed<PageFrame>(kTitle, *list_);
  pack_start(*frame_, true, true);
  show_all_children();
  // Subscribed before the load is spawned, so its notifications are not missed. The direct update
  // then fills slot_ at once, which gives proxySwitch and measureButton a widget before the
  // constructor returns.
  listening_ = vm_->listen([this] { scheduleUpdate(); });
  update();
  spawn(vm_->loadProxyPage());
}

ProxyPage::~ProxyPage() {
  // The idle callback holds a plain this, and a sigc::connection does not disconnect when
  // destroyed, so a waiting update has to be cut here.
  pendingUpdate_.disconnect();
  vm_->dispose();
}

// Searches the built widgets instead of keeping a list that a rebuild would leave dangling. It
// goes down only into plain boxes: a found row or a PanelCard, such as the status card, is passed
// over without searching its inside.
std::vector<ProxyRouteRow*> ProxyPage::rows() {
  std::vector<ProxyRouteRow*> out;
  forEachDescendant(slot_, [&](Gtk::Widget& w) {
    auto* row = dynamic_cast<ProxyRouteRow*>(&w);
    if (row) out.push_back(row);
    return !row && dynamic_cast<Gtk::Box*>(&w) && !dynamic_cast<PanelCard*>(&w) ? WalkStep::into : WalkStep::past;
  });
  return out;
}

// Rebuilding inside a widget's own signal would destroy it there; changes
// also come in bursts during a round.
void ProxyPage::scheduleUpdate() {
  // A burst joins into one rebuild: of three notifications in one turn, the first connects the
  // idle callback and the other two return here.
  if (pendingUpdate_.connected()) return;
  // Before the next redraw.
  pendingUpdate_ = Glib::signal_idle().connect(
      [this] {
        update();
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE);
}

void ProxyPage::update() {
  // Drops a waiting idle callback, so a direct call is not followed by a second rebuild of the
  // same state.
  pendingUpdate_.disconnect();
  discardChildren(slot_);
  // Both pointed at widgets just discarded; buildStatusCard and the measure button below set them
  // again.
  switch_ = nullptr;
  measure_ = nullptr;
  const ProxyPageViewModel& vm = *vm_;
  const ProxyController& controller = vm_->controller();

  slot_.pack_start(*buildStatusCard(), false, false);
  if (const auto& error = controller.error()) {
    slot_.pack_start(*makeNotice(Tone::danger, *error), false, false);
  }
  if (auto pingError = vm.shownPingError()) {
    slot_.pack_start(*makeNotice(Tone::warning, *pingError), false, false);
  } else if (auto advice = vm.advice()) {
    slot_.pack_start(*buildAdvice(*advice), false, false);
  }

  using namespace proxy_page_text;
  PanelButtonParams measure;
  measure.label = vm.roundRunning() ? kMeasuring : kMeasure;
  measure.variant = PanelButtonVariant::ghost;
  measure.size = PanelButtonSize::sm;
  measure.loading = vm.roundRunning();
  // A tap leaves onlyIfStale at false, so it measures even when the results are still fresh. With
  // no servers the handler stays unset.
  if (vm.canMeasure()) measure.onPressed = [this] { spawn(vm_->refreshPings()); };
  measure_ = Gtk::make_managed<PanelButton>(measure);
  auto* servers = Gtk::make_managed<SubsectionHeader>(kServersTitle, Glib::ustring(kServersSubtitle), measure_);
  servers->set_margin_top(8);
  slot_.pack_start(*servers, false, false);
  slot_.pack_start(*buildList(), false, false);
  slot_.show_all();
}

Gtk::Widget* ProxyPage::buildStatusCard() {
  using namespace proxy_page_text;
  const ProxyController& controller = vm_->controller();
  const bool connected = controller.connected();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->pack_start(*makeRouteBadge(connected ? icons::proxyOn : icons::proxyOff, kStatusBadgeSize, connected), false,
                  false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->pack_start(*makeText(kTitle, textStyle(TextRole::subtitle).in(ColorRole::text)), false, false);
  const ProxyStatusLine status = vm_->statusLine();
  const ColorRole lineColor =
      status.look == ProxyStatusLine::Look::connected ? ColorRole::successColor : ColorRole::mutedText;
  column->pack_start(*makeText(status.text, textStyle(TextRole::caption).in(lineColor)), false, false);
  row->pack_start(*column, true, true);
  if (controller.busy()) {
    auto* ring = Gtk::make_managed<ProgressRing>(kStatusRingSize, 2, true);
    ring->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*ring, false, false);
  }
  switch_ = Gtk::make_managed<Gtk::Switch>();
  // Set before the handler is connected below; the other way round, rebuilding with an active
  // proxy would itself call setProxyEnabled(true).
  switch_->set_active(connected);
  switch_->set_sensitive(vm_->switchEnabled());
  switch_->set_valign(Gtk::ALIGN_CENTER);
  // The handler belongs to the switch it captures, so sw is valid when it runs, whereas switch_
  // may already name a newer widget. The switch keeps the position the user chose only until a
  // rebuild sets it from connected() again.
  switch_->property_active().signal_changed().connect([this, sw = switch_] {
    spawn(vm_->setProxyEnabled(sw->get_active()));
  });
  row->pack_start(*switch_, false, false);

  PanelCardParams params;
  if (connected) {
    params.variant = CardVariant::soft;
    params.borderColor = ColorRole::successColor;
  }
  return Gtk::make_managed<PanelCard>(*row, params);
}

Gtk::Widget* ProxyPage::buildAdvice(const ProxyAdvice& advice) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  NoticeParams notice;
  notice.tone = advice.kind == ProxyAdvice::Kind::noRoute        ? Tone::warning
                : advice.kind == ProxyAdvice::Kind::directFaster ? Tone::info
                                                                 : Tone::success;
  if (advice.title) notice.title = *advice.title;
  notice.text = advice.text;
  box->pack_start(*Gtk::make_managed<Notice>(notice), false, false);
  if (advice.action) {
    PanelButtonParams button;
    button.label = *advice.action;
    // A server in the advice means the button connects, which gets the stronger look; without one
    // it turns the proxy off and stays small.
    button.variant = advice.server ? PanelButtonVariant::primary : PanelButtonVariant::ghost;
    button.size = advice.server ? PanelButtonSize::md : PanelButtonSize::sm;
    // Nothing of this advice is captured: runAdviceAction works it out again at the press.
    button.onPressed = [this] { vm_->runAdviceAction(); };
    auto* action = Gtk::make_managed<PanelButton>(button);
    action->set_halign(Gtk::ALIGN_START);
    box->pack_start(*action, false, false);
  }
  return box;
}

Gtk::Widget* ProxyPage::buildList() {
  using namespace proxy_page_text;
  const ProxyPageViewModel& vm = *vm_;
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  // The order decides what shows when several conditions hold: the loader replaces everything
  // else, and an error hides servers kept from an earlier load.
  if (vm.loading()) {
    auto* loader = Gtk::make_managed<Loader>();
    loader->set_margin_top(48);
    loader->set_margin_bottom(48);
    list->pack_start(*loader, false, false);
  } else if (vm.error()) {
    list->pack_start(*makeNotice(Tone::danger, *vm.error()), false, false);
  } else if (!vm.servers().empty()) {
    if (vm.showsDirectRow()) {
      list->pack_start(*Gtk::make_managed<ProxyRouteRow>(kDirectKey, kDirectTitle, Glib::ustring(kDirectSubtitle),
                                                         vm.badge(kDirectKey), vm.directActive(),
                                                         [this] { vm_->tapDirect(); }),
                       false, false);
    }
    for (const ProxyServer& server : vm.servers()) {
      std::optional<Glib::ustring> country;
      if (server.country) country = *server.country;
      // The tap handler copies the server, because a reload or sortByPing changes the vector while
      // this row is still on screen, and a reference would then name another server or none.
      list->pack_start(*Gtk::make_managed<ProxyRouteRow>(server.id, server.label, country, vm.badge(server.id),
                                                         vm.isConnectedServer(server),
                                                         [this, server] { vm_->tapServer(server); }),
                       false, false);
    }
  } else {
    list->pack_start(*makeEmptyState(icons::proxyOff, kEmptyTitle, kEmptyMessage), false, false);
  }
  return list;
}

}  // namespace talvero
