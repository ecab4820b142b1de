#include "quib_photo_reader/driver/package_reply.h"

namespace quib {

Status write_package_reply(const Capture&, std::uint8_t, BufferedWriter&, const CancelFlag&) {
  return fail("Package save is not available yet");
}

}  // namespace quib
