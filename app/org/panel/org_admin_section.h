// The administration of an approved (or suspended, read-only) organisation:
// the tiles, the accounts with their seats, and the members.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/org/panel/org_records.h"
#include "app/org/panel/org_sheets.h"

namespace talvero {

// What the section's controls reach on the page.
struct OrgAdminHandlers {
  const Gtk::Widget* context = nullptr;  // the page: sheets open on its host
  LifetimeToken life;                    // the page's view model
  bool readOnly = false;
  bool busy = false;
  std::function<void(OrgChooser)> interact;
  std::function<void(OrgAction)> perform;
  std::function<void()> openWallet;
  std::function<void(std::string subscriptionId)> enterAccount;
  std::function<void()> openHistory;
};

struct OrgStatTileParams {
  IconCode icon = 0;
  std::string label;
  std::string value;
  std::optional<std::string> caption;
  bool warn = false;  // the badge and the caption in the warning colour
  std::function<void()> onTap;
};

// One of the section's four figures: a badge, the label, the value and a caption.
class OrgStatTile : public PanelCard {
 public:
  explicit OrgStatTile(OrgStatTileParams params);

 private:
  static Gtk::Widget& content(const OrgStatTileParams& params);
};

std::vector<Gtk::Widget*> buildAdminSection(const OrgView& view, const OrgAdminHandlers& handlers);

Gtk::Widget* buildAccountCard(const OrgAccount& account, const std::vector<OrgMember>& members,
                              const OrgAdminHandlers& handlers);

// The plan tiles, the name field, the summary and "ادامه".
class OrgAccountPlanSheet : public Gtk::Box {
 public:
  using OnSubmit = std::function<void(OrgPlan plan, std::string name)>;
  OrgAccountPlanSheet(std::vector<OrgPlan> plans, OnSubmit onSubmit);
  void select(std::size_t index);
  const OrgPlan& selected() const { return plans_[selected_]; }
  Gtk::Entry& nameField() { return name_; }
  void submit();

 private:
  void rebuild();
  std::vector<OrgPlan> plans_;
  OnSubmit onSubmit_;
  std::size_t selected_ = 0;
  Gtk::Box tiles_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box summary_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Entry name_;
};

// The sheets of the section, each ending in its action (or nothing).
OrgChoice requestOrgAccount(const Gtk::Widget& context, LifetimeToken life, OrgView view);
OrgChoice addSeat(const Gtk::Widget& context, LifetimeToken life, OrgAccount account, std::vector<OrgMember> members);
OrgChoice showAccountOptions(const Gtk::Widget& context, LifetimeToken life, OrgAccount account);
OrgChoice showSeatOptions(const Gtk::Widget& context, LifetimeToken life, OrgAccount account, OrgSeat seat);

}  // namespace talvero
