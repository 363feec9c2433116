#!/usr/bin/env python3
"""Draws Vesmark's icon (vesmark.ico: 32x32 and 16x16, 16 colours) and the
OK button's glyph strip (okglyph.bmp: normal and disabled, magenta for
transparent). Run it from this folder; the outputs are committed."""
import struct

# The 16 colours of the classic palette, as (r, g, b).
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
           (0, 255, 255), (255, 255, 255)]
BLACK, GREEN, OLIVE, SILVER, GRAY, LIME, YELLOW, WHITE = 0, 2, 3, 7, 8, 10, 11, 15
CLEAR = None


def icon_pixels(n):
    """A green board with rounded corners; on it a "V" hatched with yellow
    horizontal segments, as the program hatches a motif, and two pads."""
    px = [[CLEAR] * n for _ in range(n)]
    r = n // 8
    for y in range(n):
        for x in range(n):
            cx = min(x, n - 1 - x)
            cy = min(y, n - 1 - y)
            if cx < r and cy < r and (r - cx) ** 2 + (r - cy) ** 2 > r * r:
                continue
            edge = cx == 0 or cy == 0 or ((r - cx) ** 2 + (r - cy) ** 2 > (r - 1) ** 2 and cx < r and cy < r)
            px[y][x] = BLACK if edge else GREEN
    # The V: two slanted strokes from the top corners to the bottom middle.
    top, bottom = n // 5, n - n // 5
    half = n / 2
    step = 1 if n <= 16 else 2
    for y in range(top, bottom, step):
        t = (y - top) / max(bottom - 1 - top, 1)
        inner = (half - n / 8 - 1) * (1 - t)
        width = max(2, n // 6) * (1 - 0.4 * t)
        for side in (-1, 1):
            a = half + side * inner
            b = a + side * width
            lo, hi = sorted((a, b))
            for x in range(int(lo), int(hi) + 1):
                if 1 <= x < n - 1:
                    px[y][x] = YELLOW
    # Pads in the bottom corners, silver with a dark hole.
    p = max(1, n // 16)
    for cx, cy in ((n // 6, n - n // 6 - 1), (n - n // 6 - 1, n - n // 6 - 1)):
        for y in range(cy - p, cy + p + 1):
            for x in range(cx - p, cx + p + 1):
                px[y][x] = SILVER
        px[cy][cx] = BLACK
    return px


def ico_image(px):
    n = len(px)
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in PALETTE)
    xor = b''
    mask = b''
    for y in reversed(range(n)):
        row = px[y]
        nibbles = [c if c is not None else 0 for c in row]
        line = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, n, 2))
        xor += line + b'\0' * ((-len(line)) % 4)
        bits = 0
        mline = b''
        for x in range(n):
            bits = (bits << 1) | (1 if row[x] is None else 0)
            if x % 8 == 7:
                mline += bytes([bits])
                bits = 0
        mask += mline + b'\0' * ((-len(mline)) % 4)
    return header + palette + xor + mask


def write_ico(path, sizes):
    images = [ico_image(icon_pixels(n)) for n in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', n, n, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


def check_pixels(n, face, shade):
    """A check mark: a short stroke down to the right, a long one up."""
    px = [[None] * n for _ in range(n)]
    pts = []
    for i in range(5):
        pts.append((2 + i, 7 + i))
    for i in range(8):
        pts.append((6 + i, 11 - i - 1))
    for x, y in pts:
        for dy in (0, 1, 2):
            if 0 <= y + dy < n:
                px[y + dy][x] = face
    if shade:
        for x, y in pts:
            if 0 <= y + 3 < n and px[y + 3][x] is None:
                px[y + 3][x] = shade
    return px


def write_glyphs(path):
    n = 16
    normal = check_pixels(n, (0, 128, 0), (0, 64, 0))
    disabled = check_pixels(n, (128, 128, 128), (255, 255, 255))
    width = 2 * n
    rows = []
    for y in range(n):
        line = b''
        for glyph in (normal, disabled):
            for x in range(n):
                r, g, b = glyph[y][x] or (255, 0, 255)
                line += bytes((b, g, r))
        rows.append(line + b'\0' * ((-len(line)) % 4))
    bits = b''.join(reversed(rows))
    header = struct.pack('<IiiHHIIiiII', 40, width, n, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', 14 + 40 + len(bits), 0, 0, 54) + header + bits)


write_ico('vesmark.ico', [32, 16])
write_glyphs('okglyph.bmp')
