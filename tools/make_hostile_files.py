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
- png_xmp_small.png, tiff_entries_100.tif, exr_attributes_10.exr, heic_slices_small.heic: the
  small files of each format;
- exr_attributes_55000.exr: a FLOAT header with 55000 string attributes (about 1 MB);
- heic_entry_points_8000000.heic: a 48 x 16 HEVC picture of three CTBs, each its own tile and
  slice segment, whose first segment header lists 8000000 entry points of one bit (1 MB);
- heic_dependent_segments_8000.heic: the same picture whose first segment lists 4000000 entry
  points, then 8000 dependent segments decode its second CTB again before the last two;
- hevc_*.hevc: the Annex-B streams of the three HEIF files, for the decoder's benchmark.
"""

import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exr_writer  # noqa: E402
import hevc_writer  # noqa: E402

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
    "heic_slices_small.heic": lambda: hevc_writer.dependent_segments_heic(0, 0),
    "heic_entry_points_8000000.heic": lambda: hevc_writer.dependent_segments_heic(8000000, 0),
    "heic_dependent_segments_8000.heic": lambda: hevc_writer.dependent_segments_heic(4000000, 8000),
    "hevc_slices_small.hevc": lambda: hevc_writer.annexb(hevc_writer.dependent_segments(0, 0)),
    "hevc_entry_points_8000000.hevc": lambda: hevc_writer.annexb(hevc_writer.dependent_segments(8000000, 0)),
    "hevc_dependent_segments_8000.hevc": lambda: hevc_writer.annexb(hevc_writer.dependent_segments(4000000, 8000)),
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
