#!/usr/bin/python3
"""Black-box check of the reader's replies to PNG photos.

    check_png_replies.py --reader READER --inspect PHOTO_INSPECT [--jobs N] [--workers N,...]
                         fixtures|pngsuite [FILE ...]
    check_png_replies.py --reader READER --inspect PHOTO_INSPECT [--workers N,...] same PHOTO ...

Runs the reader on every photo of a table (tests/fixtures/png/fixtures_expected.tsv, or the
valid files of pngsuite_expected.tsv with the PngSuite corpus beside the checkout) and checks
that the reply is exactly the package the photo must give:

- exit code 0, nothing on standard error, the status byte 0x00;
- the ZIP archive byte by byte: its three members, every field of their local and central
  headers, the central directory and the end record at their offsets, the manifest deflated
  only when that makes it shorter;
- the manifest equal to a text built here from the package forms, taking from the reply only
  the identities (version-4, all distinct) and each resource's stored length;
- the tile pack: resources laid out one after another in identity order, a resource whose
  stored bytes, type, data and encoding repeat an earlier one's sharing its offset, every
  CRC-32 right;
- the tiles decoded (LZ4 blocks, byte planes put back), placed by coordinate, zero outside the
  picture, their samples' SHA-256 equal to the table's independent decode; the ICC profile and
  the metadata blocks equal to the photo's own.

The expected values come from the tables, which an independent decoder made
(tools/make_png_fixtures.py). What the tables do not hold (a profile made from gAMA or cHRM,
the working space such a profile matches, the kept Exif block) comes from photo_inspect.

Each photo is read once for every tile encoder count of --workers (the reader's test hook
QUIB_TILE_WORKERS; by default 1, 2 and 8 for the fixtures, the machine's own count for
PngSuite, whose photos are one tile each), and every one of those replies must be exact.

"same" reads photos of any format with each count and checks that the replies are the same
package: equal once every random identity is replaced by the part it names (a record by its
kind, a tile by its place, the profile, a metadata block by its kind) and every pack offset by
the SHA-256 of the bytes stored there.

Exit code 0 when every reply is right, 1 otherwise (each wrong reply named with its first
difference), 77 when the PngSuite corpus is missing (a failure under CI=true).
"""

import argparse
import concurrent.futures
import hashlib
import io
import json
import os
import struct
import subprocess
import sys
import zipfile
import zlib

import lz4.block
import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(ROOT, "tests", "fixtures", "png")
CORPUS = os.path.join(os.path.dirname(ROOT), "shared", "corpus", "pngsuite")
SKIPPED = 77

AMPLE_ARGUMENTS = ["1000000000", "3000000000", "65536"]
MIMETYPE = b"application/vnd.zizoruvevu"
PACK = "data/tiles-1.bin"
TILE_SIDE = 256
TILE_PIXELS = TILE_SIDE * TILE_SIDE
CHANNELS = {"gray": 1, "gray_alpha": 2, "rgb": 3, "rgba": 4}
SAMPLE_BYTES = {"u8": 1, "u16": 2, "f16": 2}

LOCAL_HEADER = struct.Struct("<IHHHHHIIIHH")
CENTRAL_HEADER = struct.Struct("<IHHHHHHIIIHHHHHII")
END_RECORD = struct.Struct("<IHHHHIIH")


class Mismatch(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Mismatch(what)


def expect_equal(actual, expected, what):
    expect(actual == expected, f"{what}: {actual!r}, expected {expected!r}")


# ---------------------------------------------------------------- the photo


def load_table(name):
    with open(os.path.join(FIXTURES, name)) as table:
        lines = [line.rstrip("\n").split("\t") for line in table if not line.startswith("#")]
    keys = ["file", "width", "height", "layout", "sample_format", "colour", "resolution", "pixels_sha256",
            "xmp_sha256", "matched"]
    return [dict(zip(keys, fields)) for fields in lines if fields[1:] != ["refused"]]


def run(command, photo, workers=None):
    environment = dict(os.environ)
    if workers is not None:
        environment["QUIB_TILE_WORKERS"] = str(workers)
    with open(photo, "rb") as stdin:
        return subprocess.run(command, stdin=stdin, capture_output=True, check=False, env=environment)


def parse_resolution(text):
    if text == "none":
        return None
    x, y, unit = text.split(",")
    return [[int(part) for part in x.split("/")], [int(part) for part in y.split("/")]], unit


class Photo:
    """What the package of one photo must say, from its table row and photo_inspect."""

    def __init__(self, row, inspected, path):
        self.width, self.height = int(row["width"]), int(row["height"])
        self.layout, self.sample_format = row["layout"], row["sample_format"]
        self.pixels_sha256 = row["pixels_sha256"]
        halves = os.path.splitext(path)[0] + ".f16"
        self.halves = halves if os.path.exists(halves) else None
        self.resolution = parse_resolution(row["resolution"])
        colour = row["colour"]
        self.profile_assumed = colour == "assumed"
        self.builtin = {"assumed": "srgb", "srgb": "srgb"}.get(colour, colour.removeprefix("working:"))
        self.icc_sha256 = None
        if colour.startswith("icc"):
            self.builtin = None
            self.icc_sha256 = colour[4:] or inspected["profile"]["icc_sha256"]
        matched = row["matched"] if row["matched"] != "-" else inspected["matched_working_space"]
        self.space = "pro_photo" if matched == "none" else matched
        self.metadata = {kind: (block or {}).get("sha256") for kind, block in inspected["metadata"].items()}
        table_xmp = None if row["xmp_sha256"] == "none" else row["xmp_sha256"]
        expect_equal(self.metadata["xmp"], table_xmp, "photo_inspect's XMP block")
        self.metadata = {kind: digest for kind, digest in self.metadata.items() if digest}

    def tile_grid(self):
        columns = -(-self.width // TILE_SIDE)
        rows = -(-self.height // TILE_SIDE)
        return [(column, row) for row in range(rows) for column in range(columns)]

    def pixel_bytes(self):
        return CHANNELS[self.layout] * SAMPLE_BYTES[self.sample_format]

    def tile_data(self):
        alpha = "straight" if self.layout in ("gray_alpha", "rgba") else "none"
        hdr = self.sample_format == "f16"
        return {"alpha": alpha, "channels": self.layout, "depth": self.sample_format,
                "transfer": "linear" if hdr else "profile"}


# ---------------------------------------------------------------- JSON text


def quote(text):
    escapes = {'"': '\\"', "\\": "\\\\", "\b": "\\b", "\t": "\\t", "\n": "\\n", "\f": "\\f", "\r": "\\r"}
    out = []
    for char in text:
        if char in escapes:
            out.append(escapes[char])
        elif ord(char) < 0x20:
            out.append(f"\\u{ord(char):04x}")
        else:
            out.append(char)
    return '"' + "".join(out) + '"'


def json_text(value):
    """Compact JSON, object members in ascending byte order of their keys."""
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, str):
        return quote(value)
    if isinstance(value, list):
        return "[" + ",".join(json_text(item) for item in value) + "]"
    keys = sorted(value, key=lambda key: key.encode())
    return "{" + ",".join(quote(key) + ":" + json_text(value[key]) for key in keys) + "}"


def unique_members(pairs):
    keys = [key for key, _ in pairs]
    expect(len(keys) == len(set(keys)), f"manifest object with a repeated key: {keys}")
    return dict(pairs)


def ref(identity):
    return {"ref": identity}


def color_port(identity):
    return {"object": ref(identity), "port": "color"}


# ---------------------------------------------------------------- the archive


def inflate_raw(data):
    inflater = zlib.decompressobj(-15)
    raw = inflater.decompress(data) + inflater.flush()
    expect(inflater.eof and not inflater.unused_data, "manifest deflate stream does not end with its member")
    return raw


def deflate_raw(data):
    deflater = zlib.compressobj(6, zlib.DEFLATED, -15)
    return deflater.compress(data) + deflater.flush()


def expect_local_header(archive, offset, name, method, crc, compressed, size):
    fields = LOCAL_HEADER.unpack_from(archive, offset)
    expected = (0x04034B50, 20, 0, method, 0, 0, crc, compressed, size, len(name), 0)
    expect_equal(fields, expected, f"local header of {name.decode()} at {offset}")
    at = offset + LOCAL_HEADER.size
    expect_equal(archive[at:at + len(name)], name, f"name in the local header at {offset}")


def expect_central_header(archive, offset, name, method, crc, compressed, size, local_offset):
    fields = CENTRAL_HEADER.unpack_from(archive, offset)
    expected = (0x02014B50, 20, 20, 0, method, 0, 0, crc, compressed, size, len(name), 0, 0, 0, 0, 0,
                local_offset)
    expect_equal(fields, expected, f"central header of {name.decode()} at {offset}")
    at = offset + CENTRAL_HEADER.size
    expect_equal(archive[at:at + len(name)], name, f"name in the central header at {offset}")
    return at + len(name)


def read_manifest_member(archive):
    """The manifest's raw text; checks its local header and the deflate choice."""
    method, crc, compressed, size = struct.unpack_from("<H4xIII", archive, 64 + 8)
    start = 64 + LOCAL_HEADER.size + len(b"manifest.json")
    stored = archive[start:start + compressed]
    expect_equal(start, 107, "manifest data offset")
    if method == 8:
        raw = inflate_raw(stored)
        expect(compressed < size, "manifest deflated although that does not make it shorter")
    else:
        raw = stored
        expect(len(deflate_raw(raw)) >= size, "manifest stored although deflate makes it shorter")
    expect_equal(len(raw), size, "manifest size")
    expect_local_header(archive, 64, b"manifest.json", method, zlib.crc32(raw), compressed, size)
    return raw, method, compressed


def read_archive(archive):
    """The manifest text and the tile pack, after checking every header field."""
    names = zipfile.ZipFile(io.BytesIO(archive)).namelist()
    expect_equal(names, ["mimetype", "manifest.json", PACK], "members")
    expect_local_header(archive, 0, b"mimetype", 0, zlib.crc32(MIMETYPE), 26, 26)
    expect_equal(archive[38:64], MIMETYPE, "mimetype data")
    manifest, method, compressed = read_manifest_member(archive)
    pack_header = 107 + compressed
    pack_size = struct.unpack_from("<I", archive, pack_header + 22)[0]
    pack_start = pack_header + LOCAL_HEADER.size + len(PACK)
    pack = archive[pack_start:pack_start + pack_size]
    expect_equal(len(pack), pack_size, "tile pack length")
    expect_local_header(archive, pack_header, PACK.encode(), 0, zlib.crc32(pack), pack_size, pack_size)
    directory = pack_start + pack_size
    members = [(b"mimetype", 0, zlib.crc32(MIMETYPE), 26, 26, 0),
               (b"manifest.json", method, zlib.crc32(manifest), compressed, len(manifest), 64),
               (PACK.encode(), 0, zlib.crc32(pack), pack_size, pack_size, pack_header)]
    at = directory
    for member in members:
        at = expect_central_header(archive, at, *member)
    expect_equal(at - directory, 175, "central directory size")
    expect_equal(END_RECORD.unpack_from(archive, at), (0x06054B50, 0, 0, 3, 3, 175, directory, 0), "end record")
    expect_equal(len(archive), at + END_RECORD.size, "archive length")
    expect_equal(len(archive), 350 + compressed + pack_size, "archive length from its parts")
    return manifest, pack


# ---------------------------------------------------------------- identities


def is_identity(text):
    return (isinstance(text, str) and len(text) == 32 and all(c in "0123456789abcdef" for c in text)
            and text[12] == "4" and text[16] in "89ab")


class Identities:
    """The identities the reply gave each part of the document, found by role."""

    def __init__(self, manifest, photo):
        self.document = manifest["document"]
        self.composition = manifest["root"]["ref"]
        self.output = manifest["default_output"]["ref"]
        records = {}
        for record in manifest["objects"]:
            records.setdefault(record["type"], []).append(record)
        kinds = ["quib.composition/2", "quib.stack/1", "quib.occurrence/3", "quib.paint-source/2",
                 "quib.output/2", "quib.image/1"]
        expect_equal(sorted(records), sorted(kinds), "record kinds")
        expect(all(len(records[kind]) == 1 for kind in kinds), "more than one record of a kind")
        self.stack, self.occurrence, self.paint, self.image = (
            records[kind][0]["id"] for kind in ("quib.stack/1", "quib.occurrence/3", "quib.paint-source/2",
                                                "quib.image/1"))
        image = records["quib.image/1"][0]["data"]
        self.tiles = [tile["resource"]["ref"] for tile in image["tiles"]]
        expect_equal(len(self.tiles), len(photo.tile_grid()), "tile count")
        profile = image["interpretation"]["profile"]
        self.icc = profile["resource"]["ref"] if photo.icc_sha256 and "resource" in profile else None
        expect(self.icc or not photo.icc_sha256, "the photo's ICC profile is no resource")
        given = manifest.get("metadata", {})
        expect_equal(sorted(given), sorted(photo.metadata), "metadata blocks")
        self.metadata = {kind: given[kind]["ref"] for kind in photo.metadata}
        every = [self.document, self.composition, self.output, self.stack, self.occurrence, self.paint,
                 self.image, *self.tiles, *self.metadata.values()] + ([self.icc] if self.icc else [])
        expect(all(is_identity(identity) for identity in every), "an identity that is no version-4 UUID")
        expect_equal(len(set(every)), len(every), "distinct identities")


# ---------------------------------------------------------------- resources


def stored_slice(pack, descriptor):
    length, offset = int(descriptor["bytes"]), int(descriptor["location"]["offset"])
    expect(offset + length <= len(pack), f"resource {descriptor['id']} lies outside the pack")
    return pack[offset:offset + length]


def byte_resource_form(identity, resource, stored, descriptor):
    """Data and encoding of a photo block stored as given; checks the block against the photo's."""
    if descriptor.get("encoding") == "quib.lz4-bytes/1":
        block = lz4.block.decompress(stored, uncompressed_size=int(descriptor["data"]["decoded_bytes"]))
    else:
        block = stored
    expect_equal(hashlib.sha256(block).hexdigest(), resource.digest, f"bytes of {resource.type} resource {identity}")
    if len(lz4.block.compress(block, store_size=False)) < len(block):
        return {**resource.data, "decoded_bytes": str(len(block))}, "quib.lz4-bytes/1"
    return resource.data, "raw"


class Resource:
    """A resource the package must hold: its type and data, and for a photo block its SHA-256."""

    def __init__(self, resource_type, data, digest=None):
        self.type, self.data, self.digest = resource_type, data, digest


def expected_resources(identities, photo):
    resources = {tile: Resource("quib.raster-tile/1", photo.tile_data()) for tile in identities.tiles}
    if identities.icc:
        resources[identities.icc] = Resource("quib.icc/1", {}, photo.icc_sha256)
    for kind, identity in identities.metadata.items():
        resources[identity] = Resource("quib.photo-metadata/1", {"kind": kind}, photo.metadata[kind])
    return resources


def expected_descriptors(identities, photo, given, pack):
    """The descriptors in identity order, laid out as the pack must be, from the stored lengths given."""
    resources = expected_resources(identities, photo)
    expect_equal(sorted(given), sorted(resources), "resource identities")
    descriptors, first_offsets, length = [], {}, 0
    for identity in sorted(resources):
        resource = resources[identity]
        stored = stored_slice(pack, given[identity])
        if resource.digest is None:
            data, encoding = resource.data, "quib.lz4-tile/1"
        else:
            data, encoding = byte_resource_form(identity, resource, stored, given[identity])
        key = (resource.type, json_text(data), encoding, stored)
        if key not in first_offsets:
            first_offsets[key] = length
            length += len(stored)
        descriptors.append({"bytes": str(len(stored)), "crc32": f"{zlib.crc32(stored):08x}", "data": data,
                            "encoding": encoding, "id": identity,
                            "location": {"offset": str(first_offsets[key]), "pack": PACK}, "type": resource.type})
    expect_equal(length, len(pack), "pack length from its distinct resources")
    return descriptors


# ---------------------------------------------------------------- pixels


def tile_samples(stored, photo):
    """One tile's samples, 256 x 256 pixels of interleaved little-endian samples."""
    pixel_bytes = photo.pixel_bytes()
    raw = np.frombuffer(lz4.block.decompress(stored, uncompressed_size=pixel_bytes * TILE_PIXELS), np.uint8)
    if SAMPLE_BYTES[photo.sample_format] > 1:
        raw = raw.reshape(pixel_bytes, TILE_PIXELS).T
    return raw.reshape(TILE_SIDE, TILE_SIDE, pixel_bytes)


def placed_picture(identities, photo, given, pack):
    grid = photo.tile_grid()
    columns, rows = grid[-1][0] + 1, grid[-1][1] + 1
    picture = np.zeros((rows * TILE_SIDE, columns * TILE_SIDE, photo.pixel_bytes()), np.uint8)
    for (column, row), identity in zip(grid, identities.tiles):
        tile = tile_samples(stored_slice(pack, given[identity]), photo)
        picture[row * TILE_SIDE:(row + 1) * TILE_SIDE, column * TILE_SIDE:(column + 1) * TILE_SIDE] = tile
    expect(not picture[photo.height:].any() and not picture[:, photo.width:].any(),
           "samples outside the picture are not zero")
    return picture[:photo.height, :photo.width]


def ordered_halves(samples):
    bits = samples.view("<u2").astype(np.int32)
    return np.where(bits & 0x8000, -(bits & 0x7FFF), bits)


def expect_pixels(picture, photo):
    if photo.halves:
        with open(photo.halves, "rb") as halves:
            expected = np.frombuffer(halves.read(), np.uint8)
        actual = np.ascontiguousarray(picture).reshape(-1)
        expect_equal(actual.size, expected.size, "sample bytes")
        steps = np.abs(ordered_halves(actual) - ordered_halves(expected))
        expect(steps.max() <= 1, f"a half-float sample {int(steps.max())} steps off")
    else:
        digest = hashlib.sha256(np.ascontiguousarray(picture).tobytes()).hexdigest()
        expect_equal(digest, photo.pixels_sha256, "SHA-256 of the samples")


# ---------------------------------------------------------------- the manifest


def expected_records(ids, photo):
    size = [photo.width, photo.height]
    composition = {"result": color_port(ids.stack), "size": size}
    color = {}
    if photo.space != "srgb":
        color["space"] = photo.space
    if photo.sample_format != "u8":
        color["depth"] = photo.sample_format
    if color:
        composition["color"] = color
    if photo.sample_format in ("u8", "u16"):
        composition["blend"] = "perceptual"
    interpretation = {"channels": photo.layout, "depth": photo.sample_format,
                      "profile": {"resource": ref(ids.icc)} if ids.icc else {"builtin": photo.builtin}}
    if photo.profile_assumed:
        interpretation["profile_assumed"] = True
    tiles = [{"coordinate": [column, row], "resource": ref(tile)}
             for (column, row), tile in zip(photo.tile_grid(), ids.tiles)]
    image = {"extent": size, "interpretation": interpretation, "tiles": tiles}
    if photo.resolution:
        density, unit = photo.resolution
        composition["resolution"] = image["resolution"] = {"density": density, "unit": unit}
    records = [
        (ids.composition, "quib.composition/2", composition),
        (ids.stack, "quib.stack/1", {"entries": [ref(ids.occurrence)]}),
        (ids.paint, "quib.paint-source/2", {"base": {"image": ref(ids.image)}, "color_mode": "full_color",
                                            "domain": {"size": size}}),
        (ids.occurrence, "quib.occurrence/3", {"content": {"paint": ref(ids.paint)}, "name": "Photo"}),
        (ids.output, "quib.output/2", {"source": color_port(ids.composition)}),
        (ids.image, "quib.image/1", image),
    ]
    return sorted(({"data": data, "id": identity, "type": kind} for identity, kind, data in records),
                  key=lambda record: record["id"])


def expected_manifest(ids, photo, descriptors):
    manifest = {"default_output": ref(ids.output), "document": ids.document, "format": "quib.canvas",
                "objects": expected_records(ids, photo), "outputs": [ref(ids.output)], "resources": descriptors,
                "root": ref(ids.composition), "version": 1}
    if ids.metadata:
        manifest["metadata"] = {kind: ref(identity) for kind, identity in ids.metadata.items()}
    return json_text(manifest).encode()


def first_difference(actual, expected):
    at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b), min(len(actual), len(expected)))
    return (f"manifest differs at byte {at}:\n  reply    ...{actual[max(0, at - 60):at + 60].decode(errors='replace')}"
            f"\n  expected ...{expected[max(0, at - 60):at + 60].decode(errors='replace')}")


# ---------------------------------------------------------------- one photo


def check_reply(reply, photo):
    expect_equal(reply[:1], b"\x00", "status byte")
    manifest_text, pack = read_archive(reply[1:])
    manifest = json.loads(manifest_text, object_pairs_hook=unique_members)
    ids = Identities(manifest, photo)
    given = {descriptor["id"]: descriptor for descriptor in manifest["resources"]}
    descriptors = expected_descriptors(ids, photo, given, pack)
    expected = expected_manifest(ids, photo, descriptors)
    expect(manifest_text == expected, first_difference(manifest_text, expected))
    expect_pixels(placed_picture(ids, photo, given, pack), photo)


def read_reply(reader, path, workers):
    reply = run([reader, *AMPLE_ARGUMENTS], path, workers)
    expect_equal((reply.returncode, reply.stderr.decode(errors="replace")), (0, ""),
                 f"exit code and standard error with {workers} workers")
    return reply.stdout


def check_photo(path, row, reader, inspect, worker_counts):
    inspected = run([inspect, *AMPLE_ARGUMENTS], path)
    expect_equal(inspected.returncode, 0, "photo_inspect's exit code")
    photo = Photo(row, json.loads(inspected.stdout), path)
    for workers in worker_counts:
        try:
            check_reply(read_reply(reader, path, workers), photo)
        except Mismatch as error:
            raise Mismatch(f"with {workers} workers: {error}") from error


# ---------------------------------------------------------------- the same reply for every count


def canonical_reply(reply):
    """The reply's package with its random identities and pack offsets replaced by what they name."""
    archive = zipfile.ZipFile(io.BytesIO(reply[1:]))
    manifest = json.loads(archive.read("manifest.json"))
    pack = archive.read(PACK) if PACK in archive.namelist() else b""
    names = {manifest["document"]: "document"}
    for record in manifest["objects"]:
        names[record["id"]] = record["type"]
        if record["type"] == "quib.image/1":
            for tile in record["data"]["tiles"]:
                names[tile["resource"]["ref"]] = "tile %d,%d" % tuple(tile["coordinate"])
            profile = record["data"]["interpretation"].get("profile", {})
            if "resource" in profile:
                names[profile["resource"]["ref"]] = "profile"
    for kind, reference in manifest.get("metadata", {}).items():
        names[reference["ref"]] = "metadata " + kind
    expect_equal(len(set(names.values())), len(names), "parts named once each")

    def named(value):
        if isinstance(value, dict):
            return {key: named(item) for key, item in value.items()}
        if isinstance(value, list):
            return [named(item) for item in value]
        if is_identity(value):
            expect(value in names, f"identity {value} names no part")
            return names[value]
        return value

    for resource in manifest["resources"]:
        offset, length = int(resource["location"]["offset"]), int(resource["bytes"])
        stored = pack[offset:offset + length]
        expect_equal(len(stored), length, "stored bytes inside the pack")
        expect_equal(f"{zlib.crc32(stored):08x}", resource["crc32"], "CRC-32 of a resource")
        resource["location"]["offset"] = hashlib.sha256(stored).hexdigest()
    canonical = named(manifest)
    canonical["objects"].sort(key=lambda record: record["id"])
    canonical["resources"].sort(key=lambda resource: resource["id"])
    return reply[:1] + json_text(canonical).encode()


def check_same_replies(path, reader, worker_counts):
    first = None
    for workers in worker_counts:
        canonical = canonical_reply(read_reply(reader, path, workers))
        if first is None:
            first = canonical
        else:
            expect(canonical == first, f"the reply with {workers} workers differs from that with {worker_counts[0]}")


def first_fault(check):
    """None when the photo's replies are right, else what is wrong with them."""
    try:
        check()
        return None
    except (Mismatch, KeyError, TypeError, ValueError, IndexError, AttributeError, struct.error, zlib.error,
            zipfile.BadZipFile, lz4.block.LZ4BlockError) as error:
        return f"{type(error).__name__}: {error}"


def report(names, checks, jobs, verdict):
    """Runs the checks, names each that fails with its first fault; the exit code."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        faults = list(pool.map(first_fault, checks))
    for name, fault in zip(names, faults):
        if fault:
            print(f"{name}: {fault}")
    failures = sum(1 for fault in faults if fault)
    print(f"{len(names) - failures} of {len(names)} {verdict}")
    return 1 if failures or not names else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--reader", required=True)
    parser.add_argument("--inspect", required=True)
    parser.add_argument("--jobs", type=int, default=2, help="photos checked at once")
    parser.add_argument("--workers", help="tile encoder counts to read each photo with, e.g. 1,2,8")
    parser.add_argument("table", choices=["fixtures", "pngsuite", "same"])
    parser.add_argument("files", nargs="*", help="only these files of the table; the photos for same")
    args = parser.parse_args()
    worker_counts = [int(count) for count in args.workers.split(",")] if args.workers else None
    if args.table == "same":
        counts = worker_counts or [1, 2, 8]
        checks = [lambda path=path: check_same_replies(path, args.reader, counts) for path in args.files]
        return report(args.files, checks, args.jobs, "photos give the same reply for every count")
    directory = FIXTURES
    if args.table == "pngsuite":
        if not os.path.isdir(CORPUS):
            print(f"no PngSuite corpus at {CORPUS}")
            return 1 if os.environ.get("CI") == "true" else SKIPPED
        directory = CORPUS
    counts = worker_counts or ([1, 2, 8] if args.table == "fixtures" else [None])
    rows = [row for row in load_table(f"{args.table}_expected.tsv") if not args.files or row["file"] in args.files]
    checks = [lambda row=row: check_photo(os.path.join(directory, row["file"]), row, args.reader, args.inspect, counts)
              for row in rows]
    return report([row["file"] for row in rows], checks, args.jobs, "replies exact")


if __name__ == "__main__":
    sys.exit(main())
