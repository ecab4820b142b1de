/*
 * Peeks at the input's first eight bytes without consuming them; an input shorter than eight bytes
 * fails at the exact read.
 */
#include "quib_photo_reader/driver/photo_magic.h"

namespace quib {

Result<PhotoMagic> read_magic(BufferedReader& input) {
  std::uint64_t start = TRY(input.logical_position());
  PhotoMagic magic;
  TRY(input.read_exact(magic));
  TRY(input.seek(SeekOrigin::Start, static_cast<std::int64_t>(start)));
  input.discard_buffer();
  return magic;
}

}  // namespace quib
