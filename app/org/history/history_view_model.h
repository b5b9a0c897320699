// The state of the organisation's chat history page, without widgets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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
  // A load is under way (the first one from the start).
  bool loading() const { return load_.loading; }
  // The failure of the last fresh load; a failed load for more shows a snack.
  const std::optional<std::string>& error() const { return load_.error; }

  // The search field's text, taken by the next fresh load only.
  void setSearchText(std::string text) { searchText_ = std::move(text); }
  const std::string& searchText() const { return searchText_; }

  // A fresh load (more: the next page of the last fresh load's query). Only
  // the last started load's answer is applied; a failed load for more keeps
  // the list and shows its text as a snack.
  Task<void> load(bool more = false);
  // A member chip: selects it, or shows everybody again when it was selected;
  // a fresh load follows.
  Task<void> toggleMember(std::string memberId);
  // One chat at a time: the screen is busy until the browser has it.
  Task<void> openOrgChat(OrgChatEntry entry);

 private:
  OrgRepository repository_;
  OrgHistoryEnvironment env_;
  OrgHistoryPaging paging_;
  std::string searchText_;
  LoadState load_;
  // The sequence number of the newest load: an older one's answer is dropped.
  std::uint64_t newestLoad_ = 0;
};

}  // namespace talvero
