#include "quib_photo_reader/driver/import_from_input.h"

#include "quib_photo_reader/driver/photo_formats.h"
#include "quib_photo_reader/driver/photo_magic.h"

namespace quib {

Result<PhotoImport> import_from_input(BufferedReader input, const PhotoDecoderArguments& arguments,
                                      const CancelFlag& cancel) {
  TRY(check_cancelled(cancel));
  PhotoMagic magic = TRY(read_magic(input));
  ImportLimits limits = import_limits_from_arguments(arguments);
  const PhotoFormat* format = recognise_photo_format(magic);
  if (!format) return fail("Supported photo formats: " + supported_format_list());
  return format->import(ImportRequest{
      .input = std::move(input), .arguments = arguments, .limits = limits, .cancel = cancel});
}

}  // namespace quib
