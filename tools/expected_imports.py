"""The expected-values table of an importer's fixture folder, shared by the fixture scripts.

Each line of expected.tsv is either
    file  width  height  layout  sample_format  colour  resolution  pixels_sha256  matched
and, for formats with metadata or frames, optionally
    xmp  iptc  exif  more_frames
(each block "none", "present" or the SHA-256 of its bytes; "true" or "false"), or
    file  refused  text
and tests/layer-photo/photo/expected_imports.cpp reads it.
"""

import os
import shutil


def fresh_folder(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    os.makedirs(path)


def write_expected(folder, fixtures):
    """fixtures: (file name, fields after the name) in the order they were made."""
    with open(os.path.join(folder, "expected.tsv"), "w") as f:
        f.write("# file\twidth\theight\tlayout\tsample_format\tcolour\tresolution\tpixels_sha256\tmatched\n")
        f.write("# file\trefused\ttext\n")
        for name, fields in fixtures:
            f.write("\t".join([name] + fields) + "\n")
