#!/usr/bin/python3
"""Writes photos whose structures declare many entries, for the tests and benchmarks that
check the reader's work grows with the file and no faster.

    tools/make_hostile_files.py OUTPUT_FOLDER

Python's standard library only, so the test build can run it. Each file is a valid small
photo apart from the one structure that is large; the first file of each format is its small
file, which the tests and benchmarks measure the others against.

TIFF:
- tiff_entries_<n>.tif: a 1 x 1 page whose first directory holds n entries, the picture's own
  tags and unknown ones (n = 100; 4096, the most the TIFF library reads; 10000; and 65535, the
  most a directory may hold; 57313 different tags);
- tiff_repeated_tag_65535.tif: the picture's tags, then ImageWidth 65523 more times;
- tiff_strips_sharing_1_mib.tif: a deflate page of 1 x 65536 pixels whose one-row strips all
  name the same 1 MiB of stored bytes (a zlib stream of the row's byte, then zeros; 1.5 MB).

PNG (1 x 1 gray):
- png_xmp_small.png: an XMP packet of 10 declarations and 10 descriptions;
- png_xmp_<d>_declarations_<n>_descriptions.png: an XMP packet whose rdf:RDF declares d
  namespaces and holds n rdf:Description elements, each with one kept property;
- png_xmp_30000_declarations_100000_properties.png: one description holding 100000
  property elements, each in a namespace of its own prefix among the 30000 declared;
- png_xmp_30000_declarations_100000_nested.png: 100000 elements inside one kept property;
- png_chunks_<n>.png: n empty private ancillary chunks before the image data (n = 100 and
  200000, 2.4 MB);
- png_icc_<n>_tags.png: an 8-bit RGB PNG whose ICC profile (iCCP, compressed) has a tag
  table of n entries that all point at one 'mAB ' table with 255 parametric curves in each
  of its three curve runs (n = 100000, and 1390000, the most a 16 MiB profile holds).

OpenEXR (1 x 1 FLOAT):
- exr_attributes_<n>.exr: a header with n one-byte string attributes (n = 10, and 55000,
  about 1 MB);
- exr_channels_50000.exr: a picture of 50000 channels with names of three printable
  characters, listed in name order (about 1.2 MB).

WebP:
- webp_chunks_<n>.webp: an extended lossless file with n empty unknown chunks before its
  picture (n = 100 and 200000, 1.6 MB);
- webp_frames_<n>.webp: an animation of n 1 x 1 lossless frames (n = 1 and 50000, 2.3 MB).

JPEG:
- jpeg_small.jpg: a 1 x 1 gray baseline JPEG;
- jpeg_exif_segments_<n>.jpg: n Exif segments of 64 KB whose IFD0 holds 1024 ImageDescription
  entries, each naming the same 53 KB value (n = 1 and 16, 1 MB);
- jpeg_exif_over_budget_segments_16.jpg: 16 Exif segments of 64 KB whose IFD0 holds 1024
  ImageDescription entries, each naming all of the segment's TIFF data, so that the values of
  each together pass the 64 MiB an Exif read may take (1 MB);
- jpeg_gainmap_xmp_segments_<n>.jpg: a gain-map file whose secondary image has n XMP segments
  of 60 KB naming the gain-map namespace, each declaring 1500 namespaces on its root and
  holding 8000 empty elements, without a gain-map version (n = 1 and 16, 1 MB).

AVIF: a 64 x 64 gray picture, or a grid of 63 or 64 rows of 64 of them, their metadata filled
up to the 65536 records a container may hold:
- avif_small.avif: one item; avif_grid_4032_tiles.avif and avif_grid_4096_tiles.avif: the
  plain grids of the grids below (of 4032 tile items, and of one item listed 4096 times);
- avif_4096_items_61400_references.avif: 4096 image items and 61400 references;
- avif_4093_tone_maps_64_alternative_groups.avif: 4093 tone maps of the primary item that no
  alternative group prefers, 45000 other references and 64 groups of 4096 entities;
- avif_grid_4032_tiles_37000_auxiliary_references.avif: a grid of 4032 tile items, of the
  same bytes, and 37000 auxiliary references from an item that is not there;
- avif_grid_4096_tiles_of_16_mib.avif: a grid listing one tile item 4096 times, the tile
  made of 16 extents over the same 1 MiB;
- avif_grid_2880_tile_items_of_16_extents.avif: a grid of 2880 tile items, each made of 16
  extents over the same 1 MiB;
- avif_grid_2880_tile_items_of_16_mib.avif: a grid of 2880 tile items, each one extent over the
  same 16 MiB (17 MB);
- avif_grid_2880_tiles_of_1_mib_av1c.avif: a grid of 2880 tile items, their av1C holding a
  padding OBU of 1 MiB after its four bytes (every tile's decoder input is 1 MiB);
- avif_grid_2880_tiles_of_64_sequence_headers_in_av1c.avif: the grid, its av1C holding the
  picture's sequence header 64 times, the most OBUs it may hold;
- avif_grid_2880_tiles_of_65536_obus_in_av1c.avif: the grid, its av1C holding the sequence
  header and 65535 empty padding OBUs;
- avif_grid_2880_tiles_sharing_4000_sequence_headers.avif: a grid of 2880 tile items over the
  same payload, the picture with its sequence header 4000 times over (153 KB);
- avif_65534_distinct_sequence_headers.avif: one item whose payload holds 65534 sequence headers,
  the picture's followed by two bytes that differ each time (656 KB);
- avif_grid_2880_tiles_of_13_auxiliary_items_of_255_properties.avif: a grid of 2880 tile items
  and 13 items of 255 properties each that say they are an auxiliary image of every tile, which
  fills the records a container may hold (203 KB);
- avif_grid_2880_tiles_sharing_16_mib_auxc.avif: a grid of 2880 tile items that share a
  non-essential auxC of 16 MiB, whose type runs to its last byte (17 MB);
- avif_32700_exif_references.avif: one Exif item, of 1000 entries naming a 1000-byte value,
  that 32700 references say describes the picture;
- avif_4000_exif_items_of_65003_entries.avif: 4000 Exif items over the same bytes, whose IFD0
  holds 65003 entries, each describing the picture;
- avif_16700_unreadable_xmp_references.avif: one XMP item of 32000 extents, the last past the
  end of the file, that 16700 references say describes the picture.
Two make one picture of many times its own pixels:
- avif_grids_nested_7_deep.avif: grids of 2 x 2 grids, 7 deep, whose tiles are almost as large
  as their grids, over a 1010 x 1010 picture (a 1024 x 1024 picture of 4^7 decodes);
- avif_grid_of_256_grids_cropping_one_picture.avif: a 32 x 32 grid of 256 grids, each cropping
  2 x 2 pixels of the same 4096 x 4096 picture.
And one frame shown many times:
- avif_frame_with_grain.avif: a 3072 x 3072 gray AV1 key frame with film grain;
- avif_frame_with_grain_shown_<n>_times.avif: the same frame and frame headers that show it
  again, n frames in all (n = 16, the most a still may hold, and 1000).

HEIF (a 48 x 16 HEVC picture of three CTBs, each its own tile and slice segment):
- heic_slices_small.heic: the picture as it is;
- heic_entry_points_8000000.heic: its first segment header lists 8000000 entry points of one
  bit (1 MB);
- heic_dependent_segments_8000.heic: its first segment lists 4000000 entry points, then 8000
  dependent segments decode its second CTB again before the last two;
- hevc_*.hevc: the Annex-B streams of the three HEIF files, for the decoder's benchmark.
And a grid of 63 rows of 64 tile items of a 16 x 16 picture of one CTB, all over the same bytes
and of one hvcC:
- heic_grid_4032_tiles.heic: the hvcC holds the picture's parameter sets;
- heic_grid_4032_tiles_of_1_mib_hvcc.heic: before them, 61 VPS units padded with runs of
  00 00 03 fill the hvcC to 1 MiB and 64 units, the most it may hold (1.2 MB).
"""

import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exr_writer  # noqa: E402
from heif_writer import box, full_box, heif_file, ispe, with_data  # noqa: E402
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


# ---------------------------------------------------------------- AVIF

# A 64 x 64 gray AV1 picture (the first alpha tile of tests/fixtures/avif/grid_alpha.avif) and
# the configuration it needs.
GRAY_64_AV1 = bytes.fromhex("12000a0618157ffd8540320c1e00fff100b618d40951e580")
GRAY_64_AV1C = bytes.fromhex("81001c00")
# Its sequence header OBU.
GRAY_64_SEQUENCE_HEADER = GRAY_64_AV1[2:10]


PICTURE_PROPERTIES = [ispe(64, 64), box(b"av1C", GRAY_64_AV1C)]


def picture_item(item_id=1, hidden=False):
    return (item_id, b"av01", hidden, [(0, len(GRAY_64_AV1))])


def avif_of_picture(payload):
    """One 64 x 64 item of the given payload."""
    item = (1, b"av01", False, [(0, len(payload))])
    return with_data(heif_file([item], PICTURE_PROPERTIES, [(1, [(1, False), (2, True)])]), payload)


def avif_small():
    return avif_of_picture(GRAY_64_AV1)


def avif_items_and_references(items, references):
    """`items` image items besides the primary one, and references from an item that is not there."""
    image_items = [picture_item()] + [(i, b"av01", False, []) for i in range(2, items + 1)]
    return with_data(heif_file(image_items, PICTURE_PROPERTIES, [(1, [(1, False), (2, True)])],
                          [(b"dimg", 65535, [])] * references), GRAY_64_AV1)


def altr(entities):
    return full_box(b"altr", struct.pack(">II", 1, len(entities)) + struct.pack(f">{len(entities)}I", *entities))


def avif_tone_maps(tone_maps, groups, other_references):
    """Tone maps of the primary item (and of a gain map item 2) that no group prefers to it:
    the group that lists the primary lists it first."""
    ids = range(3, 3 + tone_maps)
    items = [picture_item(), (2, b"av01", True, [])] + [(i, b"tmap", True, []) for i in ids]
    references = [(b"dimg", i, [1, 2]) for i in ids] + [(b"dimg", 65535, [])] * other_references
    grpl = box(b"grpl", altr([1]) + b"".join(altr([100000 + k] * 4096) for k in range(groups)))
    file = heif_file(items, PICTURE_PROPERTIES, [(1, [(1, False), (2, True)])], references, grpl)
    return with_data(file, GRAY_64_AV1)


def grid(rows, columns, tiles, references=(), config_obus=b"", tile_properties=(), more_associations=()):
    """A rows x columns grid (item 1) of 64 x 64 tiles: `tiles` gives each tile's item id and the
    extents of the tile items in the data, which starts with the grid's 8 bytes; their av1C
    holds `config_obus`, and they have the non-essential `tile_properties` (from property 4 on)
    besides. Other items may have `more_associations`."""
    payload = bytes([0, 0, rows - 1, columns - 1]) + struct.pack(">HH", 64 * columns, 64 * rows)
    tile_ids = [tile_id for tile_id, _ in tiles]
    items = [(1, b"grid", False, [(0, len(payload))])]
    items += [(tile_id, b"av01", True, extents) for tile_id, extents in dict(tiles).items()]
    more = [(4 + i, False) for i in range(len(tile_properties))]
    associations = [(1, [(1, False)])] + [(tile_id, [(2, False), (3, True)] + more) for tile_id in dict(tiles)]
    associations += more_associations
    properties = [ispe(64 * columns, 64 * rows), ispe(64, 64), box(b"av1C", GRAY_64_AV1C + config_obus)]
    properties += tile_properties
    return heif_file(items, properties, associations, [(b"dimg", 1, tile_ids)] + list(references)), payload


def padding_obu(size):
    """An AV1 padding OBU of `size` bytes (a LEB128 size of four bytes)."""
    return bytes([15 << 3 | 2]) + bytes([size & 0x7F | 0x80, size >> 7 & 0x7F | 0x80, size >> 14 & 0x7F | 0x80,
                                         size >> 21 & 0x7F]) + bytes(size)


# An AV1 padding OBU of no bytes.
EMPTY_PADDING_OBU = bytes([15 << 3 | 2, 0])


def padded_picture(size):
    """The picture followed by a padding OBU, `size` bytes in all (no padding when it is smaller)."""
    return GRAY_64_AV1 + (padding_obu(size - len(GRAY_64_AV1) - 5) if size > len(GRAY_64_AV1) else b"")


def avif_grid_of_tile_items(rows, columns, references, extents=1, tile=GRAY_64_AV1, config_obus=b"",
                            tile_properties=()):
    """Tiles that are items of their own, all of the same bytes (`tile`, `extents` times over), of
    one av1C and of `tile_properties` (non-essential), and empty auxiliary references from an item
    that is not there."""
    tile_ids = range(10, 10 + rows * columns)
    file, payload = grid(rows, columns, [(tile_id, [(8, len(tile))] * extents) for tile_id in tile_ids],
                         [(b"auxl", 65535, [])] * references, config_obus, tile_properties)
    return with_data(file, payload + tile)


def avif_grid_of_tile_items_with_auxiliary_items(rows, columns, items, properties):
    """The grid's tiles, all of the same bytes, and `items` items that are not in the file, each
    of `properties` associations with an empty unknown property, that say they are an auxiliary
    image of every tile."""
    tile_ids = range(10, 10 + rows * columns)
    others = range(20000, 20000 + items)
    file, payload = grid(rows, columns, [(tile_id, [(8, len(GRAY_64_AV1))]) for tile_id in tile_ids],
                         [(b"auxl", other, list(tile_ids)) for other in others], b"", [box(b"zzzz", b"")],
                         [(other, [(4, False)] * properties) for other in others])
    return with_data(file, payload + GRAY_64_AV1)


def picture_with_sequence_headers(headers):
    """The picture with the given sequence header OBUs in place of its own."""
    return GRAY_64_AV1[:2] + b"".join(headers) + GRAY_64_AV1[10:]


def distinct_sequence_headers(count):
    """The picture's sequence header followed by a different two bytes each time, which a
    decoder that does not insist on the standard's trailing bits reads as the same header."""
    body = GRAY_64_SEQUENCE_HEADER[2:]
    return [bytes([GRAY_64_SEQUENCE_HEADER[0], len(body) + 2]) + body + struct.pack(">H", i) for i in range(count)]


def auxiliary_type(size):
    """An auxC of `size` bytes whose type, not an alpha one, runs to its last byte."""
    return full_box(b"auxC", b"x" * (size - 13) + b"\0")


def avif_grid_of_one_tile_item(side, extents, tile_bytes):
    """One tile item for every tile: the picture, padded to `tile_bytes`, `extents` times over."""
    tile = padded_picture(tile_bytes)
    file, payload = grid(side, side, [(2, [(8, len(tile))] * extents)] * side * side)
    return with_data(file, payload + tile)


# A 3072 x 3072 AV1 key frame with film grain, of a sequence header that lets a frame header
# show it again (made with aomenc), and such a frame header: show_existing_frame of slot 0.
GRAIN_3072_AV1 = bytes.fromhex(
    "12000a0c00000082eeffeffddaf900c032d40110008d400e38e3890000d857f08000cc410c814d018541c4421c0294830cc38c8405"
    "847d44f58595c20400051007160f1a16a21a6821aa2a342440007180e141098141a1b181e9c225c2a6c3a02011a020200d391560"
    "1374a02013e02020172598a016a1e9e020146020201867d9e018234723df0025cb803640f50ccb69aa64a7ebb7184dd24587eb48"
    "58686c6dc1e54382b26f97cff037e675b16dd4b974e052d1bbfb548c4d445e1fd562b569e4be5cb85778d62398b828490a80070b"
    "47d57dc81bce5f95ec68aa90e73edf2fce8f212bd558")
SHOW_FRAME_AGAIN = bytes.fromhex("1a0188")


def avif_frame_with_grain(shown):
    """The key frame, then frame headers showing it again, `shown` frames in all."""
    payload = GRAIN_3072_AV1 + SHOW_FRAME_AGAIN * (shown - 1)
    properties = [ispe(3072, 3072), box(b"av1C", bytes.fromhex("81000c00"))]
    return with_data(heif_file([(1, b"av01", False, [(0, len(payload))])], properties, [(1, [(1, False), (2, True)])]),
                     payload)


# Flat gray AV1 key frames of 1010 x 1010 and 4096 x 4096 (made with aomenc).
GRAY_1010_AV1 = bytes.fromhex(
    "12000a0719667f1fc7800832860113fc0ffffff140f4da939067fe916f6caea9422e7cfbc9ce5dc20852a5b9096c618138e517d8"
    "8dde4af1b90505e0de799ac16e8180f6689776c6b8d5893668c1b14f1ded5f74a554bbfbdede843d7ab978e92b8b593a6788f0dfbb"
    "d79c286010a3e99347a20889b5a1686f03d57e7db8a48f4c310f05102277379834511fb927ead075ea9738")
GRAY_4096_AV1 = bytes.fromhex(
    "12000a081c2efffffff8008032b301183fc0ffffff100054f50eb41b1bba8961450b678da556243587c3be19e40792c747d8ac46d8"
    "4ac6f31c7e8faafd9f7abad6d0601d7e0d322164e474b245288efd1d94dfcb5bc265015b2d9a1c39ac6d3ca8d903fb388bbe89b9b9"
    "2dfcbff50eb41b1bba8961450b678da556243587c3be19e40792c747d8ac46d84ac6f31c7e8faafd9f7abad6d0601d7e0d322164e4"
    "74b245288efd1d94dfcb5bc265015b2d9a1c39ac6d3ca8d903fb388bbe89b9b92dfcbf")


def avif_of_images(images):
    """A file of image items, item 1 the primary one: (id, type, width, height, payload, inputs)
    each, a grid's payload made from its size and its inputs' rows and columns; equal payloads
    are stored once."""
    data, offsets, properties, associations, references, items = b"", {}, [], [], [], []

    def property_index(payload):
        if payload not in properties:
            properties.append(payload)
        return properties.index(payload) + 1

    for item_id, kind, width, height, payload, inputs in images:
        if payload not in offsets:
            offsets[payload] = len(data)
            data += payload
        indices = [(property_index(ispe(width, height)), False)]
        if kind == b"av01":
            indices.append((property_index(box(b"av1C", bytes.fromhex("81000c00"))), True))
        associations.append((item_id, indices))
        items.append((item_id, kind, item_id != 1, [(offsets[payload], len(payload))]))
        if inputs:
            references.append((b"dimg", item_id, inputs))
    return with_data(heif_file(items, properties, associations, references), data)


def grid_payload(rows, columns, width, height):
    return bytes([0, 1, rows - 1, columns - 1]) + struct.pack(">II", width, height)


def avif_grids_nested(depth):
    """Grids of 2 x 2 grids, `depth` deep, each tile 2 pixels narrower and shorter than its grid
    (so it overhangs the grid by almost its whole size), the four tiles of a grid four grids that
    every grid of its level names; a 1010 x 1010 picture at the bottom."""
    side = 1010 + 2 * depth
    levels = [[1]] + [[10 * level + i for i in range(4)] for level in range(1, depth)]
    images = []
    for level, ids in enumerate(levels):
        size = side - 2 * level
        inputs = levels[level + 1] if level + 1 < depth else [2] * 4
        images += [(item_id, b"grid", size, size, grid_payload(2, 2, size, size), inputs) for item_id in ids]
    return avif_of_images(images + [(2, b"av01", 1010, 1010, GRAY_1010_AV1, None)])


def avif_grid_of_cropping_grids(side):
    """A side x side grid of 2 x 2 tiles, each a grid of its own cropping the same 4096 x 4096 picture."""
    crops = range(10, 10 + side * side)
    images = [(1, b"grid", 2 * side, 2 * side, grid_payload(side, side, 2 * side, 2 * side), list(crops))]
    images += [(crop, b"grid", 2, 2, grid_payload(1, 1, 2, 2), [2]) for crop in crops]
    return avif_of_images(images + [(2, b"av01", 4096, 4096, GRAY_4096_AV1, None)])


def exif_item(entries, value_bytes):
    """An Exif item: the 4-byte offset to the TIFF header, then a little-endian TIFF whose IFD0
    holds a resolution of 72 pixels per inch and `entries` ImageDescription entries naming one value."""
    count = 3 + entries
    rational_at = 8 + 2 + 12 * count + 4
    value_at = rational_at + 8
    ifd = (struct.pack("<HHII", 282, 5, 1, rational_at) + struct.pack("<HHII", 283, 5, 1, rational_at)
           + struct.pack("<HHIHH", 296, 3, 1, 2, 0) + struct.pack("<HHII", 270, 2, value_bytes, value_at) * entries)
    return (struct.pack(">I", 0) + b"II*\0" + struct.pack("<IH", 8, count) + ifd + struct.pack("<III", 0, 72, 1)
            + b"x" * (value_bytes - 1) + b"\0")


def avif_described_by(item, data, references):
    """Item 2 with `data` after the picture, and `references` saying it describes item 1."""
    item_id, kind, extents = item
    items = [picture_item(), (item_id, kind, True, [(len(GRAY_64_AV1) + offset, length) for offset, length in extents])]
    file = heif_file(items, PICTURE_PROPERTIES, [(1, [(1, False), (2, True)])], [(b"cdsc", 2, [1])] * references)
    return with_data(file, GRAY_64_AV1 + data)


def avif_exif_items(count, entries, value_bytes):
    """`count` Exif items over the same bytes, each describing the picture."""
    exif = exif_item(entries, value_bytes)
    ids = range(2, 2 + count)
    items = [picture_item()] + [(i, b"Exif", True, [(len(GRAY_64_AV1), len(exif))]) for i in ids]
    file = heif_file(items, PICTURE_PROPERTIES, [(1, [(1, False), (2, True)])], [(b"cdsc", i, [1]) for i in ids])
    return with_data(file, GRAY_64_AV1 + exif)


def avif_exif_references(references, entries, value_bytes):
    exif = exif_item(entries, value_bytes)
    return avif_described_by((2, b"Exif", [(0, len(exif))]), exif, references)


def avif_unreadable_xmp_references(references, extents):
    return avif_described_by((2, b"mime", [(0, 1)] * (extents - 1) + [(0, 0x7FFFFFFF)]), b"x", references)
def heic_grid(rows, columns, hvcc_bytes):
    """A grid of 16 x 16 tile items over the same bytes, whose one hvcC holds the picture's
    parameter sets, behind padded ones up to `hvcc_bytes` when that is not 0."""
    units = hevc_writer.one_ctb_picture()
    parameter_sets = units[:3]
    if hvcc_bytes:
        parameter_sets = hevc_writer.padded_parameter_sets(parameter_sets, hvcc_bytes)
    return hevc_writer.grid_heic(rows, columns, parameter_sets, units[3:])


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


def icc_display_profile(tags):
    """A v4 RGB display profile of XYZ connection space holding the tags, a list of (signature,
    data): data given twice as the same object is stored once, both entries naming it."""
    table_at = 132 + 12 * len(tags)
    placed, entries, data = {}, b"", b""
    for signature, body in tags:
        if id(body) not in placed:
            placed[id(body)] = table_at + len(data)
            data += body + bytes(-len(body) % 4)
        entries += signature + struct.pack(">II", placed[id(body)], len(body))
    size = table_at + len(data)
    header = (struct.pack(">I", size) + bytes(4) + bytes([4, 0x30, 0, 0]) + b"mntrRGB XYZ " + bytes(12) + b"acsp"
              + bytes(28) + struct.pack(">3i", 63190, 65536, 54061))
    header += bytes(128 - len(header))
    return header + struct.pack(">I", len(tags)) + entries + data


def floats(values):
    return struct.pack(">%df" % len(values), *values)


def matrix_element():
    """A 'matf' element: the identity on three channels, no offsets."""
    return b"matf" + bytes(4) + struct.pack(">HH", 3, 3) + floats([1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0])


def curve_set_element(segments):
    """A 'cvst' element whose three channels name one curve of `segments` formula segments,
    each the identity (Y = (1 X + 0)^1 + 0), all but the first beyond the breakpoint 1, so that
    the engine looks through every segment to place a value of 0 to 1."""
    breakpoints = floats([1.0] * (segments - 1))
    segment = b"parf" + bytes(4) + struct.pack(">HH", 0, 0) + floats([1, 1, 0, 0])
    curve = b"curf" + bytes(4) + struct.pack(">HH", segments, 0) + breakpoints + segment * segments
    return b"cvst" + bytes(4) + struct.pack(">HH", 3, 3) + struct.pack(">II", 36, len(curve)) * 3 + curve


def grid_element(points, outputs, with_data=True):
    """A 'clut' element of three inputs, `points` a side, with its data of zeros or none."""
    data = bytes(4 * points ** 3 * outputs) if with_data else b""
    return b"clut" + bytes(4) + struct.pack(">HH", 3, outputs) + bytes([points] * 3 + [0] * 13) + data


def multi_process_elements(bodies, entries):
    """An 'mpet' tag of three channels whose position table lists `entries`, each an index
    into `bodies`, which follow it each once."""
    data_at = 16 + 8 * len(entries)
    offsets, data = [], b""
    for body in bodies:
        offsets.append(data_at + len(data))
        data += body + bytes(-len(body) % 4)
    table = b"".join(struct.pack(">II", offsets[i], len(bodies[i])) for i in entries)
    return b"mpet" + bytes(4) + struct.pack(">HHI", 3, 3, len(entries)) + table + data


def icc_profile_of_pipeline(bodies, entries):
    """A display profile whose D2B0 and D2B1 name one float pipeline (the colour engine reads
    it in place of any other table of the device to the connection space)."""
    pipeline = multi_process_elements(bodies, entries)
    white = b"XYZ " + bytes(4) + struct.pack(">3i", 63190, 65536, 54061)
    return icc_display_profile([(b"wtpt", white), (b"D2B0", pipeline), (b"D2B1", pipeline)])


def icc_profile_of_grid_past_its_table():
    """A display profile whose A2B0 'mAB ' table holds its header alone and names a grid of
    255 x 255 x 255 points and three 16-bit outputs just past its tag, with no data: the colour
    engine reads the grid where the offset leads, past the tag, and makes room for it first."""
    header = b"mAB " + bytes(4) + bytes([3, 3, 0, 0]) + struct.pack(">5I", 0, 0, 0, 32, 0)
    grid = bytes([255, 255, 255] + [0] * 13) + bytes([2, 0, 0, 0])
    return icc_display_profile([(b"A2B0", header)]) + grid


def png_with_icc_profile(profile):
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"iCCP", b"icc\0\0" + zlib.compress(profile, 9))
            + png_chunk(b"IDAT", zlib.compress(b"\0\x80\x80\x80")) + png_chunk(b"IEND", b""))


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
    "avif_small.avif": avif_small,
    "avif_4096_items_61400_references.avif": lambda: avif_items_and_references(4096, 61400),
    "avif_4093_tone_maps_64_alternative_groups.avif": lambda: avif_tone_maps(4093, 64, 45000),
    "avif_grid_4032_tiles.avif": lambda: avif_grid_of_tile_items(63, 64, 0),
    "avif_grid_4032_tiles_37000_auxiliary_references.avif": lambda: avif_grid_of_tile_items(63, 64, 37000),
    "avif_grid_4096_tiles.avif": lambda: avif_grid_of_one_tile_item(64, 1, len(GRAY_64_AV1)),
    "avif_grid_4096_tiles_of_16_mib.avif": lambda: avif_grid_of_one_tile_item(64, 16, 1 << 20),
    "avif_grid_2880_tile_items_of_16_extents.avif":
        lambda: avif_grid_of_tile_items(45, 64, 0, 16, padded_picture(1 << 20)),
    "avif_grid_2880_tile_items_of_16_mib.avif": lambda: avif_grid_of_tile_items(45, 64, 0, 1, padded_picture(16 << 20)),
    "avif_grid_2880_tiles_of_1_mib_av1c.avif":
        lambda: avif_grid_of_tile_items(45, 64, 0, config_obus=padding_obu((1 << 20) - 5)),
    "avif_grid_2880_tiles_of_64_sequence_headers_in_av1c.avif":
        lambda: avif_grid_of_tile_items(45, 64, 0, config_obus=GRAY_64_SEQUENCE_HEADER * 64),
    "avif_grid_2880_tiles_of_65536_obus_in_av1c.avif":
        lambda: avif_grid_of_tile_items(45, 64, 0, config_obus=GRAY_64_SEQUENCE_HEADER + EMPTY_PADDING_OBU * 65535),
    "avif_grid_2880_tiles_sharing_4000_sequence_headers.avif":
        lambda: avif_grid_of_tile_items(45, 64, 0, tile=picture_with_sequence_headers([GRAY_64_SEQUENCE_HEADER] * 4000)),
    "avif_65534_distinct_sequence_headers.avif":
        lambda: avif_of_picture(picture_with_sequence_headers(distinct_sequence_headers(65534))),
    "avif_grid_2880_tiles_of_13_auxiliary_items_of_255_properties.avif":
        lambda: avif_grid_of_tile_items_with_auxiliary_items(45, 64, 13, 255),
    "avif_grid_2880_tiles_sharing_16_mib_auxc.avif":
        lambda: avif_grid_of_tile_items(45, 64, 0, tile_properties=[auxiliary_type(16 << 20)]),
    "avif_32700_exif_references.avif": lambda: avif_exif_references(32700, 1000, 1000),
    "avif_4000_exif_items_of_65003_entries.avif": lambda: avif_exif_items(4000, 65000, 1000),
    "avif_16700_unreadable_xmp_references.avif": lambda: avif_unreadable_xmp_references(16700, 32000),
    "exr_channels_50000.exr": lambda: exr_with_channels(50000),
    "png_icc_100000_tags.png": lambda: png_with_icc_profile(icc_profile_of_shared_tags(100000)),
    "png_icc_1390000_tags.png": lambda: png_with_icc_profile(icc_profile_of_shared_tags(1390000)),
    "png_icc_pipeline_1_matrix.png": lambda: png_with_icc_profile(icc_profile_of_pipeline([matrix_element()], [0])),
    "png_icc_pipeline_20000_entries_of_one_matrix.png":
        lambda: png_with_icc_profile(icc_profile_of_pipeline([matrix_element()], [0] * 20000)),
    "png_icc_pipeline_100000_entries_of_one_matrix.png":
        lambda: png_with_icc_profile(icc_profile_of_pipeline([matrix_element()], [0] * 100000)),
    "png_icc_pipeline_10000_matrices.png":
        lambda: png_with_icc_profile(icc_profile_of_pipeline([matrix_element()] * 10000, range(10000))),
    "png_icc_pipeline_curves_of_65535_segments.png":
        lambda: png_with_icc_profile(icc_profile_of_pipeline([curve_set_element(65535)], [0])),
    "png_icc_pipeline_8_entries_of_curves_of_65535_segments.png":
        lambda: png_with_icc_profile(icc_profile_of_pipeline([curve_set_element(65535)], [0] * 8)),
    "png_icc_pipeline_grid_of_255_cubed_7_outputs_without_data.png":
        lambda: png_with_icc_profile(icc_profile_of_pipeline([grid_element(255, 7, False)], [0])),
    "png_icc_pipeline_32_entries_of_a_grid_of_100_cubed.png":
        lambda: png_with_icc_profile(icc_profile_of_pipeline([grid_element(100, 3)], [0] * 32)),
    "png_icc_table_grid_past_its_tag.png": lambda: png_with_icc_profile(icc_profile_of_grid_past_its_table()),
    "heic_slices_small.heic": lambda: hevc_writer.dependent_segments_heic(0, 0),
    "heic_entry_points_8000000.heic": lambda: hevc_writer.dependent_segments_heic(8000000, 0),
    "heic_dependent_segments_8000.heic": lambda: hevc_writer.dependent_segments_heic(4000000, 8000),
    "heic_grid_4032_tiles.heic": lambda: heic_grid(63, 64, 0),
    "heic_grid_4032_tiles_of_1_mib_hvcc.heic": lambda: heic_grid(63, 64, 1 << 20),
    "hevc_slices_small.hevc": lambda: hevc_writer.annexb(hevc_writer.dependent_segments(0, 0)),
    "hevc_entry_points_8000000.hevc": lambda: hevc_writer.annexb(hevc_writer.dependent_segments(8000000, 0)),
    "hevc_dependent_segments_8000.hevc": lambda: hevc_writer.annexb(hevc_writer.dependent_segments(4000000, 8000)),
    "avif_grids_nested_7_deep.avif": lambda: avif_grids_nested(7),
    "avif_grid_of_256_grids_cropping_one_picture.avif": lambda: avif_grid_of_cropping_grids(16),
    "avif_frame_with_grain.avif": lambda: avif_frame_with_grain(1),
    "avif_frame_with_grain_shown_16_times.avif": lambda: avif_frame_with_grain(16),
    "avif_frame_with_grain_shown_1000_times.avif": lambda: avif_frame_with_grain(1000),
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
