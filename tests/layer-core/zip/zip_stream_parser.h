#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "layer-core/io/file.h"

namespace quib::test {

// The ZIP64 extended information values of one header, in their written order.
struct Zip64Extra {
  bool present = false;
  std::vector<std::uint64_t> values;
};

// What the local and the central header of a member both hold.
struct MemberHeader {
  std::uint64_t position = 0;  // where the header starts in the stream
  std::string name;
  std::uint16_t version = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t compressed32 = 0;
  std::uint32_t uncompressed32 = 0;
  Zip64Extra extra;
};

struct LocalRecord : MemberHeader {
  std::uint64_t data_length = 0;  // the compressed size, resolved through the extra field
};

struct CentralRecord : MemberHeader {
  std::uint16_t made_by = 0;
  std::uint32_t offset32 = 0;
  // The 64-bit values, each taken from the extra field when its 32-bit field is 0xFFFFFFFF.
  std::uint64_t uncompressed = 0;
  std::uint64_t compressed = 0;
  std::uint64_t offset = 0;
};

struct Zip64EndRecord {
  std::uint64_t position = 0;
  std::uint64_t rest_size = 0;
  std::uint16_t made_by = 0;
  std::uint16_t version = 0;
  std::uint64_t entries_on_disk = 0;
  std::uint64_t entries = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t directory_offset = 0;
};

struct Zip64Locator {
  std::uint64_t position = 0;
  std::uint64_t end_offset = 0;
  std::uint32_t disks = 0;
};

struct EndRecord {
  std::uint64_t position = 0;
  std::uint16_t entries_on_disk = 0;
  std::uint16_t entries = 0;
  std::uint32_t directory_size = 0;
  std::uint32_t directory_offset = 0;
};

struct ParsedArchive {
  std::vector<LocalRecord> locals;
  std::vector<CentralRecord> centrals;
  std::optional<Zip64EndRecord> zip64_end;
  std::optional<Zip64Locator> locator;
  std::optional<EndRecord> end;
  std::uint64_t total_bytes = 0;
};

// An output sink that parses a ZIP archive as it streams by: every record is decoded
// when its last byte arrives, and member data is only counted, never kept. With a
// mirror descriptor, every record and the data of members up to `mirror_data_limit`
// bytes long are also written there at their positions; longer member data is left as
// holes, which read back as zeros.
class ZipStreamParser final : public OutputFile {
 public:
  ZipStreamParser() = default;
  ZipStreamParser(int mirror_descriptor, std::uint64_t mirror_data_limit)
      : mirror_(mirror_descriptor), mirror_data_limit_(mirror_data_limit) {}

  Result<std::size_t> write(std::span<const std::uint8_t> bytes) override;

  const ParsedArchive& archive() const { return archive_; }
  // Empty while everything seen was well formed and the stream ended after a record.
  std::string problem() const;

 private:
  enum class Expect {
    Signature,
    LocalFixed,
    LocalVariable,
    CentralFixed,
    CentralVariable,
    Zip64End,
    Locator,
    End,
    EndComment,
    Data,
    Done
  };

  void need(Expect next, std::size_t bytes);
  void on_complete();
  void on_signature();
  void on_local_fixed();
  void on_local_variable();
  void on_central_fixed();
  void on_central_variable();
  void mirror(std::span<const std::uint8_t> bytes) const;

  int mirror_ = -1;
  std::uint64_t mirror_data_limit_ = 0;
  ParsedArchive archive_;
  Expect expect_ = Expect::Signature;
  std::vector<std::uint8_t> pending_;
  std::size_t wanted_ = 4;
  std::uint64_t data_left_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t record_start_ = 0;
  std::string problem_;
};

// The records of a whole archive held in memory; the test fails where the parser finds a
// problem.
ParsedArchive parse_archive(const std::vector<std::uint8_t>& bytes);

}  // namespace quib::test
