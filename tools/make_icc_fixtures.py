#!/usr/bin/env python3
"""Writes the small ICC profiles the colour tests need and that colord-data does not ship:
a gray profile, a CMYK profile, lookup-table RGB profiles, one with a float pipeline, a device link, an abstract
profile and a Lab colour-space profile. Each is an ICC v4.3 profile written byte by byte
here (the sampled tables are two-point grids), so the tests do not depend on the code they
test. Run once: tools/make_icc_fixtures.py tests/fixtures/icc"""

import struct
import sys
from pathlib import Path

D50 = (0.9642, 1.0, 0.8249)
# Linear sRGB to XYZ adapted to D50, for the lookup tables of the RGB and CMYK profiles.
SRGB_TO_D50 = ((0.4360747, 0.3850649, 0.1430804),
               (0.2225045, 0.7168786, 0.0606169),
               (0.0139322, 0.0971045, 0.7141733))


def s15(value):
    return struct.pack(">i", int(round(value * 65536)))


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def mluc(text):
    encoded = text.encode("utf-16-be")
    return b"mluc" + b"\0" * 4 + struct.pack(">II", 1, 12) + b"enUS" + struct.pack(
        ">II", len(encoded), 28) + encoded


def xyz(values):
    return b"XYZ " + b"\0" * 4 + b"".join(s15(v) for v in values)


def gamma_curve(gamma):
    return b"curv" + b"\0" * 4 + struct.pack(">IH", 1, int(round(gamma * 256)))


def corners(inputs):
    """The grid points of a two-point grid, the first input varying slowest."""
    for index in range(2 ** inputs):
        yield [(index >> (inputs - 1 - i)) & 1 for i in range(inputs)]


def lut16(inputs, outputs, function):
    """An mft2 tag with identity curves and a two-point grid; `function` maps a grid
    corner (values 0 or 1) to outputs as fractions of the full 16-bit range."""
    identity_matrix = b"".join(s15(1.0 if r == c else 0.0) for r in range(3) for c in range(3))
    data = b"mft2" + b"\0" * 4 + bytes([inputs, outputs, 2, 0]) + identity_matrix
    data += struct.pack(">HH", 2, 2)
    data += struct.pack(">HH", 0, 65535) * inputs
    for corner in corners(inputs):
        for value in function(corner):
            data += struct.pack(">H", max(0, min(65535, int(round(value * 65535)))))
    data += struct.pack(">HH", 0, 65535) * outputs
    return data


def multiply(matrix, vector):
    return [sum(matrix[r][c] * vector[c] for c in range(3)) for r in range(3)]


def invert(m):
    a, b, c = m[0]
    d, e, f = m[1]
    g, h, i = m[2]
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    return [[(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det],
            [(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det],
            [(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det]]


# The 16-bit XYZ encoding of lookup tables: 1.0 is 0x8000 of 0xFFFF.
XYZ_SCALE = 32768 / 65535


def rgb_to_xyz(rgb):
    return [v * XYZ_SCALE for v in multiply(SRGB_TO_D50, rgb)]


def xyz_to_rgb(encoded):
    return multiply(invert(SRGB_TO_D50), [v / XYZ_SCALE for v in encoded])


def cmyk_to_xyz(cmyk):
    c, m, y, k = cmyk
    return rgb_to_xyz([(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)])


def xyz_to_cmyk(encoded):
    return [1 - max(0.0, min(1.0, v)) for v in xyz_to_rgb(encoded)] + [0.0]


def float32s(values):
    return b"".join(struct.pack(">f", v) for v in values)


def position_table(base, bodies):
    """Offsets from the start of a structure whose bodies follow its table at `base`."""
    table, data = b"", b""
    for body in bodies:
        table += struct.pack(">II", base + len(data), len(body))
        data += pad4(body)
    return table, data


def float_pipeline(gamma):
    """An 'mpet' tag of linear-from-encoded RGB to XYZ: a 'cvst' of one formula segment,
    X^gamma, for each channel, a 'matf' of linear sRGB to D50 XYZ, and a 'clut' of two points a
    side that maps XYZ to itself."""
    curve = b"curf" + b"\0" * 4 + struct.pack(">HH", 1, 0) + b"parf" + b"\0" * 4 + struct.pack(">HH", 0, 0) \
        + float32s([gamma, 1.0, 0.0, 0.0])
    table, data = position_table(12 + 8 * 3, [curve] * 3)
    curves = b"cvst" + b"\0" * 4 + struct.pack(">HH", 3, 3) + table + data
    matrix = b"matf" + b"\0" * 4 + struct.pack(">HH", 3, 3) + float32s([v for row in SRGB_TO_D50 for v in row] + [0, 0, 0])
    grid = b"clut" + b"\0" * 4 + struct.pack(">HH", 3, 3) + bytes([2, 2, 2] + [0] * 13) \
        + float32s([v for corner in corners(3) for v in corner])
    elements = [curves, matrix, grid]
    table, data = position_table(16 + 8 * len(elements), elements)
    return b"mpet" + b"\0" * 4 + struct.pack(">HHI", 3, 3, len(elements)) + table + data


def identity(corner):
    return corner


def profile(device_class, space, pcs, tags, white=D50):
    tags = [(b"desc", mluc("Test fixture " + device_class.decode().strip())),
            (b"cprt", mluc("No copyright")), (b"wtpt", xyz(white))] + tags
    offset = 128 + 4 + 12 * len(tags)
    table, data = b"", b""
    for signature, body in tags:
        table += signature + struct.pack(">II", offset + len(data), len(body))
        data += pad4(body)
    size = offset + len(data)
    header = struct.pack(">I", size) + b"lcms" + bytes([4, 0x30, 0, 0]) + device_class + space
    header += pcs + struct.pack(">6H", 2026, 1, 1, 0, 0, 0) + b"acsp" + b"\0" * 24
    header += struct.pack(">I", 0) + b"".join(s15(v) for v in D50) + b"\0" * 4 + b"\0" * 44
    assert len(header) == 128
    return header + struct.pack(">I", len(tags)) + table + data


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "tests/fixtures/icc")
    out.mkdir(parents=True, exist_ok=True)
    fixtures = {
        "gray_gamma22.icc": profile(b"mntr", b"GRAY", b"XYZ ", [(b"kTRC", gamma_curve(2.2))]),
        "cmyk_lut.icc": profile(b"prtr", b"CMYK", b"XYZ ", [
            (b"A2B0", lut16(4, 3, cmyk_to_xyz)), (b"B2A0", lut16(3, 4, xyz_to_cmyk))]),
        "rgb_lut.icc": profile(b"mntr", b"RGB ", b"XYZ ", [
            (b"A2B0", lut16(3, 3, rgb_to_xyz)), (b"B2A0", lut16(3, 3, xyz_to_rgb))]),
        # The same tables with a bluish media white.
        "rgb_lut_bluish_white.icc": profile(b"mntr", b"RGB ", b"XYZ ", [
            (b"A2B0", lut16(3, 3, rgb_to_xyz)), (b"B2A0", lut16(3, 3, xyz_to_rgb))],
            white=(0.9505, 1.0, 1.089)),
        # Float pipelines alone: sRGB primaries behind curves of gamma 2.2.
        "rgb_float_pipeline.icc": profile(b"mntr", b"RGB ", b"XYZ ", [
            (b"D2B0", float_pipeline(2.2)), (b"D2B1", float_pipeline(2.2))]),
        "rgb_device_link.icc": profile(b"link", b"RGB ", b"RGB ", [(b"A2B0", lut16(3, 3, identity))]),
        "lab_abstract.icc": profile(b"abst", b"Lab ", b"Lab ", [(b"A2B0", lut16(3, 3, identity))]),
        "lab_color_space.icc": profile(b"spac", b"Lab ", b"XYZ ", [
            (b"A2B0", lut16(3, 3, identity)), (b"B2A0", lut16(3, 3, identity))]),
    }
    for name, data in fixtures.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
