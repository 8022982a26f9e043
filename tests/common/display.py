"""The X display that a test runs on: its windows as xdotool and xwininfo
see them, and screenshots of the whole screen read as pixels."""

import array
import re
import struct
import subprocess
import sys
import time
import zlib
from pathlib import Path

from .waits import WAIT, Failure


def x(*argv):
    """The output of an X tool, which must succeed within the deadline."""
    return subprocess.run([str(a) for a in argv], check=True, capture_output=True, text=True, timeout=WAIT).stdout


def window_of(pid):
    """The one visible top-level window of process `pid` (by _NET_WM_PID),
    or None while it has none or more than one."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                            capture_output=True, text=True, timeout=WAIT)
    ids = result.stdout.split()
    return ids[0] if len(ids) == 1 else None


def geometry(window):
    """(x, y, width, height) of the window's client area on the screen."""
    info = x("xwininfo", "-id", window)

    def field(name):
        return int(info.split(name + ":", 1)[1].split()[0])
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))


def screen_size():
    info = x("xwininfo", "-root")
    return (int(info.split("Width:", 1)[1].split()[0]), int(info.split("Height:", 1)[1].split()[0]))


def rgb(hex_colour):
    value = int(hex_colour.lstrip("#"), 16)
    return (value >> 16, (value >> 8) & 0xFF, value & 0xFF)


PPM_HEADER = re.compile(rb"P6\s+(\d+)\s+(\d+)\s+255\s")


class Shot:
    """The whole screen at one moment, or a screenshot saved before, read as
    one machine word a pixel (0x00RRGGBB), so that counting and set-building
    run in C. ImageMagick's import reads the X server's own pixel format,
    whatever it is, and hands over plain RGB; `start` and `end` say when it
    began and ended."""

    def __init__(self, path=None):
        self.start = time.time()
        source = ["/usr/bin/convert", str(path)] if path else ["import", "-window", "root"]
        ppm = subprocess.run(source + ["-depth", "8", "ppm:-"], check=True, capture_output=True, timeout=WAIT).stdout
        self.end = time.time()
        header = PPM_HEADER.match(ppm)
        if not header:
            raise Failure(f"a screenshot that is not an 8-bit PPM: {ppm[:20]!r}")
        self.width, self.height = int(header[1]), int(header[2])
        self.rgb = ppm[header.end():]
        if len(self.rgb) != self.width * self.height * 3:
            raise Failure(f"a screenshot of {len(self.rgb)} bytes, not of a {self.width}x{self.height} screen")
        words = bytearray(self.width * self.height * 4)
        words[0::4], words[1::4], words[2::4] = self.rgb[2::3], self.rgb[1::3], self.rgb[0::3]
        self.pixels = array.array("I")
        self.pixels.frombytes(words)
        if sys.byteorder != "little":
            self.pixels.byteswap()
        self.path = Path(path) if path else None

    @staticmethod
    def word(colour):
        return colour[0] << 16 | colour[1] << 8 | colour[2]

    def pixel(self, px, py):
        word = self.pixels[py * self.width + px]
        return (word >> 16, (word >> 8) & 0xFF, word & 0xFF)

    def rows(self, rect):
        """(y, left, pixels) of each row of `rect` (x, y, width, height) on the screen."""
        left, top, width, height = rect
        left, right = max(left, 0), min(left + width, self.width)
        for py in range(max(top, 0), min(top + height, self.height)):
            yield py, left, self.pixels[py * self.width + left:py * self.width + right]

    def count(self, rect, colour):
        """Pixels of exactly `colour` inside `rect`."""
        word = self.word(colour)
        return sum(row.count(word) for _, _, row in self.rows(rect))

    def share(self, rect, colour):
        return self.count(rect, colour) / max(1, rect[2] * rect[3])

    def points(self, rect, colour, tolerance):
        """Where the pixels within `tolerance` per channel of `colour` lie."""
        def near(word):
            return all(abs(((word >> shift) & 0xFF) - c) <= tolerance for shift, c in zip((16, 8, 0), colour))
        found = []
        for py, left, row in self.rows(rect):
            wanted = {word for word in set(row) if near(word)}
            if wanted:
                found += [(left + i, py) for i, word in enumerate(row) if word in wanted]
        return found

    def crop(self, rect):
        return b"".join(row.tobytes() for _, _, row in self.rows(rect))

    def save(self, path):
        """As a PNG, for a person to look at; `path` then names it."""
        line = self.width * 3
        body = b"".join(b"\x00" + self.rgb[i:i + line] for i in range(0, len(self.rgb), line))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        self.path = Path(path)
        self.path.write_bytes(b"\x89PNG\r\n\x1a\n"
                              + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(bytes(body), 3)) + chunk(b"IEND", b""))
        return self
