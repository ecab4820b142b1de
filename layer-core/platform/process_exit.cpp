#include "layer-core/platform/process_exit.h"

#include <unistd.h>

namespace quib {

void exit_process(int code) {
  _exit(code);
}

}  // namespace quib
