#!/usr/bin/python3
"""Writes the seeds of the ICC profile fuzz target: one small valid profile for each tag type
the colour engine reads for a transform from a source profile, each of them one the reader
accepts.

    tools/make_icc_fuzz_seeds.py OUTPUT_FOLDER

Python's standard library only. RGB display profiles of XYZ connection space:
- xyz_curv_gamma.icc: colorants ('XYZ ') and curves of one gamma ('curv');
- curv_table.icc: the colorants and curves sampled at 16 points ('curv');
- para.icc: the colorants and parametric curves ('para');
- sf32_chad.icc: the sRGB colorants and curves with their adaptation from D65 ('sf32');
- mft1.icc, mft2.icc: an A2B0 table of 8 and 16 bits ('mft1', 'mft2');
- mab.icc: an A2B0 table of all five stages ('mAB ');
- mpet.icc: a float pipeline under D2B0 and D2B1 ('mpet'), of curves of a formula, a sampled
  and a formula segment ('cvst', 'curf', 'parf', 'samf'), a matrix ('matf') and a grid
  ('clut') between the two markers of a colour space ('bACS', 'eACS').
And gray_ktrc.icc, a gray display profile of one gamma curve, and cmyk_mab.icc, a CMYK output
profile whose A2B0 holds curves and a grid ('mAB ').
"""

import os
import struct
import sys
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_hostile_files import (floats, grid_element, icc_display_profile,  # noqa: E402
                                icc_profile_of_pipeline, matrix_element)
from make_icc_fixtures import (D50, SRGB_TO_D50, cmyk_to_xyz, corners, gamma_curve, lut16,  # noqa: E402
                               pad4, rgb_to_xyz, s15, xyz)

# Bradford adaptation from D65 to D50, as sRGB profiles carry it.
D65_TO_D50 = ((1.047882, 0.022919, -0.050217),
              (0.029587, 0.990479, -0.017075),
              (-0.009232, 0.015076, 0.751678))
IDENTITY = ((1, 0, 0), (0, 1, 0), (0, 0, 1))
WHITE = xyz(D50)


def fixed_values(values):
    return b"".join(s15(v) for v in values)


def srgb_decode(value):
    return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4


def table_curve(points):
    values = [round(65535 * srgb_decode(i / (points - 1))) for i in range(points)]
    return b"curv" + bytes(4) + struct.pack(">I%dH" % points, points, *values)


def parametric_curve(function, parameters):
    return b"para" + bytes(4) + struct.pack(">HH", function, 0) + fixed_values(parameters)


SRGB_CURVE = parametric_curve(3, [2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045])
ADAPTATION = b"sf32" + bytes(4) + fixed_values(sum(D65_TO_D50, ()))


def display_profile(*tags):
    """An RGB display profile of the D50 media white and the tags."""
    return icc_display_profile([(b"wtpt", WHITE)] + list(tags))


def matrix_shaper(curve, *more_tags):
    """The sRGB colorants adapted to D50 and one curve for the three channels."""
    colorants = [(signature, xyz([row[channel] for row in SRGB_TO_D50]))
                 for channel, signature in enumerate([b"rXYZ", b"gXYZ", b"bXYZ"])]
    curves = [(signature, curve) for signature in [b"rTRC", b"gTRC", b"bTRC"]]
    return display_profile(*colorants, *curves, *more_tags)


def sampled_grid(inputs, function, scale, code):
    """A two-point grid of `inputs` whose corners `function` maps to fractions of `scale`."""
    values = [max(0, min(scale, round(v * scale))) for corner in corners(inputs) for v in function(corner)]
    return struct.pack(">%d%s" % (len(values), code), *values)


def lut8(inputs, function):
    """An 'mft1' table: identity curves around a two-point grid."""
    identity_curve = bytes(range(256))
    return (b"mft1" + bytes(4) + bytes([inputs, 3, 2, 0]) + fixed_values(sum(IDENTITY, ()))
            + identity_curve * inputs + sampled_grid(inputs, function, 255, "B") + identity_curve * 3)


def lut_a_to_b(inputs, function, matrix_stages):
    """An 'mAB ' table of three outputs: A curves, a two-point grid of 16 bits and B curves, and
    with `matrix_stages` the M curves and matrix between them. Its stages are listed B, matrix,
    M, grid, A; an absent stage has offset 0."""
    identity_curve = pad4(gamma_curve(1.0))
    grid = bytes([2] * inputs + [0] * (16 - inputs) + [2, 0, 0, 0]) + sampled_grid(inputs, function, 65535, "H")
    matrix = fixed_values(sum(IDENTITY, ()) + (0, 0, 0))
    stages = [parametric_curve(0, [1.0]) * 3, matrix if matrix_stages else b"",
              identity_curve * 3 if matrix_stages else b"", pad4(grid), identity_curve * inputs]
    offsets, data = [], b""
    for stage in stages:
        offsets.append(32 + len(data) if stage else 0)
        data += stage
    return b"mAB " + bytes(4) + bytes([inputs, 3, 0, 0]) + struct.pack(">5I", *offsets) + data


def color_space_marker(signature):
    """A 'bACS' or 'eACS' element of three channels naming no colour space."""
    return signature + bytes(4) + struct.pack(">HH", 3, 3) + bytes(4)


def sampled_curve_set():
    """A 'cvst' element whose three channels name one curve: a gamma-1 formula below 0, four
    samples of gamma 2.2 from 0 to 1 and the formula again above 1."""
    formula = b"parf" + bytes(4) + struct.pack(">HH", 0, 0) + floats([1, 1, 0, 0])
    sampled = b"samf" + bytes(4) + struct.pack(">I", 4) + floats([(i / 4) ** 2.2 for i in range(1, 5)])
    curve = b"curf" + bytes(4) + struct.pack(">HH", 3, 0) + floats([0, 1]) + formula + sampled + formula
    return b"cvst" + bytes(4) + struct.pack(">HH", 3, 3) + struct.pack(">II", 36, len(curve)) * 3 + curve


def float_pipeline():
    bodies = [color_space_marker(b"bACS"), sampled_curve_set(), matrix_element(), grid_element(2, 3),
              color_space_marker(b"eACS")]
    return icc_profile_of_pipeline(bodies, range(len(bodies)))


def with_class(profile, device_class, space):
    """The profile with another device class and colour space in its header."""
    return profile[:12] + device_class + space + profile[20:]


SEEDS = {
    "xyz_curv_gamma.icc": lambda: matrix_shaper(gamma_curve(2.2)),
    "curv_table.icc": lambda: matrix_shaper(table_curve(16)),
    "para.icc": lambda: matrix_shaper(SRGB_CURVE),
    "sf32_chad.icc": lambda: matrix_shaper(SRGB_CURVE, (b"chad", ADAPTATION)),
    "mft1.icc": lambda: display_profile((b"A2B0", lut8(3, rgb_to_xyz))),
    "mft2.icc": lambda: display_profile((b"A2B0", lut16(3, 3, rgb_to_xyz))),
    "mab.icc": lambda: display_profile((b"A2B0", lut_a_to_b(3, rgb_to_xyz, True))),
    "mpet.icc": float_pipeline,
    "gray_ktrc.icc": lambda: with_class(display_profile((b"kTRC", gamma_curve(2.2))), b"mntr", b"GRAY"),
    "cmyk_mab.icc": lambda: with_class(display_profile((b"A2B0", lut_a_to_b(4, cmyk_to_xyz, False))), b"prtr", b"CMYK"),
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, make in SEEDS.items():
        (folder / name).write_bytes(make())


if __name__ == "__main__":
    main()
