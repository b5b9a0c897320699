/*
 * Connects the shell's services to what it displays: browserDeps fills the set of dependencies for
 * the browser, and sectionPage builds the page of one section. Pages act on the shell through
 * callbacks, such as selecting a section, opening a link or pushing a page. The callbacks written
 * here copy the functions and pointers they need out of the context, so they do not refer to the
 * context itself, but the objects behind those pointers must live as long as a page may call back.
 */
#include "app/shell/panel/shell_pages.h"

#include "app/ui/nav/dialogs.h"
#include "app/account/profile/account_page.h"
#include "app/services/proxy/page/proxy_page.h"
#include "app/services/chat_backup/chat_backup_page.h"
#include "app/services/subscriptions/my_subscriptions_page.h"
#include "app/org/panel/org_panel_page.h"
#include "app/store/announcements/announcements_page.h"
#include "app/store/gifts/gifts_page.h"
#include "app/store/invoices/invoices_page.h"
#include "app/store/payments/payments_page.h"
#include "app/store/purchase/purchase_ui.h"
#include "app/store/products/products_page.h"
#include "app/store/support/support_page.h"
#include "app/store/wallet/wallet_page.h"

namespace talvero {

// The auth, hub and proxy pointers lead to objects obtained from state, so these must outlive the
// returned deps and every copy of it.
BrowserDeps browserDeps(PanelShellState& state) {
  BrowserDeps deps;
  // The shell's own session, hub and proxy.
  deps.auth = &state.authController();
  deps.hub = &state.hub();
  deps.proxy = &state.proxy();
  deps.api = state.environment().api;
  // The session's token, held in memory for the run.
  deps.session.readToken = state.authController().accessTokenReader();
  // The closure holds its own copy of webViews and does not go back to state when called.
  deps.session.environment = [webViews = state.environment().webViews] { return webViews; };
  deps.session.urlLauncher = state.environment().urlLauncher;
  // The browser asks before a tab is replaced: "انصراف" first, quiet.
  deps.navigator.confirm = [](const Gtk::Widget& context, std::string label, std::string message,
                              std::string title) {
    return confirmDialog(context, label, message, title, false, ConfirmActions::cancelFirst);
  };
  deps.navigator.covered = [](const Gtk::Widget& context) {
    ModalHost* host = ModalHost::of(context);
    // One route is the shell's base, so it does not count as cover: no modal and one route gives
    // false, a second route or any modal gives true. Without a host the answer is false as well.
    return host && (host->modalCount() > 0 || host->routeCount() > 1);
  };
  deps.navigator.snack = [](const Gtk::Widget& context, const std::string& text, unsigned durationMs,
                            std::optional<std::pair<std::string, std::function<void()>>> action) {
    SnackOptions options;
    options.durationMs = durationMs;
    // The pair is the action's label and its callback; without it the snack gets only its
    // duration.
    if (action) options.action = SnackAction{action->first, action->second};
    showSnack(context, text, options);
  };
  return deps;
}

namespace {

// The gifts flow refreshes the inbox through the run's refresh.
GiftsFlowOptions giftsOptions(const SectionContext& context) {
  GiftsFlowOptions options;
  options.refreshInboxCounts = [refresh = context.refreshInbox] {
    // The context may come without a refresh, which is tested when the flow calls. The work
    // refresh() returns goes to spawn, so the gifts flow has nothing to wait for.
    if (refresh) spawn(refresh());
  };
  return options;
}

}  // namespace

// One line per section; a page that lands replaces its placeholder here.
Gtk::Widget* sectionPage(Section section, const SectionContext& context) {
  // Each call makes a new managed page and keeps no reference to it, so the caller has to put it
  // in a container.
  switch (section) {
    case Section::subscriptions:
      // Products is reached with selectSection, gifts and organisation with openSection; the cases
      // below also use selectSection only for products and subscriptions.
      return Gtk::make_managed<MySubscriptionsPage>(
          *context.api, *context.hub, *context.notifiers,
          [select = context.selectSection] { select(Section::products); },
          [open = context.openSection] { open(Section::gifts); },
          [open = context.openSection] { open(Section::organisation); },
          [open = context.openLink](Gtk::Widget& page) {
            // The page comes in as an argument because it does not exist yet while its
            // constructor's arguments are made. The link opener is then set to the shell's own.
            PurchaseFlowUi ui = makePurchaseFlowUi(page);
            ui.openLink = open;
            return ui;
          });
    case Section::products:
      return Gtk::make_managed<ProductsPage>(*context.api, *context.notifiers, context.openLink,
                                             [select = context.selectSection] { select(Section::subscriptions); });
    case Section::wallet: {
      WalletScreenHost host;
      host.openLink = context.openLink;
      return Gtk::make_managed<WalletPage>(*context.api, *context.notifiers, 0, std::move(host));
    }
    case Section::account: return Gtk::make_managed<AccountPage>(*context.auth);
    case Section::gifts:
      return Gtk::make_managed<GiftsPage>(*context.api, *context.notifiers, context.openLink, giftsOptions(context));
    case Section::organisation:
      // A top-up is started on the shell widget with the amount the page asks for, and its result
      // is returned to the page.
      return Gtk::make_managed<OrgPanelPage>(*context.api, *context.hub, *context.notifiers,
                                             [shell = context.shell, api = context.api,
                                              notifiers = context.notifiers,
                                              open = context.openLink](std::int64_t amount) {
                                               return openWalletTopUp(*shell, amount, *api, *notifiers, open);
                                             },
                                             nowDateTime, context.refreshInbox);
    case Section::invoices: return Gtk::make_managed<InvoicesPage>(*context.api);
    case Section::payments: return Gtk::make_managed<PaymentsPage>(*context.api);
    case Section::announcements:
      return Gtk::make_managed<AnnouncementsPage>(*context.api, context.onAnnouncementsRead);
    case Section::chatBackup:
      return Gtk::make_managed<ChatBackupPage>(
          *context.api,
          [shell = context.shell, select = context.selectSection] {
            // The page can push further pages onto the shell through its last callback. They are
            // popped before products is selected, or the new section would stay hidden beneath
            // them.
            if (ModalHost* host = ModalHost::of(*shell)) host->popToFirstRoute();
            select(Section::products);
          },
          [shell = context.shell](Gtk::Widget& page) { pushPage(*shell, page, {}); });
    case Section::proxy: return Gtk::make_managed<ProxyPage>(*context.api, *context.proxy);
    case Section::support: break;
  }
  // Support is built after the switch so that every path returns a page; a section added to the
  // enum without a case of its own would land here too.
  return Gtk::make_managed<SupportPage>(*context.api, context.openLink);
}

}  // namespace talvero
