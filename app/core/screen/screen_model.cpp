/*
 * Runs a screen's actions from the busy flag to the answer. beginAction takes the flag and a new
 * number, apply records which answer landed last, and the end of the Action frees the flag. After
 * a wait the ticket's life is checked before its screen pointer is used.
 */
#include "app/core/screen/screen_model.h"

#include "app/core/api/api_client.h"

namespace talvero {

std::string screenFailureText(std::exception_ptr error, std::string_view ownText) {
  std::string text = failureText(std::move(error), ownText);
  return text.empty() ? std::string(ownText) : text;
}

std::optional<ScreenModel::Action> ScreenModel::beginAction() {
  if (busy_ || !mounted()) return std::nullopt;
  busy_ = true;
  Action action(Ticket(*this, ++issued_));
  notifyListeners();
  return action;
}

// Once answer 2 has landed, answer 1 is refused because 1 < 2.
bool ScreenModel::apply(const Ticket& ticket) {
  if (stale(ticket)) return false;
  applied_ = ticket.seq_;
  return true;
}

void ScreenModel::showError(const std::string& text) const {
  if (mounted() && showError_) showError_(text);
}

// A moved-from Action has owns_ false, so handing it on does not free the flag early.
ScreenModel::Action::~Action() {
  if (!owns_ || !ticket_.alive()) return;
  ticket_.screen_->busy_ = false;
  ticket_.screen_->notifyListeners();
}

void ScreenModel::Action::fail(std::exception_ptr error, std::string_view ownText) {
  fail(screenFailureText(std::move(error), ownText));
}

void ScreenModel::Action::fail(const std::string& text) {
  if (!ticket_.alive() || ticket_.screen_->stale(ticket_)) return;
  // The sink may close the page: keep a copy.
  auto sink = ticket_.screen_->showError_;
  if (sink) sink(text);
}

}  // namespace talvero
