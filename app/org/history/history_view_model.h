// The state of the organisation's chat history page, without widgets.
#pragma once

#include <functional>
#include <string>

#include "app/core/async/task.h"
#include "app/core/screen/screen_model.h"
#include "app/org/history/history_paging.h"
#include "app/org/panel/org_repository.h"

namespace talvero {

struct OrgHistoryEnvironment {
  // A snack bar on the page (a failed load for more).
  std::function<void(const std::string&)> showSnack;
  // Opens the chat in the in-app browser; completes when the browser has it.
  std::function<Task<void>(OrgChatTarget)> openInApp;
};

class OrgChatHistoryViewModel : public ScreenModel {
 public:
  OrgChatHistoryViewModel(OrgRepository repository, OrgHistoryEnvironment environment);
  ~OrgChatHistoryViewModel() override;

  const OrgHistoryPaging& paging() const { return paging_; }
  bool opening() const { return opening_; }

  // The search field's text, taken by the next fresh load only.
  void setSearchText(std::string text) { searchText_ = std::move(text); }
  const std::string& searchText() const { return searchText_; }

  // A fresh load (more: the next page of the last fresh load's query). Only
  // the last started load's answer is applied.
  Task<void> load(bool more = false);
  // A member chip: selects it, or shows everybody again when it was selected;
  // a fresh load follows.
  Task<void> toggleMember(std::string memberId);
  // One chat at a time.
  Task<void> openChat(OrgChatEntry entry);

 private:
  OrgRepository repository_;
  OrgHistoryEnvironment env_;
  OrgHistoryPaging paging_;
  std::string searchText_;
  bool opening_ = false;
};

}  // namespace talvero
