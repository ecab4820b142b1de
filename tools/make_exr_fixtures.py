#!/usr/bin/python3
"""Makes the OpenEXR importer's fixtures and their expected values, once.

Run from the repository root on a Debian 12 machine with the openexr package:

    tools/make_exr_fixtures.py

Writes tests/fixtures/exr/: scanline files written by tools/exr_writer.py (FLOAT and HALF
channels, NONE, RLE, ZIPS and ZIP, chromaticities, white luminance, densities, long
names, blocks out of order, refused shapes among them PIZ, PXR24, B44 and DWAB
compression), a deep scanline file written here, a tiled file made with exrmaketiled and
a multi-part file made with exrmultipart -combine, and expected.tsv with what the importer
must make of each. Every file is read once with exrheader; the files the importer
accepts must pass it.

Expected samples come from the values written, never from the reader: each value as
float32 (struct), then per pixel c / A * W / 203 in double precision, rounded to float32,
with A = 1 without an alpha channel and W the white luminance (203 without one). They
are compared as the SHA-256 of the R, G, B (and A) float32 samples, little-endian,
interleaved rows from the top.
"""

import hashlib
import math
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exr_writer as exr  # noqa: E402
import expected_imports  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "exr")

# Primaries as (red, green, blue, white) xy pairs.
DISPLAY_P3 = ((0.68, 0.32), (0.265, 0.69), (0.15, 0.06), (0.3127, 0.3290))
PRO_PHOTO = ((0.7347, 0.2653), (0.1596, 0.8404), (0.0366, 0.0001), (0.3457, 0.3585))
ACES_AP0 = ((0.7347, 0.2653), (0.0, 1.0), (0.0001, -0.077), (0.32168, 0.33767))

BGR_FLOATS = [(c, "float", 1, 1) for c in "BGR"]
FIXTURES = []


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def channel_rows(width, height, alpha=False, seed=0):
    """Values per channel, rows from the top: negative, fractional and above 1."""
    def value(c, x, y):
        return ((x * 7 + y * 13 + c * 5 + seed) % 23 - 4) * 0.37
    values = {name: [[value(c, x, y) for x in range(width)] for y in range(height)]
              for c, name in enumerate("RGB")}
    if alpha:
        values["A"] = [[((x + 2 * y) % 5) / 4.0 for x in range(width)] for y in range(height)]
        for y in range(height):
            for x in range(width):
                if values["A"][y][x] == 0:  # zero coverage carries no colour
                    for name in "RGB":
                        values[name][y][x] = 0.0
    return values


def expected_samples(values, width, height, white=203.0):
    alpha = "A" in values
    out = b""
    for y in range(height):
        for x in range(width):
            a = f32(values["A"][y][x]) if alpha else 1.0
            colour = [f32(values[name][y][x]) for name in "RGB"]
            if a == 0:
                colour = [0.0, 0.0, 0.0]
            else:
                colour = [f32(c / a * f32(white) / 203.0) for c in colour]
            out += struct.pack("<3f", *colour) + (struct.pack("<f", a) if alpha else b"")
    return out


def write(name, data):
    path = os.path.join(OUT, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def exrheader_accepts(path):
    return subprocess.run(["exrheader", path], capture_output=True).returncode == 0


def accept(name, data, values, width, height, colour="assumed", resolution="none", matched="srgb", white=203.0):
    path = write(name, data)
    if not exrheader_accepts(path):
        sys.exit("exrheader refuses " + name)
    samples = expected_samples(values, width, height, white)
    layout = "rgba" if "A" in values else "rgb"
    FIXTURES.append((name, [str(width), str(height), layout, "f32", colour, resolution,
                            hashlib.sha256(samples).hexdigest(), matched]))


def refuse(name, data, text):
    path = write(name, data)
    print("%-28s exrheader %s" % (name, "reads it" if exrheader_accepts(path) else "refuses it"))
    FIXTURES.append((name, ["refused", text]))


def chromaticities(primaries, nudge=0.0):
    red, green, blue, white = primaries
    return exr.chromaticities(red, (green[0] + nudge, green[1]), blue, white)


def accepted_fixtures():
    values = channel_rows(5, 4)
    accept("rgb_none.exr", exr.scanline_file(5, 4, values), values, 5, 4)
    values = channel_rows(6, 3, alpha=True)
    values["R"][0][0] = values["G"][0][0] = values["B"][0][0] = 0.25  # premultiplied by 0.5
    values["A"][0][0] = 0.5
    accept("rgba_rle.exr", exr.scanline_file(6, 3, values, compression="rle"), values, 6, 3)
    values = channel_rows(7, 5, alpha=True, seed=3)
    accept("rgba_zips.exr", exr.scanline_file(7, 5, values, compression="zips"), values, 7, 5)
    values = channel_rows(300, 20, seed=5)
    accept("rgb_zip.exr", exr.scanline_file(300, 20, values, compression="zip"), values, 300, 20)
    values = channel_rows(3, 2)
    accept("display_p3.exr", exr.scanline_file(3, 2, values, extra_attributes=chromaticities(DISPLAY_P3)),
           values, 3, 2, colour="working:display_p3", matched="display_p3")
    accept("pro_photo_near.exr",
           exr.scanline_file(3, 2, values, extra_attributes=chromaticities(PRO_PHOTO, nudge=5e-6)),
           values, 3, 2, colour="working:pro_photo", matched="pro_photo")
    accept("white_406.exr", exr.scanline_file(3, 2, values, extra_attributes=exr.float_attribute("whiteLuminance", 406)),
           values, 3, 2, white=406.0)
    accept("density_72.exr", exr.scanline_file(3, 2, values, extra_attributes=exr.float_attribute("xDensity", 72)),
           values, 3, 2, resolution="720000/10000,720000/10000,inch")
    accept("density_300_aspect_2.exr",
           exr.scanline_file(3, 2, values, extra_attributes=exr.float_attribute("xDensity", 300), pixel_aspect_ratio=2),
           values, 3, 2, resolution="3000000/10000,6000000/10000,inch")
    long_name = exr.float_attribute("n" * 255, 1.5)
    accept("long_names.exr", exr.scanline_file(3, 2, values, extra_attributes=long_name, version_flags=exr.LONG_NAMES),
           values, 3, 2)
    accept("origin_offset.exr", exr.scanline_file(3, 2, values, origin=(10, -5)), values, 3, 2)
    values = channel_rows(1000, 1)
    accept("width_1000.exr", exr.scanline_file(1000, 1, values), values, 1000, 1)


def made_by_openexr_tools():
    values = channel_rows(5, 4)
    with tempfile.TemporaryDirectory() as scratch:
        flat = os.path.join(scratch, "flat.exr")
        with open(flat, "wb") as f:
            f.write(exr.scanline_file(5, 4, values, compression="zip"))
        tiled = os.path.join(scratch, "tiled.exr")
        subprocess.run(["exrmaketiled", flat, tiled], check=True, capture_output=True)
        with open(tiled, "rb") as f:
            refuse("tiled.exr", f.read(), "OpenEXR requires a flat, single-part scanline image")
        multi = os.path.join(scratch, "multi.exr")
        subprocess.run(["exrmultipart", "-combine", "-i", flat, flat, "-o", multi], check=True, capture_output=True)
        with open(multi, "rb") as f:
            refuse("multi_part.exr", f.read(), "OpenEXR requires a flat, single-part scanline image")


def deep_scanline_file(width, height, values):
    """A single-part deep scanline file, NONE compression, one FLOAT sample per pixel: the
    version field's non-image flag, a `type` of "deepscanline", and per line its cumulative
    sample counts and the B, G, R samples."""
    window = exr.box2i(0, 0, width - 1, height - 1)
    deep = (exr.attribute("maxSamplesPerPixel", "int", struct.pack("<i", 1))
            + exr.attribute("type", "string", b"deepscanline") + exr.attribute("version", "int", struct.pack("<i", 1)))
    header = exr.required_header(BGR_FLOATS, "none", window, window, extra_attributes=deep)
    blocks = []
    for y in range(height):
        counts = struct.pack("<%di" % width, *range(1, width + 1))
        samples = b"".join(struct.pack("<%df" % width, *values[name][y]) for name in "BGR")
        blocks.append(struct.pack("<iQQQ", y, len(counts), len(samples), len(samples)) + counts + samples)
    start = len(exr.MAGIC) + 4 + len(header) + 8 * height
    offsets = [start + sum(len(b) for b in blocks[:y]) for y in range(height)]
    return (exr.MAGIC + struct.pack("<I", 2 | 0x800) + header + struct.pack("<%dQ" % height, *offsets)
            + b"".join(blocks))


def refused_fixtures():
    values = channel_rows(3, 2)
    flat_text = "OpenEXR requires a flat, single-part scanline image"
    shape_text = ("OpenEXR requires increasing flat scanlines, matching data/display windows and lossless "
                  "NONE, RLE or ZIP compression")
    refuse("tiled_flag.exr", exr.scanline_file(3, 2, values, version_flags=0x200), flat_text)
    refuse("deep_scanline.exr", deep_scanline_file(3, 2, values), flat_text)
    refuse("piz.exr", exr.scanline_file(3, 2, values, compression="piz"), shape_text)
    refuse("pxr24.exr", exr.scanline_file(3, 2, values, compression="pxr24"), shape_text)
    refuse("b44.exr", exr.scanline_file(3, 2, values, compression="b44"), shape_text)
    refuse("dwab.exr", exr.scanline_file(3, 2, values, compression="dwab"), shape_text)
    refuse("decreasing_y.exr", exr.scanline_file(3, 2, values, line_order="decreasing"), shape_text)
    refuse("windows_differ.exr", exr.scanline_file(3, 2, values, display_window=exr.box2i(0, 0, 3, 1)), shape_text)
    channels_text = "OpenEXR requires only RGB or RGBA channels"
    with_z = dict(values, Z=values["R"])
    refuse("channels_bgrz.exr", exr.scanline_file(3, 2, with_z), channels_text)
    refuse("luminance_y.exr", exr.scanline_file(3, 2, {"Y": values["R"]}), channels_text)
    lower_case = {"b": values["B"], "g": values["G"], "r": values["R"]}
    refuse("lower_case_rgb.exr", exr.scanline_file(3, 2, lower_case), channels_text)
    float_text = "OpenEXR requires full-resolution FLOAT channels"
    half_red = [("B", "float", 1, 1), ("G", "float", 1, 1), ("R", "half", 1, 1)]
    refuse("half_red.exr", exr.scanline_file(3, 2, values, channels=half_red), float_text)
    values4 = channel_rows(4, 2)
    subsampled = [("B", "float", 2, 1), ("G", "float", 1, 1), ("R", "float", 1, 1)]
    values4["B"] = [row[:2] for row in values4["B"]]
    refuse("subsampled_blue.exr", exr.scanline_file(4, 2, values4, channels=subsampled), float_text)
    refuse("aces_primaries.exr", exr.scanline_file(3, 2, values, extra_attributes=chromaticities(ACES_AP0)),
           "OpenEXR primaries are unsupported; convert to sRGB, Display P3, Adobe RGB or ProPhoto primaries")
    refuse("display_p3_off.exr", exr.scanline_file(3, 2, values, extra_attributes=chromaticities(DISPLAY_P3, 2e-5)),
           "OpenEXR primaries are unsupported; convert to sRGB, Display P3, Adobe RGB or ProPhoto primaries")
    for name, white in (("zero", 0.0), ("negative", -203.0), ("infinite", math.inf), ("nan", math.nan)):
        refuse("white_%s.exr" % name, exr.scanline_file(3, 2, values, extra_attributes=exr.float_attribute(
            "whiteLuminance", white)), "Invalid OpenEXR white luminance")
    neutral = exr.attribute("adoptedNeutral", "v2f", struct.pack("<2f", 0.3127, 0.329))
    refuse("adopted_neutral.exr", exr.scanline_file(3, 2, values, extra_attributes=neutral),
           "OpenEXR adopted-neutral rendering is not supported")
    refuse("density_tiny.exr", exr.scanline_file(3, 2, values, extra_attributes=exr.float_attribute(
        "xDensity", 0.00001)), "OpenEXR pixel density is too small")
    refuse("density_zero.exr", exr.scanline_file(3, 2, values, extra_attributes=exr.float_attribute(
        "xDensity", 0.0)), "Invalid OpenEXR pixel density")
    emission = channel_rows(3, 2, alpha=True)
    emission["A"][1][2], emission["R"][1][2] = 0.0, 0.1
    refuse("zero_alpha_emission.exr", exr.scanline_file(3, 2, emission),
           "OpenEXR zero-alpha emission cannot be represented by straight-alpha layers")
    coverage_text = "HDR requires finite RGB and coverage between zero and one"
    nan_pixel = channel_rows(3, 2)
    nan_pixel["G"][1][1] = math.nan
    refuse("nan_sample.exr", exr.scanline_file(3, 2, nan_pixel), coverage_text)
    over_one = channel_rows(3, 2, alpha=True)
    over_one["A"][0][1] = 1.5
    refuse("alpha_over_one.exr", exr.scanline_file(3, 2, over_one), coverage_text)
    values40 = channel_rows(4, 40)
    refuse("blocks_out_of_order.exr", exr.scanline_file(4, 40, values40, compression="zip", block_order=[1, 0, 2]),
           "OpenEXR scanline blocks must occur once in increasing order")
    too_long = exr.float_attribute("n" * 256, 1.5)
    refuse("name_too_long.exr", exr.scanline_file(3, 2, values, extra_attributes=too_long,
                                                  version_flags=exr.LONG_NAMES), "OpenEXR attribute name is too long")
    # The reader in strict mode refuses a window 2^32 columns wide with its own text before
    # the importer measures it.
    window = exr.box2i(-2 ** 31, 0, 2 ** 31 - 1, 0)
    refuse("width_2_pow_32.exr", exr.scanline_file(1, 1, {"R": [[0.0]], "G": [[0.0]], "B": [[0.0]]},
                                                   raw_header=exr.required_header(BGR_FLOATS, "none", window, window)),
           "Invalid display window (-2147483648, 0 - 2147483647, 0)")


def hostile_fixtures():
    """A header claiming 131072 × 131072 pixels, cut short inside its offset table."""
    window = exr.box2i(0, 0, 131071, 131071)
    header = exr.required_header(BGR_FLOATS, "zip", window, window)
    values = {name: [[0.0]] for name in "BGR"}
    data = exr.scanline_file(1, 1, values, compression="zip", raw_header=header)
    refuse("huge_window.exr", data[:len(header) + 8 + 64], "This image exceeds the dimension limit")


def main():
    expected_imports.fresh_folder(OUT)
    accepted_fixtures()
    made_by_openexr_tools()
    refused_fixtures()
    hostile_fixtures()
    expected_imports.write_expected(OUT, FIXTURES)


if __name__ == "__main__":
    main()
