/*
 * Ignoring SIGPIPE makes writes to a closed pipe fail with EPIPE.
 */
#include "layer-core/platform/signals.h"

#include <csignal>

namespace quib {

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace quib
