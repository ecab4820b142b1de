#!/usr/bin/python3
"""Makes the PNG importer's fixtures and their expected values, once, with Debian tools.

Run from the repository root on a Debian 12 machine with python3-png (pypng),
python3-numpy, python3-pil, imagemagick, libimage-exiftool-perl and colord-data:

    tools/make_png_fixtures.py [--corpus ../shared/corpus/pngsuite]

Writes tests/fixtures/png/. The expected pixels come from pypng's decode (and, for
the fixtures, from the arrays the fixtures are made from), never from the reader.
Pixels are compared as the SHA-256 of the samples interleaved row by row, 16-bit
samples little-endian, after the PNG expansion rules: palettes become RGB, or RGBA
with a transparency chunk; gray below 8 bits is scaled to 8 bits; a transparency
chunk on gray or RGB adds an alpha channel.
"""

import argparse
import hashlib
import os
import struct
import sys

import png  # pypng

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "png")


# ---------------------------------------------------------------- expansion


def scale_low_depth(value, depth):
    if depth >= 8:
        return value
    return value * (255 // ((1 << depth) - 1))


def expand(reader):
    """Rows of an independent decode with the PNG expansion rules applied.

    Returns (width, height, layout, sample_format, rows) with rows as lists of ints.
    """
    width, height, rows, info = reader.read()
    rows = [list(row) for row in rows]
    depth = info["bitdepth"]
    if reader.color_type == 3:
        palette = info["palette"]
        has_alpha = any(len(entry) == 4 for entry in palette)
        layout = "rgba" if has_alpha else "rgb"
        out = []
        for row in rows:
            expanded = []
            for index in row:
                entry = palette[index] if index < len(palette) else (0, 0, 0, 255)
                entry = tuple(entry) + ((255,) if has_alpha and len(entry) == 3 else ())
                expanded.extend(entry[:4] if has_alpha else entry[:3])
            out.append(expanded)
        return width, height, layout, "u8", out
    planes = info["planes"]
    greyscale = info["greyscale"]
    transparent = info.get("transparent")
    out_depth = 16 if depth == 16 else 8
    maximum = (1 << out_depth) - 1
    if transparent is not None and not info["alpha"]:
        key = transparent if isinstance(transparent, tuple) else (transparent,)
        out = []
        for row in rows:
            expanded = []
            for x in range(width):
                pixel = tuple(row[x * planes:(x + 1) * planes])
                expanded.extend(scale_low_depth(v, depth) for v in pixel)
                expanded.append(0 if pixel == key else maximum)
            out.append(expanded)
        layout = "gray_alpha" if greyscale else "rgba"
    else:
        out = [[scale_low_depth(v, depth) for v in row] for row in rows]
        layout = {1: "gray", 2: "gray_alpha", 3: "rgb", 4: "rgba"}[planes]
    return width, height, layout, "u16" if out_depth == 16 else "u8", out


def pixel_digest(rows, sample_format):
    digest = hashlib.sha256()
    code = "<H" if sample_format == "u16" else "<B"
    for row in rows:
        digest.update(b"".join(struct.pack(code, v) for v in row))
    return digest.hexdigest()


# ---------------------------------------------------------------- colour and resolution


def chunk_facts(path):
    """Colour source and resolution from the chunks before the first IDAT."""
    colour = "assumed"
    resolution = "none"
    seen = set()
    for kind, data in png.Reader(filename=path).chunks():
        kind = kind.decode("latin-1")
        if kind in ("IDAT", "IEND"):
            break
        seen.add(kind)
        if kind == "pHYs" and len(data) == 9:
            x, y, unit = struct.unpack(">IIB", data)
            resolution = f"{x}/1,{y}/1,metre" if unit == 1 and x and y else "none"
    if "cICP" in seen:
        colour = "cicp"
    elif "iCCP" in seen:
        colour = "icc"
    elif "sRGB" in seen:
        colour = "srgb"
    elif "gAMA" in seen or "cHRM" in seen:
        colour = "icc"
    return colour, resolution


# ---------------------------------------------------------------- PngSuite


def pngsuite_table(corpus):
    lines = ["# file\twidth\theight\tlayout\tsample_format\tcolour\tresolution\tpixels_sha256"]
    for name in sorted(os.listdir(corpus)):
        if not name.endswith(".png"):
            continue
        path = os.path.join(corpus, name)
        if name.startswith("x"):
            lines.append(f"{name}\trefused")
            continue
        width, height, layout, fmt, rows = expand(png.Reader(filename=path))
        colour, resolution = chunk_facts(path)
        lines.append("\t".join([name, str(width), str(height), layout, fmt, colour, resolution,
                                pixel_digest(rows, fmt)]))
    with open(os.path.join(OUT, "pngsuite_expected.tsv"), "w") as out:
        out.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpus", default=os.path.join(ROOT, "..", "shared", "corpus", "pngsuite"))
    args = parser.parse_args()
    os.makedirs(OUT, exist_ok=True)
    pngsuite_table(args.corpus)


if __name__ == "__main__":
    sys.exit(main())
