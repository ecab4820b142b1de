/*
 * Works out how a byte content or vector chunk is stored in a pack: its LZ4 block when that is
 * strictly shorter, otherwise the bytes themselves, with a flag saying which. Each result is kept
 * in the object's stored_form cell, so it is computed at most once and later calls answer the
 * cached form. Vector chunks are first encoded into record bytes.
 */
#include "layer-core/package_resources/stored_form.h"

#include <lz4.h>

#include <memory>
#include <vector>

#include "layer-core/base/invariant.h"
#include "layer-core/package_resources/vector_chunk_encoding.h"

namespace quib {
namespace {

// The LZ4 block of the bytes when it is strictly shorter, else the bytes themselves.
ContentStoredForm lz4_stored_form(SharedBytes bytes) {
  const std::vector<std::uint8_t>& source = *bytes;
  // Empty input and input above LZ4's maximum input size are kept uncompressed.
  if (source.empty() || source.size() > LZ4_MAX_INPUT_SIZE) return {std::move(bytes), false};
  const int source_size = static_cast<int>(source.size());
  // Sized to LZ4_compressBound, so compression never runs short of room.
  std::vector<std::uint8_t> block(static_cast<std::size_t>(LZ4_compressBound(source_size)));
  const int written = LZ4_compress_default(reinterpret_cast<const char*>(source.data()),
                                           reinterpret_cast<char*>(block.data()), source_size,
                                           static_cast<int>(block.size()));
  require_invariant(written > 0, "an LZ4 block larger than its bound");
  // A block of equal or greater length is not worth storing: 100 bytes compressing to 100 stay
  // raw.
  if (static_cast<std::size_t>(written) >= source.size()) return {std::move(bytes), false};
  block.resize(static_cast<std::size_t>(written));
  // The block is trimmed to its written size and becomes a new shared buffer.
  return {std::make_shared<const std::vector<std::uint8_t>>(std::move(block)), true};
}

}  // namespace

const ContentStoredForm& content_stored_form(const RasterContent& content) {
  // A cached form is answered directly; set stores the first computed one and answers a reference
  // to it.
  if (const ContentStoredForm* form = content.stored_form.get()) return *form;
  const SharedBytes* bytes = std::get_if<SharedBytes>(&content.payload());
  // Only byte payloads have a stored form; a non-byte payload or a null buffer stops the process.
  require_invariant(bytes != nullptr && *bytes != nullptr, "a stored form of a photo content");
  return content.stored_form.set(lz4_stored_form(*bytes));
}

const ContentStoredForm& vector_chunk_stored_form(const VectorChunk& chunk) {
  if (const ContentStoredForm* form = chunk.stored_form.get()) return *form;
  // The chunk is encoded only when no form is cached yet.
  SharedBytes records = std::make_shared<const std::vector<std::uint8_t>>(encode_vector_chunk(chunk));
  return chunk.stored_form.set(lz4_stored_form(std::move(records)));
}

}  // namespace quib
