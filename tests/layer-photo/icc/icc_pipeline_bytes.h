#pragma once

// ICC structures written byte by byte for the tests of the colour engine's float pipelines
// ('mpet' tags) and lookup tables: elements, curves and tags, and the display profiles that
// hold them.

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quib::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes be_bytes(std::uint64_t value, int width) {
  Bytes bytes;
  for (int i = width - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return bytes;
}

inline Bytes text(const std::string& signature) { return Bytes(signature.begin(), signature.end()); }

inline Bytes floats(const std::vector<float>& values) {
  Bytes bytes;
  for (float value : values) {
    const Bytes one = be_bytes(std::bit_cast<std::uint32_t>(value), 4);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

inline Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes bytes;
  for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

inline Bytes padded(Bytes bytes) {
  bytes.resize((bytes.size() + 3) / 4 * 4);
  return bytes;
}

// An element or segment header: its signature and four reserved bytes.
inline Bytes element_head(const std::string& signature) { return joined({text(signature), Bytes(4)}); }

// A 'matf' element: `outputs` rows of `inputs` coefficients, then `outputs` offsets.
inline Bytes matrix_element(std::uint16_t inputs, std::uint16_t outputs, const std::vector<float>& values) {
  return joined({element_head("matf"), be_bytes(inputs, 2), be_bytes(outputs, 2), floats(values)});
}

// A formula segment: function 0 is (aX + b)^g + c, of the parameters g, a, b, c.
inline Bytes formula_segment(std::uint16_t function, const std::vector<float>& parameters) {
  return joined({element_head("parf"), be_bytes(function, 2), Bytes(2), floats(parameters)});
}

// A sampled segment of `count` points, of which `values` are written.
inline Bytes sampled_segment(std::uint32_t count, const std::vector<float>& values) {
  return joined({element_head("samf"), be_bytes(count, 4), floats(values)});
}

inline Bytes segmented_curve(const std::vector<float>& breakpoints, const std::vector<Bytes>& segments) {
  Bytes curve = joined({element_head("curf"), be_bytes(segments.size(), 2), Bytes(2), floats(breakpoints)});
  for (const Bytes& segment : segments) curve.insert(curve.end(), segment.begin(), segment.end());
  return curve;
}

// One formula segment over all values: X^gamma.
inline Bytes gamma_curve(float gamma) { return segmented_curve({}, {formula_segment(0, {gamma, 1, 0, 0})}); }

// A 'cvst' element of `channels` channels that all name the one curve.
inline Bytes curve_set_element(std::uint16_t channels, const Bytes& curve) {
  const std::uint32_t curve_at = 12 + 8 * std::uint32_t{channels};
  Bytes element = joined({element_head("cvst"), be_bytes(channels, 2), be_bytes(channels, 2)});
  for (std::uint16_t i = 0; i < channels; ++i) {
    const Bytes entry = joined({be_bytes(curve_at, 4), be_bytes(curve.size(), 4)});
    element.insert(element.end(), entry.begin(), entry.end());
  }
  element.insert(element.end(), curve.begin(), curve.end());
  return element;
}

// A 'clut' element with `side` points for each of its inputs, and `data` as its values.
inline Bytes grid_element(std::uint16_t inputs, std::uint16_t outputs, std::uint8_t side, const Bytes& data) {
  Bytes sides(16, 0);
  for (std::uint16_t i = 0; i < inputs && i < 16; ++i) sides[i] = side;
  return joined({element_head("clut"), be_bytes(inputs, 2), be_bytes(outputs, 2), sides, data});
}

// An 'mpet' tag whose position table lists `entries`, each an index into `bodies`; the bodies
// follow the table once each, padded to four bytes.
inline Bytes pipeline_tag(std::uint16_t inputs, std::uint16_t outputs, const std::vector<Bytes>& bodies,
                          const std::vector<std::size_t>& entries) {
  const std::size_t data_at = 16 + 8 * entries.size();
  std::vector<std::size_t> offsets;
  Bytes data;
  for (const Bytes& body : bodies) {
    offsets.push_back(data_at + data.size());
    const Bytes placed = padded(body);
    data.insert(data.end(), placed.begin(), placed.end());
  }
  Bytes tag = joined({element_head("mpet"), be_bytes(inputs, 2), be_bytes(outputs, 2), be_bytes(entries.size(), 4)});
  for (std::size_t entry : entries) {
    const Bytes place = joined({be_bytes(offsets.at(entry), 4), be_bytes(bodies.at(entry).size(), 4)});
    tag.insert(tag.end(), place.begin(), place.end());
  }
  tag.insert(tag.end(), data.begin(), data.end());
  return tag;
}

// A tag of a profile: its signature, and the index of its data among the profile's bodies,
// so that tags may share their data.
struct ProfileTag {
  std::string signature;
  std::size_t body;
};

// A v4 display profile of the colour space ("RGB ", "GRAY", "CMYK") and the XYZ connection
// space, whose media white is D50, holding the tags; `trailing` follows the last body.
inline Bytes display_profile(const std::string& space, const std::vector<Bytes>& bodies,
                             const std::vector<ProfileTag>& tags, const Bytes& trailing = {}) {
  const Bytes white = joined({element_head("XYZ "), be_bytes(63190, 4), be_bytes(65536, 4), be_bytes(54061, 4)});
  const std::size_t table_at = 132 + 12 * (tags.size() + 1);
  std::vector<std::size_t> offsets;
  Bytes data = white;
  for (const Bytes& body : bodies) {
    offsets.push_back(table_at + data.size());
    const Bytes placed = padded(body);
    data.insert(data.end(), placed.begin(), placed.end());
  }
  data.insert(data.end(), trailing.begin(), trailing.end());
  const std::size_t size = table_at + data.size();
  Bytes profile = joined({be_bytes(size, 4), Bytes(4), {4, 0x30, 0, 0}, text("mntr"), text(space), text("XYZ "),
                          Bytes(12), text("acsp"), Bytes(28), be_bytes(63190, 4), be_bytes(65536, 4),
                          be_bytes(54061, 4)});
  profile.resize(128);
  profile = joined({profile, be_bytes(tags.size() + 1, 4), text("wtpt"), be_bytes(table_at, 4), be_bytes(20, 4)});
  for (const ProfileTag& tag : tags) {
    const Bytes entry = joined({text(tag.signature), be_bytes(offsets.at(tag.body), 4),
                                be_bytes(bodies.at(tag.body).size(), 4)});
    profile.insert(profile.end(), entry.begin(), entry.end());
  }
  profile.insert(profile.end(), data.begin(), data.end());
  return profile;
}

// An RGB display profile whose D2B0 and D2B1 name one float pipeline: the colour engine
// reads it for every transform from the profile.
inline Bytes pipeline_profile(const Bytes& pipeline, const std::string& space = "RGB ") {
  return display_profile(space, {pipeline}, {{"D2B0", 0}, {"D2B1", 0}});
}

}  // namespace quib::testing
