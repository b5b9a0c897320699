// The support page and its contact card, over SupportViewModel.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/notifiers/notifier_tasks.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/layout.h"
#include "app/store/support/support_view_model.h"

namespace talvero {

// A tappable card: the kind's icon, the title, the value (left to right)
// and a copy button when the value is not empty.
class SupportContactCard : public PanelCard {
 public:
  SupportContactCard(const SupportContact& contact, std::function<void()> onTap, std::function<void()> onCopy);
  // The whole card's press target.
  Gtk::Button& pressTarget();
  // Null when the value is empty.
  PanelIconButton* copyButton() { return copy_; }

 private:
  PanelIconButton* copy_ = nullptr;
};

// The "پشتیبانی" page without an app bar of its own (the shell titles it).
// Loads when built; pull to refresh and retry load again.
class SupportPage : public Gtk::Box {
 public:
  // openLink: the run's link opener (contacts' addresses).
  SupportPage(ApiClient& api, LinkOpener openLink);
  ~SupportPage() override;

  SupportViewModel& model() { return *vm_; }
  PageList& list() { return *list_; }
  std::vector<SupportContactCard*> cards();

 private:
  void update();

  std::unique_ptr<SupportViewModel> vm_;
  ScopedListener listening_;
  Gtk::Widget* loader_ = nullptr;
  PageList* list_ = nullptr;
  Gtk::Box slot_{Gtk::ORIENTATION_VERTICAL, 0};
};

}  // namespace talvero
