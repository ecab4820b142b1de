#!/usr/bin/python3
"""Makes the photos that the reply check reads with 1, 2 and 8 tile encoders, once, with
Debian tools.

Run from the repository root on a Debian 12 machine with python3-numpy, libjpeg-turbo-progs,
libtiff-tools, webp, libavif-bin and libheif-examples:

    tools/make_tile_worker_fixtures.py

Writes tests/fixtures/tile_workers/: one 520 x 300 picture (smooth gradients, a little
noise), three tile columns and two bands of tiles, as a JPEG (cjpeg), a lossy WebP (cwebp),
an AVIF (avifenc) and a HEIF (heif-enc), and its left 300 columns (two tile columns) as a
deflated TIFF (tiffcp from a plain TIFF written here). No expected values: the check
compares the replies of one photo with each other.
"""

import os
import struct
import sys
import tempfile
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_pictures import run  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "tile_workers")
WIDTH, HEIGHT = 520, 300


def picture():
    rng = np.random.default_rng(5)
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    planes = [(x * (0.9 + 0.3 * p) / WIDTH + y * (0.7 - 0.2 * p) / HEIGHT) * 0.6 * 255 for p in range(3)]
    return (np.stack(planes, axis=2) + rng.integers(0, 4, size=(HEIGHT, WIDTH, 3))).astype(np.uint8)


def ppm(samples):
    return b"P6 %d %d 255\n" % (WIDTH, HEIGHT) + samples.tobytes()


def png(samples):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + row.tobytes() for row in samples)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def plain_tiff(samples):
    """A little-endian RGB TIFF in one uncompressed strip: the strip, the bits per sample,
    then the directory."""
    height, width = samples.shape[:2]
    data = np.ascontiguousarray(samples).tobytes()
    bits_at = 8 + len(data)
    directory_at = bits_at + 6
    entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 3, bits_at), (259, 3, 1, 1), (262, 3, 1, 2),
               (273, 4, 1, 8), (277, 3, 1, 3), (278, 3, 1, height), (279, 4, 1, len(data))]
    directory = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        directory += struct.pack("<HHII", tag, kind, count, value)
    directory += struct.pack("<I", 0)
    return b"II*\0" + struct.pack("<I", directory_at) + data + struct.pack("<HHH", 8, 8, 8) + directory


def converted(data, suffix, out_suffix, *command):
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "in" + suffix)
        target = os.path.join(folder, "out" + out_suffix)
        with open(source, "wb") as f:
            f.write(data)
        run(*[part.format(source=source, target=target) for part in command])
        with open(target, "rb") as f:
            return f.read()


def main():
    os.makedirs(OUT, exist_ok=True)
    samples = picture()
    files = {
        "photo.jpg": converted(ppm(samples), ".ppm", ".jpg", "cjpeg", "-quality", "90", "-outfile", "{target}",
                               "{source}"),
        "photo.tif": converted(plain_tiff(samples[:, :300]), ".tif", ".tif", "tiffcp", "-c", "zip:2", "{source}",
                               "{target}"),
        "photo.webp": converted(png(samples), ".png", ".webp", "cwebp", "-quiet", "-q", "80", "{source}", "-o",
                                "{target}"),
        "photo.avif": converted(png(samples), ".png", ".avif", "avifenc", "--min", "20", "--max", "30", "-s", "8", "{source}", "{target}"),
        "photo.heic": converted(png(samples), ".png", ".heic", "heif-enc", "-q", "70", "{source}", "-o", "{target}"),
    }
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
