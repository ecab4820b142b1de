#!/usr/bin/python3
"""Writes the HEVC decoder's CABAC and transform tables as C++ source, once.

Run from the repository root with the reviewed H.265 tables beside the project:

    tools/make_hevc_tables.py [path/to/tables.json]

The default input is ../shared/h265/tables.json. Writes
hevc_decoder/tables/cabac_tables.h, transform_matrix.h, deblocking_tables.h and
interpolation_tables.h; the build never reads the JSON file (a unit test compares the committed tables with it).
"""

import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_INPUT = os.path.join(os.path.dirname(ROOT), "shared", "h265", "tables.json")
PLACEHOLDER = 154
UNREAD = 139

# The context slots in order: (first slot, JSON key or a fixed value, slot count). A key
# whose row is empty for an initType fills its slots with the placeholder 154.
LAYOUT = [
    (0, "init_value_sao_merge_flag", 1),
    (1, "init_value_sao_type_idx", 1),
    (2, "init_value_split_cu_flag", 3),
    (5, "init_value_cu_transquant_bypass_flag", 1),
    (6, "init_value_cu_skip_flag", 3),
    (9, "init_value_cu_qp_delta_abs", 2),
    (11, PLACEHOLDER, 1),
    (12, "init_value_pred_mode_flag", 1),
    (13, "init_value_part_mode", 4),
    (17, "init_value_prev_intra_luma_pred_flag", 1),
    (18, "init_value_intra_chroma_pred_mode", 1),
    (19, UNREAD, 1),
    (20, "init_value_merge_flag", 1),
    (21, "init_value_merge_idx", 1),
    (22, "init_value_inter_pred_idc", 5),
    (27, "init_value_ref_idx", 2),
    (29, "init_value_ref_idx", 2),
    (31, "init_value_abs_mvd_greater0_flag", 1),
    (32, "init_value_abs_mvd_greater1_flag", 1),
    (33, "init_value_abs_mvd_greater0_flag", 1),
    (34, "init_value_abs_mvd_greater1_flag", 1),
    (35, "init_value_mvp_flag", 1),
    (36, "init_value_rqt_root_cbf", 1),
    (37, "init_value_split_transform_flag", 3),
    (40, "init_value_cbf_luma", 2),
    (42, "init_value_cbf_cb_cr", 4),
    (46, "init_value_cbf_cb_cr_rext", 1),
    (47, "init_value_transform_skip_flag_luma", 1),
    (48, "init_value_transform_skip_flag_chroma", 1),
    (49, UNREAD, 4),
    (53, "init_value_last_sig_coeff_x_prefix", 18),
    (71, "init_value_last_sig_coeff_y_prefix", 18),
    (89, "init_value_coded_sub_block_flag", 4),
    (93, "init_value_sig_coeff_flag", 42),
    (135, "init_value_sig_coeff_flag_rext", 2),
    (137, "init_value_coeff_abs_level_greater1_flag", 24),
    (161, "init_value_coeff_abs_level_greater2_flag", 6),
    (167, PLACEHOLDER, 10),
    (177, "init_value_cu_chroma_qp_offset_flag_rext", 1),
    (178, "init_value_cu_chroma_qp_offset_idx_rext", 1),
]
CONTEXT_COUNT = 179


def init_rows(tables):
    rows = [[None] * CONTEXT_COUNT for _ in range(3)]
    for first, source, count in LAYOUT:
        for init_type in range(3):
            if isinstance(source, int):
                values = [source] * count
            else:
                values = tables[source][init_type] or [PLACEHOLDER] * count
                # part_mode has one value for I slices: bins 1 to 3 are inter-only.
                values = values + [PLACEHOLDER] * (count - len(values))
            if len(values) != count:
                sys.exit("%s: %d values for %d slots" % (source, len(values), count))
            rows[init_type][first:first + count] = values
    for row in rows:
        if None in row:
            sys.exit("slot %d has no value" % row.index(None))
    return rows


def number_rows(values, per_line, width):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + " ".join("%*d," % (width, v) for v in values[i:i + per_line]))
    return "\n".join(lines)


HEADER_START = ["// Written by tools/make_hevc_tables.py from the reviewed H.265 tables; do not edit.",
                "#pragma once", "", "#include <array>", "#include <cstdint>", "",
                "namespace quib::hevc {", ""]


def cabac_header(tables):
    rows = init_rows(tables)
    range_lps = tables["range_tab_lps"]
    trans_lps = tables["trans_idx_lps"]
    out = HEADER_START + [
           "// Table 9-52 – rangeTabLps depending on the values of pStateIdx and",
           "// qRangeIdx: [pStateIdx][qRangeIdx].",
           "inline constexpr std::array<std::array<std::uint8_t, 4>, 64> kRangeTabLps = {{"]
    for state, entries in enumerate(range_lps):
        out.append("    {%s},  // %d" % (", ".join("%3d" % v for v in entries), state))
    out += ["}};", "",
            "// Table 9-53 – State transition table: transIdxLps by pStateIdx (transIdxMps is",
            "// Min(pStateIdx + 1, 62)).",
            "inline constexpr std::array<std::uint8_t, 64> kTransIdxLps = {",
            number_rows(trans_lps, 16, 2), "};", "",
            "// initValue of every context slot for initType 0, 1 and 2 (the initValue tables of",
            "// clause 9.3.2.2, range-extension rows included), in slot order. Slots of",
            "// elements that an initType never codes hold 154; unread slots hold 154 or 139.",
            "inline constexpr std::array<std::array<std::uint8_t, %d>, 3> kInitValues = {{" % CONTEXT_COUNT]
    for init_type, row in enumerate(rows):
        out += ["    {  // initType %d" % init_type, number_rows(row, 18, 3), "    },"]
    out += ["}};", "", "}  // namespace quib::hevc", ""]
    return "\n".join(out)


def transform_header(tables):
    out = HEADER_START + [
           "// transMatrix of the inverse DCT (equations 8-319 and 8-321, printed as",
           "// transMatrixCol0to15 and transMatrixCol16to31): [k][n], row k the basis function,",
           "// column n the sample position. The N-point transform uses rows k·32/N, columns 0..N−1.",
           "inline constexpr std::array<std::array<std::int8_t, 32>, 32> kTransMatrix = {{"]
    for k, row in enumerate(tables["dct32"]):
        out.append("    {%s},  // %d" % (", ".join("%3d" % v for v in row), k))
    out += ["}};", "",
            "// transMatrix of the 4 × 4 inverse DST (equation 8-316): [k][n] as printed.",
            "inline constexpr std::array<std::array<std::int8_t, 4>, 4> kDstMatrix = {{"]
    for row in tables["dst4"]:
        out.append("    {%s}," % ", ".join("%3d" % v for v in row))
    out += ["}};", "", "}  // namespace quib::hevc", ""]
    return "\n".join(out)


def deblocking_header(tables):
    out = HEADER_START + [
           "// Table 8-12 – β′ of the deblocking decisions by Q = 0..51.",
           "inline constexpr std::array<std::uint8_t, 52> kBetaPrime = {",
           number_rows(tables["beta_table"], 16, 2), "};", "",
           "// Table 8-12 – tC′ of the deblocking filters by Q = 0..53.",
           "inline constexpr std::array<std::uint8_t, 54> kTcPrime = {",
           number_rows(tables["tc_table"], 16, 2), "};", "",
           "}  // namespace quib::hevc", ""]
    return "\n".join(out)


def interpolation_header(tables):
    out = HEADER_START + [
           "// fL of the luma sample interpolation: [xFracL][i], tap i at sample xInt + i − 3.",
           "// Row 0 is the full-sample identity.",
           "inline constexpr std::array<std::array<std::int8_t, 8>, 4> kLumaFilterTaps = {{"]
    for row in tables["luma_filter_taps"]:
        out.append("    {%s}," % ", ".join("%3d" % v for v in row))
    out += ["}};", "",
            "// fC of the chroma sample interpolation: [xFracC][i], tap i at sample xInt + i − 1.",
            "inline constexpr std::array<std::array<std::int8_t, 4>, 8> kChromaFilterTaps = {{"]
    for row in tables["chroma_filter_taps"]:
        out.append("    {%s}," % ", ".join("%3d" % v for v in row))
    out += ["}};", "", "}  // namespace quib::hevc", ""]
    return "\n".join(out)


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_INPUT
    with open(source) as f:
        tables = json.load(f)
    target = os.path.join(ROOT, "hevc_decoder", "tables")
    with open(os.path.join(target, "cabac_tables.h"), "w") as f:
        f.write(cabac_header(tables))
    with open(os.path.join(target, "transform_matrix.h"), "w") as f:
        f.write(transform_header(tables))
    with open(os.path.join(target, "deblocking_tables.h"), "w") as f:
        f.write(deblocking_header(tables))
    with open(os.path.join(target, "interpolation_tables.h"), "w") as f:
        f.write(interpolation_header(tables))


if __name__ == "__main__":
    main()
