/*
 * Runs a small HTTP proxy on a loopback port that accepts CONNECT requests and relays bytes to the
 * requested host. An acceptor thread hands each connection to a worker thread, which reads the
 * request head, records the target, connects to it and copies data both ways until one side ends.
 * The mutex guards the list of open sockets and the recorded targets, which the threads and the
 * caller share. The destructor stops the acceptor first, then shuts the open sockets down to wake
 * the workers, and joins them.
 */
#include "tests/support/connect_proxy/connect_proxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace talvero::testsupport {

namespace {

bool sendAll(int fd, const char* data, size_t size) {
  // send() may take only part of the data. MSG_NOSIGNAL turns a closed peer into an error return
  // instead of a SIGPIPE that would end the process.
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int connectTo(const std::string& host, const std::string& port) {
  std::string target = host;
  // The suffix is 10 characters long, so "a.localhost" passes with 11. Brackets around an IPv6
  // address are removed next: "[::1]" becomes "::1".
  if (target == "localhost" || (target.size() > 10 && target.ends_with(".localhost"))) target = "127.0.0.1";
  if (target.size() > 2 && target.front() == '[' && target.back() == ']') target = target.substr(1, target.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(target.c_str(), port.c_str(), &hints, &result) != 0) return -1;
  int fd = -1;
  for (addrinfo* ai = result; ai; ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) break;
    ::close(fd);
    fd = -1;
  }
  freeaddrinfo(result);
  return fd;
}

}  // namespace

ConnectProxy::ConnectProxy() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("connect proxy: socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname() reads back.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listener_);
    throw std::runtime_error("connect proxy: listen");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  // Once the acceptor is joined, workers_ no longer changes and needs no lock. The mutex is
  // released before the workers are joined, because they take it to close their sockets.
  acceptor_.join();
  ::close(listener_);
  {
    std::lock_guard lock(mutex_);
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& worker : workers_) worker.join();
}

std::vector<std::string> ConnectProxy::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void ConnectProxy::acceptLoop() {
  while (!stopping_) {
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(client);
      return;
    }
    sockets_.push_back(client);
    workers_.emplace_back([this, client] { serve(client); });
  }
}

void ConnectProxy::serve(int client) {
  // Removal and close happen under one lock, so the destructor cannot shut down a descriptor
  // number that is already in use for something else.
  auto forget = [this](int fd) {
    std::lock_guard lock(mutex_);
    sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), fd), sockets_.end());
    ::close(fd);
  };
  // The request head, up to the blank line.
  std::string head;
  char c;
  // One byte at a time, so bytes the client sends after the blank line stay unread for the tunnel.
  while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = ::recv(client, &c, 1, 0);
    if (n <= 0) {
      forget(client);
      return;
    }
    head.push_back(c);
  }
  std::string line = head.substr(0, head.find("\r\n"));
  const std::string kConnect = "CONNECT ";
  size_t space = line.find(' ', kConnect.size());
  // The last colon before the space splits the target: "CONNECT [::1]:443 HTTP/1.1" gives host
  // "[::1]" and port "443".
  size_t colon = line.rfind(':', space);
  if (line.compare(0, kConnect.size(), kConnect) != 0 || space == std::string::npos || colon == std::string::npos ||
      colon < kConnect.size()) {
    const char* bad = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    sendAll(client, bad, std::char_traits<char>::length(bad));
    forget(client);
    return;
  }
  std::string host = line.substr(kConnect.size(), colon - kConnect.size());
  std::string port = line.substr(colon + 1, space - colon - 1);
  {
    // Recorded before the connection attempt, so unreachable targets are listed too.
    std::lock_guard lock(mutex_);
    targets_.push_back(host + ":" + port);
  }
  int upstream = connectTo(host, port);
  if (upstream < 0) {
    const char* bad = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    sendAll(client, bad, std::char_traits<char>::length(bad));
    forget(client);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    sockets_.push_back(upstream);
  }
  tunnels_++;
  const char* ok = "HTTP/1.1 200 Connection established\r\n\r\n";
  if (sendAll(client, ok, std::char_traits<char>::length(ok))) {
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    char buffer[16384];
    bool open = true;
    while (open && !stopping_) {
      // The 200 ms limit lets an idle tunnel notice stopping_.
      if (::poll(fds, 2, 200) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2 && open; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
        if (n <= 0 || !sendAll(fds[1 - i].fd, buffer, static_cast<size_t>(n))) open = false;
      }
    }
  }
  forget(upstream);
  forget(client);
}

}  // namespace talvero::testsupport
