"""What the TIFF, GIF and WebP fixture scripts share: photo-like test pictures, running the
Debian tools, and the expected.tsv of a fixture folder (columns in tools/expected_imports.py,
with the metadata and frame columns these formats carry).
"""

import hashlib
import os
import subprocess

import numpy as np

import expected_imports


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


def samples_sha256(samples):
    """SHA-256 of height x width x channels samples, 16-bit ones little-endian."""
    wide = samples.dtype == np.uint16
    return sha256(np.ascontiguousarray(samples).astype("<u2" if wide else "u1").tobytes())


class Fixtures:
    """A fresh fixture folder and the lines of its expected.tsv."""

    def __init__(self, directory):
        self.directory = directory
        expected_imports.fresh_folder(directory)
        self.lines = []

    def write(self, name, data):
        with open(os.path.join(self.directory, name), "wb") as f:
            f.write(data)

    def decoded_file(self, name, data, samples, layout, colour="assumed", resolution="none", xmp="none",
                     iptc="none", exif="none", matched="srgb", more_frames=False):
        """`samples`: the expected decode as height x width x channels, uint8 or uint16."""
        self.write(name, data)
        height, width = samples.shape[:2]
        sample_format = "u16" if samples.dtype == np.uint16 else "u8"
        self.lines.append((name, [str(width), str(height), layout, sample_format, colour, resolution,
                                  samples_sha256(samples), matched, xmp, iptc, exif,
                                  "true" if more_frames else "false"]))

    def refused_file(self, name, data, text):
        self.write(name, data)
        self.lines.append((name, ["refused", text]))

    def refused_files(self, cases):
        """(name, data, text) of each refused file."""
        for name, data, text in cases:
            self.refused_file(name, data, text)

    def finish(self):
        expected_imports.write_expected(self.directory, self.lines)


def make_folder(directory, *makers):
    """A fresh fixture folder filled by each maker in turn, with its expected.tsv."""
    fixtures = Fixtures(directory)
    for make in makers:
        make(fixtures)
    fixtures.finish()
    return fixtures
