#pragma once

namespace quib {

// The whole life of the worker process; ends the process with its exit code.
[[noreturn]] void photo_reader_main(int argc, char** argv);

}  // namespace quib
