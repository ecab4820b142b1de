#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/invariant.h"
#include "layer-core/base/once_cell.h"
#include "layer-core/base/shared_bytes.h"
#include "layer-core/raster_storage/resource_integrity.h"

namespace quib {

struct DecodedSource;

// The bytes a package stores for a byte content: its LZ4 block when that is strictly
// shorter than the bytes (compressed set), else the bytes themselves. A tile's block may be
// a part of a buffer shared with other tiles: its place is then `offset` and `length`.
struct ContentStoredForm {
  ContentStoredForm(SharedBytes whole, bool is_compressed) : bytes(std::move(whole)), compressed(is_compressed) {}
  ContentStoredForm(SharedBytes shared, std::uint64_t part_offset, std::uint64_t part_length)
      : bytes(std::move(shared)), offset(part_offset), length(part_length) {}

  SharedBytes bytes;
  bool compressed = false;
  std::uint64_t offset = 0;
  // None: the stored bytes are the whole buffer.
  std::optional<std::uint64_t> length;

  // The stored bytes: the whole buffer, or the tile's part of it, which its maker has
  // checked to lie inside the buffer.
  std::span<const std::uint8_t> stored() const {
    std::optional<std::span<const std::uint8_t>> part = shared_bytes_part(bytes, offset, length);
    require_invariant(part.has_value(), "a stored form outside its buffer");
    return *part;
  }
};

// Immutable shared content: a decoded photo or a block of bytes (an ICC profile, a
// metadata block), with a process-wide content identity. Only its two caches change,
// each filled at most once by the package writer.
class RasterContent {
 public:
  using Payload = std::variant<std::shared_ptr<const DecodedSource>, SharedBytes>;

  RasterContent(Payload payload, std::uint64_t content_id)
      : payload_(std::move(payload)), content_id_(content_id) {}
  RasterContent(const RasterContent&) = delete;
  RasterContent& operator=(const RasterContent&) = delete;

  // First cache: the stored form, computed on first use.
  OnceCell<ContentStoredForm> stored_form;
  // Second cache: the checksum and digest of the stored form.
  ResourceIntegrity integrity;

  const Payload& payload() const { return payload_; }
  std::uint64_t content_id() const { return content_id_; }
  // The bytes of a byte content; null for a photo.
  const std::vector<std::uint8_t>* bytes() const;
  // The photo of a photo content; null for bytes.
  const DecodedSource* photo() const;

 private:
  Payload payload_;
  std::uint64_t content_id_;
};

// A content as documents and packages refer to it: the shared content and a 16-byte identity.
struct ContentRef {
  std::shared_ptr<const RasterContent> content;
  AuthoredIdentity identity;
};

// The next process-wide content identity (shared by contents and rasters); stops the
// process with "Raster content identity exhausted" when the counter is used up.
std::uint64_t next_raster_content_id();

ContentRef new_raster_content(std::shared_ptr<const DecodedSource> source);
ContentRef byte_content_with_identity(AuthoredIdentity identity, SharedBytes bytes);
// A byte content with a new random identity.
ContentRef new_byte_content(SharedBytes bytes);
ContentRef new_byte_content(std::vector<std::uint8_t> bytes);

// Two photo contents are equal when their identities are equal and they hold the same
// source, or sources with the same description, size, resolution and equal tiles.
bool raster_content_eq(const ContentRef& a, const ContentRef& b);

}  // namespace quib
