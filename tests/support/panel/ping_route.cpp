/*
 * Answers GET /ping after a delay read afresh for each request, so setDelay() affects later
 * requests without registering the route again.
 */
#include "tests/support/panel/ping_route.h"

namespace talvero::testsupport {

PingRoute::PingRoute(FakePanel& panel, std::chrono::milliseconds delay)
    : delayMs_(std::make_shared<std::atomic<long long>>(delay.count())) {
  // The handler shares ownership, so the value outlives this object.
  auto delayMs = delayMs_;
  panel.onApi("GET", "/ping", FakePanel::Handler([delayMs](const RecordedRequest&) {
                return Answer::json(200, {{"ok", true}}).after(std::chrono::milliseconds(delayMs->load()));
              }));
}

void PingRoute::setDelay(std::chrono::milliseconds delay) { delayMs_->store(delay.count()); }

}  // namespace talvero::testsupport
