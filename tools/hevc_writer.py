"""Writes HEVC still pictures of slice segments with many entry points, and HEIF files around
them, Python's standard library only, for the hostile photos of tools/make_hostile_files.py.

The picture is 48 x 16, 8-bit 4:2:0, with 16 x 16 CTBs, 8 x 8 minimum coding blocks, no loop
filters and PCM enabled: every CTB is one 16 x 16 PCM coding unit of 1-bit samples (all
mid-grey) and its own tile (uniform columns), and the PPS enables dependent slice segments, so
a slice segment header carries entry points and a segment that starts a tile starts its
contexts afresh.
"""

import struct

from heif_writer import HEIC_FILE_TYPE, box, heif_file, ispe, with_data

CTB_SIZE = 16
PICTURE_CTBS = 3
IDR_N_LP = 20
VPS_NUT, SPS_NUT, PPS_NUT = 32, 33, 34

# rangeTabLps[0][3] of H.265: split_cu_flag starts at pStateIdx 0 (initValue 139 at SliceQpY 26)
# and a fresh engine's range of 510 selects the fourth column.
LPS_OF_FIRST_STATE = 240


class BitWriter:
    def __init__(self):
        self.parts = []
        self.count = 0

    def u(self, value, count):
        if count:
            self.parts.append(format(value, f"0{count}b"))
            self.count += count

    def ue(self, value):
        code = value + 1
        self.u(0, code.bit_length() - 1)
        self.u(code, code.bit_length())

    def se(self, value):
        self.ue(2 * value - 1 if value > 0 else -2 * value)

    def align_with_zeros(self):
        self.u(0, -self.count % 8)

    def trailing_bits(self):
        self.u(1, 1)
        self.align_with_zeros()

    def bytes(self):
        assert self.count % 8 == 0
        return int("".join(self.parts) or "0", 2).to_bytes(self.count // 8, "big")


class CabacEncoder:
    """The arithmetic encoder H.265 describes informatively, for the few bins written here."""

    def __init__(self, out):
        self.out = out
        self.low = 0
        self.range = 510
        self.outstanding = 0
        self.first_bit = True

    def mps_of_first_state(self):
        """A most probable symbol coded in a context at pStateIdx 0 by a fresh engine."""
        assert self.range == 510
        self.range -= LPS_OF_FIRST_STATE
        self._renormalise()

    def terminate_one(self):
        """A terminate bin of 1, the flush and the zero bits to the byte's end."""
        self.range -= 2
        self.low += self.range
        self.range = 2
        self._renormalise()
        self._put_bit((self.low >> 9) & 1)
        self.out.u(((self.low >> 7) & 3) | 1, 2)
        self.out.align_with_zeros()
        self.__init__(self.out)

    def _renormalise(self):
        while self.range < 256:
            if self.low < 256:
                self._put_bit(0)
            elif self.low >= 512:
                self.low -= 512
                self._put_bit(1)
            else:
                self.low -= 256
                self.outstanding += 1
            self.range <<= 1
            self.low <<= 1

    def _put_bit(self, bit):
        if self.first_bit:
            self.first_bit = False
        else:
            self.out.u(bit, 1)
        self.out.u(0 if bit else (1 << self.outstanding) - 1, self.outstanding)
        self.outstanding = 0


def nal_unit(nal_unit_type, rbsp):
    """The header and the payload with its emulation_prevention_three_bytes."""
    escaped = bytearray()
    zeros = 0
    for byte in rbsp:
        if zeros >= 2 and byte <= 3:
            escaped.append(3)
            zeros = 0
        escaped.append(byte)
        zeros = zeros + 1 if byte == 0 else 0
    return bytes([nal_unit_type << 1, 1]) + bytes(escaped)


def profile_tier_level(w):
    w.u(0, 2)  # general_profile_space
    w.u(0, 1)  # general_tier_flag
    w.u(1, 5)  # general_profile_idc: Main
    w.u(0x60000000, 32)  # compatible with Main and Main 10
    w.u(0b1001, 4)  # progressive source, frame only
    w.u(0, 44)
    w.u(93, 8)  # general_level_idc


def vps():
    w = BitWriter()
    w.u(0, 4)  # vps_video_parameter_set_id
    w.u(3, 2)  # vps_base_layer_internal_flag, vps_base_layer_available_flag
    w.u(0, 6 + 3)  # vps_max_layers_minus1, vps_max_sub_layers_minus1
    w.u(1, 1)  # vps_temporal_id_nesting_flag
    w.u(0xFFFF, 16)
    profile_tier_level(w)
    w.u(1, 1)  # vps_sub_layer_ordering_info_present_flag
    for _ in range(3):  # vps_max_dec_pic_buffering_minus1, num_reorder_pics, latency_increase_plus1
        w.ue(0)
    w.u(0, 6)  # vps_max_layer_id
    w.ue(0)  # vps_num_layer_sets_minus1
    w.u(0, 2)  # vps_timing_info_present_flag, vps_extension_flag
    w.trailing_bits()
    return nal_unit(VPS_NUT, w.bytes())


def sps(width, height):
    w = BitWriter()
    w.u(0, 4 + 3)  # sps_video_parameter_set_id, sps_max_sub_layers_minus1
    w.u(1, 1)  # sps_temporal_id_nesting_flag
    profile_tier_level(w)
    w.ue(0)  # sps_seq_parameter_set_id
    w.ue(1)  # chroma_format_idc
    w.ue(width)
    w.ue(height)
    w.u(0, 1)  # conformance_window_flag
    for value in (0, 0, 4):  # bit_depth_luma_minus8, bit_depth_chroma_minus8, log2_max_pic_order_cnt_lsb_minus4
        w.ue(value)
    w.u(1, 1)  # sps_sub_layer_ordering_info_present_flag
    # The ordering info (three zeros); coding blocks of 8 to 16 (CTBs of 16 x 16), transform
    # blocks of 4 to 16, no transform hierarchy.
    for value in (0, 0, 0, 0, 1, 0, 2, 0, 0):
        w.ue(value)
    # scaling_list_enabled_flag, amp_enabled_flag, sample_adaptive_offset_enabled_flag,
    # pcm_enabled_flag, then 1-bit PCM samples for luma and chroma.
    w.u(0b0001, 4)
    w.u(0, 4 + 4)
    w.ue(0)  # log2_min_pcm_luma_coding_block_size_minus3
    w.ue(1)  # log2_diff_max_min_pcm_luma_coding_block_size
    w.u(1, 1)  # pcm_loop_filter_disabled_flag
    w.ue(0)  # num_short_term_ref_pic_sets
    # long_term_ref_pics_present_flag, sps_temporal_mvp_enabled_flag,
    # strong_intra_smoothing_enabled_flag, vui_parameters_present_flag, sps_extension_present_flag
    w.u(0, 5)
    w.trailing_bits()
    return nal_unit(SPS_NUT, w.bytes())


def pps(tile_columns):
    w = BitWriter()
    w.ue(0)  # pps_pic_parameter_set_id
    w.ue(0)  # pps_seq_parameter_set_id
    # dependent_slice_segments_enabled_flag, output_flag_present_flag, num_extra_slice_header_bits,
    # sign_data_hiding_enabled_flag, cabac_init_present_flag
    w.u(0b1000000, 7)
    w.ue(0)  # num_ref_idx_l0_default_active_minus1
    w.ue(0)  # num_ref_idx_l1_default_active_minus1
    w.se(0)  # init_qp_minus26
    w.u(0, 3)  # constrained_intra_pred_flag, transform_skip_enabled_flag, cu_qp_delta_enabled_flag
    w.se(0)  # pps_cb_qp_offset
    w.se(0)  # pps_cr_qp_offset
    # pps_slice_chroma_qp_offsets_present_flag, weighted_pred_flag, weighted_bipred_flag,
    # transquant_bypass_enabled_flag, tiles_enabled_flag, entropy_coding_sync_enabled_flag
    w.u(0b000010, 6)
    w.ue(tile_columns - 1)
    w.ue(0)  # num_tile_rows_minus1
    # uniform_spacing_flag, loop_filter_across_tiles_enabled_flag,
    # pps_loop_filter_across_slices_enabled_flag, deblocking_filter_control_present_flag,
    # deblocking_filter_override_enabled_flag, pps_deblocking_filter_disabled_flag,
    # pps_scaling_list_data_present_flag, lists_modification_present_flag
    w.u(0b11010100, 8)
    w.ue(0)  # log2_parallel_merge_level_minus2
    w.u(0, 2)  # slice_segment_header_extension_present_flag, pps_extension_present_flag
    w.trailing_bits()
    return nal_unit(PPS_NUT, w.bytes())


def pcm_ctu(w):
    """split_cu_flag 0 and pcm_flag 1 from fresh contexts, the 1-bit samples of a 16 x 16 unit
    (all ones: no run of zero bytes), then end_of_slice_segment_flag 1 from a fresh engine."""
    cabac = CabacEncoder(w)
    cabac.mps_of_first_state()
    cabac.terminate_one()
    w.u((1 << 384) - 1, 384)  # 256 luma and 2 x 64 chroma samples
    cabac.terminate_one()


def slice_segment(pic_size_in_ctbs, address, dependent=False, entry_points=0):
    """A segment of one PCM CTB at raster `address` (0 for the picture's first), its header
    listing `entry_points` offsets of one bit each (1, so the header holds no run of zero bytes)."""
    w = BitWriter()
    w.u(address == 0, 1)  # first_slice_segment_in_pic_flag
    w.u(0, 1)  # no_output_of_prior_pics_flag
    w.ue(0)  # slice_pic_parameter_set_id
    if address != 0:
        w.u(dependent, 1)
        w.u(address, (pic_size_in_ctbs - 1).bit_length())
    if not dependent:
        w.ue(2)  # slice_type: I
        w.se(0)  # slice_qp_delta
    w.ue(entry_points)
    if entry_points:
        w.ue(0)  # offset_len_minus1
        w.u((1 << entry_points) - 1, entry_points)
    w.trailing_bits()  # byte_alignment()
    pcm_ctu(w)
    return nal_unit(IDR_N_LP, w.bytes())


def dependent_segments(entry_points, repeats):
    """The parameter sets, then a picture of three CTBs in a row, each its own tile: the first
    segment lists `entry_points` (unused: it ends after its CTB), `repeats` dependent segments
    decode the second CTB again and again (a tile start: fresh contexts), and one dependent
    segment each the second and the third CTB complete the picture."""
    units = [vps(), sps(PICTURE_CTBS * CTB_SIZE, CTB_SIZE), pps(PICTURE_CTBS)]
    units.append(slice_segment(PICTURE_CTBS, 0, entry_points=entry_points))
    units += [slice_segment(PICTURE_CTBS, 1, dependent=True)] * repeats
    units += [slice_segment(PICTURE_CTBS, address, dependent=True) for address in range(1, PICTURE_CTBS)]
    return units


def one_ctb_picture():
    """The parameter sets and the one segment of a 16 x 16 picture of one CTB."""
    return [vps(), sps(CTB_SIZE, CTB_SIZE), pps(1), slice_segment(1, 0)]


def padded_parameter_sets(parameter_sets, record_bytes):
    """VPS units padded with runs of 00 00 03 (each 03 an emulation_prevention_three_byte), then
    the parameter sets, 64 units in all, for an hvcC of at most `record_bytes` bytes."""
    padding_units = 64 - len(parameter_sets)
    room = record_bytes - 23 - sum(5 + len(unit) for unit in parameter_sets)
    runs = (room // padding_units - 5 - len(vps())) // 3
    return [vps() + b"\0\0\3" * runs] * padding_units + parameter_sets


def dependent_segments_heic(entry_points, repeats):
    units = dependent_segments(entry_points, repeats)
    return heic(PICTURE_CTBS * CTB_SIZE, CTB_SIZE, units[:3], units[3:])


def annexb(units):
    return b"".join(b"\0\0\0\1" + unit for unit in units)


# ---------------------------------------------------------------- HEIF


def hvcc(parameter_sets):
    record = bytearray(23)
    record[0] = 1  # configurationVersion
    record[1] = 1  # general_profile_idc: Main
    record[21] = 0xFC | 3  # lengthSizeMinusOne
    record[22] = len(parameter_sets)
    for unit in parameter_sets:
        record += bytes([0x80 | (unit[0] >> 1)]) + struct.pack(">HH", 1, len(unit)) + unit
    return box(b"hvcC", bytes(record))


def length_prefixed(units):
    return b"".join(struct.pack(">I", len(unit)) + unit for unit in units)


def heic(width, height, parameter_sets, units):
    """A still HEIF whose one hvc1 item holds the units, each behind a 4-byte length."""
    payload = length_prefixed(units)
    return with_data(heif_file([(1, b"hvc1", False, [(0, len(payload))])], [hvcc(parameter_sets), ispe(width, height)],
                               [(1, [(1, True), (2, True)])], ftyp=HEIC_FILE_TYPE), payload)


def grid_heic(rows, columns, parameter_sets, units):
    """A rows x columns grid (item 1) of 16 x 16 hvc1 tile items (2 on) of one CTB, each its own
    item over the same data, the units each behind a 4-byte length, and all of one hvcC."""
    grid = struct.pack(">BBBBHH", 0, 0, rows - 1, columns - 1, columns * CTB_SIZE, rows * CTB_SIZE)
    payload = length_prefixed(units)
    tiles = list(range(2, 2 + rows * columns))
    items = [(1, b"grid", False, [(0, len(grid))])]
    items += [(tile, b"hvc1", True, [(len(grid), len(payload))]) for tile in tiles]
    associations = [(1, [(3, False)])] + [(tile, [(1, True), (2, True)]) for tile in tiles]
    properties = [hvcc(parameter_sets), ispe(CTB_SIZE, CTB_SIZE), ispe(columns * CTB_SIZE, rows * CTB_SIZE)]
    return with_data(heif_file(items, properties, associations, [(b"dimg", 1, tiles)], ftyp=HEIC_FILE_TYPE),
                     grid + payload)
