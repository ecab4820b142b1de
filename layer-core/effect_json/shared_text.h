#pragma once

#include <span>
#include <string_view>

#include "layer-core/effect_json/shared_array.h"

namespace quib {

// Immutable UTF-8 text of exact length, shared by reference counting; copies share the
// bytes. The empty text allocates nothing.
class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(std::string_view text)
      : bytes_(SharedArray<char>::copy_of(std::span<const char>(text.data(), text.size()))) {}

  std::string_view view() const { return {bytes_.begin(), bytes_.size()}; }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

  // Equal bytes; the same shared text is equal without reading them.
  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.bytes_.same_storage(b.bytes_) || a.view() == b.view();
  }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }

 private:
  SharedArray<char> bytes_;
};

}  // namespace quib
