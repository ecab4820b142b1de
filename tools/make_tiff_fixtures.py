#!/usr/bin/python3
"""Makes the TIFF importer's fixtures and their expected values, once, with Debian tools.

Run from the repository root on a Debian 12 machine with python3-numpy, imagemagick,
libtiff-tools and libimage-exiftool-perl:

    tools/make_tiff_fixtures.py

Writes tests/fixtures/tiff/ with expected.tsv (columns in tools/expected_imports.py) and
pixel_data_end.tsv. The files come from ImageMagick, tiffcp and exiftool; cases they
cannot write (Orientation 9, SampleFormat [1, 1, 2], a LONG XResolution, a missing tag,
WhiteIsZero) are made by rewriting the first directory here. The expected samples are
ImageMagick's decode of each file (`convert` to raw samples), turned upright here by the
Orientation tag; XMP and IPTC digests are those of the tag values as this script reads them.
"""

import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_pictures import make_folder, photo_like, run, sha256  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "tiff")
ADOBE_RGB_ICC = "/usr/share/color/icc/colord/AdobeRGB1998.icc"
CMYK_ICC = os.path.join(ROOT, "tests", "fixtures", "icc", "cmyk_lut.icc")
GRAY_ICC = os.path.join(ROOT, "tests", "fixtures", "icc", "gray_gamma22.icc")

# Channels of ImageMagick's raw sample formats, and which of them a layout keeps.
LAYOUTS = {"gray": ("gray", [0]), "gray_alpha": ("rgba", [0, 3]), "rgb": ("rgb", [0, 1, 2]),
           "rgba": ("rgba", [0, 1, 2, 3]), "cmyk": ("cmyk", [0, 1, 2, 3])}


# ---------------------------------------------------------------- making and decoding


def im_tiff(samples, *options):
    """A TIFF that ImageMagick writes from raw samples (uint8 or uint16, 1, 3 or 4 planes)."""
    height, width, planes = samples.shape
    depth = 16 if samples.dtype == np.uint16 else 8
    raw = {1: "gray", 3: "rgb", 4: "rgba"}[planes]
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "out.tif")
        # ImageMagick ends with an error after writing a float TIFF (it names a tag libtiff does
        # not know), so the written file is what counts.
        subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", str(depth), "-endian", "LSB", f"{raw}:-",
                        *options, out], input=samples.astype("<u2" if depth == 16 else "u1").tobytes(),
                       capture_output=True)
        return open(out, "rb").read()


def with_file(data, suffix, *command):
    """Runs a tool over the data in a file named by {in}, whose output file is {out}."""
    with tempfile.TemporaryDirectory() as d:
        source, target = os.path.join(d, "in" + suffix), os.path.join(d, "out" + suffix)
        open(source, "wb").write(data)
        run(*(a.replace("{in}", source).replace("{out}", target) for a in command))
        return open(target if os.path.exists(target) else source, "rb").read()


def tiffcp(data, *options):
    return with_file(data, ".tif", "tiffcp", *options, "{in}", "{out}")


def exiftool(data, *assignments):
    return with_file(data, ".tif", "exiftool", "-q", "-overwrite_original", *assignments, "{in}")


def im_decode(data, layout, depth=8):
    """ImageMagick's decode of the first page as height x width x channels of the layout."""
    raw, keep = LAYOUTS[layout]
    with tempfile.TemporaryDirectory() as d:
        source = os.path.join(d, "in.tif")
        open(source, "wb").write(data)
        size = run("identify", "-format", "%w %h\n", source).split(b"\n")[0].split()
        width, height = int(size[0]), int(size[1])
        samples = run("convert", source + "[0]", "-depth", str(depth), "-endian", "LSB", f"{raw}:-")
    dtype = "<u2" if depth == 16 else "u1"
    array = np.frombuffer(samples, dtype=dtype).reshape(height, width, len(raw) if raw != "gray" else 1)
    return array[:, :, keep].astype(np.uint16 if depth == 16 else np.uint8)


def oriented(array, orientation):
    """The picture turned upright by an Exif orientation."""
    turn = {1: lambda a: a, 2: lambda a: a[:, ::-1], 3: lambda a: a[::-1, ::-1], 4: lambda a: a[::-1],
            5: lambda a: a.transpose(1, 0, 2), 6: lambda a: a[::-1].transpose(1, 0, 2),
            7: lambda a: a[::-1, ::-1].transpose(1, 0, 2), 8: lambda a: a[:, ::-1].transpose(1, 0, 2)}
    return np.ascontiguousarray(turn[orientation](array))


# ---------------------------------------------------------------- the first directory

TYPE_SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8}
SHORT, LONG, RATIONAL, UNDEFINED = 3, 4, 5, 7


class Directory:
    """The entries of a classic TIFF's first directory: [tag, type, count, value bytes]."""

    def __init__(self, data):
        self.order = "<" if data[:2] == b"II" else ">"
        offset = self.unpack("I", data[4:8])
        count = self.unpack("H", data[offset:offset + 2])
        self.entries = []
        for i in range(count):
            at = offset + 2 + 12 * i
            tag, kind, n = struct.unpack(self.order + "HHI", data[at:at + 8])
            size = TYPE_SIZES[kind] * n
            value = data[at + 8:at + 8 + size] if size <= 4 else data[self.unpack("I", data[at + 8:at + 12]):][:size]
            self.entries.append([tag, kind, n, value])
        self.next = self.unpack("I", data[offset + 2 + 12 * count:offset + 6 + 12 * count])

    def unpack(self, form, data):
        return struct.unpack(self.order + form, data)[0]

    def pack(self, form, *values):
        return struct.pack(self.order + form * len(values), *values)

    def value(self, tag):
        return next(entry[3] for entry in self.entries if entry[0] == tag)

    def set(self, tag, kind, count, value):
        self.entries = [entry for entry in self.entries if entry[0] != tag] + [[tag, kind, count, value]]
        return self

    def remove(self, tag):
        self.entries = [entry for entry in self.entries if entry[0] != tag]
        return self

    def written_over(self, data):
        """The file with this directory appended at its end and the header pointing at it."""
        out = bytearray(data + b"\0" * (len(data) % 2))
        entries = sorted(self.entries, key=lambda entry: entry[0])
        at = len(out)
        values_at = at + 2 + 12 * len(entries) + 4
        directory, values = self.pack("H", len(entries)), b""
        for tag, kind, count, value in entries:
            field = value.ljust(4, b"\0") if len(value) <= 4 else self.pack("I", values_at + len(values))
            if len(value) > 4:
                values += value + b"\0" * (len(value) % 2)
            directory += struct.pack(self.order + "HHI", tag, kind, count) + field
        out += directory + self.pack("I", self.next) + values
        out[4:8] = self.pack("I", at)
        return bytes(out)


def pixel_data_end(data):
    """Where the last strip or tile ends: a copy cut at or after it still holds every sample, so
    it may import when the directory's essential parts survive the cut. Classic and BigTIFF."""
    order = "<" if data[:2] == b"II" else ">"
    big = struct.unpack(order + "H", data[2:4])[0] == 43
    count_form, entry_size, offset_form = ("Q", 20, "Q") if big else ("H", 12, "I")
    at = struct.unpack(order + offset_form, data[8:16] if big else data[4:8])[0]
    count = struct.unpack(order + count_form, data[at:at + struct.calcsize(count_form)])[0]
    entries = {}
    for i in range(count):
        entry = data[at + struct.calcsize(count_form) + entry_size * i:][:entry_size]
        tag, kind = struct.unpack(order + "HH", entry[:4])
        if tag not in (273, 279, 324, 325):
            continue
        n = struct.unpack(order + ("Q" if big else "I"), entry[4:12 if big else 8])[0]
        field = entry[12:] if big else entry[8:]
        size = {3: 2, 4: 4, 16: 8}[kind]
        raw = field[:size * n] if size * n <= len(field) else \
            data[struct.unpack(order + offset_form, field)[0]:][:size * n]
        entries[tag] = struct.unpack(order + {2: "H", 4: "I", 8: "Q"}[size] * n, raw)
    offsets, counts = entries.get(273) or entries[324], entries.get(279) or entries[325]
    return max(o + c for o, c in zip(offsets, counts))


def retagged(data, change):
    directory = Directory(data)
    change(directory)
    return directory.written_over(data)


def tag_bytes(data, tag):
    return Directory(data).value(tag)


# ---------------------------------------------------------------- fixtures


def decoded(t, name, data, layout, depth=8, orientation=1, **expected):
    t.decoded_file(name, data, oriented(im_decode(data, layout, depth), orientation), layout, **expected)


def layout_fixtures(t):
    rgb = photo_like(47, 61, 3, seed=1)
    rgba = photo_like(47, 61, 4, seed=2)
    gray = photo_like(47, 61, 1, seed=3)
    decoded(t, "rgb8_lzw_strips.tif", im_tiff(rgb, "-compress", "lzw", "-define", "tiff:rows-per-strip=8"), "rgb")
    decoded(t, "rgb8_zip_tiles.tif", im_tiff(rgb, "-compress", "zip", "-define", "tiff:tile-geometry=16x16"), "rgb")
    decoded(t, "rgb8_jpeg.tif", im_tiff(rgb, "-compress", "jpeg"), "rgb")
    # A strip of zeros deflates about 1009 to 1, near the most Deflate can give (1032 to 1).
    decoded(t, "gray8_zip_zeros.tif", im_tiff(np.zeros((1024, 1024, 1), np.uint8), "-compress", "zip"), "gray")
    decoded(t, "rgb16.tif", im_tiff(photo_like(47, 61, 3, seed=4, wide=True), "-compress", "none"), "rgb", depth=16)
    decoded(t, "gray8.tif", im_tiff(gray, "-compress", "lzw"), "gray")
    decoded(t, "gray16_big_endian.tif", im_tiff(photo_like(47, 61, 1, seed=5, wide=True), "-endian", "MSB"), "gray",
            depth=16)
    decoded(t, "gray_alpha8.tif", im_tiff(np.concatenate([gray, rgba[:, :, 3:]], axis=2)[:, :, [0, 0, 0, 1]],
                                          "-colorspace", "gray", "-define", "tiff:alpha=unassociated"), "gray_alpha")
    decoded(t, "rgba8.tif", im_tiff(rgba, "-define", "tiff:alpha=unassociated"), "rgba")
    decoded(t, "rgba16.tif", im_tiff(photo_like(47, 61, 4, seed=6, wide=True), "-define", "tiff:alpha=unassociated"),
            "rgba", depth=16)
    base = im_tiff(rgb, "-compress", "none")
    decoded(t, "bigtiff.tif", tiffcp(base, "-8"), "rgb")
    decoded(t, "tiles_tiffcp.tif", tiffcp(base, "-t", "-w", "16", "-l", "32", "-c", "lzw"), "rgb")
    decoded(t, "strip_taller_than_image.tif", tiffcp(base, "-r", "1000"), "rgb")
    decoded(t, "planar_tag_absent.tif", retagged(base, lambda d: d.remove(284)), "rgb")
    # WhiteIsZero: the stored samples count from white.
    inverted = im_tiff(255 - gray, "-compress", "none")
    decoded(t, "white_is_zero.tif", retagged(inverted, lambda d: d.set(262, SHORT, 1, d.pack("H", 0))), "gray")


def colour_fixtures(t):
    rgb = photo_like(31, 23, 3, seed=7)
    adobe = open(ADOBE_RGB_ICC, "rb").read()
    with_adobe = im_tiff(rgb, "-profile", ADOBE_RGB_ICC)
    assert tag_bytes(with_adobe, 34675) == adobe
    decoded(t, "icc_adobe_rgb.tif", with_adobe, "rgb", colour="icc:" + sha256(adobe), matched="adobe_rgb")
    cmyk_profile = open(CMYK_ICC, "rb").read()
    cmyk = im_tiff(rgb, "-colorspace", "CMYK")
    cmyk_with_profile = retagged(cmyk, lambda d: d.set(34675, UNDEFINED, len(cmyk_profile), cmyk_profile))
    decoded(t, "cmyk_icc.tif", cmyk_with_profile, "cmyk", colour="icc:" + sha256(cmyk_profile), matched="none")
    t.refused_file("cmyk_without_profile.tif", cmyk, "This CMYK image needs an explicit source ICC profile")
    gray_profile = open(GRAY_ICC, "rb").read()
    t.refused_file("rgb_with_gray_profile.tif",
                   retagged(im_tiff(rgb), lambda d: d.set(34675, UNDEFINED, len(gray_profile), gray_profile)),
                   "Image channels disagree with the embedded ICC profile")


def metadata_fixtures(t):
    rgb = photo_like(31, 23, 3, seed=8)
    base = im_tiff(rgb, "-compress", "none")
    tagged = exiftool(base, "-ImageDescription=a photo", "-Artist=someone", "-XMP-dc:Title=a title",
                      "-IPTC:Keywords=tree", "-ExifIFD:DateTimeOriginal=2024:05:06 07:08:09",
                      "-XResolution=300", "-YResolution=150", "-ResolutionUnit=cm")
    decoded(t, "metadata.tif", tagged, "rgb", resolution="300/1,150/1,centimetre", exif="present",
            xmp=sha256(tag_bytes(tagged, 700)), iptc=sha256(tag_bytes(tagged, 33723)))
    for orientation in (3, 6):
        turned = exiftool(base, f"-Orientation={orientation}", "-n", "-XResolution=72", "-YResolution=96")
        decoded(t, f"orientation_{orientation}.tif", turned, "rgb", orientation=orientation,
                resolution="72/1,96/1,inch" if orientation == 3 else "96/1,72/1,inch")
    long_resolution = retagged(exiftool(base, "-XResolution=300", "-YResolution=300"),
                               lambda d: d.set(282, LONG, 1, d.pack("I", 300)))
    decoded(t, "long_xresolution.tif", long_resolution, "rgb")
    # 1100 entries in the first directory: more than an Exif directory may hold, so the photo
    # keeps no Exif block although its ImageDescription would be kept.
    described = exiftool(base, "-ImageDescription=a photo")

    def crowd(directory):
        for i in range(1100 - len(directory.entries)):
            directory.set(50000 + i, SHORT, 1, directory.pack("H", i))
    decoded(t, "exif_unreadable.tif", retagged(described, crowd), "rgb")
    t.refused_file("orientation_9.tif", retagged(base, lambda d: d.set(274, SHORT, 1, d.pack("H", 9))),
                   "Invalid source orientation")


def refused_fixtures(t):
    rgb = photo_like(31, 23, 3, seed=9)
    base = im_tiff(rgb, "-compress", "none")
    cmyk = im_tiff(rgb, "-colorspace", "CMYK")
    # Whatever the first page holds (here CMYK without a profile), a second page is refused first.
    with tempfile.TemporaryDirectory() as d:
        first, second, both = (os.path.join(d, n) for n in ("a.tif", "b.tif", "both.tif"))
        open(first, "wb").write(cmyk)
        open(second, "wb").write(base)
        run("tiffcp", first, second, both)
        t.refused_file("two_pages.tif", open(both, "rb").read(),
                       "Multi-page TIFF is not supported. Export the intended page as a separate SDR TIFF or PNG.")
    t.refused_file("planar.tif", tiffcp(base, "-p", "separate"),
                   "Planar TIFF is not supported. Export an interleaved (chunky) TIFF or PNG.")
    signed = retagged(base, lambda d: d.set(339, SHORT, 3, d.pack("H", 1, 1, 2)))
    t.refused_file("sample_format_1_1_2.tif", signed, "SDR TIFF import requires unsigned integer samples")
    float32 = im_tiff(rgb, "-define", "quantum:format=floating-point", "-depth", "32")
    t.refused_file("float32.tif", float32, "SDR TIFF import requires unsigned integer samples")
    rgba = photo_like(31, 23, 4, seed=10)
    alpha_text = "TIFF import currently requires explicitly unassociated alpha"
    t.refused_file("rgba_associated.tif", im_tiff(rgba, "-define", "tiff:alpha=associated"), alpha_text)
    t.refused_file("rgba_without_extra_samples.tif",
                   retagged(im_tiff(rgba, "-define", "tiff:alpha=unassociated"), lambda d: d.remove(338)), alpha_text)
    layout_text = "Unsupported TIFF channel layout"
    t.refused_file("palette.tif", im_tiff(rgb, "-type", "palette"), layout_text)
    t.refused_file("ycbcr_jpeg.tif", tiffcp(base, "-c", "jpeg"), layout_text)
    t.refused_file("gray_three_samples.tif", retagged(base, lambda d: d.set(262, SHORT, 1, d.pack("H", 1))),
                   layout_text)
    t.refused_file("bilevel.tif", im_tiff(rgb, "-threshold", "50%", "-depth", "1"), "TIFF SDR sample depth must be 8 or 16 bits")
    # A header claiming 65536 x 65536 RGBA pixels of 16 bits in one strip: the band is refused
    # before any memory is taken for it.
    huge = retagged(im_tiff(photo_like(2, 2, 4, seed=11, wide=True), "-define", "tiff:alpha=unassociated"),
                    lambda d: (d.set(256, LONG, 1, d.pack("I", 65536)), d.set(257, LONG, 1, d.pack("I", 65536)),
                               d.set(278, LONG, 1, d.pack("I", 65536))))
    t.refused_file("header_65536_square.tif", huge, "TIFF chunk band exceeds the codec memory budget")
    # The strip's data runs past the end of the file, which holds only 100 of its bytes: too few
    # for an uncompressed strip, refused before it is decoded.
    def strip_at(offset):
        return retagged(base, lambda d: d.set(273, LONG, 1, d.pack("I", offset)))
    length = len(strip_at(0))
    t.refused_file("strip_past_the_end.tif", strip_at(length - 100), "Incomplete TIFF chunk")


def write_pixel_data_ends():
    lines = ["# file\tpixel data end (copies cut at or after it may import)"]
    for name in sorted(os.listdir(OUT)):
        if name.endswith(".tif"):
            lines.append(f"{name}\t{pixel_data_end(open(os.path.join(OUT, name), 'rb').read())}")
    with open(os.path.join(OUT, "pixel_data_end.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    make_folder(OUT, layout_fixtures, colour_fixtures, metadata_fixtures, refused_fixtures)
    write_pixel_data_ends()


if __name__ == "__main__":
    main()
