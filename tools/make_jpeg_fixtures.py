#!/usr/bin/python3
"""Makes the JPEG importer's fixtures and their expected values, once, with Debian tools.

Run from the repository root on a Debian 12 machine with python3-numpy, python3-pil,
libjpeg-turbo-progs, libimage-exiftool-perl, imagemagick and colord-data:

    tools/make_jpeg_fixtures.py

Writes tests/fixtures/jpeg/. The expected values never come from the reader:
- gray and RGB pixels are djpeg's decode (the same library with its default settings);
- CMYK and YCCK pixels are PIL's decode, whose bytes are the decoder's CMYK output inverted;
- gain-map photos are reconstructed here in numpy float32 from djpeg decodes (bilinear
  sampling, sRGB decoding, the gain, conversion to linear sRGB primaries) and stored as
  little-endian RGBA half floats in a .f16 file beside the fixture. The per-pixel power and
  base-2 exponential are the platform's single-precision ones, so the reader's samples are
  compared within one step of the half-float grid.

Tables:
- decoded_expected.tsv: one line per fixture that imports, with the size, channel layout,
  sample format, colour source, resolution, pixels ("f16" or the SHA-256 of the 8-bit samples
  row by row), the SHA-256 of the XMP and IPTC blocks, whether an Exif block is kept, and
  the working space a document would take.
- refused_expected.tsv: one line per fixture that is refused, with the exact error text.
Both are tab-separated; lines starting with # are comments.
"""

import hashlib
import io
import json
import os
import struct
import subprocess
import tempfile

import numpy as np
from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "jpeg")
ADOBE_RGB_ICC = "/usr/share/color/icc/colord/AdobeRGB1998.icc"
CMYK_ICC = os.path.join(ROOT, "tests", "fixtures", "icc", "cmyk_lut.icc")

XMP_SIGNATURE = b"http://ns.adobe.com/xap/1.0/\0"
GAIN_MAP_NS = "http://ns.adobe.com/hdr-gain-map/1.0/"
ISO_SIGNATURE = b"urn:iso:std:iso:ts:21496:-1\0"


# ---------------------------------------------------------------- files and tools


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def gradient(height, width, planes, seed):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    base = np.stack([(x * (37 + 11 * p) + y * (23 + 5 * p)) % 256 for p in range(planes)], axis=2)
    noise = rng.integers(0, 24, size=(height, width, planes))
    return ((base + noise) % 256).astype(np.uint8)


def pnm(array):
    height, width, planes = array.shape
    magic = b"P5" if planes == 1 else b"P6"
    return magic + b"\n%d %d\n255\n" % (width, height) + array.tobytes()


def cjpeg(array, *options):
    with tempfile.NamedTemporaryFile(suffix=".pnm") as source:
        source.write(pnm(array))
        source.flush()
        return subprocess.run(["cjpeg", "-quality", "90", *options, source.name],
                              check=True, capture_output=True).stdout


def djpeg(data, damaged=False):
    """The decoded samples as an array of height x width x channels. A damaged file decodes
    with warnings (exit code 2), its missing part filled as the library fills it."""
    run = subprocess.run(["djpeg", "-pnm"], input=data, capture_output=True)
    if run.returncode != (2 if damaged else 0):
        raise RuntimeError(f"djpeg exit code {run.returncode}: {run.stderr!r}")
    out = run.stdout
    image = Image.open(io.BytesIO(out))
    array = np.asarray(image)
    return array[:, :, None] if array.ndim == 2 else array


def exiftool(data, *assignments):
    with tempfile.NamedTemporaryFile(suffix=".jpg") as f:
        f.write(data)
        f.flush()
        subprocess.run(["exiftool", "-q", "-overwrite_original", *assignments, f.name], check=True)
        return open(f.name, "rb").read()


def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def insert_after_soi(data, *segments):
    return data[:2] + b"".join(segments) + data[2:]


def segments_of(data):
    """(marker, start, end) of every segment before the first scan; end is one past it."""
    found, at = [], 2
    while data[at + 1] != 0xDA:
        length = struct.unpack(">H", data[at + 2:at + 4])[0]
        found.append((data[at + 1], at, at + 2 + length))
        at += 2 + length
    return found


def scan_data_start(data):
    """Where the entropy-coded bytes of the first scan begin, right after its header."""
    at = segments_of(data)[-1][2]
    assert data[at + 1] == 0xDA
    return at + 2 + struct.unpack(">H", data[at + 2:at + 4])[0]


def with_scan_data(data, kept):
    """The file with the first `kept` entropy-coded bytes of its first scan and an EOI."""
    cut = data[:scan_data_start(data) + kept]
    assert cut[-1] != 0xFF
    return cut + b"\xff\xd9"


def without_segments(data, marker):
    for m, start, end in reversed(segments_of(data)):
        if m == marker:
            data = data[:start] + data[end:]
    return data


def with_frame_header(data, precision=None, height=None, width=None):
    """The file with fields of its frame header replaced."""
    for marker, start, _ in segments_of(data):
        if marker in (0xC0, 0xC1, 0xC2):
            header = bytearray(data)
            if precision is not None:
                header[start + 4] = precision
            if height is not None:
                header[start + 5:start + 7] = struct.pack(">H", height)
            if width is not None:
                header[start + 7:start + 9] = struct.pack(">H", width)
            return bytes(header)
    raise ValueError("no frame header")


def icc_chunks(profile, count, order):
    size = -(-len(profile) // count)
    chunks = [profile[i * size:(i + 1) * size] for i in range(count)]
    return [segment(0xE2, b"ICC_PROFILE\0" + bytes([n, count]) + chunks[n - 1]) for n in order]


def photoshop_iptc(iptc):
    """An APP13 Photoshop segment holding a caption block and the IPTC-NAA block."""
    def block(resource, data, name=b""):
        pascal = bytes([len(name)]) + name
        pascal += b"\0" * (len(pascal) % 2)
        return b"8BIM" + struct.pack(">H", resource) + pascal + struct.pack(">I", len(data)) + data + b"\0" * (len(data) % 2)
    return segment(0xED, b"Photoshop 3.0\0" + block(0x03F0, b"cap", b"x") + block(0x0404, iptc))


def exif_resolution(data, orientation=1):
    """The Exif resolution as exiftool reads it, "x/1,y/1,unit" (x and y exchanged when the
    orientation turns the picture a quarter)."""
    out = subprocess.run(["exiftool", "-j", "-n", "-EXIF:XResolution", "-EXIF:YResolution", "-EXIF:ResolutionUnit",
                          "-"], input=data, check=True, capture_output=True).stdout
    tags = json.loads(out)[0]
    x, y = int(tags["XResolution"]), int(tags["YResolution"])
    if orientation >= 5:
        x, y = y, x
    return f"{x}/1,{y}/1," + {2: "inch", 3: "centimetre"}[tags["ResolutionUnit"]]


def application_segment_bytes(data):
    """The payload bytes of every application segment before the first scan."""
    return sum(end - start - 4 for marker, start, end in segments_of(data) if 0xE0 <= marker <= 0xEF)


def oriented(array, orientation):
    return {
        1: lambda a: a,
        3: lambda a: a[::-1, ::-1],
        6: lambda a: a[::-1, :].transpose(1, 0, 2),
        8: lambda a: a[:, ::-1].transpose(1, 0, 2),
    }[orientation](array)


def cmyk_jpeg(array, icc=None, ycck=False):
    image = Image.fromarray(array, "CMYK")
    out = io.BytesIO()
    options = {"quality": 90}
    if icc is not None:
        options["icc_profile"] = icc
    image.save(out, "JPEG", **options)
    data = out.getvalue()
    if not ycck:
        return data
    with tempfile.TemporaryDirectory() as d:
        open(os.path.join(d, "in.jpg"), "wb").write(data)
        subprocess.run(["convert", os.path.join(d, "in.jpg"), "-define", "jpeg:colorspace=5",
                        os.path.join(d, "out.jpg")], check=True)
        return open(os.path.join(d, "out.jpg"), "rb").read()


def pil_cmyk_samples(data):
    image = Image.open(io.BytesIO(data))
    assert image.mode == "CMYK" and image.info.get("adobe") is not None
    return np.asarray(image)


# ---------------------------------------------------------------- gain maps


def hdrgm_xmp(properties, element_form=None):
    """An XMP packet whose description carries hdrgm properties as attributes, and those in
    element_form as elements holding an rdf:Seq."""
    attributes = "".join(f' hdrgm:{name}="{value}"' for name, value in properties.items())
    elements = ""
    for name, values in (element_form or {}).items():
        items = "".join(f"\n     <rdf:li>{v}</rdf:li>" for v in values)
        elements += f"\n   <hdrgm:{name}>\n    <rdf:Seq>{items}\n    </rdf:Seq>\n   </hdrgm:{name}>"
    packet = ("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
              " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
              f"  <rdf:Description rdf:about=\"\" xmlns:hdrgm=\"{GAIN_MAP_NS}\"{attributes}>{elements}\n"
              "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>")
    return segment(0xE1, XMP_SIGNATURE + packet.encode())


def iso_metadata(channels, base_headroom=(0, 1), alternate_headroom=(1, 1), use_base=True, common=None):
    """An ISO 21496-1 APP2 segment. channels: one or three tuples of fractions
    (min, max, gamma, base offset, alternate offset), each fraction (numerator, denominator);
    with `common` every denominator must equal it and only numerators are stored."""
    flags = (0x80 if len(channels) == 3 else 0) | (0x40 if use_base else 0) | (0x08 if common else 0)
    body = struct.pack(">HHB", 0, 0, flags)
    if common:
        body += struct.pack(">I", common)

    def fraction(value, signed):
        numerator, denominator = value
        body = struct.pack(">i" if signed else ">I", numerator)
        if common:
            assert denominator == common
            return body
        return body + struct.pack(">I", denominator)

    body += fraction(base_headroom, False) + fraction(alternate_headroom, False)
    for low, high, gamma, base_offset, alternate_offset in channels:
        body += (fraction(low, True) + fraction(high, True) + fraction(gamma, False) +
                 fraction(base_offset, True) + fraction(alternate_offset, True))
    return segment(0xE2, ISO_SIGNATURE + body)


def mpf_segment(entries):
    """An MPF APP2 segment, big-endian, with the version, image count and entry tags;
    entries: (attribute, size, offset from the MPF header)."""
    count = len(entries)
    table_offset = 8 + 2 + 3 * 12 + 4
    header = b"MM\0\x2a" + struct.pack(">I", 8) + struct.pack(">H", 3)
    header += struct.pack(">HHI", 0xB000, 7, 4) + b"0100"
    header += struct.pack(">HHII", 0xB001, 4, 1, count)
    header += struct.pack(">HHII", 0xB002, 7, 16 * count, table_offset)
    header += struct.pack(">I", 0)
    for attribute, size, offset in entries:
        header += struct.pack(">IIIHH", attribute, size, offset, 0, 0)
    return segment(0xE2, b"MPF\0" + header)


def gain_map_file(base, secondaries, primary_segments, attributes=None):
    """A primary image (base with primary_segments and an MPF index after SOI) followed by
    the secondary images. attributes: MP attribute of each secondary (0 by default)."""
    attributes = attributes or [0] * len(secondaries)
    placeholder = mpf_segment([(0, 0, 0)] * (len(secondaries) + 1))
    prefix = b"".join(primary_segments)
    primary_length = len(base) + len(prefix) + len(placeholder)
    header_at = 2 + len(prefix) + 4 + 4
    entries = [(0x030000, primary_length, 0)]
    at = primary_length
    for attribute, image in zip(attributes, secondaries):
        entries.append((attribute, len(image), at - header_at))
        at += len(image)
    primary = insert_after_soi(base, *primary_segments, mpf_segment(entries))
    assert len(primary) == primary_length
    return primary + b"".join(secondaries)


# The reader's colorimetry, computed here from the published definitions.
D50_ICC = (0.3456530489086881, 0.35859615970831904)
SRGB_PRIMARIES = [(0.64, 0.33), (0.30, 0.60), (0.15, 0.06)]
D65 = (0.3127, 0.3290)
BRADFORD = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]])


def xyz(xy):
    x, y = xy
    return np.array([x / y, 1.0, (1 - x - y) / y])


def builtin_srgb_colorants():
    primaries = [(float(np.float32(x)), float(np.float32(y))) for x, y in SRGB_PRIMARIES]
    columns = np.array([xyz(p) for p in primaries]).T
    to_xyz = columns * np.linalg.solve(columns, xyz(D65))
    cone_source, cone_destination = BRADFORD @ xyz(D65), BRADFORD @ xyz(D50_ICC)
    adaptation = np.linalg.inv(BRADFORD) @ np.diag(cone_destination / cone_source) @ BRADFORD
    return adaptation @ to_xyz


def icc_colorants(profile):
    count = struct.unpack(">I", profile[128:132])[0]
    tags = {}
    for i in range(count):
        signature, offset, size = struct.unpack(">4sII", profile[132 + 12 * i:144 + 12 * i])
        tags[signature] = profile[offset:offset + size]
    columns = [[struct.unpack(">i", tags[t][8 + 4 * i:12 + 4 * i])[0] / 65536 for i in range(3)]
               for t in (b"rXYZ", b"gXYZ", b"bXYZ")]
    return np.array(columns).T


def srgb_decode(encoded):
    v = encoded.astype(np.float64)
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4).astype(np.float32)


def apply_matrix(matrix, rgb):
    return (rgb.astype(np.float64) @ matrix.T).astype(np.float32)


def axis(base_length, map_length):
    at = np.arange(base_length, dtype=np.float64)
    position = map_length * (at + 0.5) / base_length - 0.5
    position = np.minimum(np.maximum(position, 0.0), map_length - 1)
    first = np.floor(position).astype(np.int64)
    return first, np.minimum(first + 1, map_length - 1), (position - first).astype(np.float32)


def sample_gain(base_shape, gain_map):
    height, width = base_shape
    samples = gain_map.astype(np.float32) / np.float32(255)
    x0, x1, fx = axis(width, gain_map.shape[1])
    y0, y1, fy = axis(height, gain_map.shape[0])
    fx, fy = fx[None, :, None], fy[:, None, None]
    one = np.float32(1)
    top = samples[y0][:, x1] * fx + samples[y0][:, x0] * (one - fx)
    bottom = samples[y1][:, x1] * fx + samples[y1][:, x0] * (one - fx)
    return bottom * fy + top * (one - fy)


def reconstruct(base, gain_map, metadata, application_colorants=None):
    """Linear RGBA half floats in sRGB primaries, or None when a component leaves the
    half-float range."""
    minimum, maximum, gamma, base_offset, alternate_offset = (np.array(v, dtype=np.float32) for v in metadata)
    gain = sample_gain(base.shape[:2], np.repeat(gain_map, 3, axis=2) if gain_map.shape[2] == 1 else gain_map)
    linear = srgb_decode(base.astype(np.float32) / np.float32(255))
    srgb = builtin_srgb_colorants()
    into = np.linalg.inv(application_colorants) @ srgb if application_colorants is not None else np.eye(3)
    out_of = np.linalg.inv(srgb) @ application_colorants if application_colorants is not None else np.eye(3)
    linear = apply_matrix(into, linear)
    clamped = np.minimum(np.maximum(gain, np.float32(0)), np.float32(1))
    weight = np.power(clamped, np.float32(1) / gamma)
    log2_gain = weight * (maximum - minimum) + minimum
    raised = np.exp2(log2_gain) * (linear + base_offset) - alternate_offset
    hdr = apply_matrix(out_of, raised)
    sdr = apply_matrix(out_of, linear)
    if not (np.all(np.isfinite(hdr)) and np.abs(hdr).max() <= 65504 and np.abs(sdr).max() <= 65504):
        return None
    alpha = np.ones(hdr.shape[:2] + (1,), dtype=np.float32)
    return np.concatenate([hdr, alpha], axis=2).astype("<f2")


# ---------------------------------------------------------------- tables


class Tables:
    def __init__(self):
        self.decoded = ["# file\twidth\theight\tlayout\tsample_format\tcolour\tresolution\tpixels\txmp\tiptc\texif\tmatched"]
        self.refused = ["# file\ttext"]

    def write(self, name, data):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)

    def decoded_file(self, name, data, samples, layout, colour="assumed", resolution="none", xmp="none",
                     iptc="none", exif="none", matched="srgb", orientation=1):
        self.write(name, data)
        samples = oriented(samples, orientation)
        height, width = samples.shape[:2]
        if samples.dtype == np.float16:
            self.write(name.replace(".jpg", ".f16"), samples.astype("<f2").tobytes())
            pixels, sample_format = "f16", "f16"
        else:
            pixels, sample_format = sha256(np.ascontiguousarray(samples).tobytes()), "u8"
        self.decoded.append("\t".join(str(v) for v in (name, width, height, layout, sample_format, colour, resolution,
                                                          pixels, xmp, iptc, exif, matched)))

    def refused_file(self, name, data, text):
        self.write(name, data)
        self.refused.append(f"{name}\t{text}")

    def finish(self):
        for name, lines in (("decoded_expected.tsv", self.decoded), ("refused_expected.tsv", self.refused)):
            with open(os.path.join(OUT, name), "w") as f:
                f.write("\n".join(lines) + "\n")


# ---------------------------------------------------------------- fixtures


def sdr_fixtures(t):
    rgb = gradient(29, 37, 3, seed=1)
    gray = gradient(29, 37, 1, seed=2)
    wide = gradient(20, 300, 3, seed=3)
    for name, data, layout in [
        ("gray.jpg", cjpeg(gray), "gray"),
        ("ycc420.jpg", cjpeg(wide, "-sample", "2x2"), "rgb"),
        ("ycc444_rgb.jpg", cjpeg(rgb, "-rgb"), "rgb"),
        ("progressive.jpg", cjpeg(wide, "-progressive"), "rgb"),
        ("restart.jpg", cjpeg(rgb, "-restart", "1"), "rgb"),
        ("progressive_gray.jpg", cjpeg(gray, "-progressive", "-grayscale"), "gray"),
    ]:
        t.decoded_file(name, data, djpeg(data), layout)


def metadata_fixtures(t):
    rgb = gradient(12, 16, 3, seed=4)
    plain = cjpeg(rgb)
    samples = djpeg(plain)
    for orientation in (3, 6, 8):
        data = exiftool(plain, f"-Orientation#={orientation}", "-EXIF:XResolution=300", "-EXIF:YResolution=72",
                        "-EXIF:ResolutionUnit=inches", "-EXIF:Make=Quib")
        t.decoded_file(f"orientation_{orientation}.jpg", data, samples, "rgb", exif="present", orientation=orientation,
                       resolution=exif_resolution(data, orientation))
    data = exiftool(plain, "-EXIF:Make=Quib", "-EXIF:XResolution=300", "-EXIF:YResolution=150", "-EXIF:ResolutionUnit=cm",
                    "-JFIF:XResolution=72", "-JFIF:YResolution=72", "-JFIF:ResolutionUnit=inches")
    t.decoded_file("exif_resolution.jpg", data, samples, "rgb", resolution=exif_resolution(data), exif="present")
    data = exiftool(plain, "-JFIF:XResolution=72", "-JFIF:YResolution=96", "-JFIF:ResolutionUnit=inches")
    t.decoded_file("jfif_density.jpg", data, samples, "rgb", resolution="72/1,96/1,inch")

    data = exiftool(plain, "-XMP-dc:Title=Quib test")
    packet = subprocess.run(["exiftool", "-b", "-XMP", "-"], input=data, check=True, capture_output=True).stdout
    t.decoded_file("xmp.jpg", data, samples, "rgb", xmp=sha256(packet))

    iptc = b"\x1c\x01\x5a\x00\x03\x1b%G" + b"\x1c\x02\x19\x00\x04quib"
    data = insert_after_soi(plain, photoshop_iptc(iptc))
    t.decoded_file("iptc.jpg", data, samples, "rgb", iptc=sha256(iptc))

    profile = open(ADOBE_RGB_ICC, "rb").read()
    data = insert_after_soi(plain, *icc_chunks(profile, 3, [2, 3, 1]))
    t.decoded_file("icc_three_chunks.jpg", data, samples, "rgb", colour="icc:" + sha256(profile), matched="adobe_rgb")
    small_profile = open(CMYK_ICC, "rb").read()
    t.refused_file("icc_missing_chunk.jpg", insert_after_soi(plain, *icc_chunks(small_profile, 3, [2, 1])),
                   "JPEG ICC profile is incomplete")
    t.refused_file("icc_repeated_chunk.jpg", insert_after_soi(plain, *icc_chunks(small_profile, 2, [1, 1, 2])),
                   "Conflicting JPEG ICC chunk sequence")

    second_image = mpf_segment([(0x030000, 100, 0), (0, 100, 200)])
    t.refused_file("multi_picture.jpg", insert_after_soi(plain, second_image),
                   "Multiple-picture JPEG is not supported. Export the intended image as a separate SDR PNG, "
                   "JPEG or TIFF.")


def cmyk_fixtures(t):
    cmyk = gradient(12, 16, 4, seed=5)
    icc = open(CMYK_ICC, "rb").read()
    for name, data in [("cmyk.jpg", cmyk_jpeg(cmyk, icc)), ("ycck.jpg", cmyk_jpeg(cmyk, icc, ycck=True))]:
        t.decoded_file(name, data, pil_cmyk_samples(data), "cmyk", colour="icc:" + sha256(icc), matched="none")
    with_profile = cmyk_jpeg(cmyk, icc)
    transform_one = bytearray(with_profile)
    for marker, start, _ in segments_of(with_profile):
        if marker == 0xEE:
            transform_one[start + 4 + 11] = 1
    polarity = "This CMYK JPEG needs an explicit sample-polarity interpretation"
    t.refused_file("cmyk_without_adobe.jpg", without_segments(with_profile, 0xEE), polarity)
    t.refused_file("cmyk_transform_1.jpg", bytes(transform_one), polarity)
    t.refused_file("cmyk_without_profile.jpg", cmyk_jpeg(cmyk), "This CMYK image needs an explicit source ICC profile")


def header_fixtures(t):
    rgb = cjpeg(gradient(8, 8, 3, seed=6))
    t.refused_file("precision_12.jpg", with_frame_header(rgb, precision=12), "SDR JPEG import requires 8-bit samples")
    # A scan header followed by EOI holds no picture; a scan cut short keeps what it holds.
    picture = cjpeg(gradient(48, 64, 3, seed=13))
    t.refused_file("scan_without_data.jpg", with_scan_data(picture, 0), "JPEG image data is missing")
    cut = with_scan_data(picture, (len(picture) - scan_data_start(picture)) // 2)
    t.decoded_file("scan_cut_short.jpg", cut, djpeg(cut, damaged=True), "rgb")
    cmyk = cmyk_jpeg(gradient(8, 8, 4, seed=7), open(CMYK_ICC, "rb").read())
    t.refused_file("cmyk_65500_square.jpg", with_frame_header(cmyk, height=65500, width=65500),
                   "JPEG image exceeds 2147483647 pixels")
    # Under the ample arguments (codec memory budget 3000000000): the file, three times its
    # application segments and 2 MiB are taken first, then one band of 256 CMYK rows.
    tall = with_frame_header(cmyk, height=32000, width=65500)
    left = 3000000000 - (len(tall) + 3 * application_segment_bytes(tall) + 2097152) - 4 * 65500 * 256
    t.refused_file("cmyk_65500_by_32000.jpg", tall,
                   "JPEG exceeds the codec memory budget; use a smaller image: "
                   f"decoding needs {4 * 65500 * 32000} bytes, {left} are left")


def gain_map_fixtures(t):
    base_pixels = gradient(24, 32, 3, seed=8)
    base = cjpeg(base_pixels)
    base_samples = djpeg(base)
    sign = hdrgm_xmp({"Version": "1.0"})
    # The primary image's XMP packet (after its signature) is the photo's XMP block.
    sign_packet = sha256(sign[4 + len(XMP_SIGNATURE):])
    rgb_map = cjpeg(gradient(6, 8, 3, seed=9))
    gray_map = cjpeg(gradient(12, 16, 1, seed=10), "-grayscale")
    quarter = 1 / 64
    xmp_rgb = hdrgm_xmp({"Version": "1.0", "GainMapMin": "0", "GainMapMax": "2"})
    xmp_gray = hdrgm_xmp({"Version": "1.0", "Gamma": "1.5", "OffsetSDR": "0.03125"},
                         element_form={"GainMapMax": ["1", "2.5", "3.0e0"]})
    default_metadata = ((0, 0, 0), (2, 2, 2), (1, 1, 1), (quarter,) * 3, (quarter,) * 3)

    def fixture(name, secondaries, metadata, gain_map):
        data = gain_map_file(base, secondaries, [sign])
        t.decoded_file(name, data, reconstruct(base_samples, djpeg(gain_map), metadata), "rgba", colour="working:srgb",
                       xmp=sign_packet)

    fixture("gainmap_xmp_rgb.jpg", [insert_after_soi(rgb_map, xmp_rgb)], default_metadata, rgb_map)
    fixture("gainmap_xmp_gray.jpg", [insert_after_soi(gray_map, xmp_gray)],
            ((0, 0, 0), (1, 2.5, 3), (1.5,) * 3, (0.03125,) * 3, (quarter,) * 3), gray_map)
    headrooms = hdrgm_xmp({"Version": "1.0", "GainMapMin": "0", "GainMapMax": "2", "HDRCapacityMin": "0.5",
                           "HDRCapacityMax": "3"})
    fixture("gainmap_other_headrooms.jpg", [insert_after_soi(rgb_map, headrooms)], default_metadata, rgb_map)
    thumbnail = cjpeg(gradient(6, 8, 3, seed=11))
    data = gain_map_file(base, [thumbnail, insert_after_soi(rgb_map, xmp_rgb)], [sign], attributes=[0x010001, 0])
    t.decoded_file("gainmap_after_thumbnail.jpg", data, reconstruct(base_samples, djpeg(rgb_map), default_metadata),
                   "rgba", colour="working:srgb", xmp=sign_packet)

    iso_channels = [((-4, 8), (16, 8), (8, 8), (1, 8), (2, 8)), ((0, 8), (12, 8), (8, 8), (1, 8), (1, 8)),
                    ((1, 8), (20, 8), (12, 8), (0, 8), (1, 8))]
    iso = iso_metadata(iso_channels, base_headroom=(0, 8), alternate_headroom=(16, 8), common=8)
    iso_values = tuple(tuple(c[i][0] / 8 for c in iso_channels) for i in range(5))
    fixture("gainmap_iso_common_denominator.jpg", [insert_after_soi(rgb_map, iso)], iso_values, rgb_map)
    # ISO metadata wins over hdrgm XMP in the same image.
    fixture("gainmap_iso_and_xmp.jpg", [insert_after_soi(rgb_map, xmp_gray, iso)], iso_values, rgb_map)

    adobe = open(ADOBE_RGB_ICC, "rb").read()
    own_space = iso_metadata(iso_channels, base_headroom=(0, 8), alternate_headroom=(16, 8), common=8, use_base=False)
    own_space_map = insert_after_soi(rgb_map, own_space, *icc_chunks(adobe, 1, [1]))
    data = gain_map_file(base, [own_space_map], [sign])
    t.decoded_file("gainmap_own_space.jpg", data,
                   reconstruct(base_samples, djpeg(rgb_map), iso_values, icc_colorants(adobe)), "rgba",
                   colour="working:srgb", xmp=sign_packet)
    t.refused_file("gainmap_own_space_without_profile.jpg",
                   gain_map_file(base, [insert_after_soi(rgb_map, own_space)], [sign]),
                   "Gain-map application color profile is missing")

    larger = cjpeg(gradient(30, 40, 3, seed=12))
    t.refused_file("gainmap_larger_than_base.jpg", gain_map_file(base, [insert_after_soi(larger, xmp_rgb)], [sign]),
                   "JPEG gain map is larger than its base image")
    t.refused_file("gainmap_two_maps.jpg",
                   gain_map_file(base, [insert_after_soi(rgb_map, xmp_rgb), insert_after_soi(gray_map, xmp_rgb)], [sign]),
                   "Multiple JPEG gain maps are not supported")
    huge_gain = hdrgm_xmp({"Version": "1.0", "GainMapMin": "20", "GainMapMax": "20"})
    assert reconstruct(base_samples, djpeg(rgb_map), ((20,) * 3, (20,) * 3, (1,) * 3, (quarter,) * 3,
                                                      (quarter,) * 3)) is None
    t.refused_file("gainmap_beyond_half_range.jpg", gain_map_file(base, [insert_after_soi(rgb_map, huge_gain)], [sign]),
                   "Reconstructed JPEG exceeds the half-float range")
    twelve_bit = gain_map_file(with_frame_header(base, precision=12), [insert_after_soi(rgb_map, xmp_rgb)], [sign])
    t.refused_file("gainmap_12_bit_base.jpg", twelve_bit, "Gain-map JPEG requires 8-bit RGB or grayscale samples")
    t.refused_file("gainmap_without_mpf.jpg", insert_after_soi(base, sign), "JPEG gain map has no MPF directory")
    t.refused_file("gainmap_map_without_data.jpg",
                   gain_map_file(base, [insert_after_soi(with_scan_data(rgb_map, 0), xmp_rgb)], [sign]),
                   "JPEG image data is missing")


def main():
    os.makedirs(OUT, exist_ok=True)
    t = Tables()
    sdr_fixtures(t)
    metadata_fixtures(t)
    cmyk_fixtures(t)
    header_fixtures(t)
    gain_map_fixtures(t)
    t.finish()


if __name__ == "__main__":
    main()
