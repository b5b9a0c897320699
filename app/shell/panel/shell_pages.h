// The pages the shell shows: each section's page, and what the browser's
// page in the services layer takes from the shell.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/services/browser/browser_page.h"
#include "app/core/notifiers/notifier_tasks.h"
#include "app/shell/panel/shell_view_model.h"

namespace talvero {

// What a section's page takes from the shell.
// The objects are the run's, never null in a built context.
struct SectionContext {
  AuthController* auth = nullptr;
  ApiClient* api = nullptr;
  SettingsStore* settings = nullptr;
  ProxyController* proxy = nullptr;
  OpenServiceHub* hub = nullptr;
  AppNotifiers* notifiers = nullptr;
  std::function<Task<void>()> refreshInbox;  // the run's inbox refresh
  LinkOpener openLink;  // the run's link opener (the shell's URL launcher)
  Gtk::Widget* shell = nullptr;  // for the navigator above it (pushed routes)
  std::function<void(Section)> selectSection;
  std::function<void(Section)> openSection;
  // The announcements page reports its items read.
  std::function<void()> onAnnouncementsRead;
};

// The page of a section.
Gtk::Widget* sectionPage(Section section, const SectionContext& context);
using SectionPageFactory = std::function<Gtk::Widget*(Section section, const SectionContext& context)>;

// What the browser reaches of the interface: dialogs, snacks and whether a
// route or modal lies over it.
BrowserDeps browserDeps(PanelShellState& state);

}  // namespace talvero
