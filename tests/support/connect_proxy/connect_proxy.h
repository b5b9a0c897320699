// A small HTTP CONNECT proxy on 127.0.0.1 for tests: it opens one tunnel per
// CONNECT request (names ending in ".localhost" go to 127.0.0.1) and counts
// the tunnels. Runs on its own threads; every method is thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talvero::testsupport {

class ConnectProxy {
 public:
  ConnectProxy();  // listens on a free port
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  uint16_t port() const { return port_; }
  // Tunnels opened so far.
  int tunnels() const { return tunnels_.load(); }
  // The targets ("host:port") of the CONNECT requests, oldest first.
  std::vector<std::string> targets() const;

 private:
  void acceptLoop();
  void serve(int client);

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> tunnels_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  std::vector<int> sockets_;  // open client and upstream sockets
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace talvero::testsupport
