/*
 * Compresses into one preallocated buffer. start creates a raw deflate stream and sizes the output
 * with deflateBound for the declared total. write feeds pieces without flushing. finish ends the
 * stream with Z_FINISH and cuts the buffer to total_out. The heap-held z_stream is released by
 * StreamEnd, which calls deflateEnd before deleting it.
 */
#include "layer-core/zip/raw_deflater.h"

#include <string>

#include "layer-core/base/invariant.h"
#include "layer-core/io/file.h"

namespace quib {
namespace {

constexpr int kLevel = 6;
// zlib reads negative window bits as raw deflate with a 2^15-byte window, writing no header or
// trailer.
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;

std::string zlib_error_text(const z_stream& stream, int code) {
  if (stream.msg != nullptr) return stream.msg;
  return "deflate failed with code " + std::to_string(code);
}

}  // namespace

void RawDeflater::StreamEnd::operator()(z_stream* stream) const {
  deflateEnd(stream);
  delete stream;
}

Result<RawDeflater> RawDeflater::start(std::uint64_t total_input) {
  auto stream = std::make_unique<z_stream>();
  int code = deflateInit2(stream.get(), kLevel, Z_DEFLATED, kRawWindowBits, kMemoryLevel,
                          Z_DEFAULT_STRATEGY);
  if (code != Z_OK) return fail(zlib_error_text(*stream, code));
  // From here the Stream's deleter ends the deflate state on any exit, including a throw while
  // allocating the output.
  Stream started(stream.release());
  std::vector<std::uint8_t> output(deflateBound(started.get(), static_cast<uLong>(total_input)));
  started->next_out = output.data();
  started->avail_out = static_cast<uInt>(output.size());
  return RawDeflater(std::move(started), std::move(output));
}

Status RawDeflater::run(std::span<const std::uint8_t> piece, int flush) {
  stream_->next_in = const_cast<Bytef*>(piece.data());
  stream_->avail_in = static_cast<uInt>(piece.size());
  int code = deflate(stream_.get(), flush);
  // A non-finishing call may return Z_BUF_ERROR when no progress was possible, which is not an
  // error. Finishing must reach Z_STREAM_END.
  bool complete = flush == Z_FINISH ? code == Z_STREAM_END : code == Z_OK || code == Z_BUF_ERROR;
  if (!complete) return fail(zlib_error_text(*stream_, code));
  // The output was sized by deflateBound for the whole input, so deflate never runs out.
  if (stream_->avail_in != 0) return fail(kFailedToWriteWholeBuffer);
  return {};
}

Status RawDeflater::write(std::span<const std::uint8_t> piece) {
  if (piece.empty()) return {};
  return run(piece, Z_NO_FLUSH);
}

Result<std::vector<std::uint8_t>> RawDeflater::finish() {
  TRY(run({}, Z_FINISH));
  // total_out is the compressed length; the unused tail of the deflateBound-sized buffer is
  // dropped.
  output_.resize(stream_->total_out);
  return std::move(output_);
}

}  // namespace quib
