"""Minimal PNG writing and a small RGBA canvas, standard library only."""
import struct
import zlib


def write_png(path, width, height, rgba):
    """rgba: bytes-like of width*height*4 bytes, rows top to bottom."""
    stride = width * 4
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        raw.extend(rgba[y * stride:(y + 1) * stride])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def rgba(color):
    return tuple(color) if len(color) == 4 else (color[0], color[1], color[2], 255)


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.buf = bytearray(bytes(rgba(fill)) * (width * height))

    def set(self, x, y, color):
        if 0 <= x < self.width and 0 <= y < self.height:
            i = (y * self.width + x) * 4
            self.buf[i:i + 4] = bytes(rgba(color))

    def get(self, x, y):
        i = (y * self.width + x) * 4
        return tuple(self.buf[i:i + 4])

    def rect(self, x0, y0, w, h, color):
        c = bytes(rgba(color))
        for y in range(max(0, y0), min(self.height, y0 + h)):
            xa, xb = max(0, x0), min(self.width, x0 + w)
            if xa < xb:
                i = (y * self.width + xa) * 4
                self.buf[i:i + (xb - xa) * 4] = c * (xb - xa)

    def frame(self, x0, y0, w, h, color):
        self.rect(x0, y0, w, 1, color)
        self.rect(x0, y0 + h - 1, w, 1, color)
        self.rect(x0, y0, 1, h, color)
        self.rect(x0 + w - 1, y0, 1, h, color)

    def disc(self, cx, cy, r, color):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.set(x, y, color)

    def line(self, x0, y0, x1, y1, color):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, color)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def blit(self, src, x0, y0, flip_x=False):
        for y in range(src.height):
            for x in range(src.width):
                c = src.get(src.width - 1 - x if flip_x else x, y)
                if c[3]:
                    self.set(x0 + x, y0 + y, c)

    def save(self, path):
        write_png(path, self.width, self.height, self.buf)
