#pragma once

#include <array>
#include <variant>
#include <vector>

#include "layer-photo/icc/icc_transform.h"
#include "layer-photo/icc/matrix_shaper_converter.h"
#include "layer-core/base/result.h"
#include "layer-core/color/working_space.h"
#include "layer-core/raster/color_description.h"

namespace quib {

using Matrix3f = std::array<std::array<float, 3>, 3>;

// Kind 0: an HDR source in a named working space.
struct LinearMatrixPlan {
  Matrix3f matrix;
  bool same_space = false;
};

// Kind 1: an SDR source in a named working space; one decoded value per code value.
struct NamedTablePlan {
  std::vector<float> decode_table;
  Matrix3f matrix;
  bool same_space = false;
};

// Kind 2: an SDR matrix-shaper profile; the source's three curves per code value
// (red, green, blue interleaved) and the converter's matrix to the linear document space.
struct MatrixShaperPlan {
  std::vector<float> decode_table;
  Matrix3 matrix;
};

// Kinds 3, 4 and 5: a transform of the engine for RGB, gray and CMYK sources.
struct EngineRgbPlan {
  IccTransform transform;
};
struct EngineGrayPlan {
  IccTransform transform;
};
struct EngineCmykPlan {
  IccTransform transform;
};

// How a source's samples become linear values of the document working space; the index
// of the conversion is the plan's kind.
struct SourceConversionPlan {
  ColorDescription description;
  std::variant<LinearMatrixPlan, NamedTablePlan, MatrixShaperPlan, EngineRgbPlan, EngineGrayPlan,
               EngineCmykPlan>
      conversion;
};

Result<SourceConversionPlan> plan_source_conversion(const ColorDescription& description,
                                                    WorkingSpace document_space,
                                                    bool black_point_compensation,
                                                    RenderingIntent intent);

// The profile branch: the source's profile (or its working space's named profile) to the
// linear profile of the document space.
Result<SourceConversionPlan> plan_icc_source_conversion(const ColorDescription& description,
                                                        WorkingSpace document_space,
                                                        RenderingIntent intent);

}  // namespace quib
