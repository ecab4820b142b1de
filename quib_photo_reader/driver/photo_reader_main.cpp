#include "quib_photo_reader/driver/photo_reader_main.h"

#include <cstdio>
#include <cstdlib>

namespace quib {

void photo_reader_main(int, char**) {
  std::fputs("Photo reading is not available yet\n", stderr);
  std::_Exit(1);
}

}  // namespace quib
