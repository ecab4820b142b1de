#pragma once

#include <vector>

namespace quib {

// The PQ (SMPTE ST 2084) decoding table of 16-bit code values: entry i is the linear light
// of code i, where 1.0 is 203 cd/m² (so code 65535 is 10000 / 203).
std::vector<double> pq_lut();

}  // namespace quib
