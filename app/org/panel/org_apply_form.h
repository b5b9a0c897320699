// The application: the steps and prices, the wallet requirement and the
// form with its checks.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "app/ui/kit/components.h"
#include "app/org/panel/org_rules.h"

namespace talvero {

// The requirement card: shortfall, the balance bar and "شارژ کیف پول".
class OrgWalletRequirementCard : public Gtk::Box {
 public:
  OrgWalletRequirementCard(std::int64_t current, std::int64_t required, std::function<void()> onTopUp);
};

// The form keeps its texts while the organisation's appliedAt stays the same:
// the page keeps one instance per key and refreshes it with each view.
class OrgApplyForm : public Gtk::Box {
 public:
  OrgApplyForm(const OrgView& view, std::function<void(OrgFormTexts)> onSubmit,
               std::function<void(std::int64_t)> onTopUp);

  // The wallet part and the submit button for this view and busy flag.
  void refresh(const OrgView& view, bool busy);
  // The checks; on success the texts go to onSubmit.
  void submit();

  Gtk::Entry& entry(const std::string& key) { return *entries_.at(key); }
  Gtk::TextView& usageField() { return usage_; }
  const std::optional<std::string>& error() const { return error_; }
  PanelButton& submitButton() { return *submit_; }

 private:
  OrgFormTexts texts() const;
  void showError();

  std::function<void(OrgFormTexts)> onSubmit_;
  std::function<void(std::int64_t)> onTopUp_;
  std::map<std::string, Gtk::Entry*> entries_;
  Gtk::TextView usage_;
  Gtk::Box walletSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box errorSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  PanelButton* submit_ = nullptr;
  std::optional<std::string> error_;
};

// The steps card and, with plans, the pricing card.
Gtk::Widget* makeApplicationSteps(const OrgView& view);
Gtk::Widget* makePricingCard(const OrgView& view);

}  // namespace talvero
