// The store of the demo panel: products on sale, checkout and renewal by
// wallet or gateway, the user's orders, reviews, the wallet and its top-up,
// and a gateway page on the panel's host that settles an order.
//
// Gateway: a checkout, renewal or top-up through the gateway answers with
// <origin>/demo-gateway?order=<id>. The page offers the outcomes; following
// <origin>/demo-gateway/settle?order=<id>&outcome=paid|failed|canceled|refunded
// settles the order (an order nobody settles stays "pending"). A paid
// gateway purchase returns a cashback to the wallet; a refunded one is
// credited to the wallet; a paid top-up raises the balance.
#pragma once

#include "tests/support/panel/fake_panel.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace talvero::testsupport {

// What the store reaches of the demo panel's accounts.
struct DemoStoreAccounts {
  // The account id of a request's bearer token, or none.
  std::function<std::optional<std::string>(const RecordedRequest&)> accountOf;
  // The catalogue as GET /products answers it.
  std::function<nlohmann::ordered_json()> products;
  // Runs edit on the account's subscription list (under the panel's lock)
  // and keeps the result.
  std::function<void(const std::string& accountId, const std::function<void(nlohmann::ordered_json&)>& edit)>
      editSubscriptions;
};

// The sample wallet balance of the demo account.
inline constexpr long long kDemoStoreWallet = 250000;

// A subscription given outside a checkout (an activated gift).
struct DemoGrant {
  std::string subscriptionId;
  std::string productId;
  std::string productName;  // the product's, when the catalogue lacks productId
  std::string slug;         // the workspace's, when the product has none
  long long days = 30;
  bool preorder = false;
  long long renewPrice = 0;
};

// What the rest of the demo panel reaches of the store.
struct DemoStoreLinks {
  // The store's GET /purchases/me, for a panel that lists other orders beside them.
  FakePanel::Handler purchases;
  // Adds delta (negative: a payment) to the account's wallet with a
  // transaction of kind and title, and answers the new balance; nullopt,
  // changing nothing, when a payment is above the balance. delta 0 reads
  // the balance.
  std::function<std::optional<long long>(const std::string& accountId, long long delta, const std::string& kind,
                                         const std::string& title)>
      wallet;
  // Gives the account a new subscription of the catalogue's product, as a
  // checkout does: its days start now; a preorder waits for delivery.
  std::function<void(const std::string& accountId, const DemoGrant& grant)> grant;
  // Adds days to the account's first active subscription of the product, as
  // a renewal does.
  std::function<void(const std::string& accountId, const std::string& productId, long long days)> extend;
};

// Registers the store's routes. statePath (may be empty: memory only) keeps
// wallets, orders and reviews across runs.
DemoStoreLinks installDemoStore(FakePanel& panel, DemoStoreAccounts accounts, const std::string& statePath);

}  // namespace talvero::testsupport
