/*
 * Tests register_encoded_vector_chunks. Each chunk is registered as a byte-owned
 * quib.vector-items/1 resource with encoding quib.vector-records/1 and the chunk's own data. The
 * call answers one reference object per chunk, in input order. When a chunk fails, the call
 * returns that error, and chunks registered before it stay in the inventory.
 */
#include "layer-core/package_resources/encoded_vector_chunks.h"

#include <gtest/gtest.h>

#include <vector>

#include "layer-core/package_records/record_kind.h"
#include "layer-core/package_resources/resource_registration.h"

namespace quib::encoded_vector_chunks_test {
namespace {

// The data carries a "records" count, and each call makes new byte content, so every chunk gets
// its own identity.
EncodedVectorChunk chunk(std::uint64_t records) {
  return {PackageJson::object({{"records", PackageJson::unsigned_integer(records)}}),
          new_byte_content(std::vector<std::uint8_t>{1, 2, 3})};
}

TEST(EncodedVectorChunks, RegistersEachChunkAndAnswersReferencesInOrder) {
  std::vector<EncodedVectorChunk> chunks{chunk(4), chunk(7)};
  PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
  Result<PackageJson::Array> references = register_encoded_vector_chunks(inventory, chunks);
  ASSERT_TRUE(references) << references.error();
  ASSERT_EQ(references->size(), 2u);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_TRUE(package_json_eq((*references)[i], reference_object(chunks[i].bytes.identity)));
    const ImmutableResource& resource = inventory.resources.at(chunks[i].bytes.identity);
    EXPECT_EQ(resource.owner.kind(), ResourceOwnerKind::Bytes);
    // The resource's owner points at the same content object as the chunk, so registering shares
    // the content rather than copying it.
    EXPECT_EQ(&resource.owner.content(), chunks[i].bytes.content.get());
    EXPECT_EQ(resource.type, "quib.vector-items/1");
    EXPECT_EQ(resource.encoding, "quib.vector-records/1");
    EXPECT_TRUE(package_json_eq(resource.data, chunks[i].data));
  }
}

TEST(EncodedVectorChunks, FirstFailureEndsTheListAndKeepsEarlierRegistrations) {
  std::vector<EncodedVectorChunk> chunks{chunk(1), chunk(2), chunk(3)};
  PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
  // Chunk 1's identity is registered first as an image record, so registering chunk 1 as a
  // resource collides with it.
  ASSERT_TRUE(register_image_record(inventory, chunks[1].bytes.identity, PackageJson::object()));
  Result<PackageJson::Array> references = register_encoded_vector_chunks(inventory, chunks);
  ASSERT_FALSE(references);
  EXPECT_EQ(references.error(), "Object and resource identities overlap");
  // Chunk 0 was registered before the failure and stays. Chunk 2 is never reached.
  EXPECT_TRUE(inventory.resources.contains(chunks[0].bytes.identity));
  EXPECT_FALSE(inventory.resources.contains(chunks[2].bytes.identity));
}

}  // namespace
}  // namespace quib::encoded_vector_chunks_test
