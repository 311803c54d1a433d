#!/usr/bin/env python3
"""Draws the sample data's ground tiles of the surfaces other than plain
ground: six 2048 x 2048 pictures per surface ("<prefix>map_tile_<i>.png"),
each of one colour that alternates from tile to tile as the plain ground's
checker does. One colour a tile keeps the files small and lets the software
GPU fill the ground as fast as the plain ground's.

    scripts/make_surface_tiles.py [OUTPUT_FOLDER]   (default data/textures/surfaces)
"""
import os
import struct
import sys
import zlib

SIDE = 2048
TILES = 6

# prefix: (colour of the even tiles, colour of the odd tiles), RGB
SURFACES = {
    "crystals_": ((0x4a, 0x46, 0x5c), (0x54, 0x50, 0x68)),
    "winter_": ((0x6c, 0x80, 0x92), (0x62, 0x76, 0x88)),
}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(colour):
    """A one-bit palette PNG of one colour. Its palette entry has an opaque
    alpha (tRNS): the loader then makes an RGBA texture, which the GPU takes
    as it is, where a plain palette picture becomes RGB, which it converts
    on every load."""
    header = struct.pack(">IIBBBBB", SIDE, SIDE, 1, 3, 0, 0, 0)
    raw = (b"\x00" + bytes(SIDE // 8)) * SIDE
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", bytes(colour)) +
            chunk(b"tRNS", b"\xff") + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "textures",
                                                             "surfaces")
    os.makedirs(out, exist_ok=True)
    for prefix, colours in SURFACES.items():
        for i in range(TILES):
            path = os.path.join(out, "%smap_tile_%d.png" % (prefix, i))
            data = png(colours[i % 2])
            # Whole or not at all: written aside, then renamed.
            with open(path + ".tmp", "wb") as f:
                f.write(data)
            os.replace(path + ".tmp", path)
            print(path, len(data), "bytes")


if __name__ == "__main__":
    main()
