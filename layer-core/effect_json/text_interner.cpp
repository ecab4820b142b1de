#include "layer-core/effect_json/text_interner.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace quib {
namespace {

// The first table has a slot for about every 64 bytes of the document, which lets the
// built-in packages intern without growing, within these bounds.
constexpr std::size_t kBytesPerFirstSlot = 64;
constexpr std::size_t kFirstSlotsMin = 16;
constexpr std::size_t kFirstSlotsMax = 4096;

// FNV-1a: the texts are short (keys, units, labels), where it beats a block hash.
std::uint64_t text_hash(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325;
  for (char c : text) hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001b3;
  return hash;
}

}  // namespace

TextInterner::TextInterner(std::size_t document_bytes)
    : first_slot_count_(std::bit_ceil(
          std::clamp(document_bytes / kBytesPerFirstSlot, kFirstSlotsMin, kFirstSlotsMax))) {}

SharedText TextInterner::intern(std::string_view text) {
  if (text.empty()) return {};
  if ((used_ + 1) * 2 > slots_.size()) grow();
  SharedText& slot = slots_[slot_of(text)];
  if (slot.empty()) {
    slot = SharedText(text);
    ++used_;
  }
  return slot;
}

// The slot holding these bytes, or the empty slot where they belong.
std::size_t TextInterner::slot_of(std::string_view text) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t index = text_hash(text) & mask;
  while (!slots_[index].empty() && slots_[index].view() != text) index = (index + 1) & mask;
  return index;
}

void TextInterner::grow() {
  std::vector<SharedText> old = std::exchange(slots_, {});
  slots_.resize(old.empty() ? first_slot_count_ : old.size() * 2);
  for (SharedText& text : old)
    if (!text.empty()) slots_[slot_of(text.view())] = std::move(text);
}

}  // namespace quib
