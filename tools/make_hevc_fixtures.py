#!/usr/bin/python3
"""Makes the HEVC decoder's fixture streams and their manifest, once, with Debian's x265.

Run from the repository root on a Debian 12 machine with x265 (3.5):

    tools/make_hevc_fixtures.py

Writes tests/fixtures/hevc/<name>.hevc, tests/fixtures/hevc/custom_scaling_list.txt (an
HM-style list file for x265) and tests/fixtures/hevc/manifest.tsv. The input pictures are
synthetic and deterministic (gradients, hard edges and noise from a fixed linear
congruential generator), one byte per sample at 8 bits and 16-bit little-endian samples
at 10 and 12 bits. The manifest's expected values follow from the options alone (sizes,
depths, CTB size, window, tools), never from the decoder under test; every picture
carries x265's MD5 decoded picture hash.

The intra cells are coded without loop filters (--no-deblock --no-sao); each has a twin
with x265's default filters (deblocking and SAO), and the filter cells vary the filters'
settings. For lossless cells the manifest also holds the MD5 of each input plane. The item
cells serve the HEIF item tests (VUI colour signalling, a 512 × 512 grid tile).
"""

import hashlib
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "hevc")

COMMON = ["--fps", "1", "--hash", "1", "--no-info", "--log-level", "error", "--no-progress"]
NO_LOOP_FILTERS = ["--no-deblock", "--no-sao"]
CUSTOM_SCALING_LIST = "custom_scaling_list.txt"
DEFAULT_MIN_CB_SIZE = 8  # x265's default --min-cu-size

CHROMA_FORMAT = {"i400": 0, "i420": 1, "i422": 2, "i444": 3}


class Fixture:
    def __init__(self, name, width, height, depth=8, ctu=64, frames=1, csp="i420", extra=(),
                 slices=1, wpp=False, scaling_list="off", first_picture="idr", first_poc=0,
                 cut_to_first_cra=False, loop_filters=True, pan=(0, 0)):
        self.name = name
        self.width = width
        self.height = height
        self.depth = depth
        self.ctu = ctu
        self.frames = frames
        self.csp = csp
        self.extra = list(extra)
        self.slices = slices
        self.wpp = wpp
        self.scaling_list = scaling_list
        self.first_picture = first_picture
        self.first_poc = first_poc
        self.cut_to_first_cra = cut_to_first_cra
        self.loop_filters = loop_filters
        self.pan = pan

    def options(self):
        options = ["--input-res", "%dx%d" % (self.width, self.height), "--frames", str(self.frames),
                   "--ctu", str(self.ctu), "--input-csp", self.csp, "--wpp" if self.wpp else "--no-wpp"]
        if self.depth != 8:
            options += ["-D", str(self.depth), "--input-depth", str(self.depth)]
        if not self.loop_filters:
            options += NO_LOOP_FILTERS
        if self.scaling_list != "off":
            options += ["--scaling-list", CUSTOM_SCALING_LIST if self.scaling_list == "custom" else "default"]
        return options + self.extra


FIXTURES = [
    Fixture("main8_72x40_ctu16", 72, 40, ctu=16),
    Fixture("main8_72x40_ctu32", 72, 40, ctu=32),
    Fixture("main8_130x66_ctu64", 130, 66, ctu=64),
    Fixture("main10_72x40_ctu32", 72, 40, depth=10, ctu=32),
    Fixture("main10_130x66_ctu16", 130, 66, depth=10, ctu=16),
    Fixture("main12_72x40_ctu16", 72, 40, depth=12, ctu=16),
    Fixture("main12_130x66_ctu32", 130, 66, depth=12, ctu=32),
    Fixture("scaling_list_default", 72, 40, ctu=16, scaling_list="default"),
    # x265 needs wavefronts for several slices.
    Fixture("slices2_ctu16", 72, 40, ctu=16, extra=["--slices", "2"], slices=2, wpp=True),
    Fixture("wpp_ctu16", 130, 66, ctu=16, wpp=True),
    Fixture("open_gop_first_cra", 72, 40, ctu=16, frames=10,
            extra=["--keyint", "5", "--open-gop"], first_picture="cra", first_poc=5,
            cut_to_first_cra=True),
    Fixture("two_frames", 72, 40, ctu=16, frames=2),
    Fixture("i400", 72, 40, ctu=16, csp="i400"),
    Fixture("i422", 72, 40, ctu=16, csp="i422"),
    Fixture("i444", 72, 40, ctu=16, csp="i444"),
]


def intra(name, width=130, height=66, extra=(), **settings):
    """A cell without loop filters: each picture must match its hash."""
    return Fixture("intra_" + name, width, height, extra=extra, loop_filters=False, **settings)


FIXTURES += [
    intra("qp12", 72, 40, ctu=16, extra=["--qp", "12"]),
    intra("qp22", ctu=32, extra=["--qp", "22"]),
    intra("qp32", ctu=64, extra=["--qp", "32"]),
    intra("qp45", ctu=16, extra=["--qp", "45"]),
    # Adaptive quantisation gives every quantisation group its cu_qp_delta.
    intra("crf0", 72, 40, ctu=16, extra=["--crf", "0"]),
    intra("crf28", ctu=32, extra=["--crf", "28"]),
    intra("min_cu8", 72, 40, ctu=16, extra=["--min-cu-size", "8"]),
    intra("min_cu16", ctu=32, extra=["--min-cu-size", "16"]),
    intra("min_cu32", ctu=64, extra=["--min-cu-size", "32"]),
    intra("max_tu4", 72, 40, ctu=16, extra=["--max-tu-size", "4"]),
    intra("max_tu8", ctu=16, extra=["--max-tu-size", "8"]),
    intra("max_tu16", ctu=32, extra=["--max-tu-size", "16"]),
    intra("max_tu32", ctu=64, extra=["--max-tu-size", "32", "--qp", "27"]),
    intra("tu_depth2", ctu=32, extra=["--tu-intra-depth", "2"]),
    intra("tu_depth3", ctu=32, extra=["--tu-intra-depth", "3"]),
    intra("tu_depth4", ctu=64, extra=["--tu-intra-depth", "4"]),
    intra("qg8", ctu=32, extra=["--qg-size", "8", "--crf", "24"]),
    intra("qg16", ctu=32, extra=["--qg-size", "16", "--crf", "24"]),
    intra("qg32", ctu=32, extra=["--qg-size", "32", "--crf", "24"]),
    intra("qg64", ctu=64, extra=["--qg-size", "64", "--crf", "24"]),
    intra("tskip", 72, 40, ctu=16, extra=["--tskip", "--qp", "22"]),
    intra("no_signhide", 72, 40, ctu=16, extra=["--no-signhide", "--qp", "22"]),
    intra("no_strong_smoothing", ctu=32, extra=["--no-strong-intra-smoothing"]),
    intra("constrained", 72, 40, ctu=16, extra=["--constrained-intra"]),
    intra("scaling_default", ctu=32, scaling_list="default", extra=["--qp", "22"]),
    intra("scaling_custom", ctu=64, scaling_list="custom", extra=["--qp", "22"]),
    intra("lossless", 72, 40, ctu=16, extra=["--lossless"]),
    intra("cu_lossless", 72, 40, ctu=16, extra=["--cu-lossless", "--qp", "30"]),
    # x265 needs wavefronts for several slices.
    intra("slices2", ctu=16, slices=2, wpp=True, extra=["--slices", "2"]),
    intra("slices3", ctu=16, slices=3, wpp=True, extra=["--slices", "3"]),
    # Four slices over five CTB rows lose data of the last row in x265 3.5: four rows here.
    intra("slices4", 130, 64, ctu=16, slices=4, wpp=True, extra=["--slices", "4"]),
    intra("wpp", ctu=16, wpp=True),
    intra("main10_qp22", depth=10, ctu=32, extra=["--qp", "22"]),
    intra("main10_qp_minus6", 72, 40, depth=10, ctu=16, extra=["--qp", "-6"]),
    intra("main10_crf20", depth=10, ctu=16, extra=["--crf", "20", "--qg-size", "16"]),
    intra("main12_qp30", depth=12, ctu=64, extra=["--qp", "30", "--tskip"]),
    intra("main12_qp_minus12", 72, 40, depth=12, ctu=16, extra=["--qp", "-12"]),
    intra("main12_crf10", depth=12, ctu=32, extra=["--crf", "10", "--qg-size", "8"]),
    intra("cra", 72, 40, ctu=16, frames=10, extra=["--keyint", "5", "--open-gop"], first_picture="cra",
          first_poc=5, cut_to_first_cra=True),
    intra("1920x1080", 1920, 1080, ctu=64, extra=["--crf", "32"]),
]


def filtered_twin(cell):
    """The intra cell with x265's default loop filters."""
    return Fixture("filtered_" + cell.name[len("intra_"):], cell.width, cell.height, depth=cell.depth,
                   ctu=cell.ctu, frames=cell.frames, extra=cell.extra, slices=cell.slices, wpp=cell.wpp,
                   scaling_list=cell.scaling_list, first_picture=cell.first_picture,
                   first_poc=cell.first_poc, cut_to_first_cra=cell.cut_to_first_cra)


def filters(name, width=130, height=66, extra=(), **settings):
    """A cell that varies the loop filters' settings."""
    return Fixture("filters_" + name, width, height, extra=extra, **settings)


FIXTURES += [filtered_twin(cell) for cell in FIXTURES if cell.name.startswith("intra_")]
FIXTURES += [
    filters("deblock_m6_m6", ctu=16, extra=["--deblock", "-6:-6", "--qp", "32"]),
    filters("deblock_m3_3", ctu=32, extra=["--deblock", "-3:3", "--qp", "37"]),
    filters("deblock_6_m6", ctu=32, extra=["--deblock", "6:-6", "--qp", "37"]),
    filters("deblock_6_6", ctu=64, extra=["--deblock", "6:6", "--qp", "42"]),
    filters("chroma_offsets_m12_12", ctu=16, extra=["--cbqpoffs", "-12", "--crqpoffs", "12", "--qp", "37"]),
    filters("chroma_offsets_12_m12", ctu=32, extra=["--cbqpoffs", "12", "--crqpoffs", "-12", "--qp", "37"]),
    filters("chroma_offsets_m5_7", ctu=16, extra=["--cbqpoffs", "-5", "--crqpoffs", "7", "--crf", "30"]),
    filters("no_sao", ctu=16, extra=["--no-sao", "--qp", "37"]),
    filters("no_deblock", ctu=32, extra=["--no-deblock", "--qp", "37"]),
    # Chroma qPi below 0.
    filters("main10_qp0_cb_m12", 72, 40, depth=10, ctu=16, extra=["--qp", "0", "--cbqpoffs", "-12"]),
    # Chroma qPi above the table: Min(qPi, 57) − 6 decides.
    filters("qp51_chroma_12", ctu=16, extra=["--qp", "51", "--ipratio", "1", "--aq-mode", "0", "--cbqpoffs", "12",
                                            "--crqpoffs", "12", "--deblock", "-3:0"]),
    filters("main10_sao", depth=10, ctu=16, extra=["--qp", "37", "--deblock", "2:2"]),
    filters("main12_sao", depth=12, ctu=32, extra=["--qp", "42", "--cbqpoffs", "3"]),
]


def inter(name, width=130, height=66, frames=6, extra=(), **settings):
    """A cell of P and B pictures over a moving pattern: every picture must match its hash
    when the decoder accepts more than still pictures."""
    return Fixture("inter_" + name, width, height, frames=frames, extra=extra, pan=(3, 2), **settings)


FIXTURES += [
    inter("p", ctu=16, extra=["--bframes", "0", "--ref", "2"]),
    inter("b", ctu=32, frames=8, extra=["--bframes", "3", "--b-pyramid", "--ref", "3"]),
    inter("amp_merge5", ctu=64, extra=["--amp", "--rect", "--max-merge", "5", "--bframes", "2"]),
    inter("tu_depth3", ctu=32, extra=["--tu-inter-depth", "3", "--max-tu-size", "16", "--bframes", "2"]),
    inter("slices2", ctu=16, slices=2, wpp=True, extra=["--slices", "2", "--bframes", "2"]),
    inter("lossless", 72, 40, ctu=16, frames=4, extra=["--lossless", "--bframes", "1"]),
    inter("main10", depth=10, ctu=16, extra=["--bframes", "2", "--no-weightp"]),
    inter("main12_no_filters", 72, 40, depth=12, ctu=16, loop_filters=False, extra=["--bframes", "1", "--no-weightp"]),
]


def item(name, width=72, height=40, extra=(), **settings):
    """A cell for the HEIF item tests: colour signalling or the size of a grid tile."""
    return Fixture("item_" + name, width, height, extra=extra, **settings)


FIXTURES += [
    # The range alone: the code points stay unspecified.
    item("vui_full_range", ctu=16, extra=["--range", "full", "--qp", "37"]),
    item("vui_bt709", ctu=16, extra=["--colorprim", "bt709", "--transfer", "bt709", "--colormatrix", "bt709",
                                     "--range", "limited", "--qp", "37"]),
    # The tile size HEIF writers use for grids.
    item("512x512", 512, 512, ctu=64, extra=["--qp", "40"]),
]


class Noise:
    """A 32-bit linear congruential generator: the same samples on every machine."""

    def __init__(self, seed):
        self.state = seed

    def next(self, span):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return (self.state >> 16) % span


def plane(width, height, depth, frame, kind, noise, pan=(0, 0)):
    """Gradient, a hard vertical and a hard horizontal edge, and a little noise; the
    pattern moves by `pan` samples a frame."""
    maximum = (1 << depth) - 1
    scale = 1 << (depth - 8)
    samples = []
    for row in range(height):
        for column in range(width):
            x = column + frame * pan[0]
            y = row + frame * pan[1]
            if kind == "luma":
                value = (x * 255 // max(width - 1, 1) + y * 2 + frame * 9) % 256
                if x >= width * 5 // 8:
                    value = 255 - value // 2
                if y >= height * 3 // 4:
                    value //= 3
            else:
                value = 128 + ((x * 3 - y * 5 + frame * 4) % 64) - 32
                if x < width // 3:
                    value = 200 if kind == "cb" else 60
            value = value * scale + noise.next(4 * scale) - 2 * scale
            samples.append(min(max(value, 0), maximum))
    return samples


def chroma_size(width, height, csp):
    if csp == "i400":
        return 0, 0
    if csp == "i420":
        return (width + 1) // 2, (height + 1) // 2
    if csp == "i422":
        return (width + 1) // 2, height
    return width, height


def raw_frames(fixture):
    noise = Noise(0x5EED0000 + fixture.depth)
    data = bytearray()
    chroma_width, chroma_height = chroma_size(fixture.width, fixture.height, fixture.csp)
    for frame in range(fixture.frames):
        planes = [plane(fixture.width, fixture.height, fixture.depth, frame, "luma", noise, fixture.pan)]
        chroma_pan = (fixture.pan[0] // 2, fixture.pan[1] // 2)
        if chroma_width:
            for kind in ("cb", "cr"):
                planes.append(plane(chroma_width, chroma_height, fixture.depth, frame, kind, noise, chroma_pan))
        for samples in planes:
            if fixture.depth == 8:
                data += bytes(samples)
            else:
                for value in samples:
                    data += value.to_bytes(2, "little")
    return bytes(data)


def nal_units(stream):
    """(start, end, nal_unit_type) of each unit after a 00 00 01 start code."""
    starts = []
    i = 0
    while True:
        i = stream.find(b"\x00\x00\x01", i)
        if i < 0:
            break
        starts.append(i + 3)
        i += 3
    units = []
    for index, start in enumerate(starts):
        end = starts[index + 1] - 3 if index + 1 < len(starts) else len(stream)
        while index + 1 < len(starts) and end > start and stream[end - 1] == 0:
            end -= 1
        units.append((start, end, (stream[start] >> 1) & 0x3F))
    return units


def cut_to_first_cra(stream):
    """The parameter sets and the first CRA access unit (its slices and suffix SEI)."""
    out = bytearray()
    in_cra = False
    for start, end, unit_type in nal_units(stream):
        first_slice = unit_type < 32 and stream[start + 2] & 0x80
        if unit_type in (32, 33, 34) and not in_cra:
            out += b"\x00\x00\x00\x01" + stream[start:end]
        elif first_slice:
            if in_cra:
                break
            in_cra = unit_type == 21
            if in_cra:
                out += b"\x00\x00\x00\x01" + stream[start:end]
        elif in_cra:
            out += b"\x00\x00\x00\x01" + stream[start:end]
    return bytes(out)


def custom_scaling_list_text():
    """An HM-style list file with a distinct matrix for every size and list in raster order;
    each 16 x 16 and 32 x 32 matrix is followed by its DC value, as x265 reads them."""
    lines = ["# Custom scaling lists for the HEVC decoder's fixtures (raster order)."]
    for size, side in ((4, 4), (8, 8), (16, 8), (32, 8)):
        for kind in ("INTRA", "INTER"):
            for component in ("LUMA", "CHROMAU", "CHROMAV"):
                if size == 32 and component != "LUMA":
                    continue
                name = "%s%dX%d_%s" % (kind, size, size, component)
                seed = size + len(component) + (7 if kind == "INTER" else 0)
                lines.append(name + " =")
                for y in range(side):
                    lines.append(",".join(str(8 + (x * 3 + y * 5 + seed) % 60) for x in range(side)) + ",")
                if size >= 16:
                    lines += [name + "_DC =", str(10 + size // 4 + len(component) + (1 if kind == "INTER" else 0))]
    return "\n".join(lines) + "\n"


def encode(fixture, workdir):
    source = os.path.join(workdir, fixture.name + ".yuv")
    target = os.path.join(workdir, fixture.name + ".hevc")
    with open(source, "wb") as f:
        f.write(raw_frames(fixture))
    subprocess.run(["x265", "--input", source, "-o", target] + fixture.options() + COMMON, check=True, cwd=OUT)
    with open(target, "rb") as f:
        stream = f.read()
    return cut_to_first_cra(stream) if fixture.cut_to_first_cra else stream


def input_plane_md5s(fixture):
    """The MD5 of each plane of a lossless cell's one input picture, else "-"."""
    if "--lossless" not in fixture.extra or fixture.frames != 1:
        return "-"
    data = raw_frames(fixture)
    sample_bytes = 1 if fixture.depth == 8 else 2
    chroma_width, chroma_height = chroma_size(fixture.width, fixture.height, fixture.csp)
    sizes = [fixture.width * fixture.height] + [chroma_width * chroma_height] * 2
    digests, offset = [], 0
    for size in sizes:
        digests.append(hashlib.md5(data[offset:offset + size * sample_bytes]).hexdigest())
        offset += size * sample_bytes
    return ",".join(digests)


def round_up(value, step):
    return (value + step - 1) // step * step


def manifest_row(fixture):
    min_cb_size = DEFAULT_MIN_CB_SIZE
    if "--min-cu-size" in fixture.extra:
        min_cb_size = int(fixture.extra[fixture.extra.index("--min-cu-size") + 1])
    coded_width = round_up(fixture.width, min_cb_size)
    coded_height = round_up(fixture.height, min_cb_size)
    access_units = 1 if fixture.cut_to_first_cra else fixture.frames
    values = [
        fixture.name,
        " ".join(fixture.options()),
        CHROMA_FORMAT[fixture.csp],
        fixture.depth,
        fixture.width,
        fixture.height,
        coded_width,
        coded_height,
        (coded_width - fixture.width) // 2,
        (coded_height - fixture.height) // 2,
        fixture.ctu.bit_length() - 1,
        min_cb_size.bit_length() - 1,
        fixture.scaling_list,
        fixture.slices,
        int(fixture.wpp),
        access_units,
        fixture.first_picture,
        fixture.first_poc,
        int(fixture.loop_filters),
        input_plane_md5s(fixture),
    ]
    return "\t".join(str(value) for value in values)


HEADER = ("name\tx265_options\tchroma_format_idc\tbit_depth\twidth\theight\tcoded_width\t"
          "coded_height\tconf_win_right_offset\tconf_win_bottom_offset\tctb_log2\tmin_cb_log2\t"
          "scaling_list\tslices\twpp\taccess_units\tfirst_picture\tfirst_poc\tloop_filters\tinput_md5")


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, CUSTOM_SCALING_LIST), "w") as f:
        f.write(custom_scaling_list_text())
    rows = [HEADER]
    with tempfile.TemporaryDirectory() as workdir:
        for fixture in FIXTURES:
            stream = encode(fixture, workdir)
            with open(os.path.join(OUT, fixture.name + ".hevc"), "wb") as f:
                f.write(stream)
            rows.append(manifest_row(fixture))
            print("%-24s %6d bytes" % (fixture.name, len(stream)), file=sys.stderr)
    with open(os.path.join(OUT, "manifest.tsv"), "w") as f:
        f.write("# Written by tools/make_hevc_fixtures.py with x265 3.5; every value follows from the options.\n")
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
