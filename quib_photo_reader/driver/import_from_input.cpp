#include "quib_photo_reader/driver/import_from_input.h"

#include "layer-core/raster/source_builder.h"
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
  take_undelivered_source_refusal();
  Result<PhotoImport> imported = format->import(ImportRequest{
      .input = std::move(input), .arguments = arguments, .limits = limits, .cancel = cancel});
  // A source builder that refused a band only after the importer had gone on: its refusal is
  // the import's outcome, as it would have been had the band been refused at its cut.
  if (std::optional<std::string> refusal = take_undelivered_source_refusal()) return fail(std::move(*refusal));
  return imported;
}

}  // namespace quib
