#!/usr/bin/python3
"""Writes small photos whose structures declare many entries, for the tests and benchmarks
that check the reader's work grows with the file and no faster.

    tools/make_hostile_files.py OUTPUT_FOLDER

Python's standard library only, so the test build can run it. Each file is a valid 1 x 1
photo apart from the one structure that is large:

- tiff_entries_<n>.tif: a first directory of n entries, the picture's own tags and unknown
  ones (n = 100, 10000 and 65535, the most a directory may hold; 57313 different tags);
- tiff_repeated_tag_65535.tif: the picture's tags, then ImageWidth 65523 more times;
- png_xmp_<d>_declarations_<n>_descriptions.png: an XMP packet whose rdf:RDF declares d
  namespaces and holds n rdf:Description elements, each with one kept property;
- png_xmp_30000_declarations_100000_properties.png: one description holding 100000
  property elements, each in a namespace of its own prefix among the 30000 declared;
- png_xmp_30000_declarations_100000_nested.png: 100000 elements inside one kept property;
- png_xmp_small.png, tiff_entries_100.tif, exr_attributes_10.exr: the small files of each format;
- exr_attributes_55000.exr: a FLOAT header with 55000 string attributes (about 1 MB);
- exr_channels_50000.exr: a FLOAT picture of 50000 channels with names of three printable
  characters, listed in name order (about 1.2 MB);
- png_icc_<n>_tags.png: an 8-bit RGB PNG whose ICC profile (iCCP, compressed) has a tag
  table of n entries that all point at one 'mAB ' table with 255 parametric curves in each
  of its three curve runs (n = 100000, and 1390000, the most a 16 MiB profile holds).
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


# ---------------------------------------------------------------- PNG with XMP


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_with_xmp(packet):
    header = struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0)
    xmp = b"XML:com.adobe.xmp\0\0\0\0\0" + packet.encode()
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"iTXt", xmp)
            + png_chunk(b"IDAT", zlib.compress(b"\0\x80")) + png_chunk(b"IEND", b""))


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


# ---------------------------------------------------------------- OpenEXR


def exr_with_attributes(count):
    extra = b"".join(exr_writer.attribute(f"a{i}", "string", b"x") for i in range(count))
    values = {name: [[0.5]] for name in "BGR"}
    return exr_writer.scanline_file(1, 1, values, extra_attributes=extra)


def exr_with_channels(count):
    """Channel names of three printable characters, in name order."""
    symbols = [chr(c) for c in range(33, 127)]
    names = [a + b + c for a in symbols for b in symbols for c in symbols][:count]
    return exr_writer.scanline_file(1, 1, {name: [[0.5]] for name in names})


# ---------------------------------------------------------------- ICC profile in a PNG


def icc_profile_of_shared_tags(count):
    """An RGB display profile whose tag table of `count` entries points at one 'mAB ' table;
    its B, M and A curve runs are the same 255 parametric curves of one parameter."""
    parametric_curve = b"para" + bytes(4) + struct.pack(">H2xI", 0, 0x10000)
    table = (b"mAB " + bytes(4) + bytes([255, 255, 0, 0]) + struct.pack(">5I", 32, 0, 32, 0, 32)
             + parametric_curve * 255)
    table_at = 132 + 12 * count
    size = table_at + len(table)
    header = (struct.pack(">I", size) + bytes(4) + bytes([4, 0x30, 0, 0]) + b"mntrRGB XYZ " + bytes(12) + b"acsp"
              + bytes(28) + struct.pack(">3i", 63190, 65536, 54061))
    header += bytes(128 - len(header))
    entry = b"A2B0" + struct.pack(">II", table_at, len(table))
    return header + struct.pack(">I", count) + entry * count + table


def png_with_icc_profile(profile):
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"iCCP", b"icc\0\0" + zlib.compress(profile, 9))
            + png_chunk(b"IDAT", zlib.compress(b"\0\x80\x80\x80")) + png_chunk(b"IEND", b""))


FILES = {
    "tiff_entries_100.tif": lambda: tiff_with_entries(100),
    "tiff_entries_10000.tif": lambda: tiff_with_entries(10000),
    "tiff_entries_65535.tif": lambda: tiff_with_entries(65535),
    "tiff_repeated_tag_65535.tif": lambda: tiff_with_repeated_tag(65535),
    "png_xmp_small.png": lambda: png_with_xmp(xmp_descriptions(10, 10)),
    "png_xmp_8000_declarations_400_descriptions.png": lambda: png_with_xmp(xmp_descriptions(8000, 400)),
    "png_xmp_4000_declarations_400_descriptions.png": lambda: png_with_xmp(xmp_descriptions(4000, 400)),
    "png_xmp_200_declarations_20000_descriptions.png": lambda: png_with_xmp(xmp_descriptions(200, 20000)),
    "png_xmp_30000_declarations_100000_properties.png": lambda: png_with_xmp(xmp_properties(30000, 100000)),
    "png_xmp_30000_declarations_100000_nested.png": lambda: png_with_xmp(xmp_nested(30000, 100000)),
    "exr_attributes_10.exr": lambda: exr_with_attributes(10),
    "exr_attributes_55000.exr": lambda: exr_with_attributes(55000),
    "exr_channels_50000.exr": lambda: exr_with_channels(50000),
    "png_icc_100000_tags.png": lambda: png_with_icc_profile(icc_profile_of_shared_tags(100000)),
    "png_icc_1390000_tags.png": lambda: png_with_icc_profile(icc_profile_of_shared_tags(1390000)),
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
