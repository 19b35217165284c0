#!/usr/bin/env python3
"""Draws the program's icon and the two button glyphs as XPM files.

Usage: make_images.py [output folder]   (default: the current folder)
"""
import math
import sys
from collections import Counter
from pathlib import Path

OUT = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(".")


def write_xpm(path, name, rows, palette):
    # palette: symbol -> colour text ("None" or "#RRGGBB")
    used = [s for s in palette if any(s in r for r in rows)]
    w, h = len(rows[0]), len(rows)
    lines = [f'"{w} {h} {len(used)} 1",']
    lines += [f'"{s} c {palette[s]}",' for s in used]
    lines += [f'"{r}",' for r in rows]
    lines[-1] = lines[-1].rstrip(",")
    text = "/* XPM */\nstatic const char* " + name + "[] = {\n" + "\n".join(lines) + "\n};\n"
    path.write_text(text, encoding="ascii")


# ---- stopwatch, 32 x 32 -------------------------------------------------
CX, CY = 16.0, 18.5


def in_rect(x, y, x0, y0, x1, y1):
    return x0 <= x < x1 and y0 <= y < y1


def in_rotated_rect(x, y, cx, cy, angle, half_len, half_wid):
    dx, dy = x - cx, y - cy
    c, s = math.cos(angle), math.sin(angle)
    u = dx * c + dy * s
    v = -dx * s + dy * c
    return abs(u) <= half_len and abs(v) <= half_wid


def stopwatch_sample(x, y):
    r = math.hypot(x - CX, y - CY)
    ang = math.atan2(y - CY, x - CX)
    # inside the case: face, hands, ticks
    if r < 9.2:
        if r < 1.6:
            return "k"  # hub
        if in_rect(x, y, CX, CY - 0.5, CX + 8.0, CY + 0.5):
            return "k"  # long hand, at three o'clock
        if in_rect(x, y, CX, CY - 1.0, CX + 5.5, CY + 1.0):
            return "k"  # short hand, at three o'clock
        if r > 7.2:
            # hour marks: a stroke 0.84 px wide at each quarter, 0.35 px wide between
            for hour in range(12):
                off = math.radians(abs((math.degrees(ang) - hour * 30 + 180) % 360 - 180))
                if off * r < (0.84 if hour % 3 == 0 else 0.35):
                    return "k"
        return "f"  # pale yellow face
    if r < 10.0:
        return "k"  # inner edge of the rim
    if r < 12.0:
        # rim, lighter at the upper left
        return "h" if (x - CX) + (y - CY) < -12.0 else "y"
    if r < 13.2:
        return "k"  # outline
    # crown: stem and button on top
    if in_rect(x, y, 13.0, 0.0, 19.0, 4.0):
        return "y" if in_rect(x, y, 14.0, 1.0, 18.0, 3.0) else "k"
    if in_rect(x, y, 14.0, 3.0, 18.0, 7.0):
        return "y" if in_rect(x, y, 15.0, 3.0, 17.0, 7.0) else "k"
    # side button at half past one
    side = math.radians(-45)
    bx, by = CX + 14.0 * math.cos(side), CY + 14.0 * math.sin(side)
    if in_rotated_rect(x, y, bx, by, side, 2.2, 2.0):
        return "y" if in_rotated_rect(x, y, bx, by, side, 1.2, 1.0) else "k"
    return " "


def render(sample, w, h, n=4):
    rows = []
    for py in range(h):
        row = ""
        for px in range(w):
            votes = Counter(
                sample(px + (i + 0.5) / n, py + (j + 0.5) / n) for i in range(n) for j in range(n)
            )
            row += votes.most_common(1)[0][0]
        rows.append(row)
    return rows


stopwatch = render(stopwatch_sample, 32, 32)
write_xpm(
    OUT / "stopwatch.xpm",
    "stopwatch",
    stopwatch,
    {" ": "None", "k": "#000000", "y": "#F8C800", "h": "#FFE860", "f": "#FFFFC0"},
)


# ---- glyphs, 16 x 16 ----------------------------------------------------
def outlined(shape):
    """Red strokes with a black edge round them, on a transparent background."""
    h, w = len(shape), len(shape[0])
    out = []
    for y in range(h):
        row = ""
        for x in range(w):
            if shape[y][x] == "R":
                row += "r"
            elif any(
                0 <= y + dy < h and 0 <= x + dx < w and shape[y + dy][x + dx] == "R"
                for dy in (-1, 0, 1)
                for dx in (-1, 0, 1)
            ):
                row += "k"
            else:
                row += "."
        out.append(row)
    assert out[-1][0] == ".", "the bottom-left pixel must be background"
    return out


QUESTION = [
    "................",
    "................",
    "......RRRRR.....",
    ".....RRRRRRR....",
    "....RRR...RRR...",
    "....RRR...RRR...",
    "..........RRR...",
    ".........RRR....",
    "........RRR.....",
    ".......RRR......",
    ".......RRR......",
    "................",
    ".......RRR......",
    ".......RRR......",
    "................",
    "................",
]

EXCLAMATION = [
    "................",
    "................",
    "......RRRR......",
    "......RRRR......",
    "......RRRR......",
    "......RRRR......",
    "......RRRR......",
    ".......RR.......",
    ".......RR.......",
    ".......RR.......",
    ".......RR.......",
    "................",
    ".......RR.......",
    ".......RR.......",
    "................",
    "................",
]

# The glyphs sit on the button face: their background is left transparent.
GLYPH_COLOURS = {".": "None", "k": "#000000", "r": "#E00000"}
write_xpm(OUT / "help.xpm", "help", outlined(QUESTION), GLYPH_COLOURS)
write_xpm(OUT / "about.xpm", "about", outlined(EXCLAMATION), GLYPH_COLOURS)
