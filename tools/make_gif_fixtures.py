#!/usr/bin/python3
"""Makes the GIF importer's fixtures and their expected values, once, with Debian tools.

Run from the repository root on a Debian 12 machine with python3-numpy, imagemagick and
gifsicle:

    tools/make_gif_fixtures.py

Writes tests/fixtures/gif/ with expected.tsv (columns in tools/expected_imports.py). The files
come from ImageMagick (the pictures and the ICC extension) and gifsicle (frames, positions,
logical screens, transparency, background, interlacing); the block-structure faults are byte
edits made here over the blocks of such files. The expected first frame is ImageMagick's decode
of it (`convert x.gif[0] rgba:-` gives the frame alone, transparent pixels with alpha 0); the
logical screen around it is filled here by the importer's rule: the global palette's background
entry, opaque, when the frame has no transparent index, else transparent black.
"""

import os
import struct
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_pictures import make_folder, photo_like, run, sha256  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "gif")
SRGB_ICC = "/usr/share/color/icc/colord/sRGB.icc"
GRAY_ICC = os.path.join(ROOT, "tests", "fixtures", "icc", "gray_gamma22.icc")


def in_temp(data, command, suffix=".gif"):
    """Runs a tool over the data in a file named by {in}, writing {out}."""
    with tempfile.TemporaryDirectory() as d:
        source, target = os.path.join(d, "in" + suffix), os.path.join(d, "out.gif")
        open(source, "wb").write(data)
        run(*(a.replace("{in}", source).replace("{out}", target) for a in command))
        return open(target, "rb").read()


def im_gif(samples, *options):
    """A GIF that ImageMagick writes from 8-bit RGB samples."""
    height, width, _ = samples.shape
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "out.gif")
        run("convert", "-size", f"{width}x{height}", "-depth", "8", "rgb:-", *options, out, input=samples.tobytes())
        return open(out, "rb").read()


def gifsicle(data, *options):
    return in_temp(data, ["gifsicle", *options, "{in}", "-o", "{out}"])


def screen_and_frame(data):
    """The logical screen size, the first frame's rectangle and ImageMagick's RGBA decode of it."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "in.gif")
        open(path, "wb").write(data)
        width, height, screen_w, screen_h, left, top = (
            int(v) for v in run("identify", "-format", "%w %h %W %H %X %Y\n", path + "[0]").split())
        frame = np.frombuffer(run("convert", path + "[0]", "-depth", "8", "rgba:-"), np.uint8)
    return (screen_w, screen_h), (left, top, width, height), frame.reshape(height, width, 4)


# ---------------------------------------------------------------- the block structure


def color_table_size(packed):
    return 3 << ((packed & 7) + 1) if packed & 0x80 else 0


def sub_blocks_end(data, at):
    while data[at]:
        at += 1 + data[at]
    return at + 1


def split_gif(data):
    """The header with the logical screen and global table, then each block as bytes, the
    trailer left out."""
    head_end = 13 + color_table_size(data[10])
    blocks, at = [], head_end
    while data[at] != 0x3B:
        start = at
        if data[at] == 0x21:
            at = sub_blocks_end(data, at + 2)
        else:
            at = sub_blocks_end(data, at + 10 + color_table_size(data[at + 9]) + 1)
        blocks.append(data[start:at])
    return data[:head_end], blocks


def joined(head, blocks, trailer=b"\x3B"):
    return head + b"".join(blocks) + trailer


def sub_blocks(payload):
    chunks = [payload[i:i + 255] for i in range(0, len(payload), 255)]
    return b"".join(bytes([len(c)]) + c for c in chunks) + b"\0"


def application_extension(identifier, payload):
    return b"\x21\xFF" + bytes([len(identifier)]) + identifier + sub_blocks(payload)


def image_blocks(blocks):
    return [i for i, block in enumerate(blocks) if block[0] == 0x2C]


def with_descriptor(block, left=None, width=None, code_size=None):
    """An image block with its left edge, width or LZW minimum code size rewritten."""
    out = bytearray(block)
    if left is not None:
        out[1:3] = struct.pack("<H", left)
    if width is not None:
        out[5:7] = struct.pack("<H", width)
    if code_size is not None:
        out[10 + color_table_size(out[9])] = code_size
    return bytes(out)


def local_palette_only(data):
    """The global colour table moved into the first image's descriptor."""
    head, blocks = split_gif(data)
    table = head[13:]
    packed = head[10]
    screen = bytearray(head[:13])
    screen[10] = packed & 0x70
    index = image_blocks(blocks)[0]
    image = bytearray(blocks[index])
    image[9] = (image[9] & 0x40) | 0x80 | (packed & 7)
    blocks[index] = bytes(image[:10]) + table + bytes(image[10:])
    return joined(bytes(screen), blocks)


# ---------------------------------------------------------------- expectations


def expected_canvas(data):
    """The logical screen with the first frame placed on it, by the importer's rule."""
    (screen_w, screen_h), (left, top, width, height), frame = screen_and_frame(data)
    head, blocks = split_gif(data)
    canvas = np.zeros((screen_h, screen_w, 4), np.uint8)
    first = image_blocks(blocks)[0]
    controls = [b for b in blocks[:first] if b[:2] == b"\x21\xF9"]
    transparent = bool(controls and controls[-1][3] & 1)
    background = head[11]
    if not transparent and 3 * background + 3 <= len(head) - 13:
        canvas[:, :] = list(head[13 + 3 * background:16 + 3 * background]) + [255]
    assert set(np.unique(frame[:, :, 3])) <= {0, 255}
    canvas[top:top + height, left:left + width] = frame
    return canvas


def decoded(t, name, data, more_frames=False, **expected):
    t.decoded_file(name, data, expected_canvas(data), "rgba", more_frames=more_frames, **expected)


# ---------------------------------------------------------------- fixtures


def decoded_fixtures(t):
    picture = photo_like(17, 23, 3, seed=21)
    one = im_gif(picture, "-colors", "64")
    decoded(t, "one_frame.gif", one)
    decoded(t, "interlaced.gif", gifsicle(one, "--interlace"))
    second = im_gif(photo_like(17, 23, 3, seed=22), "-colors", "64")
    with tempfile.TemporaryDirectory() as d:
        a, b = os.path.join(d, "a.gif"), os.path.join(d, "b.gif")
        open(a, "wb").write(one)
        open(b, "wb").write(second)
        two = run("gifsicle", a, b)
    decoded(t, "two_frames.gif", two, more_frames=True)
    small = im_gif(photo_like(9, 11, 3, seed=23), "-colors", "16")
    decoded(t, "frame_on_background.gif",
            gifsicle(small, "--logical-screen", "20x15", "--position", "5,4", "--background", "2"))
    decoded(t, "frame_with_transparency.gif",
            gifsicle(small, "--logical-screen", "20x15", "--position", "5,4", "--background", "2",
                     "--transparent", "3"))
    decoded(t, "local_palette.gif", local_palette_only(one))
    srgb = open(SRGB_ICC, "rb").read()
    with_icc = im_gif(picture, "-colors", "64", "-profile", SRGB_ICC)
    assert b"ICCRGBG1012" in with_icc
    decoded(t, "icc_profile.gif", with_icc, colour="icc:" + sha256(srgb), matched="srgb")


def refused_fixtures(t):
    one = im_gif(photo_like(17, 23, 3, seed=24), "-colors", "64")
    head, blocks = split_gif(one)
    first = image_blocks(blocks)[0]
    before, image, after = blocks[:first], blocks[first], blocks[first + 1:]
    gray = open(GRAY_ICC, "rb").read()
    icc = application_extension(b"ICCRGBG1012", gray)
    plain_text = b"\x21\x01\x0C" + bytes(12) + sub_blocks(b"text")
    screen_w = struct.unpack("<H", head[6:8])[0]
    cases = [
        ("plain_text.gif", joined(head, before + [plain_text, image] + after),
         "GIF plain-text rendering is not supported for photo import"),
        ("application_block_size_10.gif", joined(head, [b"\x21\xFF\x0A" + bytes(10) + b"\0"] + blocks),
         "Invalid GIF application extension"),
        ("icc_after_frame.gif", joined(head, blocks + [icc]), "GIF ICC profile must occur once before image frames"),
        ("icc_twice.gif", joined(head, [icc, icc] + blocks), "GIF ICC profile must occur once before image frames"),
        ("frame_past_screen.gif", joined(head, before + [with_descriptor(image, left=1)] + after),
         "GIF frame is outside its logical screen"),
        ("frame_width_0.gif", joined(head, before + [with_descriptor(image, width=0)] + after),
         "GIF frame is outside its logical screen"),
        ("lzw_code_size_1.gif", joined(head, before + [with_descriptor(image, code_size=1)] + after),
         "Invalid GIF LZW code size"),
        ("lzw_code_size_9.gif", joined(head, before + [with_descriptor(image, code_size=9)] + after),
         "Invalid GIF LZW code size"),
        ("no_frame.gif", joined(head, []), "GIF contains no image frame"),
        ("unknown_block.gif", joined(head, blocks + [b"\x00"]), "Invalid GIF block"),
        ("no_trailer.gif", joined(head, blocks, trailer=b""), "failed to fill whole buffer"),
        ("gray_icc_profile.gif", joined(head, [icc] + blocks), "Image channels disagree with the embedded ICC profile"),
    ]
    assert screen_w == 23
    t.refused_files(cases)


def main():
    make_folder(OUT, decoded_fixtures, refused_fixtures)


if __name__ == "__main__":
    main()
