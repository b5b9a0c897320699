// A TCP echo server on 127.0.0.1 for proxy tests: each connection answers
// with "<name>|" followed by everything it receives, so a test can tell which
// server a tunnel reached.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace talvero::testsupport {

class EchoServer {
 public:
  explicit EchoServer(std::string name) : name_(std::move(name)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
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
