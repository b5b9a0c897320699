// The members list of the administration: rows, options, the permissions
// sheet and the invitation prompt.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "app/org/panel/org_records.h"
#include "app/org/panel/org_sheets.h"

namespace talvero {

// Name (and " (مدیر)"), the subtitle, the status pill and, unless read-only,
// the options button (disabled while busy).
Gtk::Widget* buildMemberRow(const OrgMember& member, bool readOnly, bool busy, std::function<void()> onOptions);

// The member's options; the chosen one's prompt or confirmation follows.
OrgChoice showMemberOptions(const Gtk::Widget& context, LifetimeToken life, OrgMember member, OrgView view);
// The permissions sheet, then setFeatures.
OrgChoice setMemberPermissions(const Gtk::Widget& context, LifetimeToken life, OrgMember member,
                               std::vector<OrgFeature> features);
// The invitation prompt, then the invite action (1 to 50 entries); more than
// 50 show the limit in a snack and send nothing.
OrgChoice inviteMembers(const Gtk::Widget& context, LifetimeToken life);

// One switch per feature (on: not denied), "apply to all" and "ذخیره".
class MemberPermissionsSheet : public Gtk::Box {
 public:
  using OnSave = std::function<void(std::vector<std::string> denied, bool applyToAll)>;
  MemberPermissionsSheet(std::vector<OrgFeature> features, std::vector<std::string> denied, OnSave onSave);

  const std::vector<std::string>& denied() const { return denied_; }
  bool applyToAll() const { return applyToAll_; }
  std::vector<Gtk::Switch*> switches() { return switches_; }  // features, then "apply to all"
  void save();

 private:
  void setDenied(const std::string& key, bool denied);
  std::vector<std::string> denied_;  // insertion order kept
  bool applyToAll_ = false;
  OnSave onSave_;
  std::vector<Gtk::Switch*> switches_;
};

}  // namespace talvero
