#!/usr/bin/env python3
"""Writes the sample BBS's STAKKA.DAT: 28 score records of 44 bytes each.

A record is the name's length byte, 36 name bytes (code page 437), the level
(unsigned 8-bit), the lines (unsigned 16-bit) and the score (signed 32-bit),
integers little-endian. The last places of the table are still blank ("---"),
as the game leaves them until enough players have scored.

Usage: python3 tools/make_sample_scores.py examples/DATA/STAKKA.DAT
"""
import struct
import sys

# name, level, lines, score: best first, as the game keeps its table.
PLAYERS = [
    ("Night Owl", 23, 412, 1984520),
    ("Cyber Wolf", 21, 388, 1730115),
    ("Razor", 20, 361, 1602240),
    ("Stacked Deck", 19, 344, 1487730),
    ("Lady Tetra", 18, 330, 1391005),
    ("Modem Mike", 17, 305, 1255860),
    ("Phantom", 16, 287, 1140395),
    ("Blockhead", 15, 262, 1022470),
    ("Zandrell Zed", 14, 248, 933210),
    ("Dr. Drop", 13, 231, 845600),
    ("The Sysop", 12, 214, 768935),
    ("Sparky", 12, 201, 702180),
    ("Kilobyte Kate", 11, 188, 633420),
    ("Baud Rate Bob", 10, 172, 561875),
    ("Line Noise", 9, 150, 480230),
    ("Packet Pete", 8, 133, 402110),
    ("Ansi Annie", 7, 118, 336595),
    ("Carrier Lost", 6, 97, 264880),
    ("Hot Key", 5, 81, 201345),
    ("Xmodem Xavier", 4, 63, 142760),
    ("Zmodem", 3, 45, 91530),
    ("Newbie", 2, 27, 48215),
    ("Guest", 1, 12, 17490),
    ("Ctrl-Alt-Del", 1, 5, 6120),
]
TABLE_SIZE = 28
BLANK = ("---", 0, 0, 0)


def record(name, level, lines, score):
    encoded = name.encode("cp437")
    return struct.pack("<B36sBHi", len(encoded), encoded, level, lines, score)


def main():
    rows = PLAYERS + [BLANK] * (TABLE_SIZE - len(PLAYERS))
    with open(sys.argv[1], "wb") as out:
        for row in rows:
            out.write(record(*row))


if __name__ == "__main__":
    main()
