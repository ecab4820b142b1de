#pragma once

namespace quib {

// A reader of our output that has gone away makes writes fail with an error instead of
// ending the process with a signal.
void ignore_broken_pipe();

}  // namespace quib
