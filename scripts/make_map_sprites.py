#!/usr/bin/env python3
"""Draws the sample data's map pictures into one atlas: a picture per
building type, garbage, decoration, battle unit, hero and shot, the
towers' turrets in their eight directions and the effects scene's rocket,
grenade, marker and spark. Every picture is made here from
plain shapes (blocks, discs, bars) and a small built-in letter set: a
building is a block over its footprint's diamond, coloured by its family
(resources, towers, army, walls), with a shape on its roof and a short
label; a unit is a disc with a nose that points along the picture's +x
axis (the game turns the sprite); a shot is a bright ring.

    scripts/make_map_sprites.py [OUTPUT_FOLDER]   (default data/textures)

writes "map_sprites.png" and its frame list "map_sprites.plist". The same
bytes come out on every run: the drawing does its arithmetic, floating
point included, in one fixed order.
"""
import math
import os
import struct
import sys
import zlib

ATLAS = "map_sprites"
ATLAS_WIDTH = 1024
# Pictures are drawn at this many times their size and averaged down.
SUPER = 2

# ---- Letters: 5 x 7 cells, "#" drawn.
GLYPHS = {
    "A": [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "B": ["#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "],
    "C": [" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"],
    "D": ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    "E": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    "F": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "],
    "G": [" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ### "],
    "H": ["#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "I": ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"],
    "J": ["  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "],
    "K": ["#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"],
    "L": ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    "M": ["#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"],
    "N": ["#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"],
    "O": [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "P": ["#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "],
    "Q": [" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"],
    "R": ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    "S": [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    "T": ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    "U": ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "V": ["#   #", "#   #", "#   #", "#   #", " # # ", " # # ", "  #  "],
    "W": ["#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"],
    "X": ["#   #", " # # ", "  #  ", "  #  ", "  #  ", " # # ", "#   #"],
    "Y": ["#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    "Z": ["#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"],
    "0": [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    "1": ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "2": [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    "3": ["#### ", "    #", "    #", " ### ", "    #", "    #", "#### "],
    "4": ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    "5": ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    "6": [" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "],
    "7": ["#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "],
    "8": [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    "9": [" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "],
    "-": ["     ", "     ", "     ", " ### ", "     ", "     ", "     "],
    "+": ["     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "],
    "?": [" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "],
}


def rgb(value, alpha=255):
    return ((value >> 16) & 255, (value >> 8) & 255, value & 255, alpha)


def scaled(colour, k):
    """The colour's red, green and blue times k/16, kept within a byte."""
    return tuple(min(255, c * k // 16) for c in colour[:3]) + (colour[3],)


class Canvas:
    """RGBA pixels; shapes are drawn with "over" blending of opaque or
    half-opaque colours, coordinates in the canvas' pixels."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.px = bytearray(width * height * 4)

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            i = (y * self.width + x) * 4
            a = colour[3]
            if a == 255:
                self.px[i:i + 4] = bytes(colour)
                return
            under = self.px[i + 3]
            out = a + under * (255 - a) // 255
            if out == 0:
                return
            for c in range(3):
                self.px[i + c] = (colour[c] * a + self.px[i + c] * under * (255 - a) // 255) // out
            self.px[i + 3] = out

    def span(self, y, x0, x1, colour):
        for x in range(max(0, x0), min(self.width, x1)):
            self.put(x, y, colour)

    def polygon(self, points, colour):
        """Fills the pixels whose centres lie inside (even-odd rule)."""
        ys = [p[1] for p in points]
        top = max(0, int(math.floor(min(ys))))
        bottom = min(self.height, int(math.ceil(max(ys))) + 1)
        n = len(points)
        for y in range(top, bottom):
            cy = y + 0.5
            xs = []
            for i in range(n):
                (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
                if (ay <= cy) != (by <= cy):
                    xs.append(ax + (cy - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                self.span(y, int(math.ceil(xs[i] - 0.5)), int(math.ceil(xs[i + 1] - 0.5)), colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        top = max(0, int(math.floor(cy - ry)))
        bottom = min(self.height, int(math.ceil(cy + ry)) + 1)
        for y in range(top, bottom):
            dy = (y + 0.5 - cy) / ry
            if dy * dy >= 1:
                continue
            half = rx * math.sqrt(1 - dy * dy)
            self.span(y, int(math.ceil(cx - half - 0.5)), int(math.ceil(cx + half - 0.5)), colour)

    def rect(self, x, y, w, h, colour):
        self.polygon([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], colour)

    def line(self, ax, ay, bx, by, width, colour):
        dx, dy = bx - ax, by - ay
        length = math.hypot(dx, dy) or 1
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(ax + nx, ay + ny), (bx + nx, by + ny), (bx - nx, by - ny), (ax - nx, ay - ny)], colour)

    def text(self, cx, cy, label, cell, colour, outline):
        """The label centred on (cx, cy), each letter cell a square of
        `cell` pixels, over a dark outline one cell wide."""
        width = len(label) * 6 * cell - cell
        x0 = int(cx - width / 2)
        y0 = int(cy - 7 * cell / 2)
        for pass_colour, grow in ((outline, cell), (colour, 0)):
            for k, ch in enumerate(label):
                glyph = GLYPHS.get(ch)
                if glyph is None:
                    continue
                for gy, row in enumerate(glyph):
                    for gx, mark in enumerate(row):
                        if mark == "#":
                            x = x0 + (k * 6 + gx) * cell
                            y = y0 + gy * cell
                            self.rect(x - grow, y - grow, cell + 2 * grow, cell + 2 * grow, pass_colour)

    def reduced(self, factor):
        """The canvas averaged down by `factor` on each side, colours
        weighted by their alpha."""
        out = Canvas(self.width // factor, self.height // factor)
        n = factor * factor
        for y in range(out.height):
            for x in range(out.width):
                r = g = b = a = 0
                for sy in range(factor):
                    row = ((y * factor + sy) * self.width + x * factor) * 4
                    for sx in range(factor):
                        i = row + sx * 4
                        pa = self.px[i + 3]
                        r += self.px[i] * pa
                        g += self.px[i + 1] * pa
                        b += self.px[i + 2] * pa
                        a += pa
                o = (y * out.width + x) * 4
                if a:
                    out.px[o:o + 4] = bytes((r // a, g // a, b // a, a // n))
        return out


DARK = (16, 16, 24, 255)
WHITE = (250, 250, 250, 255)
SHADOW = (0, 0, 0, 90)

# ---- Buildings: a block over the footprint's diamond.
# The diamond's height over its width, as the map's cells are drawn.
DIAMOND = 20.503145 / 35.4717


def block(c, w, colour, height, inset=0.0):
    """An iso block standing on the frame's footprint diamond (the frame's
    width, its bottom at the frame's bottom), `inset` of the width kept
    free around it; its top face is lifted by `height` pixels. Answers the
    top face's centre."""
    h = c.height
    dw = w * (1 - 2 * inset)
    dh = dw * DIAMOND
    cx = w / 2
    cy = h - w * DIAMOND / 2
    left, right = (cx - dw / 2, cy), (cx + dw / 2, cy)
    top, bottom = (cx, cy - dh / 2), (cx, cy + dh / 2)
    up = lambda p: (p[0], p[1] - height)
    # Ground shadow, then the two side faces and the roof.
    c.polygon([(left[0] - 2, left[1] + 2), (bottom[0], bottom[1] + 3), (right[0] + 2, right[1] + 2),
               (top[0], top[1] + 2)], SHADOW)
    c.polygon([left, bottom, up(bottom), up(left)], scaled(colour, 10))
    c.polygon([bottom, right, up(right), up(bottom)], scaled(colour, 13))
    c.polygon([up(left), up(top), up(right), up(bottom)], colour)
    # Edges a shade darker, so neighbouring blocks stay apart.
    edge = scaled(colour, 6)
    for a, b in ((left, bottom), (bottom, right), (up(left), up(top)), (up(top), up(right)),
                 (up(right), up(bottom)), (up(bottom), up(left)), (bottom, up(bottom))):
        c.line(a[0], a[1], b[0], b[1], max(1.5, w / 96), edge)
    return cx, cy - height, dw, dh


def roof_tower(c, w, colour, top):
    cx, cy, dw, dh = top
    r = dw * 0.22
    c.ellipse(cx, cy + r * 0.3, r * 1.1, r * 0.6, scaled(colour, 7))
    c.rect(cx - r * 0.8, cy - r * 0.9, r * 1.6, r * 1.2, scaled(colour, 11))
    c.ellipse(cx, cy - r * 0.9, r * 0.8, r * 0.45, scaled(colour, 18))
    c.line(cx, cy - r * 0.9, cx + r * 2.2, cy - r * 1.9, r * 0.35, DARK)


def roof_hq(c, w, colour, top):
    cx, cy, dw, dh = top
    r = dw * 0.2
    c.ellipse(cx, cy, r * 1.3, r * 0.8, scaled(colour, 20))
    c.line(cx, cy, cx, cy - r * 2.2, r * 0.18, DARK)
    c.polygon([(cx, cy - r * 2.2), (cx + r * 1.1, cy - r * 1.9), (cx, cy - r * 1.6)], (230, 40, 40, 255))


def roof_mine(c, w, colour, top):
    cx, cy, dw, dh = top
    r = dw * 0.22
    c.line(cx - r, cy + r * 0.3, cx, cy - r * 1.8, r * 0.25, DARK)
    c.line(cx + r, cy + r * 0.3, cx, cy - r * 1.8, r * 0.25, DARK)
    c.polygon([(cx - r * 0.3, cy - r * 0.6), (cx + r * 0.3, cy - r * 0.6), (cx, cy + r * 0.4)], scaled(colour, 20))


def roof_generator(c, w, colour, top):
    cx, cy, dw, dh = top
    r = dw * 0.2
    c.polygon([(cx + r * 0.3, cy - r * 1.6), (cx - r * 0.6, cy - r * 0.1), (cx, cy - r * 0.1),
               (cx - r * 0.3, cy + r * 1.0), (cx + r * 0.6, cy - r * 0.5), (cx, cy - r * 0.5)], (255, 240, 80, 255))


def roof_storage(c, w, colour, top):
    cx, cy, dw, dh = top
    r = dw * 0.18
    for ox in (-r * 1.1, r * 1.1):
        c.rect(cx + ox - r * 0.8, cy - r * 1.2, r * 1.6, r * 1.2, scaled(colour, 12))
        c.ellipse(cx + ox, cy, r * 0.8, r * 0.4, scaled(colour, 12))
        c.ellipse(cx + ox, cy - r * 1.2, r * 0.8, r * 0.4, scaled(colour, 20))


def roof_factory(c, w, colour, top):
    cx, cy, dw, dh = top
    r = dw * 0.12
    for ox in (-r * 1.5, r * 0.5):
        c.rect(cx + ox, cy - r * 3, r, r * 3, scaled(colour, 8))
        c.rect(cx + ox, cy - r * 3, r, r * 0.5, DARK)


def roof_dome(c, w, colour, top):
    cx, cy, dw, dh = top
    r = dw * 0.22
    c.ellipse(cx, cy - r * 0.2, r * 1.2, r, scaled(colour, 20))
    c.ellipse(cx - r * 0.4, cy - r * 0.6, r * 0.3, r * 0.2, (255, 255, 255, 160))


def roof_pad(c, w, colour, top):
    cx, cy, dw, dh = top
    c.ellipse(cx, cy, dw * 0.3, dh * 0.3, WHITE)
    c.ellipse(cx, cy, dw * 0.24, dh * 0.24, scaled(colour, 8))


def roof_none(c, w, colour, top):
    pass


# shape: (block height over the width, inset, roof)
SHAPES = {
    "hq": (0.38, 0.04, roof_hq),
    "mine": (0.16, 0.08, roof_mine),
    "generator": (0.2, 0.08, roof_generator),
    "storage": (0.14, 0.06, roof_storage),
    "tower": (0.12, 0.12, roof_tower),
    "factory": (0.24, 0.05, roof_factory),
    "lab": (0.2, 0.06, roof_dome),
    "pad": (0.05, 0.04, roof_pad),
    "wall": (0.22, 0.02, roof_none),
    "platform": (0.03, 0.0, roof_none),
}

# Families' colours: resources blue (titan) and yellow (energy), towers red
# and orange, army green, science violet, the walls grey.
TITAN, ENERGY, TOWER, ARMY, SCIENCE, STONE = 0x3c8ce0, 0xe0b830, 0xd04830, 0x40a050, 0x9060d0, 0x8a8a96

# name: (shape, colour, label)
GROUND_BUILDINGS = {
    "headquarters": ("hq", 0xe8e0d0, "HQ"),
    "corporate_hq": ("hq", 0xc0a0e0, "CHQ"),
    "dron_pod": ("pad", ARMY, "POD"),
    "titan_mine": ("mine", TITAN, "TM"),
    "energy_generator": ("generator", ENERGY, "EG"),
    "titan_storage": ("storage", TITAN, "TS"),
    "energy_storage": ("storage", ENERGY, "ES"),
    "atomic_cavalry": ("factory", ARMY, "CAV"),
    "shell_squadron": ("factory", ARMY, "SQD"),
    "command_center": ("hq", ARMY, "CC"),
    "star_port": ("pad", 0x50b0b0, "PORT"),
    "academy": ("lab", ARMY, "ACA"),
    "machine_shop": ("factory", 0x70a060, "SHOP"),
    "heavy_vehicle_factory": ("factory", 0x608050, "HVF"),
    "science_facility": ("lab", SCIENCE, "SCI"),
    "experimental_lab": ("lab", 0xb070c0, "LAB"),
    "gattling_tower": ("tower", TOWER, "GAT"),
    "rocket_launcher": ("tower", 0xe07020, "RKT"),
    "multi_rocket": ("tower", 0xc06040, "MRL"),
    "anti_aircraft_tower": ("tower", 0xe09050, "AA"),
    "tesla_tower": ("tower", 0x50a0f0, "TES"),
    "plasma_tower": ("tower", 0xd050a0, "PLS"),
    "amplifying_tower": ("tower", 0xc0c060, "AMP"),
    "wall": ("wall", STONE, ""),
    "tech_force_zeta": ("lab", 0x6080c0, "ZETA"),
    "helipad": ("pad", 0x609070, "HELI"),
    "tech_facility": ("lab", 0x7070b0, "TECH"),
    "hero_pad": ("pad", 0xd0a040, "HERO"),
}
BUILDINGS = dict(GROUND_BUILDINGS)
for _name in ("titan_mine", "energy_generator", "gattling_tower", "rocket_launcher", "multi_rocket",
              "anti_aircraft_tower", "tesla_tower", "plasma_tower"):
    _shape, _colour, _label = GROUND_BUILDINGS[_name]
    # The antimatter kinds: the same shapes in a deeper colour.
    BUILDINGS["am_" + _name] = (_shape, (_colour >> 1) & 0x7f7f7f | 0x400040, _label)
SPACE = {
    "space_shuttle": ("pad", 0xc0c0e0, "SHTL"), "space_platform": ("platform", 0x505860, ""),
    "space_sb_headquarters": ("hq", 0xd05090, "HQ"),
    "space_sb_antimatter_storage": ("storage", 0xa040e0, "AS"),
    "space_sb_antimatter_generator_tt": ("generator", 0xe0e040, "AGT"),
    "space_sb_antimatter_generator_te": ("generator", 0x40e0e0, "AGE"),
    "space_sb_dron_pod": ("pad", 0x9060d0, "POD"), "space_sb_tech_facility": ("lab", 0x60a0f0, "TECH"),
    "space_sb_academy": ("lab", 0x7050b0, "ACA"), "space_sb_command_center": ("hq", 0xb06090, "CC"),
    "space_sb_heavy_vehicle_factory": ("factory", 0x806070, "HVF"),
    "space_sb_machine_shop": ("factory", 0x9080a0, "SHOP"), "space_sb_hero_pad": ("pad", 0xe080c0, "HERO"),
    "space_sb_anti_aircraft_tower": ("tower", 0x4060c0, "AA"),
    "space_sb_gattling_tower": ("tower", 0x3050a0, "GAT"), "space_sb_multi_rocket": ("tower", 0x5040b0, "MRL"),
    "space_sb_plasma_tower": ("tower", 0x6030d0, "PLS"), "space_sb_rocket_launcher": ("tower", 0x4030a0, "RKT"),
    "space_sb_tesla_tower": ("tower", 0x8040f0, "TES"), "space_sb_wall": ("wall", 0x707890, ""),
    "space_sb_amplifying_tower": ("tower", 0xc040f0, "AMP"),
}
BUILDINGS.update(SPACE)


def building(shape, colour, label, side):
    s = side * SUPER
    c = Canvas(s, s)
    height, inset, roof = SHAPES[shape]
    col = rgb(colour)
    top = block(c, s, col, s * height, inset)
    roof(c, s, col, top)
    if label:
        cell = max(1, s // (10 * max(3, len(label))))
        c.text(s / 2, s - s * DIAMOND / 2 + s * 0.02, label, cell, WHITE, DARK)
    return c.reduced(SUPER)


# ---- Garbage and decorations: things lying on the ground.
def ground_thing(kind, colour, label, side):
    s = side * SUPER
    c = Canvas(s, s)
    col = rgb(colour)
    cx, cy = s / 2, s - s * DIAMOND / 2
    # A dark patch of ground under it.
    c.ellipse(cx, cy, s * 0.46, s * DIAMOND * 0.42, (30, 30, 36, 150))
    r = s * 0.2
    if kind == "rock":
        c.polygon([(cx - r * 1.6, cy), (cx - r, cy - r * 1.3), (cx + r * 0.2, cy - r * 1.6), (cx + r * 1.5, cy - r * 0.6),
                   (cx + r * 1.3, cy + r * 0.5), (cx - r * 0.6, cy + r * 0.7)], col)
        c.polygon([(cx - r, cy - r * 1.3), (cx + r * 0.2, cy - r * 1.6), (cx + r * 0.3, cy - r * 0.5),
                   (cx - r * 0.7, cy - r * 0.3)], scaled(col, 22))
    elif kind == "wreck":
        c.polygon([(cx - r * 1.8, cy + r * 0.2), (cx + r * 1.4, cy - r * 0.9), (cx + r * 1.8, cy - r * 0.2),
                   (cx - r * 1.2, cy + r * 0.8)], col)
        c.line(cx - r * 0.4, cy - r * 0.2, cx + r * 0.2, cy - r * 1.6, r * 0.3, scaled(col, 8))
        c.line(cx + r * 0.5, cy - r * 0.4, cx + r * 1.4, cy - r * 1.4, r * 0.2, scaled(col, 8))
    elif kind == "tree":
        c.rect(cx - r * 0.15, cy - r * 0.8, r * 0.3, r * 0.9, (90, 60, 30, 255))
        c.polygon([(cx - r, cy - r * 0.6), (cx, cy - r * 2.4), (cx + r, cy - r * 0.6)], col)
    elif kind == "ghost":
        c.polygon([(cx - r * 1.4, cy), (cx, cy - r * 0.8), (cx + r * 1.4, cy), (cx, cy + r * 0.8)],
                  col[:3] + (110,))
        c.line(cx - r * 1.4, cy, cx, cy - r * 0.8, r * 0.12, col)
        c.line(cx, cy - r * 0.8, cx + r * 1.4, cy, r * 0.12, col)
    elif kind == "flag":
        c.line(cx - r * 0.6, cy, cx - r * 0.6, cy - r * 3.2, r * 0.16, (200, 200, 200, 255))
        stripes = [col, WHITE, scaled(col, 6)]
        for i, stripe in enumerate(stripes):
            y = cy - r * 3.2 + i * r * 0.5
            c.polygon([(cx - r * 0.55, y), (cx + r * 1.6, y + r * 0.2), (cx + r * 1.6, y + r * 0.7), (cx - r * 0.55, y + r * 0.5)],
                      stripe)
    elif kind == "idol":
        c.rect(cx - r * 0.6, cy - r * 2.2, r * 1.2, r * 2.4, col)
        c.rect(cx - r * 0.4, cy - r * 1.8, r * 0.25, r * 0.25, DARK)
        c.rect(cx + r * 0.15, cy - r * 1.8, r * 0.25, r * 0.25, DARK)
        c.rect(cx - r * 0.3, cy - r * 1.2, r * 0.6, r * 0.15, DARK)
    elif kind == "bones":
        for a in range(5):
            ang = a * 1.2566
            c.line(cx + math.cos(ang) * r * 0.3, cy + math.sin(ang) * r * 0.2, cx + math.cos(ang) * r * 1.5,
                   cy + math.sin(ang) * r * 0.8, r * 0.2, col)
        c.ellipse(cx, cy - r * 0.4, r * 0.6, r * 0.5, col)
    elif kind == "atom":
        for a in range(3):
            ang = a * 2.094
            c.line(cx, cy - r, cx + math.cos(ang) * r * 1.4, cy - r + math.sin(ang) * r * 1.4, r * 0.15, scaled(col, 8))
        for a in range(3):
            ang = a * 2.094
            c.ellipse(cx + math.cos(ang) * r * 1.4, cy - r + math.sin(ang) * r * 1.4, r * 0.35, r * 0.35, col)
        c.ellipse(cx, cy - r, r * 0.45, r * 0.45, scaled(col, 20))
    else:  # "ship"
        c.polygon([(cx - r * 2, cy), (cx + r * 1.2, cy - r * 1.2), (cx + r * 2.1, cy - r * 0.6), (cx - r * 0.8, cy + r * 0.6)],
                  col)
        c.ellipse(cx + r * 0.8, cy - r * 0.8, r * 0.5, r * 0.35, (120, 200, 240, 255))
    if label:
        cell = max(1, s // (8 * max(3, len(label))))
        c.text(cx, cy + s * 0.08, label, cell, WHITE, DARK)
    return c.reduced(SUPER)


# name: (kind, colour, label)
GARBAGE = {
    "asteroid1": ("rock", 0x607080, ""), "asteroid2": ("rock", 0x506878, ""), "satellite1": ("wreck", 0x90a8b8, ""),
    "satellite2": ("wreck", 0x80a0b0, ""), "satellite3": ("wreck", 0x80a0b0, ""), "ship1": ("ship", 0x7090b0, ""),
    "ship2": ("ship", 0x8070a0, ""), "ship3": ("ship", 0x708090, ""), "titan_wagon": ("wreck", 0x3c8ce0, ""),
    "radio_module": ("wreck", 0xa0a060, ""), "old_turret": ("wreck", 0xa06050, ""), "old_plasma": ("wreck", 0xa05090, ""),
    "old_tesla": ("wreck", 0x5090c0, ""), "old_generator": ("wreck", 0xc0a040, ""),
    "forest_little_1": ("tree", 0x2e8a3a, ""), "forest_little_2": ("tree", 0x3a9a40, ""),
    "forest_little_3": ("tree", 0x28803a, ""), "forest_big_1": ("tree", 0x1e7030, ""),
    "forest_big_2": ("tree", 0x2a7a30, ""), "forest_big_3": ("tree", 0x246a2a, ""),
    "phantom_army": ("ghost", 0x80e0a0, "?"), "phantom_rocket": ("ghost", 0xe0a080, "?"),
    "phantom_titan": ("ghost", 0x80b0f0, "?"), "phantom_energy": ("ghost", 0xe0e070, "?"),
    "phantom_hero_pad": ("ghost", 0xe0c080, "?"), "phantom_dron_pod": ("ghost", 0xc080c0, "?"),
}
FLAGS = {
    "aus": 0x2040a0, "blr": 0xc03030, "bra": 0x30a040, "can": 0xd03030, "deu": 0xe0b020, "dnk": 0xc02030,
    "fra": 0x2050c0, "gbr": 0x203080, "idn": 0xd02020, "ind": 0xe08020, "jpn": 0xd02040, "kaz": 0x30a0d0,
    "kor": 0x3040a0, "mys": 0x2030a0, "rus": 0x2040d0, "sgp": 0xd03030, "swe": 0x3070c0, "ukr": 0x3070d0,
    "usa": 0xc03030, "vnm": 0xd02020,
}
DECORATIONS = {"dec_ancient_idol_%d" % i: ("idol", 0x40b0a0 + 0x101000 * i, "") for i in range(1, 6)}
DECORATIONS.update({"dec_bones": ("bones", 0xe0e0d8, ""), "dec_atomium": ("atom", 0x60c0e0, ""),
                    "dec_old_spaceship": ("ship", 0x8090a0, "")})
DECORATIONS.update({"flag_" + code: ("flag", colour, code.upper()) for code, colour in FLAGS.items()})
# Garbage lies on a dark decal; a decoration stands on its patch.
DECAL = 0x203040


def decal(side):
    s = side * SUPER
    c = Canvas(s, s // 2)
    c.ellipse(s / 2, s / 4, s * 0.48, s * 0.22, rgb(DECAL, 190))
    c.ellipse(s / 2, s / 4, s * 0.34, s * 0.14, rgb(0x182430, 200))
    return c.reduced(SUPER)


# ---- Battle: units look along +x; heroes are larger, starred.
def unit(colour, label, side, hero=False, flying=False):
    s = side * SUPER
    c = Canvas(s, s)
    col = rgb(colour)
    cx = cy = s / 2
    r = s * 0.3
    c.ellipse(cx + s * 0.04, cy + s * 0.06, r, r, (0, 0, 0, 100))
    if flying:
        c.line(cx - r * 1.3, cy - r * 1.3, cx + r * 1.3, cy + r * 1.3, r * 0.25, DARK)
        c.line(cx - r * 1.3, cy + r * 1.3, cx + r * 1.3, cy - r * 1.3, r * 0.25, DARK)
    if hero:
        points = []
        for k in range(10):
            rad = r * (1.25 if k % 2 == 0 else 0.8)
            ang = k * math.pi / 5
            points.append((cx + rad * math.cos(ang), cy + rad * math.sin(ang)))
        c.polygon(points, DARK)
        c.polygon([(cx + (px - cx) * 0.85, cy + (py - cy) * 0.85) for px, py in points], col)
    else:
        c.ellipse(cx, cy, r + s * 0.04, r + s * 0.04, DARK)
        c.ellipse(cx, cy, r, r, col)
    # The nose: where the unit looks.
    c.polygon([(cx + r * 1.55, cy), (cx + r * 0.55, cy - r * 0.55), (cx + r * 0.55, cy + r * 0.55)], WHITE)
    c.polygon([(cx + r * 1.35, cy), (cx + r * 0.7, cy - r * 0.35), (cx + r * 0.7, cy + r * 0.35)], DARK)
    if label:
        cell = max(1, s // 16)
        c.text(cx - r * 0.15, cy, label, cell, WHITE, DARK)
    return c.reduced(SUPER)


UNITS = {
    "unit_marine": (0x40c0ff, "M", False), "unit_rider": (0x40ffa0, "R", False),
    "unit_robomine": (0xff6040, "B", False), "unit_helicopter": (0xffc040, "H", True),
    "unit_other": (0xc0c0c0, "U", False), "unit_drone": (0xe0e0ff, "D", True),
}
HEROES = {"hero_tank": (0x4070ff, "T"), "hero_killer": (0xe03030, "K"), "hero_healer": (0x40e060, "+")}


def shot(colour, side, bolt=False):
    s = side * SUPER
    c = Canvas(s, s)
    col = rgb(colour)
    cx = cy = s / 2
    if bolt:
        c.polygon([(cx + s * 0.1, 0), (cx - s * 0.3, cy + s * 0.05), (cx, cy + s * 0.05), (cx - s * 0.1, s),
                   (cx + s * 0.3, cy - s * 0.05), (cx, cy - s * 0.05)], col)
        return c.reduced(SUPER)
    c.ellipse(cx, cy, s * 0.48, s * 0.48, DARK)
    c.ellipse(cx, cy, s * 0.38, s * 0.38, col)
    c.ellipse(cx, cy, s * 0.18, s * 0.18, WHITE)
    return c.reduced(SUPER)


# ---- Turrets: a barrel toward one of eight directions; frame 2 fires.
TURRET = 40
# The name's direction n turns the barrel to -180 + (n - 1) * 45 degrees.
def turret(level, direction, frame, side):
    s = side * SUPER
    c = Canvas(s, s)
    cx, cy = s / 2, s * 0.6
    base = rgb(0x9aa0a8 if level == 1 else 0xc8b060)
    c.ellipse(cx, cy, s * 0.3, s * 0.18, DARK)
    c.ellipse(cx, cy - s * 0.02, s * 0.26, s * 0.15, base)
    if direction is not None:
        ang = math.radians(-180 + (direction - 1) * 45)
        recoil = 0.08 * (frame == 2)
        length = s * (0.44 - recoil)
        ex, ey = cx + math.cos(ang) * length, cy - s * 0.06 + math.sin(ang) * length * 0.75
        c.line(cx, cy - s * 0.06, ex, ey, s * 0.12, DARK)
        c.line(cx, cy - s * 0.06, ex, ey, s * 0.07, scaled(base, 20))
        if frame == 2:
            c.ellipse(ex, ey, s * 0.09, s * 0.09, (255, 220, 80, 255))
    else:
        # A fixed turret: a mast whose light grows with the frame.
        c.rect(cx - s * 0.05, cy - s * 0.4, s * 0.1, s * 0.38, scaled(base, 10))
        c.ellipse(cx, cy - s * 0.42, s * (0.08 + 0.03 * frame), s * (0.08 + 0.03 * frame), (120, 200, 255, 255))
    c.ellipse(cx, cy - s * 0.06, s * 0.1, s * 0.07, scaled(base, 7))
    return c.reduced(SUPER)


def turret_shadow(side):
    s = side * SUPER
    c = Canvas(s, s // 2)
    c.ellipse(s / 2, s / 4, s * 0.45, s * 0.2, (0, 0, 0, 100))
    return c.reduced(SUPER)


# ---- Effects: a rocket along +x whose flame flickers over three frames, a
# grenade, a marker that points down at what it marks, a spark.
def rocket(frame):
    w, h = 128 * SUPER, 32 * SUPER
    c = Canvas(w, h)
    cy = h / 2
    flame = w * (0.22 + 0.06 * frame)
    c.polygon([(w * 0.3, cy - h * 0.22), (w * 0.3 - flame, cy), (w * 0.3, cy + h * 0.22)], (255, 140, 30, 230))
    c.polygon([(w * 0.3, cy - h * 0.12), (w * 0.3 - flame * 0.6, cy), (w * 0.3, cy + h * 0.12)], (255, 240, 140, 255))
    c.rect(w * 0.3, cy - h * 0.2, w * 0.5, h * 0.4, DARK)
    c.rect(w * 0.31, cy - h * 0.15, w * 0.48, h * 0.3, (210, 210, 220, 255))
    c.polygon([(w * 0.79, cy - h * 0.2), (w * 0.97, cy), (w * 0.79, cy + h * 0.2)], (220, 50, 40, 255))
    c.polygon([(w * 0.32, cy - h * 0.2), (w * 0.42, cy - h * 0.2), (w * 0.3, cy - h * 0.48)], (220, 50, 40, 255))
    c.polygon([(w * 0.32, cy + h * 0.2), (w * 0.42, cy + h * 0.2), (w * 0.3, cy + h * 0.48)], (220, 50, 40, 255))
    return c.reduced(SUPER)


def grenade():
    s = 64 * SUPER
    c = Canvas(s, s)
    c.ellipse(s / 2, s / 2, s * 0.34, s * 0.34, DARK)
    c.ellipse(s / 2, s / 2, s * 0.3, s * 0.3, (90, 120, 60, 255))
    c.rect(s * 0.2, s * 0.45, s * 0.6, s * 0.1, DARK)
    c.ellipse(s * 0.42, s * 0.38, s * 0.08, s * 0.06, (200, 230, 170, 200))
    c.line(s * 0.6, s * 0.22, s * 0.72, s * 0.1, s * 0.05, (255, 200, 60, 255))
    return c.reduced(SUPER)


def marker():
    s = 64 * SUPER
    c = Canvas(s, s)
    pin = [(s * 0.2, s * 0.1), (s * 0.8, s * 0.1), (s * 0.8, s * 0.45), (s * 0.5, s * 0.9), (s * 0.2, s * 0.45)]
    c.polygon(pin, DARK)
    c.polygon([(s * 0.26, s * 0.15), (s * 0.74, s * 0.15), (s * 0.74, s * 0.43), (s * 0.5, s * 0.8), (s * 0.26, s * 0.43)],
              (255, 230, 60, 255))
    c.ellipse(s * 0.5, s * 0.32, s * 0.1, s * 0.1, DARK)
    return c.reduced(SUPER)


def spark():
    s = 32 * SUPER
    c = Canvas(s, s)
    m = s / 2
    c.polygon([(m, 0), (m + s * 0.1, m - s * 0.1), (s, m), (m + s * 0.1, m + s * 0.1), (m, s), (m - s * 0.1, m + s * 0.1),
               (0, m), (m - s * 0.1, m - s * 0.1)], (255, 250, 190, 255))
    c.ellipse(m, m, s * 0.14, s * 0.14, WHITE)
    return c.reduced(SUPER)


def frames():
    """(name, canvas) in atlas order."""
    out = []
    for name in sorted(BUILDINGS):
        shape, colour, label = BUILDINGS[name]
        out.append(("pic_" + name, building(shape, colour, label, 96)))
    for name in sorted(GARBAGE):
        kind, colour, label = GARBAGE[name]
        out.append(("pic_" + name, ground_thing(kind, colour, label, 64)))
    for name in sorted(DECORATIONS):
        kind, colour, label = DECORATIONS[name]
        out.append(("pic_" + name, ground_thing(kind, colour, label, 64)))
    out.append(("pic_decal", decal(64)))
    for name in sorted(UNITS):
        colour, label, flying = UNITS[name]
        out.append(("pic_" + name, unit(colour, label, 48, flying=flying)))
    for name in sorted(HEROES):
        colour, label = HEROES[name]
        out.append(("pic_" + name, unit(colour, label, 56, hero=True)))
    out.append(("tower_bullet", shot(0xffc020, 24)))
    out.append(("pic_shot", shot(0xff5030, 20)))
    out.append(("tower_lightning", shot(0xa0e0ff, 32, bolt=True)))
    for frame in range(3):
        out.append(("pic_effect_rocket_%d" % (frame + 1), rocket(frame)))
    out.append(("pic_effect_grenade", grenade()))
    out.append(("pic_effect_marker", marker()))
    out.append(("pic_effect_spark", spark()))
    for level in (1, 2):
        for frame in range(3):
            out.append(("tower_fixed_%d_%d" % (level, frame), turret(level, None, frame, TURRET)))
            for direction in range(1, 9):
                out.append(("tower_turret_%d_%d_%d" % (level, direction, frame), turret(level, direction, frame, TURRET)))
        for direction in range(0, 9):
            out.append(("tower_shadow_%d_%d" % (level, direction), turret_shadow(TURRET)))
    return out


def pack(items):
    """Rows from the top left, tallest first within the given order: the
    place of each frame, and the atlas height (a power of two)."""
    order = sorted(range(len(items)), key=lambda i: (-items[i][1].height, i))
    x = y = row = 0
    places = {}
    for i in order:
        c = items[i][1]
        if x + c.width > ATLAS_WIDTH:
            x, y, row = 0, y + row + 1, 0
        places[i] = (x, y)
        x += c.width + 1
        row = max(row, c.height)
    height = 1
    while height < y + row:
        height *= 2
    return places, height


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(canvas):
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    stride = canvas.width * 4
    raw = b"".join(b"\x00" + bytes(canvas.px[y * stride:(y + 1) * stride]) for y in range(canvas.height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def plist(items, places, width, height):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<plist version="1.0">', "<dict>", "  <key>frames</key>",
             "  <dict>"]
    for i, (name, c) in enumerate(items):
        x, y = places[i]
        lines.append("    <key>%s</key>" % name)
        lines.append("    <dict><key>x</key><integer>%d</integer><key>y</key><integer>%d</integer>"
                     "<key>width</key><integer>%d</integer><key>height</key><integer>%d</integer></dict>" %
                     (x, y, c.width, c.height))
    lines += ["  </dict>", "  <key>texture</key>",
              "  <dict><key>width</key><integer>%d</integer><key>height</key><integer>%d</integer></dict>" %
              (width, height), "</dict>", "</plist>", ""]
    return "\n".join(lines).encode()


def write(path, data):
    # Whole or not at all: written aside, then renamed.
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)
    print(path, len(data), "bytes")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "textures")
    os.makedirs(out, exist_ok=True)
    items = frames()
    places, height = pack(items)
    atlas = Canvas(ATLAS_WIDTH, height)
    for i, (name, c) in enumerate(items):
        x, y = places[i]
        for row in range(c.height):
            start = ((y + row) * ATLAS_WIDTH + x) * 4
            atlas.px[start:start + c.width * 4] = c.px[row * c.width * 4:(row + 1) * c.width * 4]
    write(os.path.join(out, ATLAS + ".png"), png(atlas))
    write(os.path.join(out, ATLAS + ".plist"), plist(items, places, ATLAS_WIDTH, height))


if __name__ == "__main__":
    main()
