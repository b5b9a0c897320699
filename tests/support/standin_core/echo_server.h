// Loopback servers for proxy tests. EchoServer: each connection answers with
// "<name>|" followed by everything it receives, so a test can tell which
// server a tunnel reached. SilentServer: connections are accepted (into the
// kernel's backlog) and never answered.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace talvero::testsupport {

// A TCP socket bound to 127.0.0.1 on a port the system picks (stored in port).
inline int bindLoopback(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// A loopback port that nothing listens on (free when this was called).
inline int freeLoopbackPort() {
  int port = 0;
  close(bindLoopback(port));
  return port;
}

class SilentServer {
 public:
  SilentServer() : fd_(bindLoopback(port_)) { listen(fd_, 16); }
  ~SilentServer() { close(fd_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }

 private:
  int port_ = 0;
  int fd_ = -1;
};

class EchoServer {
 public:
  explicit EchoServer(std::string name) : name_(std::move(name)) {
    fd_ = bindLoopback(port_);
    listen(fd_, 16);
    thread_ = std::thread([this] {
      for (;;) {
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::thread([c, name = name_] {
          std::string prefix = name + "|";
          char buf[4096];
          for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;) {
            std::string chunk = prefix + std::string(buf, static_cast<size_t>(n));
            prefix.clear();
            if (write(c, chunk.data(), chunk.size()) < 0) break;
          }
          close(c);
        }).detach();
      }
    });
  }
  ~EchoServer() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  std::string name_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace talvero::testsupport
