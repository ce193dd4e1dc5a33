// Listening sockets on the loopback interface, for tests that play a server by hand.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tonvika::test {

// A socket listening on a free loopback port with the given queue; `address` is where it
// listens.
inline int listenOnLoopback(int backlog, sockaddr_in& address) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, backlog);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  return listener;
}

}  // namespace tonvika::test
