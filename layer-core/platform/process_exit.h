#pragma once

namespace quib {

// Ends the process at once with the code: no destructor, exit handler or buffer flush runs.
[[noreturn]] void exit_process(int code);

}  // namespace quib
