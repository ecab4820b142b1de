#!/usr/bin/python3
"""A small OpenEXR scanline writer in the standard library, for test fixtures.

Debian 12 has no Python binding of OpenEXR and no tool that writes FLOAT scanlines with a
chosen compression, so the fixtures are written here: FLOAT or HALF channels; NONE, RLE,
ZIPS or ZIP compression (OpenEXR's byte split and predictor, then run lengths or zlib);
any attribute, long names, and the blocks in any order in the file.

    import exr_writer
    data = exr_writer.scanline_file(
        width, height, {"R": rows_r, "G": rows_g, "B": rows_b}, compression="zip")

Channel values are given as rows of Python floats; they are stored as the channel's
type (struct's float32 or float16 rounding).
"""

import struct
import zlib

MAGIC = b"\x76\x2f\x31\x01"
LONG_NAMES = 0x400
COMPRESSIONS = {"none": 0, "rle": 1, "zips": 2, "zip": 3, "piz": 4, "pxr24": 5, "b44": 6, "b44a": 7,
                "dwaa": 8, "dwab": 9}
LINES_PER_BLOCK = {"none": 1, "rle": 1, "zips": 1, "zip": 16, "piz": 32, "pxr24": 16, "b44": 32, "b44a": 32,
                   "dwaa": 32, "dwab": 256}
PIXEL_TYPES = {"uint": 0, "half": 1, "float": 2}
SAMPLE_CODES = {"half": "<e", "float": "<f", "uint": "<I"}
LINE_ORDERS = {"increasing": 0, "decreasing": 1, "random": 2}


def attribute(name, type_name, value):
    """One header attribute: name, type name, value size and value."""
    return name.encode() + b"\0" + type_name.encode() + b"\0" + struct.pack("<i", len(value)) + value


def box2i(x_min, y_min, x_max, y_max):
    return struct.pack("<4i", x_min, y_min, x_max, y_max)


def chlist(channels):
    """channels: (name, type, x_sampling, y_sampling), written in the order given."""
    out = b""
    for name, pixel_type, x_sampling, y_sampling in channels:
        out += name.encode() + b"\0" + struct.pack("<iB3xii", PIXEL_TYPES[pixel_type], 0, x_sampling, y_sampling)
    return out + b"\0"


def float_attribute(name, value):
    return attribute(name, "float", struct.pack("<f", value))


def chromaticities(red, green, blue, white):
    return attribute("chromaticities", "chromaticities", struct.pack("<8f", *red, *green, *blue, *white))


# ---------------------------------------------------------------- compression


def split_and_predict(raw):
    """OpenEXR's byte split (even bytes, then odd bytes) and difference predictor."""
    split = raw[0::2] + raw[1::2]
    out = bytearray(split)
    for i in range(len(split) - 1, 0, -1):
        out[i] = (split[i] - split[i - 1] + 128 + 256) & 0xFF
    return bytes(out)


def run_lengths(data):
    """Runs of 3 to 128 equal bytes as (count - 1, byte); other bytes as literal stretches
    of up to 127 bytes led by their negated length."""
    out = bytearray()
    start = 0
    while start < len(data):
        end = start + 1
        while end < len(data) and data[end] == data[start] and end - start < 128:
            end += 1
        if end - start >= 3:
            out += bytes([end - start - 1, data[start]])
            start = end
            continue
        end = start
        while end < len(data) and end - start < 127 and not data[end:end + 3] == bytes([data[end]]) * 3:
            end += 1
        end = max(end, start + 1)
        out += struct.pack("<b", -(end - start)) + data[start:end]
        start = end
    return bytes(out)


def compress(raw, compression):
    """A block's stored bytes; when compression does not make them smaller they are stored
    as they are, which the reader tells by the length."""
    if compression == "none":
        return raw
    if compression == "rle":
        packed = run_lengths(split_and_predict(raw))
    elif compression in ("zip", "zips"):
        packed = zlib.compress(split_and_predict(raw), 9)
    else:
        packed = raw  # refused before any block is read
    return packed if len(packed) < len(raw) else raw


# ---------------------------------------------------------------- file


def required_header(channels, compression, data_window, display_window, line_order="increasing",
                    pixel_aspect_ratio=1.0, extra_attributes=b""):
    """The attributes every scanline file has, then the extra ones and the final NUL."""
    return (attribute("channels", "chlist", chlist(channels))
            + attribute("compression", "compression", bytes([COMPRESSIONS[compression]]))
            + attribute("dataWindow", "box2i", data_window)
            + attribute("displayWindow", "box2i", display_window)
            + attribute("lineOrder", "lineOrder", bytes([LINE_ORDERS[line_order]]))
            + float_attribute("pixelAspectRatio", pixel_aspect_ratio)
            + attribute("screenWindowCenter", "v2f", struct.pack("<2f", 0.0, 0.0))
            + float_attribute("screenWindowWidth", 1.0)
            + extra_attributes + b"\0")


def block_bytes(width, first, last, channels, values):
    """The uncompressed lines first..last: per line, each channel (in the order given) as
    `width` samples."""
    out = b""
    for y in range(first, last + 1):
        for name, pixel_type, x_sampling, y_sampling in channels:
            if y % y_sampling:
                continue
            code = SAMPLE_CODES[pixel_type]
            row = values[name][y // y_sampling]
            out += b"".join(struct.pack(code, v) for v in row[:(width + x_sampling - 1) // x_sampling])
    return out


def scanline_file(width, height, values, compression="none", pixel_type="float", channels=None,
                  extra_attributes=b"", origin=(0, 0), display_window=None, line_order="increasing",
                  block_order=None, version_flags=0, pixel_aspect_ratio=1.0, raw_header=None):
    """A single-part scanline file. `values` maps channel names to rows of floats (rows
    from the data window's top). `channels` overrides the channel list (name, type,
    x sampling, y sampling) and its order; by default the names of `values` sorted, all of
    `pixel_type`. `block_order` lists block indices in file order (default ascending;
    the offset table still lists them by index). `raw_header` replaces the whole header."""
    if channels is None:
        channels = [(name, pixel_type, 1, 1) for name in sorted(values)]
    x_min, y_min = origin
    data_window = box2i(x_min, y_min, x_min + width - 1, y_min + height - 1)
    header = raw_header
    if header is None:
        header = required_header(channels, compression, data_window, display_window or data_window, line_order,
                                 pixel_aspect_ratio, extra_attributes)
    lines = LINES_PER_BLOCK[compression]
    count = (height + lines - 1) // lines
    blocks = []
    for index in range(count):
        first = index * lines
        last = min(height, first + lines) - 1
        raw = block_bytes(width, first, last, channels, values)
        stored = compress(raw, compression)
        blocks.append(struct.pack("<ii", y_min + first, len(stored)) + stored)
    order = block_order if block_order is not None else list(range(count))
    start = len(MAGIC) + 4 + len(header) + 8 * count
    offsets = [0] * count
    body = b""
    for index in order:
        offsets[index] = start + len(body)
        body += blocks[index]
    version = struct.pack("<I", 2 | version_flags)
    return MAGIC + version + header + struct.pack("<%dQ" % count, *offsets) + body
