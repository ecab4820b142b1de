#pragma once

#include "layer-photo/icc/icc_tag_fields.h"
#include "layer-core/base/result.h"

namespace quib {

// Checks the tables the colour engine reads when it builds a transform from a profile, as it
// reads them: the lookup tables of the device to the connection space (A2B0 to A2B2) and
// the float pipelines (D2B0 to D2B3). The engine reads a table's parts from wherever their
// offsets lead in the whole profile, not only inside the tag, and allocates a grid before it
// reads its data; so a grid must stay within the engine's lookup-table limit where the
// engine finds it, and its data must be there. A float pipeline is walked in full
// (check_multi_process_elements). A refusal is the engine's description.
// Profile bytes whose tag table the engine has read, so it has at most 100 entries.
Status check_source_tables(IccBytes profile);

}  // namespace quib
