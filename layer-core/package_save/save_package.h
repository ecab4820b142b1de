#pragma once

#include <optional>
#include <span>

#include "layer-core/artwork/output.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/shared_bytes.h"
#include "layer-core/drawing_publication/capture.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_save/package_plan.h"

namespace quib {

inline constexpr char kCaptureOfOtherDrawing[] = "Capture belongs to a different drawing";
inline constexpr char kWaitForEditBeforeSaving[] = "Wait for the current edit before saving";
inline constexpr char kMissingAuthoredType[] = "Missing authored type";
inline constexpr char kMissingAuthoredRoot[] = "Missing authored root";
inline constexpr char kMissingCapturedOutput[] = "Missing captured output";

// A preview the caller rendered for a capture, handed to the save that may include it.
struct PreviewRendition {
  // The capture context the preview was rendered for; null when no preview was supplied.
  EffectPhases context_pairs;
  float context_value = 0;
  SharedBytes png;
  // Carried into the plan unchanged; never written into the package.
  SharedBytes companion;
  PreviewSize size;
  // The identifying fields of the capture the preview was made from.
  CaptureKey capture_key{};
};

// Plans the package of a captured drawing on the calling thread, writing nothing: encodes
// its records and resources, admits a copy of it again, decides whether the preview
// belongs to this capture, lays out the tile pack, writes the manifest and reads it back.
// The preview, when given, is kept in the plan or dropped.
Result<PackagePlan> save_package(const Capture& capture, std::optional<PreviewRendition> preview,
                                 const CancelFlag& cancel);

// Every record's "type" is a string ("Missing authored type"); a record of a registered kind
// may be written into a package. Records of unknown kinds pass.
Status check_record_kinds(std::span<const PackageJson> records);

// Whether the captured default output (null when its slot is empty) was rendered with the
// preview's context: the same value and the same phases in the same order, floats compared
// as floats.
bool record_matches(const Output* output, const EffectPhases& pairs, float value);

}  // namespace quib
