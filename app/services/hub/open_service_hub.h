// The one carrier of requests to open a subscription's service in the
// program: pages hand it requests, the shell and the title bar read it, the
// in-app browser attaches to it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/notifiers/value_notifier.h"
#include "app/core/records/product.h"
#include "app/core/records/subscription.h"
#include "app/core/records/workspace.h"

namespace talvero {

enum class PanelSection { backup };

struct OpenRequest {
  Workspace workspace;
  Subscription subscription;
};

struct OpenTabSummary {
  std::string subscriptionId;
  std::string name;
  Product product;
  bool current = false;
};

// Equal when id, name and current match and the products have the same id.
bool operator==(const OpenTabSummary& a, const OpenTabSummary& b);

// What the hub needs of the live browser.
class OpenServiceBrowser {
 public:
  virtual ~OpenServiceBrowser() = default;
  virtual void openInBrowser(const Subscription& subscription, const Workspace& workspace,
                             const std::optional<std::string>& path) = 0;
};

class OpenServiceHub : public ChangeNotifier {
 public:
  OpenServiceHub() = default;

  const std::optional<OpenRequest>& pendingRequest() const { return pendingRequest_; }
  int requestId() const { return requestId_; }
  bool servicesShown() const { return servicesShown_; }
  const std::vector<OpenTabSummary>& openTabs() const { return openTabs_; }
  OpenServiceBrowser* attachedBrowser() const { return attachedBrowser_; }
  // The services layer is in front.
  bool servicesInFront() const { return servicesShown_ && pendingRequest_.has_value(); }

  bool openService(const Subscription& subscription, const Workspace& workspace,
                   const std::optional<std::string>& path = std::nullopt);
  void showServices();
  void showPanel();
  void showPanelSection(std::optional<PanelSection> section = std::nullopt);
  void clearRequest();
  void endRequest(int id);
  void attachBrowser(OpenServiceBrowser* browser) { attachedBrowser_ = browser; }
  void detachBrowser(OpenServiceBrowser* browser);
  void publishOpenTabs(const std::vector<OpenTabSummary>& summaries);

  std::function<void(PanelSection)> onPanelSection;

 private:
  std::optional<OpenRequest> pendingRequest_;
  int requestId_ = 0;
  bool servicesShown_ = false;
  std::vector<OpenTabSummary> openTabs_;
  OpenServiceBrowser* attachedBrowser_ = nullptr;
};

// The only in-service path an open request may carry: "/c/" + 36 hex digits or dashes.
bool isConversationPath(const std::optional<std::string>& path);

// The pinned variant of a workspace opened at a conversation path.
Workspace workspaceWithPath(const Workspace& workspace, const std::optional<std::string>& path);

}  // namespace talvero
