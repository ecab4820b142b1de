#!/usr/bin/python3
"""Makes the WebP importer's fixtures and their expected values, once, with Debian tools.

Run from the repository root on a Debian 12 machine with python3-numpy, imagemagick, webp and
libimage-exiftool-perl:

    tools/make_webp_fixtures.py

Writes tests/fixtures/webp/ with expected.tsv (columns in tools/expected_imports.py). The
pictures come from cwebp (lossy, lossless, alpha), the metadata and animations from webpmux
(-set icc|exif|xmp, -frame ... +d+x+y+m+b, -bgcolor); the container faults are byte edits of
such files made here over their chunks. The expected samples are dwebp's decode (the library's
own tool, with its default upsampling); an animation's first frame is dwebp's decode of the
frame file, placed here on a canvas of the animation's background colour by the importer's
rule: copied, or blended by the container's alpha-blending formula, with alpha 255 inside the
frame and the background's alpha outside when the picture has no alpha.
"""

import os
import struct
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_pictures import make_folder, photo_like, run, sha256  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "fixtures", "webp")
ADOBE_RGB_ICC = "/usr/share/color/icc/colord/AdobeRGB1998.icc"


def in_temp(files, command):
    """Writes `files` (name -> bytes) to a folder, runs the command there with {d} standing for
    it, and returns the bytes of out.webp."""
    with tempfile.TemporaryDirectory() as d:
        for name, data in files.items():
            open(os.path.join(d, name), "wb").write(data)
        run(*(a.replace("{d}", d) for a in command))
        return open(os.path.join(d, "out.webp"), "rb").read()


def png(samples):
    height, width, planes = samples.shape
    kind = {3: "rgb", 4: "rgba"}[planes]
    return run("convert", "-size", f"{width}x{height}", "-depth", "8", f"{kind}:-", "png:-", input=samples.tobytes())


def cwebp(samples, *options):
    return in_temp({"in.png": png(samples)}, ["cwebp", "-quiet", *options, "{d}/in.png", "-o", "{d}/out.webp"])


def webpmux_set(data, kind, payload):
    return in_temp({"in.webp": data, "payload": payload},
                   ["webpmux", "-set", kind, "{d}/payload", "{d}/in.webp", "-o", "{d}/out.webp"])


def dwebp(data):
    """The library's decode as height x width x (3 or 4) samples: RGBA only when it has alpha."""
    with tempfile.TemporaryDirectory() as d:
        source, pam = os.path.join(d, "in.webp"), os.path.join(d, "out.pam")
        open(source, "wb").write(data)
        run("dwebp", "-quiet", source, "-pam", "-o", pam)
        raw = open(pam, "rb").read()
    header_end = raw.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    fields = dict(line.split(" ", 1) for line in raw[:header_end].decode().splitlines()[1:-1])
    width, height = int(fields["WIDTH"]), int(fields["HEIGHT"])
    rgba = np.frombuffer(raw[header_end:], np.uint8).reshape(height, width, 4)
    return rgba if has_alpha(data) else np.ascontiguousarray(rgba[:, :, :3])


# ---------------------------------------------------------------- chunks


def chunk(code, payload):
    return code + struct.pack("<I", len(payload)) + payload + b"\0" * (len(payload) & 1)


def chunks_of(data):
    """(code, payload) of each top-level chunk."""
    out, at = [], 12
    while at < len(data):
        size = struct.unpack("<I", data[at + 4:at + 8])[0]
        out.append((data[at:at + 4], data[at + 8:at + 8 + size]))
        at += 8 + size + (size & 1)
    return out


def container(chunks, riff_size=None):
    body = b"WEBP" + b"".join(chunk(code, payload) for code, payload in chunks)
    return b"RIFF" + struct.pack("<I", len(body) if riff_size is None else riff_size) + body


def vp8x(flags, width, height):
    return (b"VP8X", bytes([flags, 0, 0, 0]) + struct.pack("<I", width - 1)[:3] + struct.pack("<I", height - 1)[:3])


def has_alpha(data):
    """Whether the library decodes to RGBA: the extended header's alpha flag, or a lossless
    picture's alpha bit; a simple lossy picture has none."""
    code, payload = chunks_of(data)[0]
    if code == b"VP8X":
        return bool(payload[0] & 0x10)
    return code == b"VP8L" and bool(struct.unpack("<I", payload[1:5])[0] >> 28 & 1)


def picture_chunk(data):
    return next((code, payload) for code, payload in chunks_of(data) if code in (b"VP8 ", b"VP8L"))


def exif_block(orientation, x_resolution):
    """A little-endian Exif block with IFD0 Artist, Orientation, X/YResolution and
    ResolutionUnit (inch)."""
    entries = [(274, 3, 1, struct.pack("<HH", orientation, 0)), (282, 5, 1, struct.pack("<II", x_resolution, 1)),
               (283, 5, 1, struct.pack("<II", 72, 1)), (296, 3, 1, struct.pack("<HH", 2, 0)),
               (315, 2, 8, b"someone\0")]
    entries.sort()
    values_at = 8 + 2 + 12 * len(entries) + 4
    directory, values = struct.pack("<H", len(entries)), b""
    for tag, kind, count, value in entries:
        if len(value) > 4:
            field = struct.pack("<I", values_at + len(values))
            values += value
        else:
            field = value
        directory += struct.pack("<HHI", tag, kind, count) + field
    return b"II*\0" + struct.pack("<I", 8) + directory + struct.pack("<I", 0) + values


# ---------------------------------------------------------------- animations


def blended(source, destination):
    """The container's alpha blending of one RGBA frame over an RGBA canvas, rounded to the
    nearest integer, halves up."""
    s, d = source.astype(np.int64), destination.astype(np.int64)
    weight_s = s[..., 3:] * 255
    weight_d = d[..., 3:] * (255 - s[..., 3:])
    total = weight_s + weight_d
    safe = np.maximum(total, 1)
    colour = (2 * (s[..., :3] * weight_s + d[..., :3] * weight_d) + safe) // (2 * safe)
    alpha = (2 * total + 255) // 510
    out = np.concatenate([colour, alpha], axis=-1)
    out[total[..., 0] == 0] = 0
    return out.astype(np.uint8)


def animation(frame, offset, background_argb, blend, second):
    """Two frames, the second at the canvas's top left, on the canvas that holds both; the
    expected first frame on the canvas by the importer's rule."""
    a, r, g, b = background_argb
    data = in_temp({"a.webp": frame, "b.webp": second},
                   ["webpmux", "-frame", "{d}/a.webp", f"+100+{offset[0]}+{offset[1]}+0" + ("+b" if blend else "-b"),
                    "-frame", "{d}/b.webp", "+100", "-loop", "0", "-bgcolor", f"{a},{r},{g},{b}",
                    "-o", "{d}/out.webp"])
    vp8x_payload = chunks_of(data)[0][1]
    width = int.from_bytes(vp8x_payload[4:7], "little") + 1
    height = int.from_bytes(vp8x_payload[7:10], "little") + 1
    pixels = dwebp(frame)
    if pixels.shape[2] == 3:
        pixels = np.concatenate([pixels, np.full(pixels.shape[:2] + (1,), 255, np.uint8)], axis=2)
    canvas = np.zeros((height, width, 4), np.uint8)
    canvas[:, :] = [r, g, b, a]
    fh, fw = pixels.shape[:2]
    window = canvas[offset[1]:offset[1] + fh, offset[0]:offset[0] + fw]
    canvas[offset[1]:offset[1] + fh, offset[0]:offset[0] + fw] = blended(pixels, window) if blend else pixels
    if not has_alpha(data):
        # No alpha in the output: 255 inside the first frame, the background's alpha outside.
        canvas[:, :, 3] = a
        canvas[offset[1]:offset[1] + fh, offset[0]:offset[0] + fw, 3] = 255
    return data, canvas


# ---------------------------------------------------------------- fixtures


def decoded_fixtures(t):
    rgb = photo_like(17, 23, 3, seed=31)
    rgba = photo_like(17, 23, 4, seed=32)
    rgba[:, :, 3] = np.clip(rgba[:, :, 3], 40, 255)
    lossy = cwebp(rgb, "-q", "80")
    t.decoded_file("lossy.webp", lossy, dwebp(lossy), "rgb")
    # The two scale bits above each 14-bit side are dropped.
    code, payload = picture_chunk(lossy)
    scaled = payload[:7] + bytes([payload[7] | 0x40]) + payload[8:9] + bytes([payload[9] | 0x80]) + payload[10:]
    with_scale = container([(code, scaled)])
    t.decoded_file("vp8_scale_bits.webp", with_scale, dwebp(with_scale), "rgb")
    lossless = cwebp(rgb, "-lossless")
    t.decoded_file("lossless.webp", lossless, dwebp(lossless), "rgb")
    lossless_alpha = cwebp(rgba, "-lossless", "-exact")
    t.decoded_file("lossless_alpha.webp", lossless_alpha, dwebp(lossless_alpha), "rgba")
    lossy_alpha = cwebp(rgba, "-q", "80")
    t.decoded_file("lossy_alpha.webp", lossy_alpha, dwebp(lossy_alpha), "rgba")
    adobe = open(ADOBE_RGB_ICC, "rb").read()
    t.decoded_file("icc_profile.webp", webpmux_set(lossy, "icc", adobe), dwebp(lossy), "rgb",
                   colour="icc:" + sha256(adobe), matched="adobe_rgb")
    turned = webpmux_set(lossy, "exif", exif_block(6, 300))
    upright = np.ascontiguousarray(dwebp(lossy)[::-1].transpose(1, 0, 2))
    t.decoded_file("exif_orientation_6.webp", turned, upright, "rgb", resolution="72/1,300/1,inch", exif="present")
    xmp = (b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
           b'<rdf:Description xmlns:dc="http://purl.org/dc/elements/1.1/" dc:format="image/webp"/>'
           b'</rdf:RDF></x:xmpmeta>')
    t.decoded_file("xmp.webp", webpmux_set(lossy, "xmp", xmp), dwebp(lossy), "rgb", xmp="present")
    small = cwebp(photo_like(7, 9, 3, seed=33), "-q", "90")
    second = cwebp(photo_like(7, 9, 3, seed=34), "-q", "90")
    data, canvas = animation(small, (6, 4), (128, 10, 200, 30), False, second)
    t.decoded_file("animated_opaque.webp", data, canvas, "rgba", more_frames=True)
    translucent = photo_like(7, 9, 4, seed=35)
    translucent[:, :, 3] = np.linspace(0, 255, 63).reshape(7, 9).astype(np.uint8)
    frame = cwebp(translucent, "-lossless", "-exact")
    data, canvas = animation(frame, (4, 6), (255, 90, 60, 30), True, second)
    t.decoded_file("animated_blended.webp", data, canvas, "rgba", more_frames=True)


def refused_fixtures(t):
    lossy = cwebp(photo_like(17, 23, 3, seed=36), "-q", "80")
    lossless = cwebp(photo_like(17, 23, 3, seed=37), "-lossless")
    vp8 = picture_chunk(lossy)
    vp8l = picture_chunk(lossless)
    small = picture_chunk(cwebp(photo_like(7, 9, 3, seed=38), "-q", "90"))
    extended = vp8x(0, 23, 17)

    def anmf(x, y, width, height, *sub_chunks):
        header = b"".join(struct.pack("<I", v)[:3] for v in (x // 2, y // 2, width - 1, height - 1, 100)) + b"\0"
        return (b"ANMF", header + b"".join(chunk(code, payload) for code, payload in sub_chunks))

    animated = vp8x(0x02, 20, 15)
    anim = (b"ANIM", bytes([0, 0, 0, 255, 0, 0]))
    bad_start = (b"VP8 ", vp8[1][:3] + b"\x9D\x01\x2B" + vp8[1][6:])
    version_1 = (b"VP8L", vp8l[1][:4] + bytes([vp8l[1][4] | 0x20]) + vp8l[1][5:])
    odd = container([vp8, (b"JUNK", b"abc")])
    cases = [
        ("signature.webp", lossy[:8] + b"WEBX" + lossy[12:], "Invalid WebP signature"),
        ("riff_size_11.webp", container([vp8], riff_size=11), "Incomplete WebP container"),
        ("riff_past_file.webp", container([vp8], riff_size=len(lossy)), "Incomplete WebP container"),
        ("pad_past_container.webp", odd[:-1], "Incomplete WebP container"),
        ("odd_chunk_pad_outside.webp", odd[:4] + struct.pack("<I", len(odd) - 9) + odd[8:-1] + b"\0",
         "WebP chunk is outside the file"),
        ("second_vp8x.webp", container([extended, extended, vp8]), "Invalid WebP extended header"),
        ("vp8x_after_picture.webp", container([vp8, extended]), "Invalid WebP extended header"),
        ("vp8_start_code.webp", container([bad_start]), "Invalid WebP VP8 frame"),
        ("vp8l_version_1.webp", container([version_1]), "Invalid WebP lossless frame"),
        ("vp8_header_9_bytes.webp", container([(b"VP8 ", vp8[1][:9])]), "Incomplete WebP frame header"),
        ("canvas_differs.webp", container([vp8x(0, 24, 17), vp8]), "Inconsistent WebP image dimensions"),
        ("anim_not_animated.webp", container([extended, anim, vp8]), "Invalid WebP animation header"),
        ("anmf_not_animated.webp", container([extended, anmf(0, 0, 9, 7, small)]), "Invalid WebP animation frame"),
        ("anmf_outside_canvas.webp", container([animated, anim, anmf(12, 0, 9, 7, small)]),
         "WebP frame is outside its canvas"),
        ("anmf_frame_size_differs.webp", container([animated, anim, anmf(0, 0, 10, 7, small)]),
         "Inconsistent WebP frame dimensions"),
        ("anmf_without_picture.webp", container([animated, anim, anmf(0, 0, 9, 7, (b"JUNK", b"ab"))]),
         "WebP animation frame has no image"),
        ("iccp_empty.webp", container([vp8x(0x20, 23, 17), (b"ICCP", b""), vp8]), "Invalid WebP ICC profile chunk"),
        ("iccp_without_vp8x.webp", container([(b"ICCP", b"abcd"), vp8]), "The WebP declares an unreadable ICC profile"),
        ("exif_flag_without_chunk.webp", container([vp8x(0x08, 23, 17), vp8]), "Inconsistent WebP EXIF declaration"),
        ("exif_twice.webp", container([vp8x(0x08, 23, 17), vp8, (b"EXIF", b"ab"), (b"EXIF", b"ab")]),
         "Invalid WebP EXIF chunk"),
        ("no_picture.webp", container([(b"JUNK", b"abcd")]), "WebP contains no image"),
    ]
    t.refused_files(cases)


def main():
    make_folder(OUT, decoded_fixtures, refused_fixtures)


if __name__ == "__main__":
    main()
