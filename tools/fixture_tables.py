"""What the TIFF, GIF and WebP fixture scripts share: the tables of expected values the tests
read, photo-like test pictures and running the Debian tools.

The tables, written beside the fixtures, are tab-separated; lines starting with # are comments.
- decoded_expected.tsv: one line per fixture that imports: size, channel layout, sample format,
  colour source ("assumed" or "icc:" and the profile's SHA-256), resolution ("none" or
  "x/d,y/d,unit"), the SHA-256 of the decoded samples row by row (little-endian), the SHA-256
  of the XMP and IPTC blocks ("none" when absent), the Exif block ("none" or "present"), the
  working space a document would take and whether the file has more frames.
- refused_expected.tsv: one line per fixture that is refused, with the exact error text.
"""

import hashlib
import os
import subprocess

import numpy as np

DECODED_HEADER = ("# file\twidth\theight\tlayout\tsample_format\tcolour\tresolution\tpixels\txmp\tiptc\texif\t"
                  "matched\tmore_frames")


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def run(*command, input=None):
    """The command's standard output; a failing command stops the script."""
    return subprocess.run(command, input=input, check=True, capture_output=True).stdout


def photo_like(height, width, planes, seed, wide=False):
    """Smooth gradients with a little noise, as height x width x planes samples of 8 bits, or of
    16 bits with `wide`."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    top = 65535 if wide else 255
    base = np.stack([(x * (0.9 + 0.3 * p) / width + y * (0.7 - 0.2 * p) / height) * 0.8 * top for p in range(planes)],
                    axis=2)
    noise = rng.integers(0, top // 16, size=(height, width, planes))
    return ((base + noise) % (top + 1)).astype(np.uint16 if wide else np.uint8)


class Tables:
    def __init__(self, directory):
        self.directory = directory
        os.makedirs(directory, exist_ok=True)
        self.decoded = [DECODED_HEADER]
        self.refused = ["# file\ttext"]

    def write(self, name, data):
        with open(os.path.join(self.directory, name), "wb") as f:
            f.write(data)

    def decoded_file(self, name, data, samples, layout, colour="assumed", resolution="none", xmp="none",
                     iptc="none", exif="none", matched="srgb", more_frames=False):
        """`samples`: the expected decode as height x width x channels, uint8 or uint16."""
        self.write(name, data)
        height, width = samples.shape[:2]
        sample_format = "u16" if samples.dtype == np.uint16 else "u8"
        pixels = sha256(np.ascontiguousarray(samples).astype("<u2" if sample_format == "u16" else "u1").tobytes())
        self.decoded.append("\t".join(str(v) for v in (
            name, width, height, layout, sample_format, colour, resolution, pixels, xmp, iptc, exif, matched,
            "true" if more_frames else "false")))

    def refused_file(self, name, data, text):
        self.write(name, data)
        self.refused.append(f"{name}\t{text}")

    def finish(self):
        for name, lines in (("decoded_expected.tsv", self.decoded), ("refused_expected.tsv", self.refused)):
            with open(os.path.join(self.directory, name), "w") as f:
                f.write("\n".join(lines) + "\n")
