/*
 * Keeps the page's contacts and load state, and runs card actions only while mounted. Loads go
 * through runLoad, which gets the callback that replaces the contacts as a whole.
 */
#include "app/store/support/support_view_model.h"

#include "app/store/support/support_texts.h"

namespace talvero {

SupportViewModel::SupportViewModel(SupportRepository repository, SupportActionsHost host)
    : repository_(repository), host_(std::move(host)) {
  // The page's sinks only while it is mounted.
  auto guard = [life = life()](std::function<void(const std::string&)> sink) {
    // The check runs at call time, not when wrapped: tap hands a copy of the host to its
    // coroutine, and a link that fails after the page has gone must not reach its snack bar.
    return [life, sink = std::move(sink)](const std::string& text) {
      if (life.alive() && sink) sink(text);
    };
  };
  host_.copyText = guard(std::move(host_.copyText));
  host_.showSnack = guard(std::move(host_.showSnack));
}

SupportViewModel::~SupportViewModel() { dispose(); }

Task<void> SupportViewModel::loadSupport() {
  SupportRepository repository = repository_;
  co_await runLoad(load_, false, repository.fetchSupport(), support_text::kLoadFailed,
                   [this](std::vector<SupportContact> contacts) { contacts_ = std::move(contacts); });
}

Task<void> SupportViewModel::tap(SupportContact contact) {
  if (!mounted()) co_return;
  co_await tapSupportContact(std::move(contact), host_);
}

void SupportViewModel::copy(const std::string& value) {
  if (mounted()) copySupportValue(value, host_);
}

}  // namespace talvero
