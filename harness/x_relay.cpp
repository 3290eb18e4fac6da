// Accepts the relay's clients and passes their bytes to and from the X server.
#include "x_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "x_socket.h"

namespace {

// Well beyond the display numbers that the tests' servers take at once.
constexpr int kHighestDisplayNumber = 1000;

// The whole of data to fd, or false. MSG_NOSIGNAL: a client that has died must end its link,
// not this process by SIGPIPE.
bool sendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

enum class Passed : std::uint8_t { some, end, failed };

// One read's worth from one end passed to the other. Called only for an end that poll has
// found readable, so the read does not block, though the relay's lock is held.
Passed passChunk(int from, int to) {
  char buffer[1 << 16];
  // NOLINTNEXTLINE(clang-analyzer-unix.BlockInCriticalSection)
  const ssize_t got = recv(from, buffer, sizeof buffer, 0);
  if (got < 0 && errno == EINTR) return Passed::some;
  if (got == 0) return Passed::end;
  if (got < 0 || !sendAll(to, buffer, static_cast<size_t>(got))) return Passed::failed;
  return Passed::some;
}

int connectTo(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

XRelay::XRelay(const std::string& serverName) {
  if (serverName.size() < 2 || serverName[0] != ':') {
    throw std::invalid_argument("not a local display: " + serverName);
  }
  serverPath_ = xSocketName(std::stoi(serverName.substr(1)));
  for (int number = 0; number <= kHighestDisplayNumber && listener_ < 0; ++number) {
    listener_ = bindAbstractXSocket(number);
    if (listener_ >= 0) name_ = ":" + std::to_string(number);
  }
  if (listener_ < 0) throw std::runtime_error("no free X display number for the relay");
  int stop[2];
  if (listen(listener_, 8) != 0 || pipe2(stop, O_CLOEXEC) != 0) {
    close(listener_);
    throw std::runtime_error(std::string("relay socket: ") + std::strerror(errno));
  }
  stopRead_ = stop[0];
  stopWrite_ = stop[1];
  thread_ = std::thread([this] { run(); });
}

XRelay::~XRelay() {
  close(stopWrite_);
  thread_.join();
  close(stopRead_);
  close(listener_);
  for (const Link& link : links_) {
    close(link.client);
    close(link.server);
  }
}

void XRelay::cutRequests() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The client's own socket is left with its sending side shut, which makes its writes fail at
  // once; what it wrote before stays queued here for the thread to pass on.
  for (Link& link : links_) {
    shutdown(link.client, SHUT_RD);
    link.cut = true;
  }
}

void XRelay::run() {
  std::vector<pollfd> polled;
  while (true) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      polled = {{stopRead_, POLLIN, 0}, {listener_, POLLIN, 0}};
      for (const Link& link : links_) {
        polled.push_back({link.client, static_cast<short>(link.drained ? 0 : POLLIN), 0});
        polled.push_back({link.server, POLLIN, 0});
      }
    }
    if (poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (polled[0].revents != 0) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < links_.size(); ++i) {
      Link& link = links_[i];
      if (!pass(link, polled[2 + 2 * i].revents, polled[3 + 2 * i].revents)) {
        close(link.client);
        close(link.server);
        link.client = -1;
      }
    }
    links_.erase(std::remove_if(links_.begin(), links_.end(),
                                [](const Link& link) { return link.client < 0; }),
                 links_.end());
    if (polled[1].revents != 0) acceptClient();
  }
}

void XRelay::acceptClient() {
  const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  const int server = connectTo(serverPath_);
  if (server < 0) {
    // The client reads the end of its connection, as from a server that refused it.
    close(client);
    return;
  }
  links_.push_back({client, server});
}

bool XRelay::pass(Link& link, short clientEvents, short serverEvents) {
  if (serverEvents != 0 && passChunk(link.server, link.client) != Passed::some) return false;
  if (clientEvents == 0) return true;
  // Polled for nothing but its end: the client has gone.
  if (link.drained) return false;
  const Passed passed = passChunk(link.client, link.server);
  if (passed == Passed::some) return true;
  // A cut client's end of requests is not passed on: to the server the connection stays open,
  // so that nothing comes back for the client to read.
  if (passed == Passed::end && link.cut) {
    link.drained = true;
    return true;
  }
  return false;
}
