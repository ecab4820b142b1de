/*
 * Names a thread as system tools show it, cut to 15 bytes.
 */
#include "layer-core/platform/thread_name.h"

#include <pthread.h>

namespace quib {

void name_thread(std::thread& thread, const std::string& name) {
  pthread_setname_np(thread.native_handle(), name.substr(0, 15).c_str());
}

}  // namespace quib
