// A relay between X clients and a private X server, which can cut the clients' requests short
// while the server's side of each connection stays open.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Listens where an X server of its own display number would, on the abstract address of the
// lowest number free on this machine, and forwards each connection byte for byte, both ways, to
// the server's socket, on a thread of its own.
class XRelay {
 public:
  // serverName: the display to forward to, a local one (":N", as a PrivateDisplay names it).
  explicit XRelay(const std::string& serverName);
  ~XRelay();
  XRelay(const XRelay&) = delete;
  XRelay& operator=(const XRelay&) = delete;

  // The display name that reaches the server through this relay, e.g. ":7".
  const std::string& name() const { return name_; }
  // From now on a write by any client connected so far fails with EPIPE, or raises SIGPIPE in a
  // client that does not ignore it. Nothing a client can read tells it so: what it sent before
  // still reaches the server, and the server's replies and events still reach it. So the loss
  // shows first in a write, whenever the client makes its next one.
  void cutRequests();

 private:
  struct Link {
    int client;
    int server;
    bool cut = false;
    // Cut, and everything the client sent before the cut passed on.
    bool drained = false;
  };

  void run();
  void acceptClient();
  // Passes on what the link's ends have for each other; false once the link is over.
  bool pass(Link& link, short clientEvents, short serverEvents);

  std::string name_;
  std::string serverPath_;
  int listener_ = -1;
  // Closed by the destructor, which wakes the thread to end.
  int stopRead_ = -1;
  int stopWrite_ = -1;
  std::mutex mutex_;
  std::vector<Link> links_;
  std::thread thread_;
};
