#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "layer-core/authored/authored_identity.h"

namespace quib {

struct DecodedSource;

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Immutable shared content: a decoded photo or a block of bytes (an ICC profile, a
// metadata block), with a process-wide content identity.
class RasterContent {
 public:
  using Payload = std::variant<std::shared_ptr<const DecodedSource>, SharedBytes>;

  RasterContent(Payload payload, std::uint64_t content_id)
      : payload_(std::move(payload)), content_id_(content_id) {}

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

}  // namespace quib
