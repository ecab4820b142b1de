/*
 * Reports a broken invariant with its file and line on stderr, flushes so abort cannot lose it,
 * then aborts.
 */
#include "layer-core/base/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace quib {

void invariant_failed(std::string_view message, std::source_location where) {
  std::fprintf(stderr, "internal error: %.*s (%s:%u)\n", static_cast<int>(message.size()),
               message.data(), where.file_name(), static_cast<unsigned>(where.line()));
  std::fflush(stderr);
  std::abort();
}

}  // namespace quib
