"""Writes the boxes of HEIF and AVIF files, Python's standard library only, for the hostile
photos of tools/make_hostile_files.py and the HEIF files of tools/hevc_writer.py."""

import struct


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def full_box(kind, payload, version=0, flags=0):
    return box(kind, struct.pack(">I", version << 24 | flags) + payload)


def file_type(major, compatible):
    return box(b"ftyp", major + b"\0\0\0\0" + b"".join(compatible))


AVIF_FILE_TYPE = file_type(b"avif", [b"avif", b"mif1", b"miaf"])
HEIC_FILE_TYPE = file_type(b"heic", [b"mif1", b"heic"])


def ispe(width, height):
    return full_box(b"ispe", struct.pack(">II", width, height))


def infe(item_id, kind, hidden):
    content_type = b"application/rdf+xml\0" if kind == b"mime" else b""
    return full_box(b"infe", struct.pack(">HH", item_id, 0) + kind + b"\0" + content_type, 2, int(hidden))


def iref(references):
    """(type, from id, to ids) each."""
    return full_box(b"iref", b"".join(
        box(kind, struct.pack(">HH", from_id, len(to_ids)) + struct.pack(f">{len(to_ids)}H", *to_ids))
        for kind, from_id, to_ids in references))


def ipma(associations):
    """(item id, [(1-based property index, essential)]) each."""
    return full_box(b"ipma", struct.pack(">I", len(associations)) + b"".join(
        struct.pack(">HB", item_id, len(indices)) + bytes(index | essential << 7 for index, essential in indices)
        for item_id, indices in associations))


def heif_file(items, properties, associations, references=(), more_meta=b"", ftyp=AVIF_FILE_TYPE):
    """A file whose primary item is item 1. items: (id, type, hidden, extents) with extents
    [(offset, length)] into `data`, an mdat payload that starts after the meta box."""
    def file(data_at):
        locations = [(item_id, extents) for item_id, _, _, extents in items if extents]
        iloc = full_box(b"iloc", b"\x44\0" + struct.pack(">H", len(locations)) + b"".join(
            struct.pack(">HHH", item_id, 0, len(extents))
            + b"".join(struct.pack(">II", data_at + offset, length) for offset, length in extents)
            for item_id, extents in locations))
        iinf = full_box(b"iinf", struct.pack(">H", len(items)) + b"".join(
            infe(item_id, kind, hidden) for item_id, kind, hidden, _ in items))
        meta = full_box(b"meta", full_box(b"hdlr", b"\0" * 4 + b"pict" + b"\0" * 13) + full_box(b"pitm", b"\0\1")
                        + iloc + iinf + iref(references)
                        + box(b"iprp", box(b"ipco", b"".join(properties)) + ipma(associations)) + more_meta)
        return ftyp + meta
    head = file(0)
    return file(len(head) + 8)


def with_data(file, data):
    return file + box(b"mdat", data)
