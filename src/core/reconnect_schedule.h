// How long the player waits before opening a lost stream again.
#pragma once

#include <chrono>

namespace kavro {

// The wait before the attempt numbered `attempt` (0 for the first after the loss).
// Short at first, since most losses are a server restarting or a brief network
// drop, then backing off to a cap so a dead server is not hammered.
std::chrono::milliseconds ReconnectDelay(int attempt);

}  // namespace kavro
