/*
 * Tests the AV1 OBU walk, the decoder workspace estimate and decode_av1_still against a scripted
 * fake decoder. FakeScript sets what the decoder and its session answer, and FakeLog records what
 * the decode did with them. FakeDecoder and FakeSession hold references to both, so one script and
 * one log can span several decodes. OBUs are built byte by byte with obu, join and the still_of
 * and config_of helpers. walk and decode_with run the code under test on a 64 × 48 image with a
 * fresh header cache, and the last test shares one cache to show that parses are reused.
 */
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "layer-photo/photo/heif/av1/av1_obus.h"
#include "layer-photo/photo/heif/av1/av1_still.h"
#include "tests/support/case_row.h"

namespace quib::av1_still_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 2^40 bytes, so only the cases that set their own budget can run out of it.
constexpr std::uint64_t kAmpleBudget = std::uint64_t{1} << 40;

// One OBU with its size field.
Bytes obu(std::uint8_t type, const Bytes& payload = {}) {
  // The header byte puts the OBU type above bit 3 and sets the size-field flag. The size is
  // written as a single byte, so it reads correctly only for payloads under 128 bytes.
  Bytes bytes = {static_cast<std::uint8_t>(type << 3 | 0x02), static_cast<std::uint8_t>(payload.size())};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes bytes;
  for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

// A sequence header (type 1) and a frame (type 6), three bytes each.
const Bytes kSequenceHeader = obu(1, {0xAA});
const Bytes kFrame = obu(6, {0xBB});

// The sequence header, then `count` frame OBUs, frames and frame headers in turn.
Bytes still_of_frames(std::uint64_t count) {
  Bytes bytes = kSequenceHeader;
  for (std::uint64_t i = 0; i < count; ++i) {
    // Even positions hold frame OBUs and odd positions hold frame-header OBUs (type 3).
    const Bytes frame = i % 2 == 0 ? kFrame : obu(3, {0x88});
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  return bytes;
}

// ConfigOBUs of `count` OBUs, the sequence header and padding OBUs.
Bytes config_of_obus(std::uint64_t count) {
  Bytes bytes = kSequenceHeader;
  // Each padding OBU is two bytes: type 15 with a size field, and a size of zero.
  for (std::uint64_t i = 1; i < count; ++i) bytes.insert(bytes.end(), {0x7A, 0x00});
  return bytes;
}

// ConfigOBUs of `size` bytes, the sequence header and one padding OBU with a 3-byte size field.
Bytes config_of_bytes(std::uint32_t size) {
  // The sequence header takes 3 bytes, and the padding OBU's header byte and three-byte size take
  // 4 more, so the padding payload fills the rest. For a size of 100 the payload is 93 bytes. Each
  // size byte carries 7 bits, so padding must stay under 2^21.
  const std::uint32_t padding = size - static_cast<std::uint32_t>(kSequenceHeader.size()) - 4;
  Bytes bytes = join({kSequenceHeader, {0x7A, static_cast<std::uint8_t>((padding & 0x7F) | 0x80),
                                        static_cast<std::uint8_t>(((padding >> 7) & 0x7F) | 0x80),
                                        static_cast<std::uint8_t>(padding >> 14)}});
  // The zero bytes added by the resize become the padding payload.
  bytes.resize(size);
  return bytes;
}

// Counts what a decode did with its pictures.
struct FakeLog {
  int sequence_headers_parsed = 0;
  int opened = 0;
  int pictures_fetched = 0;
  int pictures_released = 0;
  // The buffer handed to the decoder, kept so the tests can compare what was sent.
  Bytes input;
};

// A decoder whose answers a test sets: each send and fetch result in turn, then the last one
// again; every fetched picture is `picture` with its primaries set to its number from 1.
struct FakeScript {
  int sequence_result = 0;
  std::uint32_t max_width = 64;
  std::uint32_t max_height = 48;
  int open_result = 0;
  bool data_allocates = true;
  // Whether a send with result 0 consumes the input.
  std::deque<int> send_results = {0};
  // One picture, then try-again; with these defaults a decode succeeds with that one picture.
  std::deque<int> get_results = {0, kAv1TryAgain};
  // If left empty, decode_with fills it with a 64 × 48, 8-bit picture.
  Av1Picture picture = {};
};

Av1Picture picture_of(int width, int height, int layout, int bits) {
  // One zero-filled 64 KiB buffer backs every plane of every picture, so the plane pointers stay
  // valid for the whole test run.
  static const std::vector<std::uint8_t> plane(1 << 16);
  // Samples over 8 bits take two bytes, so their strides are doubled.
  const std::ptrdiff_t sample = bits == 8 ? 1 : 2;
  return {.planes = {plane.data(), plane.data(), plane.data()},
          .strides = {width * sample, width * sample},
          .width = width,
          .height = height,
          .layout = layout,
          .bits_per_component = bits,
          .color_header = Av1ColorHeader{}};
}

// Pops only while more than one result remains, so the last result repeats forever.
int next_result(std::deque<int>& results) {
  const int result = results.front();
  if (results.size() > 1) results.pop_front();
  return result;
}

class FakeSession final : public Av1Session {
 public:
  FakeSession(FakeScript& script, FakeLog& log) : script_(script), log_(log) {}
  // A picture still held when the session is destroyed counts as released, so pictures_released
  // catches leaks on every exit path.
  ~FakeSession() override { log_.pictures_released += held_ ? 1 : 0; }

  std::span<std::uint8_t> create_data(std::size_t size) override {
    // An empty span stands for a failed allocation.
    if (!script_.data_allocates) return {};
    // The log's buffer becomes the decoder input, so whatever the code under test writes there is
    // what the tests compare.
    log_.input.assign(size, 0);
    remaining_ = size;
    return log_.input;
  }
  std::size_t remaining_input() const override { return remaining_; }
  int send_data() override {
    const int result = next_result(script_.send_results);
    // A successful send consumes all of the input, while a try-again leaves it pending.
    if (result == 0) remaining_ = 0;
    return result;
  }
  int get_picture() override {
    const int result = next_result(script_.get_results);
    if (result != 0) return result;
    // Fetching a new picture releases the one held before it.
    log_.pictures_released += held_ ? 1 : 0;
    held_ = true;
    current_ = script_.picture;
    // Only a picture with a colour header is counted as fetched; its fetch number is written into
    // its primaries.
    if (current_.color_header) current_.color_header->colour_primaries = static_cast<std::uint16_t>(++log_.pictures_fetched);
    return 0;
  }
  Av1Picture picture() const override { return current_; }

 private:
  FakeScript& script_;
  FakeLog& log_;
  std::size_t remaining_ = 0;
  bool held_ = false;
  Av1Picture current_;
};

class FakeDecoder final : public Av1Decoder {
 public:
  FakeDecoder(FakeScript& script, FakeLog& log) : script_(script), log_(log) {}
  int parse_sequence_header(std::span<const std::uint8_t>, std::uint32_t& max_width,
                            std::uint32_t& max_height) const override {
    ++log_.sequence_headers_parsed;
    max_width = script_.max_width;
    max_height = script_.max_height;
    return script_.sequence_result;
  }
  int open(std::uint32_t, std::unique_ptr<Av1Session>& session) const override {
    ++log_.opened;
    // A session exists only when open succeeds, and it shares the decoder's script and log.
    if (script_.open_result == 0) session = std::make_unique<FakeSession>(script_, log_);
    return script_.open_result;
  }

 private:
  FakeScript& script_;
  FakeLog& log_;
};

Result<ObuSummary> walk(const Bytes& bytes, FakeScript script = {}) {
  FakeLog log;
  Av1SequenceHeaders sequence_headers;
  // Admits a 64 × 48 image and the full OBU count, with a throwaway log and header cache.
  return parse_av1_obus(bytes, kMaxAv1Obus, 64, 48, FakeDecoder(script, log), sequence_headers, CancelFlag());
}

TEST(ParseAv1Obus, RefusesMalformedUnitsInOrder) {
  struct Case {
    Bytes bytes;
    const char* error;
  };
  const Bytes eight_continuations = {0x32, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  // Each case breaks one part of an OBU, moving through the header byte, the extension byte, the
  // LEB128 size field and the payload. Eight continuation bytes call for a ninth, which is an
  // invalid length. Eight size bytes ending in 0x7F form a valid but huge length that runs past
  // the end.
  const std::vector<Case> cases = {
      {{0x80 | 0x32, 0x00}, kInvalidAv1ObuHeader},
      {{0x30, 0x00}, kInvalidAv1ObuHeader},  // no size field
      {{0x33, 0x00}, kInvalidAv1ObuHeader},
      {join({kFrame, {0x30}}), kInvalidAv1ObuHeader},
      {{0x36}, kTruncatedAv1Extension},
      {{0x36, 0x01, 0x00}, kInvalidAv1ObuExtension},
      {{0x32}, kTruncatedAv1ObuLength},
      {{0x32, 0x80}, kTruncatedAv1ObuLength},
      {eight_continuations, kInvalidAv1ObuLength},
      {{0x32, 0x05, 0x01, 0x02}, kTruncatedAv1Obu},
      {{0x32, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, kTruncatedAv1Obu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    EXPECT_EQ(walk(c.bytes).error(), c.error);
  }
}

TEST(ParseAv1Obus, CountsFramesAndAdmitsSequenceHeaders) {
  const Bytes extended_frame = {0x36, 0x08, 0x01, 0xCC};
  const Bytes eight_byte_size = {0x7A, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0xDD};
  // Units of other types pass the walk, as do one with an extension byte and one whose eight-byte
  // size field holds 1. Three of these units count as frame OBUs.
  const ObuSummary summary =
      walk(join({obu(2), kSequenceHeader, kFrame, obu(3), obu(4, {1}), extended_frame, eight_byte_size, obu(15)}))
          .value();
  EXPECT_TRUE(summary.sequence_header_seen);
  EXPECT_EQ(summary.frame_obu_count, 3u);
  // Empty input is not an error: no sequence header is seen and no frames are counted.
  const ObuSummary empty = walk({}).value();
  EXPECT_FALSE(empty.sequence_header_seen);
  EXPECT_EQ(empty.frame_obu_count, 0u);
}

TEST(ParseAv1Obus, SequenceHeaderMustFitTheAdmittedImage) {
  struct Case {
    int result;
    std::uint32_t max_width;
    std::uint32_t max_height;
    std::string error;
  };
  // The maximum the decoder reports must be non-zero and fit inside the admitted 64 × 48 image. A
  // non-zero parse result becomes an error that carries its code.
  const std::vector<Case> cases = {
      {0, 64, 48, ""},
      {0, 65, 48, kAv1SequenceBeyondImage},
      {0, 64, 49, kAv1SequenceBeyondImage},
      {0, 0, 48, kAv1SequenceBeyondImage},
      {-22, 64, 48, "Invalid AV1 sequence header (-22)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    const auto summary = walk(kSequenceHeader, {.sequence_result = c.result, .max_width = c.max_width, .max_height = c.max_height});
    EXPECT_EQ(summary ? "" : summary.error(), c.error);
  }
}

TEST(ParseAv1Obus, AllowsAtMostSixtyFiveThousandFiveHundredAndThirtySixUnits) {
  Bytes padding;
  // Each padding unit counts as one OBU, so kMaxAv1Obus of them fit and one more is refused.
  for (std::uint64_t i = 0; i < kMaxAv1Obus; ++i) padding.insert(padding.end(), {0x7A, 0x00});
  EXPECT_TRUE(walk(padding).has_value());
  padding.insert(padding.end(), {0x7A, 0x00});
  EXPECT_EQ(walk(padding).error(), kTooManyAv1Obus);
}

TEST(Av1WorkspaceEstimate, GrowsWithTheFrameCountUpToNine) {
  struct Case {
    std::uint64_t frames;
    std::uint64_t expected;
  };
  // For a 4000 × 3000 image, zero frames and one frame cost the same, and any count above nine
  // costs the same as nine.
  const std::vector<Case> cases = {
      {0, 304'087'040}, {1, 304'087'040}, {2, 404'750'336}, {9, 4096ull * 3072 * 88 + 2'097'152},
      {1000, 4096ull * 3072 * 88 + 2'097'152},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    EXPECT_EQ(av1_workspace_estimate(4000, 3000, c.frames, 0).value(), c.expected);
  }
  // The last argument is added on top unchanged. Sides of 2^32 − 1 make the estimate overflow.
  EXPECT_EQ(av1_workspace_estimate(4000, 3000, 1, 1234).value(), 304'087'040u + 1234);
  EXPECT_EQ(av1_workspace_estimate(0xFFFFFFFF, 0xFFFFFFFF, 1, 0).error(), kAv1WorkspaceOverflow);
}

struct StillRun {
  Result<Av1StillPicture> result;
  FakeLog log;
};

StillRun decode_with(FakeScript script, const Bytes& payload = join({kSequenceHeader, kFrame}),
                     const Bytes& config = {}, std::uint64_t budget = kAmpleBudget) {
  // The Result starts out as an error, and decode_av1_still's answer replaces it.
  StillRun run{fail("not run"), {}};
  // A script with no picture gets a 64 × 48, layout 1, 8-bit one that matches the container.
  if (script.picture.width == 0) script.picture = picture_of(64, 48, 1, 8);
  Av1HeaderCache headers;
  run.result =
      decode_av1_still(payload, config, 64, 48, budget, CancelFlag(), FakeDecoder(script, run.log), headers);
  return run;
}

TEST(DecodeAv1Still, RefusesBeforeOpeningTheDecoder) {
  // The default payload is two three-byte OBUs, so the estimate includes 6 payload bytes.
  const std::uint64_t workspace = av1_workspace_estimate(64, 48, 1, 6).value();
  const Bytes too_many_frames = still_of_frames(kMaxAv1StillFrames + 1);
  const std::uint64_t their_workspace =
      av1_workspace_estimate(64, 48, kMaxAv1StillFrames + 1, too_many_frames.size()).value();
  struct Case {
    Bytes payload;
    Bytes config;
    std::uint64_t budget;
    const char* error;
  };
  // With a budget one byte short, the over-budget error wins even when the frames are also too
  // many. At exactly the budget, kMaxAv1StillFrames + 1 frames hit the frame limit instead. A
  // configuration one OBU over its limit is refused as too many OBUs, while one a byte over its
  // limit is refused as a missing sequence header.
  const std::vector<Case> cases = {
      {kFrame, {}, kAmpleBudget, kMissingAv1SequenceHeader},
      {kFrame, join({kSequenceHeader, kFrame}), kAmpleBudget, kMissingAv1SequenceHeader},
      {join({kSequenceHeader, kFrame}), {}, workspace - 1, kAv1DecoderOverBudget},
      {too_many_frames, {}, their_workspace - 1, kAv1DecoderOverBudget},
      {too_many_frames, {}, their_workspace, kAv1TooManyFrames},
      {join({kSequenceHeader, kFrame}), config_of_obus(kMaxAv1ConfigObus + 1), kAmpleBudget, kTooManyAv1Obus},
      {join({kSequenceHeader, kFrame}), config_of_bytes(kMaxAv1ConfigObuBytes + 1), kAmpleBudget,
       kMissingAv1SequenceHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    const StillRun run = decode_with({}, c.payload, c.config, c.budget);
    EXPECT_EQ(run.result.error(), c.error);
    // Every refusal here happens before the decoder is opened.
    EXPECT_EQ(run.log.opened, 0);
  }
  // Each limit itself is accepted: exactly the workspace, kMaxAv1StillFrames frames, and
  // configurations of kMaxAv1ConfigObus OBUs and kMaxAv1ConfigObuBytes bytes.
  EXPECT_TRUE(decode_with({}, join({kSequenceHeader, kFrame}), {}, workspace).result.has_value());
  EXPECT_TRUE(decode_with({}, still_of_frames(kMaxAv1StillFrames)).result.has_value());
  EXPECT_TRUE(decode_with({}, join({kSequenceHeader, kFrame}), config_of_obus(kMaxAv1ConfigObus)).result.has_value());
  EXPECT_TRUE(
      decode_with({}, join({kSequenceHeader, kFrame}), config_of_bytes(kMaxAv1ConfigObuBytes)).result.has_value());
}

TEST(DecodeAv1Still, RefusesAFrameSizeLimitBeyondThirtyTwoBits) {
  // 65536 × 65536 is 2^32, one more than a 32-bit size can hold, so the decode stops before the
  // decoder is opened.
  FakeScript script{.max_width = 65536, .max_height = 65536};
  FakeLog log;
  Av1HeaderCache headers;
  const auto result = decode_av1_still(join({kSequenceHeader, kFrame}), {}, 65536, 65536, kAmpleBudget,
                                       CancelFlag(), FakeDecoder(script, log), headers);
  EXPECT_EQ(result.error(), kAv1ImageSizeOverflow);
  EXPECT_EQ(log.opened, 0);
}

TEST(DecodeAv1Still, SendsConfigurationThenPayloadAsOneBuffer) {
  const Bytes config = kSequenceHeader;
  const Bytes payload = join({obu(2), kFrame});
  // The decoder receives the configuration followed by the payload, in a single create_data
  // buffer.
  const StillRun run = decode_with({}, payload, config);
  ASSERT_TRUE(run.result.has_value()) << run.result.error();
  EXPECT_EQ(run.log.input, join({config, payload}));
}

TEST(DecodeAv1Still, ReportsEachDecoderFailure) {
  struct Case {
    FakeScript script;
    std::string error;
  };
  // Decoder codes appear in the error text. Try-again from both send and fetch means no progress.
  // A fetch that only ever tries again yields no image. A send that never completes while pictures
  // keep arriving means the decoder did not finish.
  const std::vector<Case> cases = {
      {{.open_result = -12}, "Cannot initialise the AV1 decoder (-12)"},
      {{.data_allocates = false}, kAv1PacketAllocationFailed},
      {{.send_results = {-22}}, "Invalid AV1 image (-22)"},
      {{.get_results = {-1}}, "Cannot decode AV1 image (-1)"},
      {{.send_results = {kAv1TryAgain}, .get_results = {kAv1TryAgain}}, kAv1DecoderMadeNoProgress},
      {{.get_results = {kAv1TryAgain}}, no_decoded_av1_image_error()},
      {{.send_results = {kAv1TryAgain}, .get_results = {0}}, kAv1DecoderDidNotFinish},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    const StillRun run = decode_with(c.script);
    EXPECT_EQ(run.result.error(), c.error);
    // Whatever the failure, every fetched picture has been released.
    EXPECT_EQ(run.log.pictures_released, run.log.pictures_fetched);
  }
  EXPECT_EQ(no_decoded_av1_image_error(), "AV1 payload contains no decoded image");
}

TEST(DecodeAv1Still, TheLastPictureWinsAndEveryOtherIsReleased) {
  // The first send tries again, so fetching begins before the input is consumed. Two pictures
  // arrive, and the first is released when the second is fetched.
  StillRun run = decode_with({.send_results = {kAv1TryAgain, 0}, .get_results = {0, 0, kAv1TryAgain}});
  ASSERT_TRUE(run.result.has_value()) << run.result.error();
  EXPECT_EQ(run.log.pictures_fetched, 2);
  EXPECT_EQ(run.log.pictures_released, 1);
  // The result holds the second picture, which carries 2 in its primaries.
  EXPECT_EQ(run.result->code_points.colour_primaries, 2);
  // Overwriting the result releases the picture it held.
  run.result = fail("released");
  EXPECT_EQ(run.log.pictures_released, 2);
}

TEST(DecodeAv1Still, TestsThePictureAgainstTheContainer) {
  // Returns a copy of the picture with one change applied.
  const auto without = [](Av1Picture picture, auto change) {
    change(picture);
    return picture;
  };
  struct Case {
    Av1Picture picture;
    const char* error;
  };
  const Av1Picture yuv420 = picture_of(64, 48, 1, 8);
  // The first four cases each change one of width, height, bit depth or layout, and are refused.
  // Null planes and the strides shown are invalid planes, and a missing colour header is its own
  // error. Layout 0 with no chroma planes passes, and so do strides of −64 and −32.
  const std::vector<Case> cases = {
      {picture_of(63, 48, 1, 8), kAv1ImageDisagreesWithContainer},
      {picture_of(64, 47, 1, 8), kAv1ImageDisagreesWithContainer},
      {picture_of(64, 48, 1, 9), kAv1ImageDisagreesWithContainer},
      {picture_of(64, 48, 4, 8), kAv1ImageDisagreesWithContainer},
      {without(yuv420, [](Av1Picture& p) { p.planes[0] = nullptr; }), kInvalidDecodedAv1Plane},
      {without(yuv420, [](Av1Picture& p) { p.planes[2] = nullptr; }), kInvalidDecodedAv1Plane},
      {without(yuv420, [](Av1Picture& p) { p.strides[0] = -63; }), kInvalidDecodedAv1Plane},
      {without(yuv420, [](Av1Picture& p) { p.strides[1] = 31; }), kInvalidDecodedAv1Plane},
      {without(picture_of(64, 48, 3, 10), [](Av1Picture& p) { p.strides[1] = 127; }), kInvalidDecodedAv1Plane},
      {without(yuv420, [](Av1Picture& p) { p.color_header.reset(); }), kMissingDecodedAv1ColorHeader},
      {without(picture_of(64, 48, 0, 12), [](Av1Picture& p) { p.planes[1] = p.planes[2] = nullptr; }), nullptr},
      {without(yuv420, [](Av1Picture& p) { p.strides = {-64, -32}; }), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    const StillRun run = decode_with({.picture = c.picture});
    if (c.error == nullptr) {
      EXPECT_TRUE(run.result.has_value()) << run.result.error();
    } else {
      EXPECT_EQ(run.result.error(), c.error);
    }
  }
}

TEST(DecodeAv1Still, StopsWhenCancelled) {
  FakeScript script;
  FakeLog log;
  CancelFlag cancel;
  // Cancelled before the call, so the decode fails with the cancellation text.
  cancel.set();
  Av1HeaderCache headers;
  EXPECT_EQ(decode_av1_still(join({kSequenceHeader, kFrame}), {}, 64, 48, kAmpleBudget, cancel,
                             FakeDecoder(script, log), headers)
                .error(),
            "Image operation cancelled");
}

// Stills that share their configOBUs and sequence headers are each decoded as if they were
// alone, but the bytes of each sequence header are parsed once: a header is tested against each
// still's size again, and one the decoder refuses fails every still with its text.
TEST(DecodeAv1Still, ParsesEachSequenceHeaderOnce) {
  // The configuration repeats the payload's sequence header and adds a two-byte padding unit.
  const Bytes config = join({kSequenceHeader, obu(15, {0, 0})});
  const Bytes payload = join({kSequenceHeader, kFrame});
  FakeScript script{.picture = picture_of(64, 48, 1, 8)};
  FakeLog log;
  Av1HeaderCache headers;
  struct Case {
    Bytes config;
    std::uint32_t width;
    std::uint32_t height;
    std::string answer;
    int parsed;  // sequence headers parsed so far
  };
  // A sequence header with no payload. Its bytes are not in the cache, so they are parsed once the
  // script has begun refusing.
  const Bytes faulty = obu(1, {});
  // Identical header bytes in the configuration and the payload are parsed once, so the count
  // stays at 1, even through the swapped 48 × 64 size. The faulty configuration adds one parse,
  // and neither its repeat nor the later good configuration adds another.
  const std::vector<Case> cases = {
      {config, 64, 48, "decoded", 1},
      {config, 64, 48, "decoded", 1},
      {config, 48, 64, kAv1SequenceBeyondImage, 1},
      {config, 64, 48, "decoded", 1},
      {faulty, 64, 48, "Invalid AV1 sequence header (-22)", 2},
      {faulty, 64, 48, "Invalid AV1 sequence header (-22)", 2},
      {config, 64, 48, "decoded", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    // The script is shared by reference and each decode pops its first fetch result, so the deque
    // is refilled to give one picture per still.
    script.get_results = {0, kAv1TryAgain};
    const Result<Av1StillPicture> still = decode_av1_still(payload, c.config, c.width, c.height, kAmpleBudget,
                                                           CancelFlag(), FakeDecoder(script, log), headers);
    EXPECT_EQ(still ? "decoded" : still.error(), c.answer);
    EXPECT_EQ(log.sequence_headers_parsed, c.parsed);
    if (still) {
      // Even with its headers served from the cache, each decoded still sends its own
      // configuration and payload.
      EXPECT_EQ(log.input, join({c.config, payload}));
    }
    // Only headers not parsed before meet the decoder's refusal.
    script.sequence_result = -22;
  }
}

}  // namespace
}  // namespace quib::av1_still_test
