#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "layer-core/artwork/coverage_source.h"
#include "layer-core/artwork/pending_edits.h"
#include "layer-core/authored/extent.h"
#include "layer-core/effect_model/paper_source.h"
#include "layer-core/effect_parts/gradient_definition.h"
#include "layer-core/effect_parts/gradient_geometry.h"
#include "layer-core/projective/affine.h"
#include "layer-core/projective/image_affine.h"
#include "layer-core/projective/mesh_warp.h"
#include "layer-core/projective/projective_matrix.h"
#include "layer-core/selection/selection.h"

namespace quib {

struct Drawing;

// A paper texture placed on the canvas.
struct PlacedPaper {
  PaperSource source;
  ImageAffine placement;
};

// The paper texture an operation paints through, if any, and its scale.
struct PaperTextureReference {
  std::shared_ptr<const PlacedPaper> paper;
  float scale = 0;
};

// What a nested-drawing operation picks from its drawing.
struct NestedSelector {
  struct Nothing {
    bool operator==(const Nothing&) const = default;
  };
  struct List {
    std::shared_ptr<const std::vector<std::uint32_t>> values;
    bool operator==(const List& other) const;
  };
  struct Pair {
    std::array<std::uint32_t, 2> values{};
    bool operator==(const Pair&) const = default;
  };
  struct One {
    std::uint32_t value = 0;
    bool operator==(const One&) const = default;
  };

  // The tags 0 to 3.
  std::variant<Nothing, List, Pair, One> variant;

  bool operator==(const NestedSelector&) const = default;
};

// The ten kinds of edit in progress, in the order of their variant numbers 0 to 9. An
// operation's stored kind code is the variant number plus 2, except for the transform,
// whose code is its `projective` byte (0 affine, 1 projective).
struct OperationKind {
  // 0: an edit with a mode byte. No member initializer, so that the variant (and with it an
  // operation) can be default-constructed inside this class; the variant value-initializes it.
  struct ModeEdit {
    std::uint8_t mode;
  };
  // 1: the one kind whose own coverage may hold edits in progress.
  struct NestingEdit {};
  // 2: an edit without parameters.
  struct PlainEdit {};
  // 3: an edit with a mode byte; mode 1 is refused inside a coverage.
  struct MaskModeEdit {
    std::uint8_t mode = 0;
  };
  // 4: a transform of pixels: a matrix, a perspective read when `projective` is set, and an
  // optional mesh warp.
  struct Transform {
    std::uint8_t projective = 0;
    ProjectiveMatrix perspective;
    std::shared_ptr<const MeshWarp> mesh;
    ProjectiveMatrix matrix;
    // How far the resampling filter reaches, in pixels; 0 counts as 1.
    std::uint8_t margin = 0;
    std::uint8_t extra = 0;
  };
  // 5: a gradient placement.
  struct GradientPlacementEdit {
    GradientPlacement placement;
  };
  // 6: a colour fill through an optional shape and a paper texture.
  struct TextureFill {
    std::optional<Selection> shape;
    PaperTextureReference texture;
    std::array<float, 4> color{};
  };
  // 7: a gradient painted from `start` to `end` through a paper texture.
  struct GradientFill {
    GradientDefinition gradient;
    PaperTextureReference texture;
    std::array<float, 2> start{};
    std::array<float, 2> end{};
    float opacity = 1;
  };
  // 8: a nested drawing with a selector and two values.
  struct NestedDrawing {
    std::shared_ptr<const Drawing> drawing;
    NestedSelector selector;
    std::array<float, 2> values{};
  };
  // 9: the same with a further value.
  struct CountedNestedDrawing {
    NestedDrawing nested;
    std::uint32_t count = 0;
  };

  std::variant<ModeEdit, NestingEdit, PlainEdit, MaskModeEdit, Transform, GradientPlacementEdit, TextureFill,
               GradientFill, NestedDrawing, CountedNestedDrawing>
      variant;
};

// The stored kind code of an operation kind: 0 or 1 for a transform, the variant number
// plus 2 for every other kind.
std::uint32_t operation_kind_code(const OperationKind& kind);

// One edit in progress on a paint or coverage source.
struct PaintOperation {
  OperationKind op;
  // The edit's own coverage.
  CoverageSource coverage;
  // The selection the edit is limited to.
  std::optional<Selection> selection;
  // The offset of the edit's coverage.
  PixelOffset offset;
  std::uint32_t coverage_target = 0;
  std::array<std::uint8_t, 3> flags{};
  std::uint32_t coverage_use = 0;
  // Where the edit lies in its target.
  Affine placement;
};

// Whether a list holds edits in progress (a null list holds none).
bool has_pending_edits(const PendingEdits& edits);

}  // namespace quib
