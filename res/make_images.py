#!/usr/bin/env python3
"""Draws the program's pictures as PNG files next to this script.

Run it after changing a drawing; the PNGs are committed. Standard library
only: a tiny anti-aliased rasteriser (4x4 supersampling) over RGBA.
"""
import math
import os
import struct
import zlib

SS = 4  # supersampling factor per axis


class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.W, self.H = w * SS, h * SS
        self.px = [list(bg) for _ in range(self.W * self.H)]

    def _blend(self, i, c):
        r, g, b, a = c
        d = self.px[i]
        fa = a / 255.0
        da = d[3] / 255.0
        oa = fa + da * (1 - fa)
        if oa <= 0:
            self.px[i] = [0, 0, 0, 0]
            return
        for k, v in enumerate((r, g, b)):
            d[k] = int(round((v * fa + d[k] * da * (1 - fa)) / oa))
        d[3] = int(round(oa * 255))

    def fill(self, inside, color, box=None):
        """inside(x, y) in picture units; box = (x0, y0, x1, y1) to scan."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        X0, Y0 = max(0, int(x0 * SS)), max(0, int(y0 * SS))
        X1, Y1 = min(self.W, int(math.ceil(x1 * SS))), min(self.H, int(math.ceil(y1 * SS)))
        for Y in range(Y0, Y1):
            y = (Y + 0.5) / SS
            for X in range(X0, X1):
                x = (X + 0.5) / SS
                c = color(x, y) if callable(color) else color
                if inside(x, y):
                    self._blend(Y * self.W + X, c)

    def rect(self, x0, y0, x1, y1, color, r=0.0):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            if r <= 0:
                return True
            cx = min(max(x, x0 + r), x1 - r)
            cy = min(max(y, y0 + r), y1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
        self.fill(inside, color, (x0, y0, x1 + 1, y1 + 1))

    def frame(self, x0, y0, x1, y1, color, t=1.0, r=0.0):
        def inside(x, y):
            def rr(a0, b0, a1, b1, rad):
                if not (a0 <= x <= a1 and b0 <= y <= b1):
                    return False
                if rad <= 0:
                    return True
                cx = min(max(x, a0 + rad), a1 - rad)
                cy = min(max(y, b0 + rad), b1 - rad)
                return (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad
            return rr(x0, y0, x1, y1, r) and not rr(x0 + t, y0 + t, x1 - t, y1 - t, max(0, r - t))
        self.fill(inside, color, (x0, y0, x1 + 1, y1 + 1))

    def circle(self, cx, cy, rad, color):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad, color,
                  (cx - rad, cy - rad, cx + rad + 1, cy + rad + 1))

    def polygon(self, pts, color):
        def inside(x, y):
            c = False
            n = len(pts)
            for i in range(n):
                (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
                if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                    c = not c
            return c
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        self.fill(inside, color, (min(xs), min(ys), max(xs) + 1, max(ys) + 1))

    def line(self, ax, ay, bx, by, color, t=1.0):
        def inside(x, y):
            dx, dy = bx - ax, by - ay
            L = dx * dx + dy * dy
            u = 0 if L == 0 else max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / L))
            px, py = ax + u * dx, ay + u * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (t / 2) ** 2
        self.fill(inside, color, (min(ax, bx) - t, min(ay, by) - t, max(ax, bx) + t + 1, max(ay, by) + t + 1))

    def png(self, path):
        rows = []
        for y in range(self.h):
            row = bytearray([0])
            for x in range(self.w):
                acc = [0, 0, 0, 0]
                for sy in range(SS):
                    for sx in range(SS):
                        p = self.px[(y * SS + sy) * self.W + x * SS + sx]
                        a = p[3]
                        acc[0] += p[0] * a
                        acc[1] += p[1] * a
                        acc[2] += p[2] * a
                        acc[3] += a
                if acc[3]:
                    row += bytes([acc[0] // acc[3], acc[1] // acc[3], acc[2] // acc[3], acc[3] // (SS * SS)])
                else:
                    row += bytes(4)
            rows.append(bytes(row))

        def chunk(kind, data):
            c = struct.pack(">I", len(data)) + kind + data
            return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        data = b"\x89PNG\r\n\x1a\n"
        data += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        data += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
        data += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(data)


FOLDER = (236, 186, 72, 255)
FOLDER_DARK = (196, 142, 38, 255)
FOLDER_TAB = (220, 166, 56, 255)
BLUE = (40, 104, 184, 255)
RED = (196, 52, 48, 255)
GREEN = (52, 148, 72, 255)
GREY = (110, 116, 124, 255)
WHITE = (255, 255, 255, 255)
PAPER = (250, 250, 246, 255)


def folder(c, open_=False):
    c.rect(1, 3, 7, 6, FOLDER_TAB, 1)
    c.rect(1, 4.5, 15, 14, FOLDER, 1)
    c.frame(1, 4.5, 15, 14, FOLDER_DARK, 0.8, 1)
    if open_:
        c.polygon([(3, 8), (16, 8), (14, 14), (1, 14)], (248, 208, 104, 255))


def badge(c):
    """A white disc in the lower right that carries the folder's sign."""
    c.circle(11, 11, 4.6, WHITE)


def icon(name, draw):
    c = Canvas(16, 16)
    draw(c)
    c.png(os.path.join(HERE, name))


def calendar(c):
    folder(c); badge(c)
    c.rect(7.6, 8, 14.4, 14, WHITE); c.frame(7.6, 8, 14.4, 14, BLUE, 0.8)
    c.rect(7.6, 8, 14.4, 9.6, RED)
    for gx in (9.2, 11, 12.8):
        for gy in (11, 12.6):
            c.rect(gx - 0.5, gy - 0.5, gx + 0.5, gy + 0.5, BLUE)


def contacts(c):
    folder(c); badge(c)
    c.circle(11, 9.3, 1.7, BLUE)
    c.polygon([(7.8, 14.4), (8.6, 11.8), (13.4, 11.8), (14.2, 14.4)], BLUE)


def deleted(c):
    folder(c); badge(c)
    c.rect(8.4, 9.6, 13.6, 14.4, GREY, 0.6)
    c.rect(7.6, 8.2, 14.4, 9.2, GREY)
    for x in (9.8, 11, 12.2):
        c.line(x, 10.4, x, 13.6, WHITE, 0.5)


def drafts(c):
    folder(c); badge(c)
    c.line(8, 14, 13.6, 8.4, BLUE, 1.6)
    c.polygon([(7.4, 14.6), (7.8, 12.8), (9.2, 14.2)], GREY)


def inbox(c):
    folder(c); badge(c)
    c.line(11, 7.4, 11, 12.4, BLUE, 1.4)
    c.polygon([(8.6, 10.6), (13.4, 10.6), (11, 13.6)], BLUE)
    c.rect(7.6, 13.6, 14.4, 14.6, BLUE)


def journal(c):
    folder(c); badge(c)
    c.rect(8.2, 7.8, 13.8, 14.4, (122, 70, 150, 255), 0.6)
    c.rect(9.4, 9, 12.8, 10, WHITE)


def junk(c):
    folder(c); badge(c)
    c.circle(11, 11, 3.4, RED)
    c.circle(11, 11, 2.3, WHITE)
    c.line(8.8, 13.2, 13.2, 8.8, RED, 1.1)


def notes(c):
    folder(c); badge(c)
    c.polygon([(8, 8), (14, 8), (14, 12.4), (12.4, 14), (8, 14)], (252, 232, 110, 255))
    c.polygon([(12.4, 14), (12.4, 12.4), (14, 12.4)], FOLDER_DARK)
    c.line(9, 9.8, 13, 9.8, GREY, 0.6); c.line(9, 11.4, 12.4, 11.4, GREY, 0.6)


def outbox(c):
    folder(c); badge(c)
    c.line(11, 9.6, 11, 14.2, GREEN, 1.4)
    c.polygon([(8.6, 10.4), (13.4, 10.4), (11, 7.2)], GREEN)


def sent(c):
    folder(c); badge(c)
    c.polygon([(7.4, 10.6), (14.6, 7.6), (12, 14.6), (10.6, 11.6)], BLUE)
    c.polygon([(10.6, 11.6), (14.6, 7.6), (11.4, 12.6)], (120, 168, 224, 255))


def tasks(c):
    folder(c); badge(c)
    c.line(8.4, 11.2, 10.4, 13.2, GREEN, 1.5)
    c.line(10.4, 13.2, 14, 8.6, GREEN, 1.5)


def sync(c):
    folder(c); badge(c)
    c.frame(8, 8, 14, 14, (224, 128, 32, 255), 1.2, 3)
    c.rect(10.2, 6.8, 14.6, 10.6, WHITE)
    c.polygon([(11.8, 6.6), (14.6, 9.4), (11.8, 10.2)], (224, 128, 32, 255))


def pst_file(c):
    c.polygon([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)], PAPER)
    c.frame(3, 1, 13, 15, GREY, 0.8)
    c.polygon([(10, 1), (13, 4), (10, 4)], (210, 210, 204, 255))
    c.rect(4.6, 7, 11.4, 12, BLUE, 0.6)
    c.polygon([(4.8, 7.4), (11.2, 7.4), (8, 10)], (150, 190, 236, 255))


def search(c):
    folder(c); badge(c)
    c.frame(7.8, 7.8, 12.2, 12.2, BLUE, 1.1, 2.2)
    c.line(11.8, 11.8, 14.2, 14.2, BLUE, 1.5)


def public(c):
    folder(c); badge(c)
    c.circle(11, 11, 3.5, BLUE)
    c.line(7.5, 11, 14.5, 11, WHITE, 0.6)
    c.line(11, 7.5, 11, 14.5, WHITE, 0.6)


def open_folder(c):
    folder(c, open_=True)


FOLDER_ICONS = {
    150: folder, 151: pst_file, 133: open_folder, 143: calendar, 145: contacts,
    134: deleted, 135: drafts, 136: inbox, 146: journal, 137: junk, 147: notes,
    138: outbox, 139: sent, 148: tasks, 140: sync, 142: search, 141: public,
}


def app_icon(size):
    c = Canvas(size, size)
    s = size / 32.0
    c.rect(2 * s, 7 * s, 30 * s, 27 * s, BLUE, 3 * s)
    c.polygon([(3 * s, 8.5 * s), (29 * s, 8.5 * s), (16 * s, 19 * s)], (150, 190, 236, 255))
    c.line(3 * s, 25.5 * s, 12 * s, 17 * s, (90, 144, 212, 255), 1.2 * s)
    c.line(29 * s, 25.5 * s, 20 * s, 17 * s, (90, 144, 212, 255), 1.2 * s)
    c.rect(17 * s, 17 * s, 31 * s, 31 * s, FOLDER, 2 * s)
    c.frame(17 * s, 17 * s, 31 * s, 31 * s, FOLDER_DARK, 1 * s, 2 * s)
    c.line(20 * s, 24 * s, 27 * s, 24 * s, WHITE, 1.8 * s)
    c.polygon([(25 * s, 20.5 * s), (29 * s, 24 * s), (25 * s, 27.5 * s)], WHITE)
    return c


def banner(w, h):
    top, bottom = (22, 66, 130), (44, 112, 196)

    def grad(x, y):
        t = y / h
        return tuple(int(top[k] + (bottom[k] - top[k]) * t) for k in range(3)) + (255,)
    c = Canvas(w, h)
    c.rect(0, 0, w, h, grad)
    # A light band and a row of envelopes turning into documents.
    c.polygon([(w * 0.45, 0), (w * 0.62, 0), (w * 0.52, h), (w * 0.35, h)], (255, 255, 255, 18))
    for i in range(5):
        x = w * 0.60 + i * h * 0.78
        y = h * 0.24
        ew, eh = h * 0.58, h * 0.42
        if i < 2:
            c.rect(x, y, x + ew, y + eh, (255, 255, 255, 210 - 40 * i), h * 0.04)
            c.polygon([(x + 1, y + 1), (x + ew - 1, y + 1), (x + ew / 2, y + eh * 0.55)], (170, 200, 236, 255))
        else:
            c.polygon([(x, y - h * 0.06), (x + ew * 0.7, y - h * 0.06), (x + ew * 0.9, y + h * 0.1),
                       (x + ew * 0.9, y + eh + h * 0.06), (x, y + eh + h * 0.06)], (255, 255, 255, 230))
            for k in range(3):
                ly = y + h * 0.1 + k * h * 0.1
                c.line(x + ew * 0.12, ly, x + ew * 0.72, ly, (90, 144, 212, 255), h * 0.03)
        if i < 4:
            ax = x + ew + h * 0.06
            c.polygon([(ax, y + eh * 0.35), (ax + h * 0.1, y + eh * 0.5), (ax, y + eh * 0.65)], (255, 214, 110, 255))
    # A folder on the left, where the window's own texts are not.
    fx, fy, fs = h * 0.3, h * 0.22, h * 0.56
    c.rect(fx, fy, fx + fs * 0.45, fy + fs * 0.2, FOLDER_TAB, fs * 0.05)
    c.rect(fx, fy + fs * 0.12, fx + fs * 1.25, fy + fs, FOLDER, fs * 0.06)
    return c


def about_picture(size):
    c = Canvas(size, size)
    s = size / 64.0
    c.rect(0, 0, size, size, (232, 240, 250, 255), 8 * s)
    c.rect(6 * s, 14 * s, 44 * s, 42 * s, BLUE, 4 * s)
    c.polygon([(8 * s, 16 * s), (42 * s, 16 * s), (25 * s, 31 * s)], (150, 190, 236, 255))
    c.polygon([(30 * s, 24 * s), (50 * s, 24 * s), (58 * s, 32 * s), (58 * s, 58 * s), (30 * s, 58 * s)], PAPER)
    c.frame(30 * s, 24 * s, 58 * s, 58 * s, GREY, 1.2 * s)
    for k in range(4):
        y = (36 + k * 5) * s
        c.line(35 * s, y, 53 * s, y, (90, 144, 212, 255), 1.6 * s)
    return c


HERE = os.path.dirname(os.path.abspath(__file__))

if __name__ == "__main__":
    for number, draw in FOLDER_ICONS.items():
        icon("folder%d.png" % number, draw)
    app_icon(32).png(os.path.join(HERE, "icon128.png"))
    app_icon(64).png(os.path.join(HERE, "icon128-64.png"))
    banner(1010, 81).png(os.path.join(HERE, "banner153.png"))
    about_picture(64).png(os.path.join(HERE, "about156.png"))
