/*
 * Carries byte messages between two ends in one process, running both delivery and reply from
 * callbacks queued on the GLib default main context. A queued message holds its sender's State
 * only weakly, so an end may be destroyed while messages wait. The handler is looked up at
 * delivery, not when send is called, and receives a Responder that passes on one answer at most.
 * Each State's lock guards its handlers and peer link and is not held while a handler runs.
 */
#include "engine/messenger.h"

#include <glib.h>

#include <exception>
#include <mutex>
#include <utility>

namespace talvero::engine {

struct BinaryMessenger::State {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<MessageHandler>> handlers;
  // Weak, as two paired states would otherwise keep each other alive.
  std::weak_ptr<State> peer;

  // The shared pointer keeps a handler alive through its call even if that call replaces or
  // removes it.
  std::shared_ptr<MessageHandler> handler(const std::string& channel) {
    std::lock_guard guard(lock);
    auto it = handlers.find(channel);
    return it == handlers.end() ? nullptr : it->second;
  }
};

namespace {

// Runs fn once on the default main context, later (never inside the caller).
void later(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(data);
        // An exception must not unwind through GLib's C frames.
        try {
          (*f)();
        } catch (const std::exception& e) {
          g_warning("channel callback failed: %s", e.what());
        } catch (...) {
          g_warning("channel callback failed");
        }
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

BinaryMessenger::Responder::Responder(Reply reply) : reply_(std::move(reply)) {
  if (!reply_) reply_ = [](std::optional<Bytes>) {};
}

// The explicit exchange guarantees that the moved-from object is empty, so its destructor sends no
// answer.
BinaryMessenger::Responder::Responder(Responder&& other) noexcept
    : reply_(std::exchange(other.reply_, nullptr)) {}

BinaryMessenger::Responder& BinaryMessenger::Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (reply_) respond(std::nullopt);
    reply_ = std::exchange(other.reply_, nullptr);
  }
  return *this;
}

BinaryMessenger::Responder::~Responder() {
  if (reply_) respond(std::nullopt);
}

void BinaryMessenger::Responder::respond(std::optional<Bytes> reply) {
  // Cleared before the call, so a nested or later respond finds nothing to send.
  Reply r = std::exchange(reply_, nullptr);
  if (r) r(std::move(reply));
}

BinaryMessenger::BinaryMessenger() : state_(std::make_shared<State>()) {}

BinaryMessenger::~BinaryMessenger() {
  std::shared_ptr<State> peer;
  {
    // The own lock is released before the peer's is taken, so two ends destroyed together cannot
    // block each other.
    std::lock_guard guard(state_->lock);
    peer = state_->peer.lock();
    state_->peer.reset();
  }
  if (peer) {
    std::lock_guard guard(peer->lock);
    // The peer may have been paired with another end since; that newer link must stay.
    if (peer->peer.lock() == state_) peer->peer.reset();
  }
}

void BinaryMessenger::pair(BinaryMessenger& a, BinaryMessenger& b) {
  // Takes both locks without risk of deadlock; a and b must be different objects.
  std::scoped_lock guard(a.state_->lock, b.state_->lock);
  a.state_->peer = b.state_;
  b.state_->peer = a.state_;
}

void BinaryMessenger::setMessageHandler(const std::string& channel, MessageHandler handler) {
  std::lock_guard guard(state_->lock);
  if (handler) {
    state_->handlers[channel] = std::make_shared<MessageHandler>(std::move(handler));
  } else {
    state_->handlers.erase(channel);
  }
}

void BinaryMessenger::send(const std::string& channel, Bytes message, Reply onReply) {
  std::weak_ptr<State> self = state_;
  later([self, channel, message = std::move(message), onReply = std::move(onReply)]() mutable {
    std::shared_ptr<MessageHandler> handler;
    if (auto me = self.lock()) {
      std::shared_ptr<State> peer;
      {
        std::lock_guard guard(me->lock);
        peer = me->peer.lock();
      }
      if (peer) handler = peer->handler(channel);
      if (!handler) handler = me->handler(channel);
    }
    // The reply reaches the sender later, as a copy.
    Reply reply = [onReply = std::move(onReply)](std::optional<Bytes> answer) {
      if (!onReply) return;
      later([onReply, answer = std::move(answer)]() { onReply(answer); });
    };
    if (!handler) {
      reply(std::nullopt);
      return;
    }
    (*handler)(std::move(message), Responder(std::move(reply)));
  });
}

BinaryMessenger& messenger() {
  // Pairing happens on the first call here; until then the platform end has no peer. Neither end
  // is ever deleted, so both stay usable during static destruction.
  static BinaryMessenger* app = [] {
    auto* a = new BinaryMessenger();
    BinaryMessenger::pair(*a, platformMessenger());
    return a;
  }();
  return *app;
}

BinaryMessenger& platformMessenger() {
  static BinaryMessenger* platform = new BinaryMessenger();
  return *platform;
}

}  // namespace talvero::engine
