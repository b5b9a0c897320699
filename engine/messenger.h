// Named binary channels within the process. Messages and replies are
// delivered as copies, always later on the GLib default main context.
//
// A messenger is one end of a connection. Two paired ends (the application's
// messenger() and the runner's platformMessenger()) deliver each other's
// messages, so one channel name can carry calls both ways. A message goes to
// the peer's handler for the channel; when the peer has none (or there is no
// peer, as with an instance a test creates) it goes to this end's own handler;
// with no handler at all the reply is empty.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/value.h"

namespace talvero::engine {

class BinaryMessenger {
 public:
  using Reply = std::function<void(std::optional<Bytes>)>;

  // Answers one message. Move-only; a second answer is ignored; destroyed
  // without an answer it sends the empty reply.
  class Responder {
   public:
    Responder() = default;
    explicit Responder(Reply reply);
    Responder(Responder&& other) noexcept;
    Responder& operator=(Responder&& other) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    void respond(std::optional<Bytes> reply);

   private:
    Reply reply_;
  };

  using MessageHandler = std::function<void(Bytes message, Responder)>;

  BinaryMessenger();
  ~BinaryMessenger();
  BinaryMessenger(const BinaryMessenger&) = delete;
  BinaryMessenger& operator=(const BinaryMessenger&) = delete;

  // An empty handler removes the channel's handler.
  void setMessageHandler(const std::string& channel, MessageHandler handler);
  // A channel without a handler answers with the empty reply.
  void send(const std::string& channel, Bytes message, Reply onReply = {});

  // Connects two ends (each drops any earlier peer). Unpaired on destruction.
  static void pair(BinaryMessenger& a, BinaryMessenger& b);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The process-wide messenger of the application (AppHost::messenger).
BinaryMessenger& messenger();
// Its peer: the end the runner and the platform code use.
BinaryMessenger& platformMessenger();

}  // namespace talvero::engine
