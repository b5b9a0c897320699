// The state and actions of the support page, without widgets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/async/task.h"
#include "app/core/screen/screen_model.h"
#include "app/store/support/support_repository.h"

namespace talvero {

class SupportViewModel : public ScreenModel {
 public:
  // host: what the contact cards' actions reach (the page's clipboard and
  // snack bar and the run's link opener).
  SupportViewModel(SupportRepository repository, SupportActionsHost host);
  ~SupportViewModel() override;

  const std::vector<SupportContact>& contacts() const { return contacts_; }
  bool loading() const { return load_.loading; }
  const std::optional<std::string>& error() const { return load_.error; }

  // The start of the screen, pull to refresh and retry. An answer older
  // than the last one applied is dropped.
  Task<void> loadSupport();

  // The card's tap and its copy button; nothing once the page has gone.
  Task<void> tap(SupportContact contact);
  void copy(const std::string& value);

 private:
  SupportRepository repository_;
  SupportActionsHost host_;
  LoadState load_;
  std::vector<SupportContact> contacts_;
};

}  // namespace talvero
