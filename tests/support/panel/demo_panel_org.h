// The organisation endpoints of the demo panel: GET/POST /org and
// GET /org/history, with per-account state in memory.
//
// Sample organisations by the caller's number: DemoPanel::kDemoPhone owns an
// approved organisation (accounts, seats and members in every status, paged
// chats, an invitation from another organisation and memberships);
// DemoPanel::kFullPhone's organisation is suspended. Any other number by its
// last digit: 1 pending, 2 rejected, 3 an unknown status, 4 applications
// closed, 6 suspended (the same sample); else no organisation yet. POST /org/demo/approve approves the
// caller's pending application (the demo's switch); DemoOrgSwitches does the
// same and more from a test that owns the panel.
//
// The wallet is the organisation panel's own (charged and refunded by the
// actions). A price or date that is not the current one answers 409; any
// action but respond and leave answers 400 while the application is pending
// and 403 while the organisation is suspended.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/panel/fake_panel.h"

namespace talvero::testsupport {

// The number of the account whose session made the request, or none.
using DemoOrgCaller = std::function<std::optional<std::string>(const RecordedRequest&)>;

struct DemoOrg;

// What happens outside the program, by account number: the staff's review,
// a top-up at the bank gateway, an account made ready, invitations accepted
// on the members' phones, a member's chat. Thread-safe.
class DemoOrgSwitches {
 public:
  DemoOrgSwitches() = default;
  explicit DemoOrgSwitches(std::shared_ptr<DemoOrg> org) : org_(std::move(org)) {}

  // Approves the pending application (the panel fee is taken from the
  // wallet); false when none is pending.
  bool approve(const std::string& phone) const;
  void setWallet(const std::string& phone, long long toman) const;
  // The next POST /org of this action by the account is carried out and
  // its connection then closed without an answer (a lost answer).
  void dropAnswerAfterApplying(const std::string& phone, const std::string& action) const;
  // The requested accounts become active for 30 days, each with its
  // subscription; answers how many.
  int prepareAccounts(const std::string& phone) const;
  // Every invited member accepts; answers how many.
  int acceptInvitations(const std::string& phone) const;
  // A chat of the member (by number) on the account (by label), newest
  // first; its page answers on the panel. False when either is unknown.
  bool recordChat(const std::string& phone, const std::string& memberPhone, const std::string& accountLabel,
                  const std::string& title) const;
  // The subscriptions through which the organisation's active accounts open
  // (as GET /subscriptions/me lists them for the owner).
  nlohmann::ordered_json subscriptionsOf(const std::string& phone) const;

 private:
  std::shared_ptr<DemoOrg> org_;
};

DemoOrgSwitches installDemoOrgRoutes(FakePanel& panel, DemoOrgCaller caller);

}  // namespace talvero::testsupport
