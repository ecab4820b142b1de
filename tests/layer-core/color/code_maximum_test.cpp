/*
 * Tests integer_code_maximum: it gives 2^bits − 1 for unsigned sample formats and ends the process
 * with a message for float formats.
 */
#include "layer-core/color/code_maximum.h"

#include <gtest/gtest.h>

namespace quib::code_maximum_test {
namespace {

TEST(CodeMaximum, UnsignedFormats) {
  EXPECT_EQ(integer_code_maximum(SampleFormat::U8), 255u);
  EXPECT_EQ(integer_code_maximum(SampleFormat::U16), 65535u);
}

// EXPECT_DEATH runs the call in a child process and matches its standard error against the text as
// a regular expression.
TEST(CodeMaximumDeathTest, FloatFormatsStopTheProcess) {
  EXPECT_DEATH(integer_code_maximum(SampleFormat::F16),
               "Float samples have no integer code maximum");
  EXPECT_DEATH(integer_code_maximum(SampleFormat::F32),
               "Float samples have no integer code maximum");
}

}  // namespace
}  // namespace quib::code_maximum_test
