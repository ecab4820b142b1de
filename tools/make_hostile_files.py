#!/usr/bin/python3
"""Writes small photos whose structures declare many entries, for the tests and benchmarks
that check the reader's work grows with the file and no faster.

    tools/make_hostile_files.py OUTPUT_FOLDER

Python's standard library only, so the test build can run it. Each file is a valid 1 x 1
photo apart from the one structure that is large:

- tiff_entries_<n>.tif: a first directory of n entries, the picture's own tags and unknown
  ones (n = 100, 4096, the most the TIFF library reads, 10000 and 65535, the most a directory
  may hold; 57313 different tags);
- tiff_repeated_tag_65535.tif: the picture's tags, then ImageWidth 65523 more times;
- tiff_strips_sharing_1_mib.tif: a deflate page of 1 x 65536 pixels whose one-row strips all
  name the same 1 MiB of stored bytes (a zlib stream of the row's byte, then zeros; 1.5 MB);
- png_xmp_<d>_declarations_<n>_descriptions.png: an XMP packet whose rdf:RDF declares d
  namespaces and holds n rdf:Description elements, each with one kept property;
- png_xmp_30000_declarations_100000_properties.png: one description holding 100000
  property elements, each in a namespace of its own prefix among the 30000 declared;
- png_xmp_30000_declarations_100000_nested.png: 100000 elements inside one kept property;
- png_xmp_small.png, tiff_entries_100.tif, exr_attributes_10.exr: the small files of each format;
- exr_attributes_55000.exr: a FLOAT header with 55000 string attributes (about 1 MB);
- png_chunks_<n>.png: n empty private ancillary chunks before the image data (n = 100 and
  200000, 2.4 MB);
- webp_chunks_<n>.webp: an extended lossless file with n empty unknown chunks before its
  picture (n = 100 and 200000, 1.6 MB);
- webp_frames_<n>.webp: an animation of n 1 x 1 lossless frames (n = 1 and 50000, 2.3 MB);
- jpeg_small.jpg: a 1 x 1 gray baseline JPEG;
- jpeg_exif_segments_<n>.jpg: n Exif segments of 64 KB whose IFD0 holds 1024 ImageDescription
  entries, each naming the same 53 KB value (n = 1 and 16, 1 MB);
- jpeg_exif_over_budget_segments_16.jpg: 16 Exif segments of 64 KB whose IFD0 holds 1024
  ImageDescription entries, each naming all of the segment's TIFF data, so that the values of
  each together pass the 64 MiB an Exif read may take (1 MB);
- jpeg_gainmap_xmp_segments_<n>.jpg: a gain-map file whose secondary image has n XMP segments
  of 60 KB naming the gain-map namespace, each declaring 1500 namespaces on its root and
  holding 8000 empty elements, without a gain-map version (n = 1 and 16, 1 MB).
"""

import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exr_writer  # noqa: E402

RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
DC = "http://purl.org/dc/elements/1.1/"


# ---------------------------------------------------------------- TIFF

SHORT, LONG = 3, 4


def tiff(entries, pixel=b"\x80"):
    """A classic little-endian 1 x 1 gray TIFF whose one directory holds the given entries
    (tag, type, value), in that order; tag 273 (StripOffsets) gets the pixel's offset."""
    directory_at = 8
    pixel_at = directory_at + 2 + 12 * len(entries) + 4
    out = bytearray(b"II*\0" + struct.pack("<I", directory_at) + struct.pack("<H", len(entries)))
    for tag, kind, value in entries:
        value = pixel_at if tag == 273 else value
        field = struct.pack("<H2x", value) if kind == SHORT else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, 1) + field
    return bytes(out + struct.pack("<I", 0) + pixel)


PICTURE_TAGS = [(256, LONG, 1), (257, LONG, 1), (258, SHORT, 8), (259, SHORT, 1), (262, SHORT, 1),
                (273, LONG, 0), (277, SHORT, 1), (278, LONG, 1), (279, LONG, 1)]


# Tags no reader of the photo looks at (the Exif, GPS, ICC and IPTC tags lie between them).
UNKNOWN_TAGS = list(range(1000, 32768)) + list(range(40000, 65536))


def tiff_with_entries(count):
    """The picture's tags, then unknown ones, all different as far as there are unknown tags."""
    unknown = [(UNKNOWN_TAGS[i % len(UNKNOWN_TAGS)], SHORT, i & 0xFFFF) for i in range(count - len(PICTURE_TAGS))]
    return tiff(PICTURE_TAGS + unknown)


def tiff_with_repeated_tag(count):
    return tiff(PICTURE_TAGS + [(256, LONG, 2)] * (count - len(PICTURE_TAGS)))


def deflate_strips_sharing_bytes(strips, stored):
    """A deflate gray TIFF of 1 x `strips` pixels in one-row strips, whose offsets and byte
    counts all name the same `stored` bytes: a zlib stream of one byte, then zeros."""
    entry_count = 9
    offsets_at = 8 + 2 + 12 * entry_count + 4
    counts_at = offsets_at + 4 * strips
    stream_at = counts_at + 4 * strips
    entries = [(256, LONG, 1, 1), (257, LONG, 1, strips), (258, SHORT, 1, 8), (259, SHORT, 1, 8),
               (262, SHORT, 1, 1), (273, LONG, strips, offsets_at), (277, SHORT, 1, 1), (278, LONG, 1, 1),
               (279, LONG, strips, counts_at)]
    out = bytearray(b"II*\0" + struct.pack("<IH", 8, entry_count))
    for tag, kind, count, value in entries:
        field = struct.pack("<H2x", value) if kind == SHORT else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, count) + field
    out += struct.pack("<I", 0)
    out += struct.pack(f"<{strips}I", *[stream_at] * strips) + struct.pack(f"<{strips}I", *[stored] * strips)
    return bytes(out + zlib.compress(b"\x80").ljust(stored, b"\0"))


# ---------------------------------------------------------------- PNG


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_file(chunks):
    """A 1 x 1 gray PNG with the given chunks between its header and its image data."""
    header = struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + chunks
            + png_chunk(b"IDAT", zlib.compress(b"\0\x80")) + png_chunk(b"IEND", b""))


def png_with_xmp(packet):
    return png_file(png_chunk(b"iTXt", b"XML:com.adobe.xmp\0\0\0\0\0" + packet.encode()))


def png_with_chunks(count):
    return png_file(png_chunk(b"quIb", b"") * count)


def declarations(count):
    return "".join(f' xmlns:n{i}="urn:quib:{i}"' for i in range(count))


def packet(rdf_declarations, body):
    return (f'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
            f'<rdf:RDF xmlns:rdf="{RDF}" xmlns:dc="{DC}"{declarations(rdf_declarations)}>{body}'
            f'</rdf:RDF></x:xmpmeta><?xpacket end="w"?>')


def xmp_descriptions(rdf_declarations, descriptions):
    description = '<rdf:Description rdf:about=""><dc:format>image/png</dc:format></rdf:Description>'
    return packet(rdf_declarations, description * descriptions)


def xmp_properties(rdf_declarations, properties):
    body = "".join(f"<n{i % rdf_declarations}:p>{i}</n{i % rdf_declarations}:p>" for i in range(properties))
    return packet(rdf_declarations, f'<rdf:Description rdf:about="">{body}</rdf:Description>')


def xmp_nested(rdf_declarations, elements):
    body = "<a>1</a>" * elements
    return packet(rdf_declarations, f'<rdf:Description rdf:about=""><dc:subject>{body}</dc:subject></rdf:Description>')


# ---------------------------------------------------------------- WebP


def riff_chunk(code, payload):
    return code + struct.pack("<I", len(payload)) + payload + b"\0" * (len(payload) & 1)


def riff(chunks):
    body = b"WEBP" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def le24(value):
    return struct.pack("<I", value)[:3]


def lossless_pixel(alpha, red, green, blue):
    """A 1 x 1 VP8L bitstream: no transform, no colour cache, and five simple prefix codes of
    one 8-bit symbol each (green, red, blue, alpha, distance), so the pixel takes no bits."""
    fields = [(0x2F, 8), (0, 14), (0, 14), (1, 1), (0, 3), (0, 1), (0, 1), (0, 1)]
    for symbol in (green, red, blue, alpha, 0):
        fields += [(1, 1), (0, 1), (1, 1), (symbol, 8)]
    value, width = 0, 0
    for field, bits in fields:
        value |= field << width
        width += bits
    return value.to_bytes((width + 7) // 8, "little")


PIXEL = riff_chunk(b"VP8L", lossless_pixel(255, 128, 64, 32))


def extended_header(flags):
    return riff_chunk(b"VP8X", bytes([flags, 0, 0, 0]) + le24(0) + le24(0))


def webp_with_chunks(count):
    return riff([extended_header(0x10)] + [riff_chunk(b"quIb", b"")] * count + [PIXEL])


def webp_with_frames(count):
    frame = riff_chunk(b"ANMF", le24(0) + le24(0) + le24(0) + le24(0) + le24(100) + b"\0" + PIXEL)
    return riff([extended_header(0x12), riff_chunk(b"ANIM", bytes(6))] + [frame] * count)


# ---------------------------------------------------------------- JPEG

XMP_SIGNATURE = b"http://ns.adobe.com/xap/1.0/\0"
GAIN_MAP_NS = "http://ns.adobe.com/hdr-gain-map/1.0/"


def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def gray_jpeg(segments=b""):
    """A 1 x 1 gray baseline JPEG, the given segments after SOI: one Huffman code each for DC
    difference 0 and end of block, so its one block is two bits, decoding to 128."""
    one_code = bytes([1] + [0] * 15)
    tables = (segment(0xDB, b"\0" + bytes([1] * 64)) + segment(0xC0, struct.pack(">BHHB", 8, 1, 1, 1) + b"\1\x11\0")
              + segment(0xC4, b"\x00" + one_code + b"\0") + segment(0xC4, b"\x10" + one_code + b"\0"))
    scan = segment(0xDA, b"\1\1\0\0\x3F\0") + bytes([0b00111111])
    return b"\xFF\xD8" + segments + tables + scan + b"\xFF\xD9"


def exif_segment(entries):
    """An Exif APP1 segment of the largest size, big-endian, whose IFD0 holds `entries`
    ImageDescription entries, each naming the one ASCII value that fills the rest of the segment."""
    value_at = 8 + 2 + 12 * entries + 4
    value_size = 65533 - 6 - value_at
    directory = struct.pack(">H", entries) + struct.pack(">HHII", 270, 2, value_size, value_at) * entries
    return segment(0xE1, b"Exif\0\0MM\0*" + struct.pack(">I", 8) + directory + bytes(4) + b"a" * value_size)


def exif_segment_over_budget(entries):
    """An Exif APP1 segment of the largest size, big-endian, whose IFD0 holds `entries`
    ImageDescription entries of type UNDEFINED, each naming the whole TIFF data as its value."""
    tiff_size = 65533 - 6
    directory = struct.pack(">H", entries) + struct.pack(">HHII", 270, 7, tiff_size, 0) * entries
    tiff_data = b"MM\0*" + struct.pack(">I", 8) + directory + bytes(4)
    return segment(0xE1, b"Exif\0\0" + tiff_data.ljust(tiff_size, b"a"))


def mpf_segment(entries):
    """An MPF APP2 segment, big-endian; entries: (attribute, size, offset from the MPF header)."""
    header = b"MM\0\x2a" + struct.pack(">IH", 8, 2)
    header += struct.pack(">HHII", 0xB001, 4, 1, len(entries))
    header += struct.pack(">HHII", 0xB002, 7, 16 * len(entries), 8 + 2 + 2 * 12 + 4) + bytes(4)
    header += b"".join(struct.pack(">IIIHH", attribute, size, offset, 0, 0) for attribute, size, offset in entries)
    return segment(0xE2, b"MPF\0" + header)


def gain_map_file(secondary):
    """A primary image that names the gain-map namespace and lists, by its MPF index, the
    secondary image that follows it."""
    sign = segment(0xE1, XMP_SIGNATURE + f'<x:xmpmeta xmlns:hdrgm="{GAIN_MAP_NS}"/>'.encode())
    primary_length = len(gray_jpeg(sign + mpf_segment([(0, 0, 0)] * 2)))
    mpf_header_at = 2 + len(sign) + 4 + 4
    index = mpf_segment([(0x030000, primary_length, 0), (0, len(secondary), primary_length - mpf_header_at)])
    return gray_jpeg(sign + index) + secondary


def gain_map_xmp_segment(declarations, elements):
    names = "".join(f' xmlns:n{i}="u{i}"' for i in range(declarations))
    packet = f'<x:xmpmeta xmlns:x="adobe:ns:meta/" xmlns:hdrgm="{GAIN_MAP_NS}"{names}>{"<a/>" * elements}</x:xmpmeta>'
    return segment(0xE1, XMP_SIGNATURE + packet.encode())


def gain_map_with_xmp_segments(count):
    return gain_map_file(gray_jpeg(gain_map_xmp_segment(1500, 8000) * count))


# ---------------------------------------------------------------- OpenEXR


def exr_with_attributes(count):
    extra = b"".join(exr_writer.attribute(f"a{i}", "string", b"x") for i in range(count))
    values = {name: [[0.5]] for name in "BGR"}
    return exr_writer.scanline_file(1, 1, values, extra_attributes=extra)


FILES = {
    "tiff_entries_100.tif": lambda: tiff_with_entries(100),
    "tiff_entries_4096.tif": lambda: tiff_with_entries(4096),
    "tiff_entries_10000.tif": lambda: tiff_with_entries(10000),
    "tiff_entries_65535.tif": lambda: tiff_with_entries(65535),
    "tiff_repeated_tag_65535.tif": lambda: tiff_with_repeated_tag(65535),
    "tiff_strips_sharing_1_mib.tif": lambda: deflate_strips_sharing_bytes(65536, 1 << 20),
    "png_xmp_small.png": lambda: png_with_xmp(xmp_descriptions(10, 10)),
    "png_xmp_8000_declarations_400_descriptions.png": lambda: png_with_xmp(xmp_descriptions(8000, 400)),
    "png_xmp_4000_declarations_400_descriptions.png": lambda: png_with_xmp(xmp_descriptions(4000, 400)),
    "png_xmp_200_declarations_20000_descriptions.png": lambda: png_with_xmp(xmp_descriptions(200, 20000)),
    "png_xmp_30000_declarations_100000_properties.png": lambda: png_with_xmp(xmp_properties(30000, 100000)),
    "png_xmp_30000_declarations_100000_nested.png": lambda: png_with_xmp(xmp_nested(30000, 100000)),
    "exr_attributes_10.exr": lambda: exr_with_attributes(10),
    "exr_attributes_55000.exr": lambda: exr_with_attributes(55000),
    "png_chunks_100.png": lambda: png_with_chunks(100),
    "png_chunks_200000.png": lambda: png_with_chunks(200000),
    "webp_chunks_100.webp": lambda: webp_with_chunks(100),
    "webp_chunks_200000.webp": lambda: webp_with_chunks(200000),
    "webp_frames_1.webp": lambda: webp_with_frames(1),
    "webp_frames_50000.webp": lambda: webp_with_frames(50000),
    "jpeg_small.jpg": gray_jpeg,
    "jpeg_exif_segments_1.jpg": lambda: gray_jpeg(exif_segment(1024)),
    "jpeg_exif_segments_16.jpg": lambda: gray_jpeg(exif_segment(1024) * 16),
    "jpeg_exif_over_budget_segments_16.jpg": lambda: gray_jpeg(exif_segment_over_budget(1024) * 16),
    "jpeg_gainmap_xmp_segments_1.jpg": lambda: gain_map_with_xmp_segments(1),
    "jpeg_gainmap_xmp_segments_16.jpg": lambda: gain_map_with_xmp_segments(16),
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, make in FILES.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(make())


if __name__ == "__main__":
    main()
