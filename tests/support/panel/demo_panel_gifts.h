// The demo panel's gifts, wallet balances, payments and orders: GET and
// POST /gifts, GET /payments, GET /purchases/me, and the stand-in gateway
// page GET /pay/gift?id=... (add "&result=failed" for a failed payment).
//
// Gifts move between the demo accounts: one sent to another demo number
// shows up in that account's received list and can be activated there.
// Wallet purchases take the price from the sender's wallet (the store's, one
// per account); a cancelled gift puts it back. An activated gift becomes a
// subscription of the recipient (or days added to the current one), through
// the store. The sample rows hold every gift state and the odd rows a panel
// may send (short and dashed order ids, missing keys, blank refs).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/panel/demo_panel_store.h"
#include "tests/support/panel/fake_panel.h"

namespace talvero::testsupport {

struct DemoCaller {
  std::string phone;
  std::string name;  // "" when the profile has none
};

// What the gifts need from the accounts of the demo panel.
struct DemoGiftsLink {
  // The account of a request's bearer token; nullopt: not logged in.
  std::function<std::optional<DemoCaller>(const RecordedRequest&)> caller;
  // The inbox's pending-gift count of an account changed.
  std::function<void(const std::string& phone, long long pending)> pendingGifts;
  // Adds delta (negative: a payment) to the account's wallet with a
  // transaction of kind and title, and answers the new balance; nullopt,
  // changing nothing, for a payment above the balance or an unknown phone.
  // delta 0 reads the balance.
  std::function<std::optional<long long>(const std::string& phone, long long delta, const std::string& kind,
                                         const std::string& title)>
      wallet;
  // Orders of the rest of the panel listed after the gift orders in GET
  // /purchases/me (same ?id= filter); none: gift orders only.
  FakePanel::Handler otherPurchases;
  // An activated gift: gives the account a new subscription, or adds days
  // to its active subscription of the product (the store's grant and
  // extend); nothing for an unknown phone.
  std::function<void(const std::string& phone, const DemoGrant& grant)> grant;
  std::function<void(const std::string& phone, const std::string& productId, long long days)> extend;
};

class DemoGifts;  // the state, shared by every panel it is installed on
std::shared_ptr<DemoGifts> makeDemoGifts();
void installDemoGifts(FakePanel& panel, std::shared_ptr<DemoGifts> gifts, DemoGiftsLink link);

}  // namespace talvero::testsupport
