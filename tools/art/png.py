"""Minimal PNG writing and a small RGBA canvas, standard library only."""
import struct
import zlib


def write_png(path, width, height, rgba_rows):
    """rgba_rows: list of bytes objects, each width*4 long."""
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.px = [list(fill) for _ in range(width * height)]

    def set(self, x, y, color):
        if 0 <= x < self.width and 0 <= y < self.height:
            c = color if len(color) == 4 else (*color, 255)
            self.px[y * self.width + x] = list(c)

    def get(self, x, y):
        return tuple(self.px[y * self.width + x])

    def rect(self, x0, y0, w, h, color):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                self.set(x, y, color)

    def frame(self, x0, y0, w, h, color):
        for x in range(x0, x0 + w):
            self.set(x, y0, color)
            self.set(x, y0 + h - 1, color)
        for y in range(y0, y0 + h):
            self.set(x0, y, color)
            self.set(x0 + w - 1, y, color)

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

    def save(self, path):
        rows = []
        for y in range(self.height):
            row = bytearray()
            for x in range(self.width):
                row.extend(self.px[y * self.width + x])
            rows.append(bytes(row))
        write_png(path, self.width, self.height, rows)
