#!/usr/bin/python3
"""Makes the BMP importer's fixtures and their expected values, once, with Debian tools.

Run from the repository root on a Debian 12 machine with imagemagick and python3-pil:

    tools/make_bmp_fixtures.py

Writes tests/fixtures/bmp/: files made by ImageMagick (BMP2 and BMP3 at 1, 4, 8 and 24
bits, RLE8, alpha bit fields, the RGB565, RGB555 and ARGB4444 subtypes) and by the small
writer below (52-, 56-, 64- and 108-byte headers, RLE4 with deltas, top-down rows,
headerless DIBs, colour-space declarations, embedded profiles, refused files), and
expected.tsv with what the importer must make of each.

Expected pixels are the RGB or RGBA samples, rows from the top, as the SHA-256 of the
interleaved bytes. They come from ImageMagick (`convert x.bmp -depth 8 rgba:-`, its DIB:
reader for headerless data) and are checked against python3-pil where PIL reads the
file; both must agree exactly wherever every field has 8 bits. For fields of other
widths the script's own values are the expectation: a field of n bits with the value v
becomes round(v * 255 / (2^n - 1)). Both oracles widen narrow fields by bit replication
instead, which differs from that by up to 1 (checked); ImageMagick misreads ARGB4444 and
fields wider than 8 bits, which PIL refuses, so those files are checked against the
script alone.
"""

import hashlib
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import expected_imports  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "bmp")
ICC_DIR = os.path.join(ROOT, "tests", "fixtures", "icc")

SRGB_TYPE = b"BGRs"  # "sRGB" as a little-endian 32-bit value
WINDOWS_TYPE = b" niW"  # "Win "
LINK_TYPE = b"KNIL"  # "LINK"
MBED_TYPE = b"DEBM"  # "MBED"

# ---------------------------------------------------------------- pictures


def pattern(width, height, alpha=False, levels=256):
    """Rows of (r, g, b[, a]) tuples that differ from pixel to pixel."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            pixel = [(x * 37 + y * 11) % levels, (x * 5 + y * 53 + 7) % levels, (x * 19 + y * 3 + 101) % levels]
            if alpha:
                pixel.append((x * 29 + y * 71 + 13) % levels)
            row.append(tuple(pixel))
        rows.append(row)
    return rows


def palette_picture(width, height, colors):
    """Index rows over a palette of `colors` distinct colours."""
    palette = [((i * 67) % 256, (i * 131 + 40) % 256, (i * 29 + 200) % 256) for i in range(colors)]
    indices = [[(x * 3 + y * 5) % colors for x in range(width)] for y in range(height)]
    return palette, indices


def pixel_bytes(rows):
    return bytes(v for row in rows for pixel in row for v in pixel)


def sha256(data):
    return hashlib.sha256(data).hexdigest()


# ---------------------------------------------------------------- writer


def file_header(file_size, pixel_offset):
    return b"BM" + struct.pack("<IHHI", file_size, 0, 0, pixel_offset)


def info_header(size, width, height, bits, compression=0, colors_used=0, ppm=(0, 0), masks=(),
                cs_type=b"\0\0\0\0", endpoints=(0,) * 9, gammas=(0, 0, 0), profile=(0, 0)):
    if size == 12:
        return struct.pack("<IHHHH", 12, width, height, 1, bits)
    header = struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, 0, ppm[0], ppm[1],
                         colors_used, 0)
    if size == 64:
        return header + bytes(24)
    if size >= 52:
        mask_count = 3 if size == 52 else 4
        padded = tuple(masks) + (0,) * (mask_count - len(masks))
        header += struct.pack("<%dI" % mask_count, *padded[:mask_count])
    if size >= 108:
        header += cs_type + struct.pack("<9i3I", *endpoints, *gammas)
    if size == 124:
        header += struct.pack("<4I", 4, profile[0], profile[1], 0)
    assert len(header) == size, (size, len(header))
    return header


def pad_row(data):
    return data + bytes(-len(data) % 4)


def indexed_rows(indices, bits):
    out = []
    for row in indices:
        value, filled, data = 0, 0, bytearray()
        for index in row:
            value = value << bits | index
            filled += bits
            if filled == 8:
                data.append(value)
                value, filled = 0, 0
        if filled:
            data.append(value << (8 - filled))
        out.append(pad_row(bytes(data)))
    return out


def bgr_rows(rows, bytes_per_pixel):
    extra = bytes(bytes_per_pixel - 3)
    return [pad_row(b"".join(bytes((p[2], p[1], p[0])) + extra for p in row)) for row in rows]


def field_value(pixel, masks):
    """Packs channel values given at each field's own width."""
    value = 0
    for channel, mask in zip(pixel, masks):
        if mask:
            shift = (mask & -mask).bit_length() - 1
            value |= channel << shift
    return value


def field_rows(values, bits):
    code = "<H" if bits == 16 else "<I"
    return [pad_row(b"".join(struct.pack(code, v) for v in row)) for row in values]


def palette_bytes(palette, entry_size):
    return b"".join(bytes((b, g, r)) + bytes(entry_size - 3) for r, g, b in palette)


def bmp_file(info, rows=(), palette=b"", masks_after=b"", top_down=False, data=None, pixel_offset=None):
    """A file with a file header; rows bottom-up unless the picture is top-down."""
    pixels = data if data is not None else b"".join(rows if top_down else reversed(rows))
    offset = 14 + len(info) + len(masks_after) + len(palette) if pixel_offset is None else pixel_offset
    body = info + masks_after + palette
    body += bytes(offset - 14 - len(body))
    return file_header(14 + len(body) + len(pixels), offset) + body + pixels


def accept_headerless(name, bmp, width, height, rows, **expected):
    """A DIB made by cutting the file header off `bmp`, whose pixels follow the header,
    the masks and the palette of colours used (or 2^bits) entries. The oracles read both
    the file and the DIB."""
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "with_file_header.bmp")
        with open(path, "wb") as f:
            f.write(bmp)
        check_oracles(path, as_rgba(rows), expected.get("alpha", False), ("imagemagick", "pil"))
    accept(name, bmp[14:], width, height, rows, oracles=(), **expected)
    check_oracles(os.path.join(OUT, name), as_rgba(rows), expected.get("alpha", False), ("imagemagick",),
                  headerless_dib=True)


# ---------------------------------------------------------------- expectations


def widen(value, bits):
    maximum = (1 << bits) - 1
    return (value * 510 + maximum) // (2 * maximum)


def widened_fields(rows, masks):
    """The expected 8-bit samples of pixels given at their fields' widths."""
    widths = [bin(mask).count("1") for mask in masks if mask]
    return [[tuple(widen(v, n) for v, n in zip(pixel, widths)) for pixel in row] for row in rows]


def magick_rgba(path, headerless_dib=False):
    """ImageMagick's samples. It exits with an error for an RLE stream that ends its bitmap
    early or holds an index beyond the palette, yet delivers the picture; the caller
    checks its length."""
    source = ("DIB:" if headerless_dib else "") + path
    return subprocess.run(["convert", source, "-depth", "8", "rgba:-"], capture_output=True).stdout


def pil_rgba(path):
    try:
        with Image.open(path) as image:
            return image.convert("RGBA").tobytes()
    except Exception:  # PIL refuses some header kinds and layouts
        return None


def as_rgba(rows):
    return bytes(v for row in rows for p in row for v in (tuple(p) + (255,))[:4])


def drop_alpha(rgba):
    return bytes(b for i, b in enumerate(rgba) if i % 4 != 3)


def check_oracles(path, expected_rgba, alpha, names, headerless_dib=False, exact=True):
    """Both oracles agree with the expectation: exactly, or within 1 for narrow fields.
    Without alpha in the expectation the oracles' alpha is not looked at (ImageMagick
    takes the byte after a 52-byte header for an alpha mask)."""
    tolerance = 0 if exact else 1
    if not alpha:
        expected_rgba = drop_alpha(expected_rgba)
    oracles = {}
    if "imagemagick" in names:
        oracles["imagemagick"] = magick_rgba(path, headerless_dib)
    if "pil" in names and not headerless_dib:
        oracles["pil"] = pil_rgba(path)
    if headerless_dib and not oracles["imagemagick"]:
        oracles["imagemagick"] = None  # its DIB: reader knows 40-byte headers only
    for name, found in oracles.items():
        if found is None:
            continue
        if not alpha:
            found = drop_alpha(found)
        if len(found) != len(expected_rgba):
            sys.exit("%s: %s decodes %d bytes, expected %d" % (path, name, len(found), len(expected_rgba)))
        worst = max((abs(a - b) for a, b in zip(found, expected_rgba)), default=0)
        if worst > tolerance:
            sys.exit("%s: %s differs by %d" % (path, name, worst))


# ---------------------------------------------------------------- fixtures

FIXTURES = []  # (file, expected fields or refusal text)


def accept(name, data, width, height, rows, alpha=False, colour="assumed", resolution="none", matched="srgb",
           exact=True, oracles=("imagemagick", "pil")):
    path = os.path.join(OUT, name)
    with open(path, "wb") as f:
        f.write(data)
    rgba = as_rgba(rows)
    check_oracles(path, rgba, alpha, oracles, exact=exact)
    samples = rgba if alpha else drop_alpha(rgba)
    FIXTURES.append((name, [str(width), str(height), "rgba" if alpha else "rgb", "u8", colour, resolution,
                            sha256(samples), matched]))


def refuse(name, data, text):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
    FIXTURES.append((name, ["refused", text]))


def magick_file(rows, options, kind, alpha=False):
    height, width = len(rows), len(rows[0])
    depth = 4 if alpha else 3
    tupltype = "RGB_ALPHA" if alpha else "RGB"
    pam = ("P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n" %
           (width, height, depth, tupltype)).encode() + pixel_bytes(rows)
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "source.pam")
        target = os.path.join(scratch, "out.bmp")
        with open(source, "wb") as f:
            f.write(pam)
        subprocess.run(["convert", source, *options, kind + ":" + target], check=True)
        with open(target, "rb") as f:
            return f.read()


def palette_rows(palette, indices):
    return [[palette[i] for i in row] for row in indices]


def imagemagick_fixtures():
    rows = pattern(7, 5)
    accept("core_24.bmp", magick_file(rows, [], "BMP2"), 7, 5, rows)
    palette, indices = palette_picture(9, 6, 40)
    rows = palette_rows(palette, indices)
    accept("core_8.bmp", magick_file(rows, ["-type", "palette"], "BMP2"), 9, 6, rows)
    palette, indices = palette_picture(13, 5, 2)
    rows = palette_rows(palette, indices)
    accept("info_1.bmp", magick_file(rows, ["-type", "palette"], "BMP3"), 13, 5, rows)
    palette, indices = palette_picture(11, 5, 16)
    rows = palette_rows(palette, indices)
    accept("info_4.bmp", magick_file(rows, ["-type", "palette"], "BMP3"), 11, 5, rows)
    palette, indices = palette_picture(9, 6, 40)
    rows = palette_rows(palette, indices)
    accept("info_8.bmp", magick_file(rows, ["-type", "palette", "-compress", "none"], "BMP3"), 9, 6, rows)
    accept("rle8.bmp", magick_file(rows, ["-type", "palette", "-compress", "RLE"], "BMP3"), 9, 6, rows)
    rows = pattern(300, 3)
    data = magick_file(rows, ["-units", "PixelsPerCentimeter", "-density", "28.35"], "BMP3")
    assert struct.unpack_from("<ii", data, 14 + 24) == (2835, 2835)
    accept("info_24.bmp", data, 300, 3, rows, resolution="2835/1,2835/1,metre")
    rows = pattern(6, 4, alpha=True)
    accept("argb32.bmp", magick_file(rows, [], "BMP", alpha=True), 6, 4, rows, alpha=True, colour="srgb")
    for subtype, masks, alpha in (("RGB565", (0xF800, 0x07E0, 0x001F), False),
                                  ("RGB555", (0x7C00, 0x03E0, 0x001F), False),
                                  ("ARGB4444", (0x0F00, 0x00F0, 0x000F, 0xF000), True)):
        rows = pattern(5, 3, alpha=alpha)
        data = magick_file(rows, ["-define", "bmp:subtype=" + subtype], "BMP", alpha=alpha)
        stored = stored_field_values(data, 5, 3, masks)
        expected = widened_fields(stored, masks)
        # ImageMagick reads ARGB4444 wrongly and PIL refuses it: the script alone decides.
        accept(subtype.lower() + ".bmp", data, 5, 3, expected, alpha=alpha, colour="srgb", exact=False,
               oracles=() if subtype == "ARGB4444" else ("imagemagick", "pil"))


def stored_field_values(data, width, height, masks):
    """The field values of a bottom-up 16-bit bit-field file, rows from the top."""
    offset = struct.unpack_from("<I", data, 10)[0]
    stride = (width * 2 + 3) // 4 * 4
    rows = []
    for y in range(height):
        start = offset + (height - 1 - y) * stride
        row = []
        for x in range(width):
            value = struct.unpack_from("<H", data, start + 2 * x)[0]
            row.append(tuple((value & m) >> ((m & -m).bit_length() - 1) for m in masks))
        rows.append(row)
    return rows


def header_kind_fixtures():
    # 52 bytes: RGB masks of 8 bits in an unusual order.
    masks = (0x0000FF00, 0x00FF0000, 0xFF000000)
    rows = pattern(5, 3)
    values = [[field_value(p, masks) for p in row] for row in rows]
    info = info_header(52, 5, 3, 32, compression=3, masks=masks)
    accept("info52_fields.bmp", bmp_file(info, field_rows(values, 32)), 5, 3, rows)
    # 56 bytes: fields of 10 bits and 2 bits of alpha; ImageMagick misreads fields wider
    # than 8 bits and PIL refuses the header, so the script alone decides.
    masks = (0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000)
    stored = [[(r, g, b, a % 4) for r, g, b, a in row] for row in pattern(5, 3, alpha=True, levels=1024)]
    values = [[field_value(p, masks) for p in row] for row in stored]
    info = info_header(56, 5, 3, 32, compression=3, masks=masks)
    accept("fields_10bit.bmp", bmp_file(info, field_rows(values, 32)), 5, 3, widened_fields(stored, masks),
           alpha=True, oracles=())
    # 56 bytes: 8-bit fields with alpha, in the order A, B, G, R from the low bits.
    masks = (0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF)
    rows = pattern(4, 3, alpha=True)
    values = [[field_value(p, masks) for p in row] for row in rows]
    info = info_header(56, 4, 3, 32, compression=3, masks=masks)
    accept("info56_alpha.bmp", bmp_file(info, field_rows(values, 32)), 4, 3, rows, alpha=True)
    # 64 bytes (OS/2 2.x): an 8-bit palette of 4-byte entries, which ImageMagick reads as
    # 3-byte entries.
    palette, indices = palette_picture(6, 4, 20)
    info = info_header(64, 6, 4, 8, colors_used=20)
    accept("os2_64.bmp", bmp_file(info, indexed_rows(indices, 8), palette_bytes(palette, 4)), 6, 4,
           palette_rows(palette, indices), oracles=("pil",))
    # 108 bytes: 5-6-5 fields and the "Win " space.
    masks = (0xF800, 0x07E0, 0x001F)
    stored = [[(r >> 3, g >> 2, b >> 3) for r, g, b in row] for row in pattern(5, 4)]
    values = [[field_value(p, masks) for p in row] for row in stored]
    info = info_header(108, 5, 4, 16, compression=3, masks=masks, cs_type=WINDOWS_TYPE)
    accept("v4_fields.bmp", bmp_file(info, field_rows(values, 16)), 5, 4, widened_fields(stored, masks),
           colour="srgb", exact=False)
    # Top-down rows, resolution on one axis only.
    rows = pattern(7, 4)
    info = info_header(40, 7, -4, 24, ppm=(0, 2835))
    accept("top_down.bmp", bmp_file(info, bgr_rows(rows, 3), top_down=True), 7, 4, rows)
    # 32-bit plain pixels: the fourth byte is not alpha.
    rows = pattern(3, 2)
    info = info_header(40, 3, 2, 32)
    data = bmp_file(info, [b"".join(bytes((p[2], p[1], p[0], 0x55)) for p in row) for row in rows])
    accept("rgb32_unused_byte.bmp", data, 3, 2, rows)


def rle4_fixture():
    """RLE4 with a clipped run, absolute runs of odd length, a delta, an early end of line,
    indices beyond the palette and an early end of bitmap; skipped pixels take entry 0."""
    width, height = 8, 5
    palette = [(200, 10, 10), (10, 200, 10), (10, 10, 200), (200, 200, 10), (10, 200, 200)]
    stream = bytes([
        10, 0x12,  # row 0 (bottom): 1 2 1 2 1 2 1 2, the last two cut
        0, 0,  # end of line
        0, 3, 0x34, 0x10,  # row 1: absolute 3 4 1, padded to a word
        0, 2, 3, 1,  # delta: right 3, up 1 -> row 2, column 6
        2, 0x43,  # row 2 columns 6, 7: 4 3
        0, 0,  # end of line
        0, 5, 0x01, 0x23, 0x40, 0x00,  # row 3: absolute 0 1 2 3 4
        3, 0x77,  # row 3 columns 5-7: index 7 is beyond the palette: entry 0
        0, 0,
        2, 0x22,  # row 4: 2 2
        0, 1,  # end of bitmap
    ])
    grid = [[0] * width for _ in range(height)]  # stored rows, bottom first
    grid[0] = [1, 2, 1, 2, 1, 2, 1, 2]
    grid[1][:3] = [3, 4, 1]
    grid[2][6:8] = [4, 3]
    grid[3][:8] = [0, 1, 2, 3, 4, 0, 0, 0]
    grid[4][:2] = [2, 2]
    rows = [[palette[i] for i in row] for row in reversed(grid)]
    info = info_header(40, width, height, 4, compression=2, colors_used=len(palette))
    data = bmp_file(info, palette=palette_bytes(palette, 4), data=stream)
    # PIL ignores deltas and misreads absolute runs of odd length.
    accept("rle4_deltas.bmp", data, width, height, rows, oracles=("imagemagick",))
    refuse("rle4_truncated.bmp", data[:-6], "failed to fill whole buffer")


def headerless_fixtures():
    palette, indices = palette_picture(5, 3, 256)
    rows = palette_rows(palette, indices)
    bmp = bmp_file(info_header(40, 5, 3, 8), indexed_rows(indices, 8), palette_bytes(palette, 4))
    accept_headerless("dib_8.dib", bmp, 5, 3, rows)
    palette, indices = palette_picture(5, 3, 16)
    rows = palette_rows(palette, indices)
    bmp = bmp_file(info_header(40, 5, 3, 8, colors_used=16), indexed_rows(indices, 8), palette_bytes(palette, 4))
    accept_headerless("dib_8_used16.dib", bmp, 5, 3, rows)
    bmp = bmp_file(info_header(12, 5, 3, 4), indexed_rows(indices, 4), palette_bytes(palette, 3))
    accept_headerless("dib_core_4.dib", bmp, 5, 3, rows)
    masks = (0x00FF0000, 0x0000FF00, 0x000000FF)
    rows = pattern(4, 3)
    values = [[field_value(p, masks) for p in row] for row in rows]
    bmp = bmp_file(info_header(40, 4, 3, 32, compression=3), field_rows(values, 32),
                   masks_after=struct.pack("<3I", *masks))
    accept_headerless("dib_fields32.dib", bmp, 4, 3, rows)
    bmp = bmp_file(info_header(108, 4, 3, 32, compression=3, masks=masks, cs_type=SRGB_TYPE),
                   field_rows(values, 32))
    accept_headerless("dib_v4_fields.dib", bmp, 4, 3, rows, colour="srgb")


def srgb_xyz_endpoints():
    """The XYZ of the sRGB primaries whose sum is the D65 white, as 2.30 fixed point."""
    primaries = ((0.64, 0.33), (0.30, 0.60), (0.15, 0.06))
    white = (0.3127, 0.3290)
    xyz = [(x / y, 1.0, (1 - x - y) / y) for x, y in primaries]
    white_xyz = (white[0] / white[1], 1.0, (1 - white[0] - white[1]) / white[1])
    # Scale each primary so that the three add up to the white: solve M s = W.
    m = [[xyz[c][r] for c in range(3)] for r in range(3)]
    scales = solve3(m, white_xyz)
    endpoints = []
    for c in range(3):
        endpoints.extend(round(v * scales[c] * (1 << 30)) for v in xyz[c])
    return endpoints


def solve3(m, v):
    det = lambda a: (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
                     + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))
    d = det(m)
    out = []
    for c in range(3):
        replaced = [[v[r] if k == c else m[r][k] for k in range(3)] for r in range(3)]
        out.append(det(replaced) / d)
    return out


def color_space_fixtures():
    rows = pattern(4, 3)
    data = bgr_rows(rows, 3)
    gamma22 = round(2.2 * 65536)
    info = info_header(108, 4, 3, 24, endpoints=srgb_xyz_endpoints(), gammas=(gamma22,) * 3)
    accept("calibrated.bmp", bmp_file(info, data), 4, 3, rows, colour="icc")
    info = info_header(108, 4, 3, 24, ppm=(3780, 3780))
    accept("calibrated_zero.bmp", bmp_file(info, data), 4, 3, rows, resolution="3780/1,3780/1,metre")
    info = info_header(124, 4, 3, 24, cs_type=SRGB_TYPE)
    accept("v5_srgb.bmp", bmp_file(info, data), 4, 3, rows, colour="srgb")
    # An embedded profile placed after the pixels, its last byte the file's last byte.
    with open(os.path.join(ICC_DIR, "rgb_lut.icc"), "rb") as f:
        profile = f.read()
    pixels = b"".join(reversed(data))
    profile_offset = 124 + len(pixels)
    info = info_header(124, 4, 3, 24, cs_type=MBED_TYPE, profile=(profile_offset, len(profile)))
    bmp = bmp_file(info, data=pixels) + profile
    accept("v5_embedded_profile.bmp", bmp, 4, 3, rows, colour="icc:" + sha256(profile), matched="none")
    # Refused declarations.
    info = info_header(124, 4, 3, 24, cs_type=LINK_TYPE, profile=(124, 8))
    refuse("v5_linked_profile.bmp", bmp_file(info, data) + b"prof.icc",
           "BMP linked ICC profiles need to be embedded before import")
    info = info_header(108, 4, 3, 24, cs_type=b"DCBA")
    refuse("v4_unknown_space.bmp", bmp_file(info, data), "Unsupported BMP color-space declaration")
    info = info_header(108, 4, 3, 24, cs_type=MBED_TYPE)
    refuse("v4_embedded_profile.bmp", bmp_file(info, data), "Unsupported BMP color-space declaration")
    info = info_header(124, 4, 3, 24, cs_type=MBED_TYPE, profile=(120, len(profile)))
    refuse("v5_profile_in_header.bmp", bmp_file(info, data) + profile, "Invalid BMP embedded ICC profile range")
    info = info_header(124, 4, 3, 24, cs_type=MBED_TYPE, profile=(profile_offset, len(profile) + 1))
    refuse("v5_profile_past_end.bmp", bmp_file(info, data=pixels) + profile, "Invalid BMP embedded ICC profile range")


def refused_decoder_fixtures():
    rows = pattern(4, 3)
    refuse("negative_width.bmp", bmp_file(info_header(40, -4, 3, 24), bgr_rows(rows, 3)), "Invalid BMP width")
    refuse("embedded_jpeg.bmp", bmp_file(info_header(40, 4, 3, 24, compression=4), bgr_rows(rows, 3)),
           "Unsupported BMP compression")
    refuse("embedded_png.bmp", bmp_file(info_header(40, 4, 3, 0, compression=5), bgr_rows(rows, 3)),
           "Unsupported BMP compression")
    refuse("alpha_bit_fields.bmp", bmp_file(info_header(40, 4, 3, 32, compression=6), bgr_rows(rows, 4)),
           "Unsupported BMP compression")
    refuse("os2_huffman.bmp", bmp_file(info_header(64, 4, 3, 1, compression=3), bgr_rows(rows, 3)),
           "Unsupported BMP compression")
    refuse("bit_count_2.bmp", bmp_file(info_header(40, 4, 3, 2), bgr_rows(rows, 3)), "Unsupported BMP bit count")
    overlapping = (0x00FF0000, 0x0001FF00, 0x000000FF)
    refuse("overlapping_masks.bmp", bmp_file(info_header(56, 4, 3, 32, compression=3, masks=overlapping),
                                             bgr_rows(rows, 4)), "Invalid BMP bit-field masks")
    refuse("rle8_at_4_bits.bmp", bmp_file(info_header(40, 4, 3, 4, compression=1), data=b"\0\1"),
           "Invalid BMP bit count for run-length compression")
    data = bmp_file(info_header(40, 4, 3, 24), bgr_rows(rows, 3))
    refuse("rows_truncated.bmp", data[:-5], "failed to fill whole buffer")


def main():
    expected_imports.fresh_folder(OUT)
    imagemagick_fixtures()
    header_kind_fixtures()
    rle4_fixture()
    headerless_fixtures()
    color_space_fixtures()
    refused_decoder_fixtures()
    expected_imports.write_expected(OUT, FIXTURES)


if __name__ == "__main__":
    main()
