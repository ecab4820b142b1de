#pragma once

namespace quib {

// One visitor made of several lambdas, for std::visit over a variant.
template <typename... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};

}  // namespace quib
