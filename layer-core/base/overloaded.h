#pragma once

namespace quib {

// One visitor made of several lambdas, for std::visit over a variant.
template <typename... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};

// Spelled out for compilers that do not deduce an aggregate's pack from its initialisers.
template <typename... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

}  // namespace quib
