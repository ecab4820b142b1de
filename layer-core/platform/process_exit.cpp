/*
 * `_exit` ends the process at once, bypassing C++ teardown.
 */
#include "layer-core/platform/process_exit.h"

#include <unistd.h>

#include <cstdlib>

namespace quib {

void exit_process(int code) {
  _exit(code);
  std::exit(code);
}

}  // namespace quib
