#pragma once

#include <iterator>
#include <string>

namespace quib::test {

// The place of a case in its table ("row 2", counted from 0), for a SCOPED_TRACE in a case
// loop whose rows have no name of their own.
template <typename Table, typename Case>
std::string case_row(const Table& table, const Case& c) {
  return "row " + std::to_string(&c - std::data(table));
}

}  // namespace quib::test
