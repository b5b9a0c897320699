// The proxy page: the proxy switch, the advice after a round and the servers
// with their latency badges, over ProxyPageViewModel.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/layout.h"
#include "app/services/proxy/page/proxy_page_view_model.h"

namespace talvero {

Tone toneOf(PingTone tone);

// One route of the list: the direct route (key kDirectKey) or a server.
class ProxyRouteRow : public Gtk::Box {
 public:
  ProxyRouteRow(std::string key, const Glib::ustring& title, const std::optional<Glib::ustring>& subtitle,
                const PingBadge& badge, bool active, std::function<void()> onTap);
  const std::string& key() const { return key_; }
  bool active() const { return active_; }
  PanelCard& card() { return *card_; }

 private:
  std::string key_;
  bool active_;
  PanelCard* card_ = nullptr;
};

// "اتصال با پروکسی": its own app bar when pushed, the body alone inside an
// EmbeddedPageScope. Loads when built; pull to refresh loads again. The
// body is rebuilt once per main-loop turn after any change.
class ProxyPage : public Gtk::Box {
 public:
  ProxyPage(ApiClient& api, ProxyController& controller);
  ~ProxyPage() override;

  ProxyPageViewModel& model() { return *vm_; }
  PageFrame& frame() { return *frame_; }
  PageList& list() { return *list_; }
  Gtk::Switch* proxySwitch() { return switch_; }
  PanelButton* measureButton() { return measure_; }
  std::vector<ProxyRouteRow*> rows();

 private:
  void scheduleUpdate();
  void update();
  Gtk::Widget* buildStatusCard();
  Gtk::Widget* buildAdvice(const ProxyAdvice& advice);
  Gtk::Widget* buildList();

  std::unique_ptr<ProxyPageViewModel> vm_;
  ScopedListener listening_;
  PageFrame* frame_ = nullptr;
  PageList* list_ = nullptr;
  Gtk::Box slot_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Switch* switch_ = nullptr;
  PanelButton* measure_ = nullptr;
  sigc::connection pendingUpdate_;
};

}  // namespace talvero
