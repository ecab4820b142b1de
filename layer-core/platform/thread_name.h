#pragma once

#include <string>
#include <thread>

namespace quib {

// Gives the thread the name the system shows for it (at most 15 bytes are kept).
void name_thread(std::thread& thread, const std::string& name);

}  // namespace quib
