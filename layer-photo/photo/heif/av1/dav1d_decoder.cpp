/*
 * Adapts the dav1d library to the reader's Av1Decoder and Av1Session interfaces. Dav1dDecoder
 * reads sequence headers for their largest frame size and opens a dav1d context with fixed
 * settings, which it hands to a Dav1dSession that owns it. The session holds one input buffer and
 * the latest fetched picture: create_data fills the buffer, send_data feeds it, get_picture swaps
 * in a new picture, and picture() exposes its planes without copying. One decoder, a
 * function-local static, serves every caller.
 */
#include "layer-photo/photo/heif/av1/dav1d_decoder.h"

#include <dav1d/dav1d.h>

namespace quib {
namespace {

class Dav1dSession final : public Av1Session {
 public:
  explicit Dav1dSession(Dav1dContext* context) : context_(context) {}
  // Copying is deleted because the destructor releases the context, the input and the picture, and
  // two copies would release them twice.
  Dav1dSession(const Dav1dSession&) = delete;
  Dav1dSession& operator=(const Dav1dSession&) = delete;
  ~Dav1dSession() override {
    dav1d_picture_unref(&picture_);
    dav1d_data_unref(&data_);
    dav1d_close(&context_);
  }

  std::span<std::uint8_t> create_data(std::size_t size) override {
    std::uint8_t* bytes = dav1d_data_create(&data_, size);
    // A null buffer from dav1d_data_create means the allocation failed; the empty span is the only
    // sign of that failure.
    if (bytes == nullptr) return {};
    return {bytes, size};
  }

  // dav1d_send_data takes bytes from data_ and lowers its size, so zero means all input has been
  // sent.
  std::size_t remaining_input() const override { return data_.sz; }

  int send_data() override { return dav1d_send_data(context_, &data_); }

  int get_picture() override {
    Dav1dPicture fetched{};
    const int result = dav1d_get_picture(context_, &fetched);
    // On any failure, including no picture being ready yet, the held picture stays, so the last
    // picture fetched wins.
    if (result != 0) {
      dav1d_picture_unref(&fetched);
      return result;
    }
    dav1d_picture_unref(&picture_);
    picture_ = fetched;
    return 0;
  }

  // The view borrows picture_'s planes and stays valid only until the next successful get_picture
  // or the session's end. dav1d gives one stride for luma and one shared by both chroma planes,
  // hence two strides. The colour header stays unset when the picture carries no sequence header.
  Av1Picture picture() const override {
    Av1Picture view;
    for (std::size_t plane = 0; plane < 3; ++plane) {
      view.planes[plane] = static_cast<const std::uint8_t*>(picture_.data[plane]);
    }
    view.strides = {picture_.stride[0], picture_.stride[1]};
    view.width = picture_.p.w;
    view.height = picture_.p.h;
    view.layout = picture_.p.layout;
    view.bits_per_component = picture_.p.bpc;
    if (const Dav1dSequenceHeader* header = picture_.seq_hdr) {
      view.color_header = Av1ColorHeader{.colour_primaries = static_cast<std::uint16_t>(header->pri),
                                         .transfer_characteristics = static_cast<std::uint16_t>(header->trc),
                                         .matrix_coefficients = static_cast<std::uint16_t>(header->mtrx),
                                         .full_range = header->color_range != 0};
    }
    return view;
  }

 private:
  Dav1dContext* context_;
  Dav1dData data_{};
  Dav1dPicture picture_{};
};

class Dav1dDecoder final : public Av1Decoder {
 public:
  int parse_sequence_header(std::span<const std::uint8_t> obu, std::uint32_t& max_width,
                            std::uint32_t& max_height) const override {
    Dav1dSequenceHeader header{};
    const int result = dav1d_parse_sequence_header(&header, obu.data(), obu.size());
    // The sizes are written only when the parse succeeds; on failure they keep their old values.
    if (result == 0) {
      max_width = static_cast<std::uint32_t>(header.max_width);
      max_height = static_cast<std::uint32_t>(header.max_height);
    }
    return result;
  }

  int open(std::uint32_t frame_size_limit, std::unique_ptr<Av1Session>& session) const override {
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    settings.n_threads = 1;
    settings.max_frame_delay = 1;
    settings.all_layers = 0;
    settings.frame_size_limit = frame_size_limit;
    settings.strict_std_compliance = 1;
    settings.logger.callback = nullptr;
    Dav1dContext* context = nullptr;
    const int result = dav1d_open(&context, &settings);
    // The session is set only when dav1d_open succeeds.
    if (result == 0) session = std::make_unique<Dav1dSession>(context);
    return result;
  }
};

}  // namespace

const Av1Decoder& dav1d_decoder() {
  static const Dav1dDecoder decoder;
  return decoder;
}

}  // namespace quib
