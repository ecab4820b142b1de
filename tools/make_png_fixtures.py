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
import io
import os
import struct
import subprocess
import sys
import zlib

import numpy as np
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


def exif_ifd0(data):
    """Orientation and resolution text of an Exif block's first directory."""
    order = "<" if data[:2] == b"II" else ">"
    offset = struct.unpack(order + "I", data[4:8])[0]
    count = struct.unpack(order + "H", data[offset:offset + 2])[0]
    values = {}
    for i in range(count):
        tag, kind, n, value = struct.unpack(order + "HHI4s", data[offset + 2 + 12 * i:offset + 14 + 12 * i])
        if kind == 3 and n == 1:
            values[tag] = struct.unpack(order + "H", value[:2])[0]
        elif kind == 5 and n == 1:
            at = struct.unpack(order + "I", value)[0]
            values[tag] = struct.unpack(order + "II", data[at:at + 8])
    unit = {2: "inch", 3: "centimetre"}.get(values.get(296, 2))
    x, y = values.get(282), values.get(283)
    resolution = "none"
    if unit and x and y and all(x + y):
        resolution = f"{x[0]}/{x[1]},{y[0]}/{y[1]},{unit}"
    return values.get(274, 1), resolution


def chunk_facts(path):
    """Colour source and resolution from the chunks before the first IDAT."""
    colour = "assumed"
    resolution = "none"
    exif_resolution = "none"
    seen = set()
    for kind, data in png.Reader(filename=path).chunks():
        kind = kind.decode("latin-1")
        if kind in ("IDAT", "IEND"):
            break
        seen.add(kind)
        if kind == "pHYs" and len(data) == 9:
            x, y, unit = struct.unpack(">IIB", data)
            resolution = f"{x}/1,{y}/1,metre" if unit == 1 and x and y else "none"
        if kind == "eXIf":
            orientation, exif_resolution = exif_ifd0(data)
            assert orientation == 1, "oriented PngSuite files are not expected"
    if "pHYs" not in seen:
        resolution = exif_resolution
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
    lines = ["# file\twidth\theight\tlayout\tsample_format\tcolour\tresolution\tpixels_sha256\txmp_sha256"
             "\tmatched"]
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
                                pixel_digest(rows, fmt), "none", "srgb" if colour == "assumed" else "-"]))
    with open(os.path.join(OUT, "pngsuite_expected.tsv"), "w") as out:
        out.write("\n".join(lines) + "\n")

# ---------------------------------------------------------------- fixtures


def write_png(name, array, **writer_options):
    """Writes an array (height x width x channels) with pypng; returns the path."""
    height, width, planes = array.shape
    writer = png.Writer(width, height, greyscale=planes <= 2, alpha=planes in (2, 4), **writer_options)
    path = os.path.join(OUT, name)
    with open(path, "wb") as out:
        writer.write(out, array.reshape(height, width * planes).tolist())
    return path


def insert_chunks(path, new_chunks):
    """Puts chunks right before the first IDAT."""
    chunks = list(png.Reader(filename=path).chunks())
    at = next(i for i, (kind, _) in enumerate(chunks) if kind == b"IDAT")
    chunks[at:at] = [(kind.encode("latin-1"), data) for kind, data in new_chunks]
    with open(path, "wb") as out:
        png.write_chunks(out, chunks)


def exiftool(path, *assignments):
    subprocess.run(["exiftool", "-q", "-overwrite_original", *assignments, path], check=True)


def chunk_data(path, wanted):
    return [data for kind, data in png.Reader(filename=path).chunks() if kind == wanted.encode("latin-1")]


def gradient(height, width, planes, bits=8, seed=1):
    """A smooth picture with a little noise: small once compressed, yet every pixel differs."""
    rng = np.random.default_rng(seed)
    maximum = (1 << bits) - 1
    y, x, c = np.meshgrid(np.arange(height), np.arange(width), np.arange(planes), indexing="ij")
    step = 997 if bits == 16 else 1
    base = ((x * 7 + y * 13 + c * 61) * step) % (maximum + 1)
    noise = rng.integers(0, 4, size=base.shape)
    return np.minimum(base + noise, maximum).astype(np.uint16 if bits == 16 else np.uint8)


def digest(array, fmt):
    dtype = {"u8": "<u1", "u16": "<u2", "f16": "<f2"}[fmt]
    return hashlib.sha256(np.ascontiguousarray(array).astype(dtype).tobytes()).hexdigest()


def smooth_picture(height, width):
    """A smooth RGB picture with no period of 256 pixels, so that no two tiles are alike."""
    y, x, c = np.meshgrid(np.arange(height), np.arange(width), np.arange(3), indexing="ij")
    return (((x + 2 * y) // 3 + c * 85 + (x * y) // 4096) % 256).astype(np.uint8)


LAYOUTS = {1: "gray", 2: "gray_alpha", 3: "rgb", 4: "rgba"}


class Table:
    def __init__(self):
        self.lines = ["# file\twidth\theight\tlayout\tsample_format\tcolour\tresolution\tpixels_sha256\txmp_sha256"
                      "\tmatched"]

    def add(self, name, array, fmt, colour="assumed", resolution="none", xmp="none", matched="srgb"):
        height, width, planes = array.shape
        self.lines.append("\t".join([name, str(width), str(height), LAYOUTS[planes], fmt, colour, resolution,
                                     digest(array, fmt), xmp, matched]))

    def write(self, name):
        with open(os.path.join(OUT, name), "w") as out:
            out.write("\n".join(self.lines) + "\n")


# The orientation's view of the stored picture: what the reader must hand out.
def oriented(array, orientation):
    return {
        1: lambda a: a,
        2: lambda a: a[:, ::-1],
        3: lambda a: a[::-1, ::-1],
        4: lambda a: a[::-1, :],
        5: lambda a: a.transpose(1, 0, 2),
        6: lambda a: a[::-1, :].transpose(1, 0, 2),
        7: lambda a: a[::-1, ::-1].transpose(1, 0, 2),
        8: lambda a: a[:, ::-1].transpose(1, 0, 2),
    }[orientation](array)


def pq_to_linear(code):
    """SMPTE ST 2084 EOTF, with 203 cd/m2 as 1.0."""
    m1, m2 = 2610 / 16384, 2523 / 4096 * 128
    c1, c2, c3 = 3424 / 4096, 2413 / 4096 * 32, 2392 / 4096 * 32
    e = code.astype(np.float64) / 65535
    p = e ** (1 / m2)
    return (np.maximum(p - c1, 0) / (c2 - c3 * p)) ** (1 / m1) * 10000 / 203


def rgb_to_xyz(primaries, white):
    columns = np.array([[x / y, 1.0, (1 - x - y) / y] for x, y in primaries]).T
    xw, yw = white
    scale = np.linalg.solve(columns, np.array([xw / yw, 1.0, (1 - xw - yw) / yw]))
    return columns * scale


def bt2020_to_srgb():
    d65 = (0.3127, 0.3290)
    bt2020 = rgb_to_xyz([(0.708, 0.292), (0.17, 0.797), (0.131, 0.046)], d65)
    srgb = rgb_to_xyz([(0.64, 0.33), (0.30, 0.60), (0.15, 0.06)], d65)
    return np.linalg.solve(srgb, bt2020)


def pq_expected(codes, matrix):
    """Half floats of linear light in sRGB primaries; alpha straight."""
    rgb = pq_to_linear(codes[..., :3]) @ matrix.T
    out = [rgb.astype(np.float32)]
    if codes.shape[2] == 4:
        out.append((codes[..., 3:].astype(np.float32) / np.float32(65535)))
    return np.concatenate(out, axis=2).astype(np.float16)


XMP_PACKET = (b"<?xpacket begin='\xef\xbb\xbf' id='W5M0MpCehiHzreSzNTczkc9d'?>"
              b"<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
              b"<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
              b"<dc:format>image/png</dc:format></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>")


WORKING_SPACES = [  # red, green, blue, white xy
    ("srgb", [(0.64, 0.33), (0.30, 0.60), (0.15, 0.06), (0.3127, 0.3290)]),
    ("display_p3", [(0.68, 0.32), (0.265, 0.69), (0.15, 0.06), (0.3127, 0.3290)]),
    ("adobe_rgb", [(0.64, 0.33), (0.21, 0.71), (0.15, 0.06), (0.3127, 0.3290)]),
    ("pro_photo", [(0.7347, 0.2653), (0.1596, 0.8404), (0.0366, 0.0001), (0.3457, 0.3585)]),
]


def matched_working_space(profile):
    """The working space whose primaries and white lie within 0.0002 of the profile's own,
    its colorants taken back through the chromatic adaptation tag."""
    count = struct.unpack(">I", profile[128:132])[0]
    tags = {}
    for i in range(count):
        signature, offset, size = struct.unpack(">4sII", profile[132 + 12 * i:144 + 12 * i])
        tags[signature] = profile[offset:offset + size]

    def numbers(tag, n):
        return np.array([struct.unpack(">i", tags[tag][8 + 4 * i:12 + 4 * i])[0] / 65536 for i in range(n)])

    colorants = np.array([numbers(b"rXYZ", 3), numbers(b"gXYZ", 3), numbers(b"bXYZ", 3)])
    unadapted = (np.linalg.inv(numbers(b"chad", 9).reshape(3, 3)) @ colorants.T).T
    points = [v[:2] / v.sum() for v in list(unadapted) + [unadapted.sum(axis=0)]]
    for name, reference in WORKING_SPACES:
        if all(abs(p[0] - r[0]) <= 0.0002 and abs(p[1] - r[1]) <= 0.0002 for p, r in zip(points, reference)):
            return name
    return "none"


def itxt(keyword, text, compressed=False):
    body = zlib.compress(text) if compressed else text
    return ("iTXt", keyword + b"\0" + bytes([int(compressed), 0]) + b"\0\0" + body)


def make_fixtures():
    table = Table()
    base = gradient(7, 19, 3, bits=16, seed=2)
    table.add("rgb16.png", base, "u16")
    write_png("rgb16.png", base, bitdepth=16)

    picture = gradient(29, 37, 3, seed=3)
    write_png("interlaced_rgb8.png", picture, interlace=True)
    table.add("interlaced_rgb8.png", picture, "u8")
    gray16 = gradient(13, 11, 1, bits=16, seed=4)
    write_png("interlaced_gray16.png", gray16, bitdepth=16, interlace=True)
    table.add("interlaced_gray16.png", gray16, "u16")

    palette = [(255, 0, 0, 0), (0, 255, 0, 128), (0, 0, 255, 255), (10, 20, 30, 255)]
    indices = (np.arange(6 * 9).reshape(6, 9) % 4).astype(np.uint8)
    height, width = indices.shape
    with open(os.path.join(OUT, "palette_trns.png"), "wb") as out:
        png.Writer(width, height, palette=palette, bitdepth=2).write(out, indices.tolist())
    table.add("palette_trns.png", np.array(palette, dtype=np.uint8)[indices], "u8")

    gray_alpha = gradient(5, 8, 2, seed=5)
    write_png("gray_alpha8.png", gray_alpha)
    table.add("gray_alpha8.png", gray_alpha, "u8")

    small = gradient(4, 6, 3, seed=6)
    path = write_png("exif.png", small)
    exiftool(path, "-EXIF:Artist=Quib tester", "-EXIF:Make=Quib", "-XResolution=300", "-YResolution=300",
             "-ResolutionUnit=inches", "-Orientation#=1")
    table.add("exif.png", small, "u8", resolution="300/1,300/1,inch")

    path = write_png("xmp.png", small)
    exiftool(path, "-XMP-dc:Title=Quib test")
    packet = chunk_data(path, "iTXt")[0].split(b"\0", 1)[1][4:]
    table.add("xmp.png", small, "u8", xmp=hashlib.sha256(packet).hexdigest())

    path = write_png("xmp_compressed_then_plain.png", small)
    insert_chunks(path, [itxt(b"XML:com.adobe.xmp", XMP_PACKET, compressed=True),
                         itxt(b"XML:com.adobe.xmp", XMP_PACKET.replace(b"image/png", b"second"))])
    table.add("xmp_compressed_then_plain.png", small, "u8", xmp=hashlib.sha256(XMP_PACKET).hexdigest())

    path = write_png("xmp_refused.png", small)
    refused = b"<!DOCTYPE x [<!ENTITY e 'e'>]>" + XMP_PACKET
    insert_chunks(path, [itxt(b"XML:com.adobe.xmp", refused)])
    table.add("xmp_refused.png", small, "u8")

    path = write_png("ztxt.png", small)
    insert_chunks(path, [("zTXt", b"XML:com.adobe.xmp\0\0" + zlib.compress(XMP_PACKET)),
                         ("tEXt", b"XML:com.adobe.xmp\0" + XMP_PACKET)])
    table.add("ztxt.png", small, "u8")

    profile_path = "/usr/share/color/icc/colord/AdobeRGB1998.icc"
    with open(profile_path, "rb") as source:
        profile = source.read()
    path = write_png("iccp_adobe_rgb.png", small)
    insert_chunks(path, [("iCCP", b"AdobeRGB1998\0\0" + zlib.compress(profile))])
    table.add("iccp_adobe_rgb.png", small, "u8", colour="icc:" + hashlib.sha256(profile).hexdigest(),
              matched=matched_working_space(profile))

    with open(os.path.join(ROOT, "tests", "fixtures", "icc", "rgb_float_pipeline.icc"), "rb") as source:
        profile = source.read()
    path = write_png("iccp_float_pipeline.png", small)
    insert_chunks(path, [("iCCP", b"float pipeline\0\0" + zlib.compress(profile))])
    table.add("iccp_float_pipeline.png", small, "u8", colour="icc:" + hashlib.sha256(profile).hexdigest(),
              matched="none")

    path = write_png("phys.png", small)
    exiftool(path, "-XResolution=300", "-YResolution=300", "-ResolutionUnit=inches")
    insert_chunks(path, [("pHYs", struct.pack(">IIB", 2835, 2835, 1))])
    table.add("phys.png", small, "u8", resolution="2835/1,2835/1,metre")
    path = write_png("phys_unspecified.png", small)
    exiftool(path, "-XResolution=300", "-YResolution=300", "-ResolutionUnit=inches")
    insert_chunks(path, [("pHYs", struct.pack(">IIB", 2835, 2835, 0))])
    table.add("phys_unspecified.png", small, "u8")

    stored = gradient(5, 258, 3, seed=7)
    for orientation in range(2, 9):
        name = f"orientation_{orientation}.png"
        path = write_png(name, stored)
        exiftool(path, f"-Orientation#={orientation}", "-XResolution=300", "-YResolution=72",
                 "-ResolutionUnit=inches")
        turned = orientation >= 5
        table.add(name, oriented(stored, orientation), "u8",
                  resolution="72/1,300/1,inch" if turned else "300/1,72/1,inch")

    codes = gradient(4, 5, 3, bits=16, seed=8)
    write_png("pq_srgb.png", codes, bitdepth=16)
    insert_chunks(os.path.join(OUT, "pq_srgb.png"), [("cICP", bytes([1, 16, 0, 1]))])
    table.add("pq_srgb.png", pq_expected(codes, np.identity(3)), "f16", colour="working:srgb")

    codes = gradient(3, 4, 4, bits=16, seed=9)
    codes[0, 0] = (0, 65535, 0, 65535)  # saturated BT.2020 green lies outside the sRGB gamut
    write_png("pq_bt2020_rgba.png", codes, bitdepth=16)
    insert_chunks(os.path.join(OUT, "pq_bt2020_rgba.png"), [("cICP", bytes([9, 16, 0, 1]))])
    expected = pq_expected(codes, bt2020_to_srgb())
    # Matrices computed another way may differ in the last bits, so this one is compared
    # sample by sample within one half-float step rather than by digest.
    with open(os.path.join(OUT, "pq_bt2020_rgba.f16"), "wb") as out:
        out.write(expected.astype("<f2").tobytes())
    table.add("pq_bt2020_rgba.png", expected, "f16", colour="working:srgb")

    # Three columns and two rows of tiles, the last column 88 pixels wide and the last row
    # 44 pixels high.
    tiled = smooth_picture(300, 600)
    write_png("tiles_600x300.png", tiled)
    table.add("tiles_600x300.png", tiled, "u8")
    # Two tiles with the same samples.
    uniform = np.broadcast_to(np.array([200, 120, 40], dtype=np.uint8), (256, 512, 3))
    write_png("uniform_512x256.png", uniform)
    table.add("uniform_512x256.png", uniform, "u8")

    table.write("fixtures_expected.tsv")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpus", default=os.path.join(ROOT, "..", "shared", "corpus", "pngsuite"))
    args = parser.parse_args()
    os.makedirs(OUT, exist_ok=True)
    pngsuite_table(args.corpus)
    make_fixtures()


if __name__ == "__main__":
    sys.exit(main())
