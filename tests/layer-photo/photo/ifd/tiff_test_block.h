#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// Hand-made TIFF blocks for the metadata tests, in either byte order.
namespace quib::test {

// TIFF field types.
inline constexpr std::uint16_t kByte = 1;
inline constexpr std::uint16_t kAscii = 2;
inline constexpr std::uint16_t kShort = 3;
inline constexpr std::uint16_t kLong = 4;
inline constexpr std::uint16_t kRational = 5;
inline constexpr std::uint16_t kUndefined = 7;

// Numbers written in one byte order.
struct ByteOrder {
  bool little_endian;

  std::vector<std::uint8_t> u16s(std::initializer_list<std::uint16_t> values) const {
    std::vector<std::uint8_t> out;
    for (std::uint16_t v : values) put(out, v, 2);
    return out;
  }
  std::vector<std::uint8_t> u32s(std::initializer_list<std::uint32_t> values) const {
    std::vector<std::uint8_t> out;
    for (std::uint32_t v : values) put(out, v, 4);
    return out;
  }
  void put(std::vector<std::uint8_t>& out, std::uint64_t value, int size) const {
    for (int i = 0; i < size; ++i) {
      int shift = little_endian ? 8 * i : 8 * (size - 1 - i);
      out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  }
};

inline constexpr ByteOrder kLittle{true};
inline constexpr ByteOrder kBig{false};

inline std::vector<std::uint8_t> ascii(std::string_view text) {
  std::vector<std::uint8_t> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

// One entry of a test directory. Its value field holds, in this order of preference: the
// offset of another directory of the block, a given 32-bit number, or the value itself
// (inline when it has at most 4 bytes, otherwise placed after the directories).
struct TestEntry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::vector<std::uint8_t> value;
  std::optional<std::size_t> directory;
  std::optional<std::uint32_t> field;
};

inline TestEntry entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                       std::vector<std::uint8_t> value) {
  return {tag, type, count, std::move(value), std::nullopt, std::nullopt};
}
inline TestEntry link(std::uint16_t tag, std::size_t directory, std::uint16_t type = 4,
                      std::uint32_t count = 1) {
  return {tag, type, count, {}, directory, std::nullopt};
}
inline TestEntry raw_field(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                           std::uint32_t field) {
  return {tag, type, count, {}, std::nullopt, field};
}

// A TIFF block: the header, then the directories one after the other (the first is IFD0),
// then the values that do not fit in their entries.
inline std::vector<std::uint8_t> tiff_block(ByteOrder order,
                                            const std::vector<std::vector<TestEntry>>& directories) {
  std::vector<std::uint32_t> starts;
  std::uint32_t position = 8;
  for (const auto& directory : directories) {
    starts.push_back(position);
    position += static_cast<std::uint32_t>(2 + 12 * directory.size() + 4);
  }
  std::vector<std::uint8_t> out = order.little_endian
                                      ? std::vector<std::uint8_t>{'I', 'I', 0x2A, 0}
                                      : std::vector<std::uint8_t>{'M', 'M', 0, 0x2A};
  order.put(out, directories.empty() ? 0 : 8, 4);
  std::vector<std::uint8_t> values;
  for (const auto& directory : directories) {
    order.put(out, directory.size(), 2);
    for (const TestEntry& e : directory) {
      order.put(out, e.tag, 2);
      order.put(out, e.type, 2);
      order.put(out, e.count, 4);
      if (e.directory) {
        order.put(out, starts[*e.directory], 4);
      } else if (e.field) {
        order.put(out, *e.field, 4);
      } else if (e.value.size() <= 4) {
        out.insert(out.end(), e.value.begin(), e.value.end());
        out.insert(out.end(), 4 - e.value.size(), 0);
      } else {
        order.put(out, position + values.size(), 4);
        values.insert(values.end(), e.value.begin(), e.value.end());
      }
    }
    order.put(out, 0, 4);
  }
  out.insert(out.end(), values.begin(), values.end());
  return out;
}

}  // namespace quib::test
