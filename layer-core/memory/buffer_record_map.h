#pragma once

#include <cstdint>
#include <vector>

namespace quib {

// What a buffer record stands for; the kind is part of the record's key.
enum class BufferKind : std::uint8_t {
  TileBuffer = 0,         // a tile's resident buffer, by address
  RetainedBuffer = 1,     // a retained buffer, by its identity
  AttachedBuffer = 2,     // a buffer of a raster's attached object, as it reports it
  MissingTiles = 3,       // the allowance for a raster's tile slots without a tile, by raster id
  UnpublishedRaster = 4,  // a raster with nothing published, by raster id
  RevisionPlane = 5,      // a plane record of a published revision, by address
};

struct BufferKey {
  BufferKind kind;
  std::uint64_t identity;

  bool operator==(const BufferKey&) const = default;
};

struct BufferRecord {
  std::uint64_t bytes = 0;
  bool marked = false;
};

// One record per buffer, however many snapshots and places report it: a hash table whose
// records lie in one array in the order they were first reported, so a walk allocates only
// when the table grows.
class BufferRecordMap {
 public:
  struct Entry {
    BufferKey key;
    BufferRecord record;
  };

  // Adds a report: a known key keeps the larger byte count and is marked when either report
  // is. Returns whether the key was new.
  bool report(const BufferKey& key, std::uint64_t bytes, bool marked);
  // The record of a key, or null.
  const BufferRecord* find(const BufferKey& key) const;
  void reserve(std::size_t records);
  std::size_t size() const { return entries_.size(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  static constexpr std::uint32_t kEmpty = 0;

  // The slot holding the key, or the empty slot where it belongs.
  std::size_t slot_of(const BufferKey& key) const;
  void rebuild_index(std::size_t slots);

  std::vector<Entry> entries_;
  // Power-of-two table of entry positions plus one; kEmpty marks a free slot.
  std::vector<std::uint32_t> index_;
};

}  // namespace quib
