/*
 * Deduplicates buffer reports in an open-addressed hash table with linear probing. entries_ keeps
 * each key's record in first-report order, and index_ maps hash slots to entry positions plus one.
 * The index is resized before any insertion that would fill more than half of it, so every probe
 * in slot_of reaches an empty slot. Rebuilding only rewrites the index; entries never move.
 */
#include "layer-core/memory/buffer_record_map.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "layer-core/base/invariant.h"

namespace quib {
namespace {

constexpr std::size_t kSmallestIndex = 16;

// splitmix64's finaliser over the identity with the kind folded into the top byte.
std::uint64_t hash_key(const BufferKey& key) {
  // Folding the kind in keeps equal identities of different kinds apart before mixing.
  std::uint64_t x = key.identity ^ (std::uint64_t{static_cast<std::uint8_t>(key.kind)} << 56);
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// The index stays at most half full.
std::size_t index_size_for(std::size_t records) {
  // For example, 20 records give bit_ceil(40) = 64 slots, and 5 records give the 16-slot minimum.
  return std::max(kSmallestIndex, std::bit_ceil(records * 2));
}

}  // namespace

std::size_t BufferRecordMap::slot_of(const BufferKey& key) const {
  std::size_t mask = index_.size() - 1;
  // The mask wraps the probe to the table start; the loop ends because the half-full rule always
  // leaves an empty slot.
  for (std::size_t slot = hash_key(key) & mask;; slot = (slot + 1) & mask) {
    std::uint32_t position = index_[slot];
    if (position == kEmpty || entries_[position - 1].key == key) return slot;
  }
}

void BufferRecordMap::rebuild_index(std::size_t slots) {
  index_.assign(slots, kEmpty);
  for (std::size_t i = 0; i < entries_.size(); ++i)
    index_[slot_of(entries_[i].key)] = static_cast<std::uint32_t>(i + 1);
}

void BufferRecordMap::reserve(std::size_t records) {
  entries_.reserve(records);
  if (index_size_for(records) > index_.size()) rebuild_index(index_size_for(records));
}

bool BufferRecordMap::report(const BufferKey& key, std::uint64_t bytes, bool marked) {
  // Grows before probing so that the slot found belongs to the index the new position is written
  // into.
  if (index_size_for(entries_.size() + 1) > index_.size()) rebuild_index(index_size_for(entries_.size() + 1));
  std::size_t slot = slot_of(key);
  if (index_[slot] != kEmpty) {
    BufferRecord& record = entries_[index_[slot] - 1].record;
    record.bytes = std::max(record.bytes, bytes);
    record.marked = record.marked || marked;
    return false;
  }
  // The stored position is the size after the push, so the count must stay below the uint32
  // maximum.
  require_invariant(entries_.size() < std::numeric_limits<std::uint32_t>::max(), "too many buffer records");
  entries_.push_back({key, {bytes, marked}});
  index_[slot] = static_cast<std::uint32_t>(entries_.size());
  return true;
}

const BufferRecord* BufferRecordMap::find(const BufferKey& key) const {
  // A map never reported to or reserved has no slots to mask into, so it answers null without
  // probing.
  if (index_.empty()) return nullptr;
  std::uint32_t position = index_[slot_of(key)];
  return position == kEmpty ? nullptr : &entries_[position - 1].record;
}

}  // namespace quib
