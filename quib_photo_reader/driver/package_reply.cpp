/*
 * Builds the package plan from a capture, then streams the status byte and the package archive to
 * the output.
 */
#include "quib_photo_reader/driver/package_reply.h"

#include "layer-core/package_save/pack_reader.h"
#include "layer-core/package_save/package_archive.h"
#include "layer-core/package_save/save_package.h"

namespace quib {

Status write_package_output(const PackagePlan& plan, BufferedWriter& output, const CancelFlag& cancel) {
  PackReader pack_reader = new_pack_reader(plan, cancel);
  return write_package_archive(plan, output, cancel, pack_reader);
}

Status write_package_reply(const Capture& capture, std::uint8_t status, BufferedWriter& output,
                           const CancelFlag& cancel) {
  // The plan is made first, so a failed plan leaves the output untouched and no status byte is
  // written.
  PackagePlan plan = TRY(save_package(capture, std::nullopt, cancel));
  TRY(output.write_all({&status, 1}));
  return write_package_output(plan, output, cancel);
}

}  // namespace quib
