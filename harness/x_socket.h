// Where the X servers of this machine listen: the socket file in /tmp/.X11-unix and, on Linux,
// the abstract address of the same name, which clients try first.
#pragma once

#include <string>

constexpr const char* kXSocketDirectory = "/tmp/.X11-unix";

// The socket file of display number, and the name of its abstract address.
std::string xSocketName(int number);

// A socket bound to the abstract address of display number, as X servers on Linux bind it beside
// the file, or -1 when something holds that address already. X servers skip such a number.
int bindAbstractXSocket(int number);
