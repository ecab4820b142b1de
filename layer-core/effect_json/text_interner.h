#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "layer-core/effect_json/shared_text.h"

namespace quib {

// Gives equal texts read from one document one shared copy: a package repeats the same
// parameter keys, units, labels and module names many times, and each copy would be an
// allocation of its own.
class TextInterner {
 public:
  // For a document of this many bytes; the table is made on the first text.
  explicit TextInterner(std::size_t document_bytes);

  // The shared text with these bytes, made on their first occurrence.
  SharedText intern(std::string_view text);

 private:
  std::size_t slot_of(std::string_view text) const;
  void grow();

  // Open addressing over a power-of-two number of slots; an empty slot is unused (the empty
  // text is never stored).
  std::size_t first_slot_count_;
  std::vector<SharedText> slots_;
  std::size_t used_ = 0;
};

}  // namespace quib
