/*
 * Adapts the OpenEXR core library to a photo that starts at an offset in a buffered input, with
 * library memory drawn from a budgeted allocator and messages kept instead of printed. open builds
 * a State, measures the input and starts the library with callbacks that route reads, sizes,
 * allocations and messages back to that State. header then fills the part's header and records the
 * data window and name-sorted channels that decoding relies on. start_blocks builds a chunk table
 * sorted by file offset, which next_block_place and read_next_block walk, decoding each chunk into
 * one reused float buffer.
 */
#include "layer-photo/photo/exr/exr_reader.h"

#include <openexr.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "layer-photo/photo/codec_allocator.h"
#include "layer-photo/photo/raster_finishing.h"
#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

// Only informs the library's messages; the bytes come through the callbacks.
constexpr char kStreamName[] = "photo";
// Bytes per decoded sample: every channel is decoded to 32-bit float regardless of its stored
// type.
constexpr std::size_t kFloatBytes = 4;

// The reader of this thread; the library's allocation callbacks take no user data.
thread_local ExrReader::State* t_reader = nullptr;

// Any code other than the three listed, an unknown one included, maps to Scanline.
ExrStorage storage_of(exr_storage_t storage) {
  switch (storage) {
    case EXR_STORAGE_TILED: return ExrStorage::Tiled;
    case EXR_STORAGE_DEEP_SCANLINE: return ExrStorage::DeepScanline;
    case EXR_STORAGE_DEEP_TILED: return ExrStorage::DeepTiled;
    default: return ExrStorage::Scanline;
  }
}

// Any code other than uint and half, an unknown one included, maps to Float.
ExrSampleType sample_type_of(exr_pixel_type_t type) {
  switch (type) {
    case EXR_PIXEL_UINT: return ExrSampleType::Uint;
    case EXR_PIXEL_HALF: return ExrSampleType::Half;
    default: return ExrSampleType::Float;
  }
}

ExrWindow window_of(const exr_attr_box2i_t& box) { return {box.min.x, box.min.y, box.max.x, box.max.y}; }

}  // namespace

// Passed to the library as user data and reached through t_reader from the allocation and message
// callbacks. It holds everything one open photo needs.
struct ExrReader::State {
  BufferedReader input;
  // Where the photo starts in the input, and its length to the end of the input.
  std::uint64_t start;
  std::uint64_t length = 0;
  // The input position of the next byte the reader delivers, as far as this state knows.
  std::uint64_t position = 0;
  CodecAllocator memory;
  // Cleared before each checked call and filled by keep_message, so it holds only a message from
  // the current call.
  std::string last_message;
  exr_context_t context = nullptr;
  ExrWindow data_window;
  // The channels in name order, and the blocks in file order.
  std::vector<std::string> channel_names;
  // Allocated from `memory` in start_blocks and released in the destructor.
  exr_chunk_info_t* chunks = nullptr;
  std::size_t chunk_count = 0;
  std::size_t next_chunk = 0;
  exr_decode_pipeline_t decoder = {};
  // Set before the pipeline is initialised, so the destructor also destroys a pipeline whose
  // set-up failed.
  bool decoding = false;
  // Sized in start_blocks for a full chunk: width × channels × 4 × lines per chunk.
  std::vector<std::uint8_t> block;

  State(BufferedReader reader, std::uint64_t photo_start, std::uint64_t memory_limit)
      : input(std::move(reader)), start(photo_start), memory(memory_limit) {
    // The allocation and message callbacks find their state only through t_reader, so a second
    // reader on the thread would take over the first one's callbacks.
    require_invariant(t_reader == nullptr, "two OpenEXR readers on one thread");
    t_reader = this;
  }

  // The order matters: exr_finish returns library memory through free_for_library, which needs
  // t_reader, so t_reader is cleared last.
  ~State() {
    if (decoding) exr_decoding_destroy(context, &decoder);
    memory.release(chunks);
    if (context) exr_finish(&context);
    t_reader = nullptr;
  }

  // The library's result as a status: its last message, or the default text of the code.
  template <typename Call>
  Status check(Call&& call) {
    last_message.clear();
    exr_result_t result = call();
    if (result == EXR_ERR_SUCCESS) return {};
    return fail(last_message.empty() ? std::string(exr_get_default_error_message(result)) : last_message);
  }

  // Puts the input at `target`: within the bytes already buffered by reading past the
  // gap, otherwise by seeking.
  Status move_to(std::uint64_t target) {
    // Checking target >= position first keeps the subtraction from wrapping. Example: position
    // 100, 300 bytes buffered, target 250 reads and drops 150 bytes instead of seeking.
    if (target >= position && target - position <= input.buffered()) {
      std::array<std::uint8_t, 512> scratch;
      for (std::uint64_t gap = target - position; gap > 0;) {
        std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(gap, scratch.size()));
        TRY(input.read_exact(std::span(scratch).first(step)));
        gap -= step;
      }
    } else {
      // read_at keeps the target at most INT64_MAX, so the cast keeps its value.
      TRY(input.seek(SeekOrigin::Start, static_cast<std::int64_t>(target)));
    }
    position = target;
    return {};
  }

  // Up to dest.size() bytes at `offset` from the photo's start; fewer at the file's end.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> dest) {
    auto target = checked_add(start, offset);
    // An offset that overflows, or a target beyond the signed range, reads as zero bytes, the same
    // as the end of the file, rather than as an error.
    if (!target || *target > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    TRY(move_to(*target));
    std::size_t total = 0;
    while (total < dest.size()) {
      std::size_t count = TRY(input.read(dest.subspan(total)));
      // A zero-byte read is the end of the input. The shorter count is returned and the library
      // decides whether that is an error.
      if (count == 0) break;
      total += count;
      position += count;
    }
    return total;
  }

  // The index in the name-sorted list, found by a linear search.
  std::optional<std::size_t> channel_slot(const char* name) const {
    for (std::size_t i = 0; i < channel_names.size(); ++i)
      if (channel_names[i] == name) return i;
    return std::nullopt;
  }

  // Each channel of the block decodes to its place in the line layout: line stride
  // width × channels × 4, channel c at c × width × 4.
  void place_outputs(std::uint32_t width) {
    // Example: width 100 and 3 channels give 1200 bytes per line. Channel slot 1 starts 400 bytes
    // into each line.
    std::size_t line_bytes = std::size_t{width} * channel_names.size() * kFloatBytes;
    for (int i = 0; i < decoder.channel_count; ++i) {
      exr_coding_channel_info_t& channel = decoder.channels[i];
      std::optional<std::size_t> slot = channel_slot(channel.channel_name);
      require_invariant(slot.has_value(), "an OpenEXR channel outside the checked list");
      channel.decode_to_ptr = block.data() + *slot * width * kFloatBytes;
      channel.user_pixel_stride = kFloatBytes;
      channel.user_line_stride = static_cast<std::int32_t>(line_bytes);
      channel.user_bytes_per_element = kFloatBytes;
      channel.user_data_type = EXR_PIXEL_FLOAT;
    }
  }
};

namespace {

// Without a reader on the thread the library gets null, which it treats as an allocation failure.
void* allocate_for_library(std::size_t bytes) { return t_reader ? t_reader->memory.allocate(bytes) : nullptr; }

void free_for_library(void* pointer) {
  require_invariant(t_reader != nullptr || pointer == nullptr, "OpenEXR memory freed without its reader");
  if (t_reader) t_reader->memory.release(pointer);
}

// Some of the library's messages quote bytes of the file, line feeds included, and the
// reply is one line of text: every byte outside printable ASCII becomes '?'.
std::string printable(const char* message) {
  std::string text(message);
  for (char& c : text)
    if (c < 0x20 || c > 0x7E) c = '?';
  return text;
}

void keep_message(exr_const_context_t, exr_result_t, const char* message) {
  // Only the latest message is kept. An earlier one from the same call is overwritten.
  if (t_reader && message) t_reader->last_message = printable(message);
}

std::int64_t read_for_library(exr_const_context_t context, void* user_data, void* buffer, std::uint64_t size,
                              std::uint64_t offset, exr_stream_error_func_ptr_t report) {
  auto& state = *static_cast<ExrReader::State*>(user_data);
  std::span<std::uint8_t> dest(static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(size));
  Result<std::size_t> read = state.read_at(offset, dest);
  if (!read) {
    // The error text goes to the library's reporter, and -1 tells the library the read failed.
    report(context, EXR_ERR_READ_IO, "%s", read.error().c_str());
    return -1;
  }
  return static_cast<std::int64_t>(*read);
}

std::int64_t size_for_library(exr_const_context_t, void* user_data) {
  // The bytes from the photo's start to the end of the input, fixed at open.
  return static_cast<std::int64_t>(static_cast<ExrReader::State*>(user_data)->length);
}

// An optional float attribute: none when the header does not have it.
Result<std::optional<float>> optional_float(ExrReader::State& state, const char* name) {
  const exr_attribute_t* attribute = nullptr;
  // Any failure to find the attribute counts as absent. A present attribute of another type then
  // fails in the typed read with the library's message.
  if (exr_get_attribute_by_name(state.context, 0, name, &attribute) != EXR_ERR_SUCCESS) return std::nullopt;
  float value = 0.0f;
  TRY(state.check([&] { return exr_attr_get_float(state.context, 0, name, &value); }));
  return value;
}

bool has_attribute(ExrReader::State& state, const char* name) {
  const exr_attribute_t* attribute = nullptr;
  return exr_get_attribute_by_name(state.context, 0, name, &attribute) == EXR_ERR_SUCCESS;
}

Result<std::vector<ExrChannel>> sorted_channels(ExrReader::State& state) {
  const exr_attr_chlist_t* list = nullptr;
  TRY(state.check([&] { return exr_get_channels(state.context, 0, &list); }));
  std::vector<ExrChannel> channels;
  for (int i = 0; i < list->num_channels; ++i) {
    const exr_attr_chlist_entry_t& entry = list->entries[i];
    // The name is copied with its stored length, not read up to a terminator.
    channels.push_back({std::string(entry.name.str, static_cast<std::size_t>(entry.name.length)),
                        sample_type_of(entry.pixel_type), entry.x_sampling, entry.y_sampling});
  }
  // ExrHeader::channels, State::channel_names and the block layout in place_outputs all depend on
  // this name order.
  std::ranges::sort(channels, {}, &ExrChannel::name);
  return channels;
}

// Reads part 0 only. header calls this only when the file has exactly one part.
Status read_part_layout(ExrReader::State& state, ExrHeader& header) {
  exr_context_t context = state.context;
  exr_storage_t storage;
  exr_compression_t compression;
  exr_lineorder_t line_order;
  exr_attr_box2i_t data_window, display_window;
  TRY(state.check([&] { return exr_get_storage(context, 0, &storage); }));
  TRY(state.check([&] { return exr_get_compression(context, 0, &compression); }));
  TRY(state.check([&] { return exr_get_lineorder(context, 0, &line_order); }));
  TRY(state.check([&] { return exr_get_data_window(context, 0, &data_window); }));
  TRY(state.check([&] { return exr_get_display_window(context, 0, &display_window); }));
  TRY(state.check([&] { return exr_get_pixel_aspect_ratio(context, 0, &header.pixel_aspect_ratio); }));
  header.storage = storage_of(storage);
  // Compression and line order stay as raw file codes, to be compared with the kExr constants.
  header.compression = static_cast<std::uint8_t>(compression);
  header.line_order = static_cast<std::uint8_t>(line_order);
  header.data_window = window_of(data_window);
  header.display_window = window_of(display_window);
  return {};
}

Status read_colour_attributes(ExrReader::State& state, ExrHeader& header) {
  if (has_attribute(state, "chromaticities")) {
    exr_attr_chromaticities_t value;
    TRY(state.check([&] { return exr_attr_get_chromaticities(state.context, 0, "chromaticities", &value); }));
    header.chromaticities = {value.red_x,  value.red_y,  value.green_x, value.green_y,
                             value.blue_x, value.blue_y, value.white_x, value.white_y};
  }
  header.white_luminance = TRY(optional_float(state, "whiteLuminance"));
  // Only the presence of adoptedNeutral is recorded, not its value.
  header.adopted_neutral = has_attribute(state, "adoptedNeutral");
  header.x_density = TRY(optional_float(state, "xDensity"));
  return {};
}

}  // namespace

Result<ExrReader> ExrReader::open(BufferedReader input, std::uint64_t start, std::uint64_t codec_budget) {
  auto state = std::make_unique<State>(std::move(input), start, codec_budget);
  // Seeking to the end returns the input's size and leaves the input there, so position is set to
  // that size.
  std::uint64_t end = TRY(state->input.seek(SeekOrigin::End, 0));
  state->position = end;
  // A start past the end gives a length of 0 instead of wrapping.
  state->length = end - std::min(end, start);
  exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
  init.error_handler_fn = keep_message;
  init.alloc_fn = allocate_for_library;
  init.free_fn = free_for_library;
  // The State lives on the heap and is moved into the reader only as a pointer, so this address
  // stays valid for the callbacks after open returns.
  init.user_data = state.get();
  init.read_fn = read_for_library;
  init.size_fn = size_for_library;
  init.flags = EXR_CONTEXT_FLAG_STRICT_HEADER | EXR_CONTEXT_FLAG_DISABLE_CHUNK_RECONSTRUCTION;
  State& opened = *state;
  // The library parses the header through the callbacks here, so read and allocation failures
  // surface at this call.
  TRY(opened.check([&] { return exr_start_read(&opened.context, kStreamName, &init); }));
  return ExrReader(std::move(state));
}

ExrReader::ExrReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
ExrReader::ExrReader(ExrReader&&) noexcept = default;
ExrReader& ExrReader::operator=(ExrReader&&) noexcept = default;
ExrReader::~ExrReader() = default;

Result<ExrHeader> ExrReader::header() {
  State& state = *state_;
  ExrHeader header;
  TRY(state.check([&] { return exr_get_count(state.context, &header.part_count); }));
  // For zero or several parts only part_count is filled and the rest keep their defaults, leaving
  // the decision to the caller.
  if (header.part_count != 1) return header;
  TRY(read_part_layout(state, header));
  header.channels = TRY(sorted_channels(state));
  TRY(read_colour_attributes(state, header));
  // start_blocks and read_next_block use this window and these names, so header must run before
  // them.
  state.data_window = header.data_window;
  state.channel_names.clear();
  for (const ExrChannel& channel : header.channels) state.channel_names.push_back(channel.name);
  return header;
}

Status ExrReader::start_blocks() {
  State& state = *state_;
  std::int32_t count = 0, lines = 0;
  TRY(state.check([&] { return exr_get_chunk_count(state.context, 0, &count); }));
  TRY(state.check([&] { return exr_get_scanlines_per_chunk(state.context, 0, &lines); }));
  // The table size is overflow-checked in 64 bits and then checked to fit size_t.
  std::size_t table_bytes = TRY(to_size(TRY(size_mul(static_cast<std::uint64_t>(count), sizeof(exr_chunk_info_t)))));
  state.chunks = static_cast<exr_chunk_info_t*>(state.memory.allocate(table_bytes));
  // An allocation of zero bytes may return null, so null counts as a failure only when bytes were
  // requested.
  if (!state.chunks && table_bytes > 0) return fail(exr_get_default_error_message(EXR_ERR_OUT_OF_MEMORY));
  state.chunk_count = static_cast<std::size_t>(count);
  for (std::size_t i = 0; i < state.chunk_count; ++i) {
    // Chunk i begins at min_y + i × lines, computed in 64 bits. Example: min_y −5 and 16 lines
    // give y 27 for i = 2.
    std::int64_t y = std::int64_t{state.data_window.min_y} + static_cast<std::int64_t>(i) * lines;
    exr_chunk_info_t& chunk = state.chunks[i];
    TRY(state.check([&] { return exr_read_scanline_chunk_info(state.context, 0, static_cast<int>(y), &chunk); }));
  }
  // Taking chunks in file order keeps reads moving forward, so move_to can often skip through
  // buffered bytes instead of seeking.
  std::sort(state.chunks, state.chunks + state.chunk_count,
            [](const exr_chunk_info_t& a, const exr_chunk_info_t& b) { return a.data_offset < b.data_offset; });
  // The window's corners are inclusive. Example: min_x 0 and max_x 99 give width 100.
  std::uint64_t width = static_cast<std::uint64_t>(std::int64_t{state.data_window.max_x} - state.data_window.min_x + 1);
  state.block = TRY(zeroed_buffer(TRY(size_mul(width, state.channel_names.size(), kFloatBytes, lines))));
  return {};
}

std::optional<ExrBlock> ExrReader::next_block_place() const {
  const State& state = *state_;
  if (state.next_chunk >= state.chunk_count) return std::nullopt;
  const exr_chunk_info_t& chunk = state.chunks[state.next_chunk];
  return ExrBlock{.x = std::int64_t{chunk.start_x} - state.data_window.min_x,
                  .y = std::int64_t{chunk.start_y} - state.data_window.min_y,
                  .width = static_cast<std::uint32_t>(std::max(chunk.width, 0)),
                  .lines = static_cast<std::uint32_t>(std::max(chunk.height, 0)),
                  .bytes = {}};
}

Result<ExrBlock> ExrReader::read_next_block() {
  State& state = *state_;
  // Precondition: a block must remain, as next_block_place reports. Calling value() on an empty
  // optional throws.
  ExrBlock block = next_block_place().value();
  std::size_t line_bytes = std::size_t{block.width} * state.channel_names.size() * kFloatBytes;
  // Guarantees the decoded lines of this block fit the buffer sized in start_blocks.
  require_invariant(line_bytes * block.lines <= state.block.size(), "OpenEXR block larger than its buffer");
  // The index advances before decoding, so a block that fails to decode is not read again.
  const exr_chunk_info_t& chunk = state.chunks[state.next_chunk++];
  if (!state.decoding) {
    // Destroying a pipeline whose set-up failed half way is safe; it is destroyed with the state.
    state.decoding = true;
    TRY(state.check([&] { return exr_decoding_initialize(state.context, 0, &chunk, &state.decoder); }));
    // Outputs are placed between initialisation and the choice of routines, so the routines are
    // chosen for float output at these strides.
    state.place_outputs(block.width);
    TRY(state.check([&] { return exr_decoding_choose_default_routines(state.context, 0, &state.decoder); }));
  } else {
    TRY(state.check([&] { return exr_decoding_update(state.context, 0, &chunk, &state.decoder); }));
    // Outputs are set again after each update, using this block's width.
    state.place_outputs(block.width);
  }
  TRY(state.check([&] { return exr_decoding_run(state.context, 0, &state.decoder); }));
  // Only this block's lines are exposed. The next read_next_block overwrites the same buffer.
  block.bytes = std::span(state.block).first(line_bytes * block.lines);
  return block;
}

}  // namespace quib
