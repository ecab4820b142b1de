#!/usr/bin/python3
"""Makes the HEIF/AVIF container and conversion fixtures and their expected values, once.

Run from the repository root on a Debian 12 machine with avifenc/avifdec 0.11.1
(libavif-bin), heif-enc 1.15.1 (libheif-examples) and dav1d 1.0.0; nothing but the
standard library of python3 is needed:

    tools/make_avif_fixtures.py
    tools/make_avif_fixtures.py --bench    # only the benchmark inputs, into build/bench-inputs/

Writes tests/fixtures/avif/:

- Container fixtures, parsed by the tests and checked against `container_expected.tsv`,
  which this script fills from the encoder options and from its own box parser below
  (written apart from the reader's):
  - `grid_alpha.avif`: `avifenc -g 2x2` on a 128 x 128 RGBA picture: a grid of four hidden
    tiles and an alpha grid of four hidden tiles, tied to the colour grid by `auxl`.
  - `thumbnail.heic`: `heif-enc -t 16` on the same picture: HEVC items, alpha by `auxl`,
    a 16 x 16 thumbnail grid tied by `thmb` whose grid payload lives in `idat`.
  - `exif_xmp.avif`: `avifenc --exif --xmp` with the metadata fixtures' Exif and XMP.
  - `transformed.avif`: `avifenc --clap --irot 1 --imir 0` on a 64 x 48 RGB picture.
  - `mirrored.avif`: `avifenc --imir 1` on the same picture.
  - `transformed.png`, `mirrored.png`: heif-convert's RGB of those two 4:4:4 files, cropped,
    rotated and mirrored by libheif.
- Conversion fixtures, one still AVIF each from a small RGB picture (8 or 16 bits),
  with every matrix the reader converts, both ranges, four chroma layouts and three depths
  (`conversion_expected.tsv` names them with the encoder's settings), and beside each:
  - `<name>.obu`: the primary item's configuration OBUs (av1C after its four fixed bytes)
    and its payload, as one low-overhead OBU stream;
  - `<name>.yuv`: dav1d's planes of that stream (`dav1d --threads 1 --framedelay 1
    --alllayers 0 --strict 1`), Y then Cb then Cr, one byte a sample at 8 bits, two
    little-endian bytes otherwise;
  - `<name>.png`: avifdec's RGB of the file (`avifdec -d 8`, or `-d 16` above 8 bits).
- Import fixtures: `sequence_alpha.avif` (an image sequence with an alpha track) and
  `premultiplied.avif` (alpha premultiplied by `avifenc -p`), each with avifdec's RGBA beside
  it (`.png`); `two_frames.obu`, two frames from `aomenc --obu --limit=2`, with
  `two_frames.yuv` and `two_frames_first.yuv`, dav1d's planes of the last and the first
  picture it returns; `two_frames.avif`, the two frames as the samples of an image sequence
  written by this script.
- HEIF (HEVC) fixtures (`tools/make_avif_fixtures.py --heif-hevc` makes only these), from
  `heif-enc -p x265:hash=1` (x265 writes an MD5 picture hash) on 101 x 77 pictures:
  - `heif_<depth>bit.heic` at 8 bits (an 8-bit PNG) and 10 and 12 bits (`-b`, 16-bit PNGs);
    heif-enc codes a 102 x 78 picture as the one tile of a grid cut to 101 x 77. Beside each,
    `heif_<depth>bit.yuv`: ffmpeg's planes of the tile (`-f rawvideo`, samples as in the
    `.yuv` files above), which the script checks against the stream's MD5 hashes; and a line
    of `heif_expected.tsv` with the tile's size and ffprobe's range, matrix and chroma siting.
  - `heif_gray.heic`: a gray picture, coded 4:0:0.
"""

import hashlib
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "avif")
METADATA = os.path.join(ROOT, "tests", "fixtures", "metadata")

# ---------------------------------------------------------------- pictures


def write_png(path, width, height, channels, depth, pixel):
    """A non-interlaced PNG of `pixel(x, y)` (a list of channel values)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            for value in pixel(x, y)[:channels]:
                raw += struct.pack(">H", value) if depth == 16 else bytes([value])
    colour_type = {1: 0, 2: 4, 3: 2, 4: 6}[channels]

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw)))
                  + chunk(b"IEND", b""))


def photo_pixel(width, height, depth, seed):
    """Smooth colour gradients under grain in the brightness, like a photo. Chroma stays
    smooth: avifdec's 8-bit 4:2:0 path upsamples chroma with libyuv, whose edge rows and
    columns blend differently from the reader's rule, so sharp colour edges there would
    measure the two filters rather than the conversion."""
    grain = random.Random(seed)
    top = (1 << depth) - 1

    def pixel(x, y):
        red = top * (x + y) // (width + height - 2)
        green = top * (width - 1 - x + y) // (width + height - 2)
        blue = top * (x * x + (height - 1 - y) * (height - 1 - y)) // ((width - 1) ** 2 + (height - 1) ** 2)
        noise = grain.randint(-top // 10, top // 10)
        return [min(top, max(0, value + noise)) for value in (red, green, blue)] + [top]

    return pixel


def smooth_rgba(x, y):
    """A smooth 128 x 128 picture with a band of half-transparent pixels."""
    return [2 * x, 2 * y, x + y, 255 if x < 100 else 128]


# ---------------------------------------------------------------- tools


def run(arguments):
    result = subprocess.run(arguments, capture_output=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(arguments)} failed:\n{result.stdout.decode()}{result.stderr.decode()}")


# ---------------------------------------------------------------- boxes


def boxes(data, start, end):
    """(type, payload start, payload end) of every box between start and end."""
    found = []
    while start < end:
        size, kind = struct.unpack(">I4s", data[start:start + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[start + 8:start + 16])[0]
            header = 16
        elif size == 0:
            size = end - start
        found.append((kind.decode("latin-1"), start + header, start + size))
        start += size
    return found


def child(data, parent, kind, skip=0):
    for child_kind, start, end in boxes(data, parent[1] + skip, parent[2]):
        if child_kind == kind:
            return (child_kind, start, end)
    return None


def sized(data, at, size):
    return (int.from_bytes(data[at:at + size], "big"), at + size)


class Container:
    """The items of a file's meta box, read the plain way."""

    def __init__(self, data):
        self.data = data
        top = boxes(data, 0, len(data))
        brands = next(data[s:e] for k, s, e in top if k == "ftyp")
        names = [brands[i:i + 4].decode("latin-1") for i in range(0, len(brands), 4) if i != 4]
        self.heif_brand = not ({"avif", "avis"} & set(names))
        self.meta = next((k, s, e) for k, s, e in top if k == "meta")
        self.primary = self._primary()
        self.items = self._items()
        self.locations = self._locations()
        self.references = self._references()
        self.properties = self._properties()

    def _primary(self):
        _, start, end = child(self.data, self.meta, "pitm", 4)
        version = self.data[start]
        return int.from_bytes(self.data[start + 4:end], "big") if version in (0, 1) else None

    def _items(self):
        _, start, end = child(self.data, self.meta, "iinf", 4)
        version = self.data[start]
        skip = 4 + (2 if version == 0 else 4)
        items = []
        for _, s, e in boxes(self.data, start + skip, end):
            version, flags = self.data[s], int.from_bytes(self.data[s + 1:s + 4], "big")
            id_size = 2 if version == 2 else 4
            item_id = int.from_bytes(self.data[s + 4:s + 4 + id_size], "big")
            kind = self.data[s + 6 + id_size:s + 10 + id_size].decode("latin-1")
            rest = self.data[s + 10 + id_size:e].split(b"\0")
            content_type = rest[1].decode("latin-1") if len(rest) > 1 else ""
            items.append((item_id, kind, flags & 1, content_type))
        return sorted(items)

    def _locations(self):
        _, start, end = child(self.data, self.meta, "iloc", 4)
        data = self.data
        version = data[start]
        offset_size, length_size = data[start + 4] >> 4, data[start + 4] & 15
        base_size, index_size = data[start + 5] >> 4, (data[start + 5] & 15 if version else 0)
        at = start + 6
        count, at = sized(data, at, 4 if version == 2 else 2)
        idat = child(self.data, self.meta, "idat", 4)
        locations = {}
        for _ in range(count):
            item_id, at = sized(data, at, 4 if version == 2 else 2)
            method = 0
            if version:
                method, at = sized(data, at, 2)
            at += 2
            base, at = sized(data, at, base_size)
            extents, at = sized(data, at, 2)
            source = idat[1] if method == 1 else 0
            pieces = []
            for _ in range(extents):
                _, at = sized(data, at, index_size)
                offset, at = sized(data, at, offset_size)
                length, at = sized(data, at, length_size)
                pieces.append(data[source + base + offset:source + base + offset + length])
            locations[item_id] = b"".join(pieces)
        return locations

    def _references(self):
        found = child(self.data, self.meta, "iref", 4)
        if not found:
            return []
        _, start, end = found
        id_size = 4 if self.data[start] == 1 else 2
        references = []
        for kind, s, e in boxes(self.data, start + 4, end):
            from_id, at = sized(self.data, s, id_size)
            count, at = sized(self.data, at, 2)
            to_ids = [sized(self.data, at + i * id_size, id_size)[0] for i in range(count)]
            references.append((kind, from_id, to_ids))
        return references

    def _properties(self):
        """Each item's property boxes: (type, payload, essential) in association order."""
        iprp = child(self.data, self.meta, "iprp", 4)
        store = boxes(self.data, *child(self.data, iprp, "ipco")[1:])
        _, start, end = child(self.data, iprp, "ipma")
        version, flags = self.data[start], self.data[start + 3]
        count, at = sized(self.data, start + 4, 4)
        properties = {}
        for _ in range(count):
            item_id, at = sized(self.data, at, 4 if version else 2)
            associations, at = sized(self.data, at, 1)
            listed = []
            for _ in range(associations):
                value, at = sized(self.data, at, 2 if flags & 1 else 1)
                high = 0x8000 if flags & 1 else 0x80
                index = value & (high - 1)
                if index:
                    kind, s, e = store[index - 1]
                    listed.append((kind, self.data[s:e], bool(value & high)))
            properties[item_id] = listed
        return properties

    def property(self, item_id, kind):
        return next((payload for k, payload, _ in self.properties.get(item_id, []) if k == kind), None)


# ---------------------------------------------------------------- container fixtures


def container_rows(name, path):
    """Lines of container_expected.tsv for one file: what its items, references, sizes and
    data are."""
    container = Container(open(path, "rb").read())
    rows = [(name, "brand", "heif" if container.heif_brand else "avif"),
            (name, "primary", str(container.primary))]
    for item_id, kind, hidden, content_type in container.items:
        data = container.locations.get(item_id, b"")
        ispe = container.property(item_id, "ispe")
        size = "%dx%d" % struct.unpack(">II", ispe[4:12]) if ispe else "-"
        aux = container.property(item_id, "auxC")
        aux_type = aux[4:].split(b"\0")[0].decode() if aux else "-"
        rows.append((name, "item", str(item_id), kind, str(hidden), content_type or "-", size, aux_type,
                     str(len(data)), "%08x" % zlib.crc32(data)))
    for kind, from_id, to_ids in container.references:
        rows.append((name, "reference", kind, str(from_id), ",".join(map(str, to_ids))))
    return rows


def make_container_fixtures(work):
    rgba = os.path.join(work, "rgba.png")
    write_png(rgba, 128, 128, 4, 8, smooth_rgba)
    rgb = os.path.join(work, "rgb.png")
    write_png(rgb, 64, 48, 3, 8, photo_pixel(64, 48, 8, seed=3))
    quick = ["avifenc", "-s", "10", "--min", "50", "--max", "63", "--minalpha", "50", "--maxalpha", "63"]
    files = {
        "grid_alpha.avif": quick + ["-g", "2x2", rgba],
        "thumbnail.heic": ["heif-enc", "-q", "10", "-t", "16", rgba, "-o"],
        "exif_xmp.avif": quick + ["--exif", os.path.join(METADATA, "exif_be.exif"),
                                  "--xmp", os.path.join(METADATA, "photo.xmp"), rgb],
        # A 40 x 30 crop whose centre lies 2 right and 3 up of the picture's centre, then a
        # quarter turn anticlockwise, then top and bottom exchanged: shown 30 x 40.
        "transformed.avif": quick + ["--clap", "40,1,30,1,2,1,-3,1", "--irot", "1", "--imir", "0", rgb],
        "mirrored.avif": quick + ["--imir", "1", rgb],
    }
    rows = []
    for name, command in files.items():
        path = os.path.join(OUT, name)
        run(command + [path])
        rows += container_rows(name, path)
    # heif-convert's RGB of the two 4:4:4 files it crops, rotates and mirrors itself.
    for name in ("transformed", "mirrored"):
        run(["heif-convert", "--quiet", os.path.join(OUT, name + ".avif"), os.path.join(OUT, name + ".png")])
    return rows


# ---------------------------------------------------------------- import fixtures


def make_import_fixtures(work):
    """`sequence_alpha.avif`: two 64 x 48 RGBA frames as an image sequence with an alpha
    track (4:4:4, identity matrix, full range), and `sequence_alpha.png`, avifdec's RGBA of
    its first frame."""
    frames = []
    for seed in (5, 6):
        path = os.path.join(work, "frame%d.png" % seed)
        colour = photo_pixel(64, 48, 8, seed=seed)
        write_png(path, 64, 48, 4, 8, lambda x, y: list(colour(x, y))[:3] + [(x * 4 + y) % 256])
        frames.append(path)
    avif = os.path.join(OUT, "sequence_alpha.avif")
    run(["avifenc", "-s", "10", "--min", "20", "--max", "30", "-y", "444", "-r", "full", "--cicp", "1/13/0",
         "--fps", "10"] + frames + [avif])
    run(["avifdec", "-d", "8", avif, os.path.join(OUT, "sequence_alpha.png")])
    make_premultiplied_fixture(work)
    make_two_frame_fixture(work)


def make_premultiplied_fixture(work):
    """`premultiplied.avif`: a 48 x 32 RGBA picture whose alpha runs from 0 to 255 (and is full
    in its right third), premultiplied by avifenc (4:4:4, 8 bits); `premultiplied.png`:
    avifdec's RGBA of it, the colour divided by alpha again."""
    colour = photo_pixel(48, 32, 8, seed=7)
    source = os.path.join(work, "premultiplied.png")
    write_png(source, 48, 32, 4, 8, lambda x, y: list(colour(x, y))[:3] + [255 if x >= 32 else (x * 8 + y) % 256])
    avif = os.path.join(OUT, "premultiplied.avif")
    run(["avifenc", "-s", "10", "--min", "10", "--max", "20", "--minalpha", "0", "--maxalpha", "0", "-y", "444",
         "-p", source, avif])
    run(["avifdec", "-d", "8", avif, os.path.join(OUT, "premultiplied.png")])


def write_y4m(path, width, height, frames):
    """An 8-bit 4:2:0 Y4M of `frames`, each a function giving the (Y, Cb, Cr) of a pixel."""
    with open(path, "wb") as out:
        out.write(b"YUV4MPEG2 W%d H%d F10:1 Ip A1:1 C420jpeg\n" % (width, height))
        for sample in frames:
            out.write(b"FRAME\n")
            out.write(bytes(sample(x, y)[0] for y in range(height) for x in range(width)))
            for plane in (1, 2):
                out.write(bytes(sample(2 * x, 2 * y)[plane] for y in range(height // 2) for x in range(width // 2)))


def make_two_frame_fixture(work):
    """`two_frames.obu`: two 48 x 32 frames coded by `aomenc --obu --limit=2`, unlike each
    other, as one low-overhead OBU stream (its sequence header first); `two_frames.yuv` and
    `two_frames_first.yuv`: dav1d's planes of the last and the first picture it returns for
    the stream (Y, then Cb, then Cr); `two_frames.avif`: the two temporal units as the samples
    of an image sequence."""
    width, height = 48, 32
    y4m = os.path.join(work, "two_frames.y4m")
    write_y4m(y4m, width, height, [lambda x, y: ((x * 5 + y * 3) % 220 + 16, 90 + x, 170 - y),
                                   lambda x, y: (235 - (x * 4 + y * 2) % 200, 160 - y, 80 + x)])
    obu = os.path.join(OUT, "two_frames.obu")
    run(["aomenc", "--obu", "--limit=2", "--lag-in-frames=0", "--cpu-used=8", "--end-usage=q", "--cq-level=20",
         "-q", "-o", obu, y4m])
    decoded = os.path.join(work, "two_frames.yuv")
    run(["dav1d", "--threads", "1", "--framedelay", "1", "--alllayers", "0", "--strict", "1", "-q",
         "--demuxer", "section5", "--muxer", "yuv", "-i", obu, "-o", decoded])
    frame = width * height * 3 // 2
    planes = open(decoded, "rb").read()
    if len(planes) != 2 * frame or planes[:frame] == planes[frame:]:
        sys.exit("two_frames.obu: dav1d did not return two different pictures")
    with open(os.path.join(OUT, "two_frames.yuv"), "wb") as out:
        out.write(planes[frame:])
    with open(os.path.join(OUT, "two_frames_first.yuv"), "wb") as out:
        out.write(planes[:frame])
    samples = temporal_units(open(obu, "rb").read())
    if len(samples) != 2:
        sys.exit("two_frames.obu: not two temporal units")
    with open(os.path.join(OUT, "two_frames.avif"), "wb") as out:
        out.write(sequence_file(samples, width, height))


def temporal_units(stream):
    """The OBUs of each temporal unit of a low-overhead OBU stream, the temporal delimiters
    that open them left out."""
    units, at = [], 0
    while at < len(stream):
        header = stream[at]
        position = at + 1 + (1 if header & 4 else 0)
        size, shift = 0, 0
        while True:
            byte = stream[position]
            position += 1
            size |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                break
        if (header >> 3) & 15 == 2:
            units.append(b"")
        else:
            units[-1] += stream[at:position + size]
        at = position + size
    return units


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind.encode("latin-1") + payload


def full_box(kind, version, flags, payload):
    return box(kind, bytes([version]) + flags.to_bytes(3, "big") + payload)


def sequence_file(samples, width, height):
    """An AVIF image sequence (`avis`) of one 8-bit 4:2:0 picture track, ten samples a second,
    each sample a chunk of its own in the media data after the movie box; no meta box."""
    identity = struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)
    count = len(samples)

    def movie(offsets):
        entry = box("av01", bytes(6) + struct.pack(">H", 1) + bytes(16) + struct.pack(">HH", width, height)
                    + struct.pack(">IIIH", 0x480000, 0x480000, 0, 1) + bytes(32) + struct.pack(">Hh", 24, -1)
                    + box("av1C", bytes([0x81, 0x00, 0x0C, 0x00])))
        stbl = box("stbl", full_box("stsd", 0, 0, struct.pack(">I", 1) + entry)
                   + full_box("stts", 0, 0, struct.pack(">III", 1, count, 1))
                   + full_box("stsc", 0, 0, struct.pack(">IIII", 1, 1, 1, 1))
                   + full_box("stsz", 0, 0, struct.pack(">II", 0, count) + b"".join(struct.pack(">I", len(s)) for s in samples))
                   + full_box("stco", 0, 0, struct.pack(">I", count) + b"".join(struct.pack(">I", o) for o in offsets))
                   + full_box("stss", 0, 0, struct.pack(">II", 1, 1)))
        minf = box("minf", full_box("vmhd", 0, 1, bytes(8))
                   + box("dinf", full_box("dref", 0, 0, struct.pack(">I", 1) + full_box("url ", 0, 1, b""))) + stbl)
        mdia = box("mdia", full_box("mdhd", 0, 0, struct.pack(">IIIIHH", 0, 0, 10, count, 0x55C4, 0))
                   + full_box("hdlr", 0, 0, bytes(4) + b"pict" + bytes(12) + b"\0") + minf)
        tkhd = full_box("tkhd", 0, 1, struct.pack(">IIIII", 0, 0, 1, 0, count) + bytes(16) + identity
                        + struct.pack(">II", width << 16, height << 16))
        mvhd = full_box("mvhd", 0, 0, struct.pack(">IIIIIH", 0, 0, 10, count, 0x10000, 0x100) + bytes(10) + identity
                        + bytes(24) + struct.pack(">I", 2))
        return box("moov", mvhd + box("trak", tkhd + mdia))

    ftyp = box("ftyp", b"avis" + struct.pack(">I", 0) + b"avismsf1iso8mif1miafMA1B")
    data_start = len(ftyp) + len(movie([0] * count)) + 8
    offsets = [data_start + sum(len(s) for s in samples[:i]) for i in range(count)]
    return ftyp + movie(offsets) + box("mdat", b"".join(samples))


# ---------------------------------------------------------------- benchmark inputs

BENCH = os.path.join(ROOT, "build", "bench-inputs")


def make_bench_inputs(work):
    """build/bench-inputs/avif_photo_8.avif and avif_photo_10.avif (not committed): a 6000 x
    4000 photo-like picture, gradients under grain, 4:2:0 at 8 and 10 bits, about 2 to 3 MB."""
    os.makedirs(BENCH, exist_ok=True)
    picture = os.path.join(work, "photo.png")
    run(["convert", "-size", "6000x4000", "-seed", "1", "gradient:#d08040-#2050a0", "(", "-size", "6000x4000",
         "radial-gradient:#ffffff-#303030", ")", "-compose", "multiply", "-composite",
         "-attenuate", "0.8", "+noise", "Gaussian", "-depth", "16", picture])
    for depth in (8, 10):
        run(["avifenc", "-s", "8", "-j", "1", "--min", "30", "--max", "36", "-y", "420", "-d", str(depth), picture,
             os.path.join(BENCH, "avif_photo_%d.avif" % depth)])


# ---------------------------------------------------------------- conversion fixtures

# name, avifenc chroma layout, depth, range, matrix (primaries 1 and transfer 13), size.
# avifdec converts 8-bit pictures of the BT.601, BT.709 and BT.2020 matrices with libyuv, which
# holds the blue weight of Cb at 2 (so BT.709 and BT.2020 come out visibly off at 8 bits:
# those two are checked at 10 and 12 bits) and blends the last chroma column of an odd width
# its own way: its 8-bit 4:2:0 pictures are therefore of even width.
CONVERSIONS = [
    ("bt601_420_8_limited", "420", 8, "limited", 6, 34, 26),
    ("bt601_420_8_full", "420", 8, "full", 6, 34, 26),
    ("bt470bg_444_8_limited", "444", 8, "limited", 5, 33, 25),
    ("fcc_422_8_full", "422", 8, "full", 4, 33, 25),
    ("bt709_420_10_limited", "420", 10, "limited", 1, 33, 25),
    ("smpte240_444_10_limited", "444", 10, "limited", 7, 33, 25),
    ("bt2020_420_10_limited", "420", 10, "limited", 9, 33, 25),
    ("bt2020_422_12_full", "422", 12, "full", 9, 33, 25),
    ("identity_444_8_full", "444", 8, "full", 0, 33, 25),
    ("identity_444_12_limited", "444", 12, "limited", 0, 33, 25),
    ("ycgco_420_8_full", "420", 8, "full", 8, 33, 25),
    ("ycgco_444_10_full", "444", 10, "full", 8, 33, 25),
    ("mono_400_8_full", "400", 8, "full", 1, 33, 25),
    ("mono_400_10_limited", "400", 10, "limited", 1, 33, 25),
    # Taller than the bands of rows the import converts at a time, odd in height.
    ("bt601_420_8_tall", "420", 8, "full", 6, 20, 141),
    ("bt709_420_10_tall", "420", 10, "limited", 1, 19, 139),
]


def obu_stream(path):
    """The primary item's configuration OBUs and payload."""
    container = Container(open(path, "rb").read())
    return container.property(container.primary, "av1C")[4:] + container.locations[container.primary]


def make_conversion_fixtures(work):
    rows = []
    for name, layout, depth, full_range, matrix, width, height in CONVERSIONS:
        source = os.path.join(work, f"{name}.png")
        png_depth = 8 if depth == 8 else 16
        write_png(source, width, height, 3, png_depth, photo_pixel(width, height, png_depth, seed=depth))
        avif = os.path.join(OUT, name + ".avif")
        run(["avifenc", "-s", "10", "--min", "8", "--max", "24", "-y", layout, "-d", str(depth), "-r", full_range,
             "--cicp", f"1/13/{matrix}", source, avif])
        obu = os.path.join(OUT, name + ".obu")
        with open(obu, "wb") as out:
            out.write(obu_stream(avif))
        run(["dav1d", "--threads", "1", "--framedelay", "1", "--alllayers", "0", "--strict", "1", "-q",
             "--demuxer", "section5", "--muxer", "yuv", "-i", obu, "-o", os.path.join(OUT, name + ".yuv")])
        run(["avifdec", "-d", "8" if depth == 8 else "16", avif, os.path.join(OUT, name + ".png")])
        rows.append((name, str(width), str(height), layout, str(depth), full_range, str(matrix)))
    return rows


# ---------------------------------------------------------------- HEIF (HEVC) fixtures

HEVC_SUFFIX_SEI = 40
PICTURE_HASH_SEI = 132
# ffprobe's names of the H.273 matrix code points that heif-enc writes.
MATRIX_CODES = {"gbr": 0, "bt709": 1, "unknown": 2, "fcc": 4, "bt470bg": 5, "smpte170m": 6, "bt2020nc": 9}
# ffprobe's chroma siting as H.265 chroma_sample_loc_type; it says "left" also when the
# stream signals none, which is type 0 as well.
CHROMA_LOCATIONS = {"left": 0, "center": 1, "topleft": 2, "top": 3, "bottomleft": 4, "bottom": 5}


def hevc_item_units(container, item_id):
    """The hvcC parameter sets, then the item's length-prefixed units."""
    hvcc = container.property(item_id, "hvcC")
    length_size = (hvcc[21] & 3) + 1
    units, at = [], 23
    for _ in range(hvcc[22]):
        count, at = sized(hvcc, at + 1, 2)
        for _ in range(count):
            length, at = sized(hvcc, at, 2)
            units.append(hvcc[at:at + length])
            at += length
    data, at = container.locations[item_id], 0
    while at < len(data):
        length, at = sized(data, at, length_size)
        units.append(data[at:at + length])
        at += length
    return units


def picture_hash_md5s(units):
    """The three MD5s of the first decoded picture hash SEI."""
    for unit in units:
        if (unit[0] >> 1) & 0x3F != HEVC_SUFFIX_SEI:
            continue
        payload = unit[2:].replace(b"\0\0\3", b"\0\0")
        if payload[0] == PICTURE_HASH_SEI and payload[2] == 0:
            return [payload[3 + 16 * i:19 + 16 * i].hex() for i in range(3)]
    sys.exit("no MD5 picture hash in the stream")


class Plane:
    """One plane's samples, row by row, `sample_bytes` each."""

    def __init__(self, data, width, sample_bytes):
        self.bytes, self.width, self.sample_bytes = data, width, sample_bytes

    def cropped(self, width, height):
        row = self.width * self.sample_bytes
        return b"".join(self.bytes[y * row:y * row + width * self.sample_bytes] for y in range(height))


def split_planes(data, width, height, sample_bytes):
    """Y, Cb and Cr of a 4:2:0 picture."""
    luma, chroma = width * height * sample_bytes, (width // 2) * (height // 2) * sample_bytes
    return [Plane(data[:luma], width, sample_bytes), Plane(data[luma:luma + chroma], width // 2, sample_bytes),
            Plane(data[luma + chroma:luma + 2 * chroma], width // 2, sample_bytes)]


def make_heif_hevc_fixtures(work):
    rows = []
    for depth in (8, 10, 12):
        name = "heif_%dbit" % depth
        png_depth = 8 if depth == 8 else 16
        source = os.path.join(work, name + ".png")
        write_png(source, 101, 77, 3, png_depth, photo_pixel(101, 77, png_depth, seed=20 + depth))
        heic = os.path.join(OUT, name + ".heic")
        run(["heif-enc", "-p", "x265:hash=1", "-b", str(depth), source, "-o", heic])
        container = Container(open(heic, "rb").read())
        tile = next(item_id for item_id, kind, _, _ in container.items if kind == "hvc1")
        units = hevc_item_units(container, tile)
        stream = os.path.join(work, name + ".hevc")
        with open(stream, "wb") as out:
            out.write(b"".join(b"\0\0\0\1" + unit for unit in units))
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                                "stream=width,height,coded_width,coded_height,color_range,color_space,"
                                "chroma_location", "-of", "default=nw=1", stream],
                               capture_output=True, check=True, text=True).stdout
        fields = dict(line.split("=", 1) for line in probe.split())
        width, height = int(fields["width"]), int(fields["height"])
        # The hash covers the uncropped picture; ffmpeg keeps it with -apply_cropping 0 and
        # writes its own sample format (full range stays full without -pix_fmt).
        uncropped = os.path.join(work, name + ".yuv")
        run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-apply_cropping", "0", "-i", stream, "-f", "rawvideo",
             uncropped])
        planes = split_planes(open(uncropped, "rb").read(), int(fields["coded_width"]), int(fields["coded_height"]),
                              1 if depth == 8 else 2)
        if [hashlib.md5(plane.bytes).hexdigest() for plane in planes] != picture_hash_md5s(units):
            sys.exit(name + ": ffmpeg's planes differ from the stream's picture hash")
        with open(os.path.join(OUT, name + ".yuv"), "wb") as out:
            out.write(b"".join(plane.cropped(width // (1 if i == 0 else 2), height // (1 if i == 0 else 2))
                               for i, plane in enumerate(planes)))
        rows.append((name, str(width), str(height), str(depth),
                     "full" if fields["color_range"] == "pc" else "limited",
                     str(MATRIX_CODES[fields["color_space"]]), str(CHROMA_LOCATIONS[fields["chroma_location"]])))
    gray = os.path.join(work, "gray.png")
    write_png(gray, 101, 77, 1, 8, lambda x, y: [(x * 2 + y) % 256])
    run(["heif-enc", "-p", "x265:hash=1", gray, "-o", os.path.join(OUT, "heif_gray.heic")])
    write_tsv("heif_expected.tsv", ["name", "tile width", "tile height", "depth", "range", "matrix",
                                    "chroma siting"], rows)


def write_tsv(name, header, rows):
    with open(os.path.join(OUT, name), "w") as out:
        out.write("# " + "\t".join(header) + "\n")
        for row in rows:
            out.write("\t".join(row) + "\n")


def main():
    if sys.argv[1:] == ["--bench"]:
        with tempfile.TemporaryDirectory() as work:
            make_bench_inputs(work)
        return
    if sys.argv[1:] == ["--heif-hevc"]:
        with tempfile.TemporaryDirectory() as work:
            make_heif_hevc_fixtures(work)
        return
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        write_tsv("container_expected.tsv",
                  ["file", "record", "fields: primary id | item id, type, hidden, content type, ispe, auxC type, "
                   "data length, data CRC-32 | reference type, from, to ids"],
                  make_container_fixtures(work))
        write_tsv("conversion_expected.tsv", ["name", "width", "height", "layout", "depth", "range", "matrix"],
                  make_conversion_fixtures(work))
        make_import_fixtures(work)
        make_heif_hevc_fixtures(work)


if __name__ == "__main__":
    main()
