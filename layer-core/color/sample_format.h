#pragma once

#include <cstdint>
#include <string_view>

namespace quib {

// U8 and U16 are SDR samples; F16 and F32 are HDR samples in linear light.
enum class SampleFormat : std::uint8_t { U8, U16, F16, F32 };

constexpr std::uint32_t sample_bytes(SampleFormat format) {
  switch (format) {
    case SampleFormat::U8: return 1;
    case SampleFormat::U16: return 2;
    case SampleFormat::F16: return 2;
    case SampleFormat::F32: return 4;
  }
  return 1;
}

constexpr bool is_hdr(SampleFormat format) {
  return format == SampleFormat::F16 || format == SampleFormat::F32;
}

constexpr std::string_view sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::U8: return "u8";
    case SampleFormat::U16: return "u16";
    case SampleFormat::F16: return "f16";
    case SampleFormat::F32: return "f32";
  }
  return "u8";
}

}  // namespace quib
