#pragma once

#include "QuilPlatform/NetworkPath.h"

namespace quil::netlink {

// Reads the path through the rtnetlink socket `fd` (links, addresses and
// default routes, dumped one after another). Throws PlatformError on a socket error.
NetworkPath readPath(int fd);

// A fresh NETLINK_ROUTE socket, subscribed to `groups` (0: none). Throws PlatformError.
int openSocket(unsigned groups);

} // namespace quil::netlink
