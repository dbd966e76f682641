#!/usr/bin/env python3
"""Draws the program's pictures and writes them as XPM data for PixmapLoader.

Run from this directory: python3 make_pictures.py > ../src/pictures.inc
Every picture is drawn from simple shapes; '.' is the widget background.
"""

import math


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [['.'] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def poly(self, pts, c):
        for y in range(self.h):
            for x in range(self.w):
                if inside(pts, x + 0.5, y + 0.5):
                    self.set(x, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.set(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def disc(self, cx, cy, r, c, ring=False):
        for y in range(self.h):
            for x in range(self.w):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if (d <= r and not ring) or (ring and r - 1.2 <= d <= r):
                    self.set(x, y, c)


def inside(pts, x, y):
    n, res = len(pts), False
    for i in range(n):
        (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < (x1 - x0) * (y - y0) / (y1 - y0) + x0:
            res = not res
    return res


# Palette keys and their colours.
COLOURS = {
    '.': None, 'k': '#000000', 'g': '#808080', 'G': '#B0B0B0', 'w': '#FFFFFF',
    'b': '#1F4FBF', 'n': '#000080', 'r': '#CD0000', 'e': '#008B00', 'o': '#E07000',
    'y': '#FFE040', 'c': '#2090C0', 'f': '#D0A040',
}

pictures = {}


def put(name, canvas):
    pictures[name] = [''.join(r) for r in canvas.px]


def grey(rows):
    table = str.maketrans({k: 'g' for k in 'kbnroecf'} | {'y': 'G', 'w': 'G'})
    return [r.translate(table) for r in rows]


def highlighted(rows):
    return [''.join('y' if ch == '.' else ch for ch in r) for r in rows]


def nav(name, draw):
    c = Canvas(16, 16)
    draw(c)
    put(name, c)
    pictures[name + '_ins'] = grey(pictures[name])


nav('to_first', lambda c: (c.rect(2, 3, 3, 12, 'b'), c.poly([(13, 3), (13, 13), (4, 8)], 'b')))
nav('previous', lambda c: c.poly([(12, 3), (12, 13), (3, 8)], 'b'))
nav('current', lambda c: (c.disc(8, 8, 5, 'b'), c.disc(8, 8, 2.2, 'w')))
nav('next', lambda c: c.poly([(4, 3), (4, 13), (13, 8)], 'b'))
nav('to_last', lambda c: (c.poly([(3, 3), (3, 13), (12, 8)], 'b'), c.rect(12, 3, 13, 12, 'b')))
nav('prev_unresolve', lambda c: (c.poly([(8, 3), (8, 13), (1, 8)], 'o'), c.poly([(15, 3), (15, 13), (8, 8)], 'o')))
nav('next_unresolve', lambda c: (c.poly([(1, 3), (1, 13), (8, 8)], 'o'), c.poly([(8, 3), (8, 13), (15, 8)], 'o')))


def glyph(name, draw):
    c = Canvas(12, 12)
    draw(c)
    put(name, c)
    pictures[name + '_hl'] = highlighted(pictures[name])


glyph('nochange', lambda c: c.frame(3, 3, 8, 8, 'n'))
glyph('change', lambda c: c.poly([(6, 1), (11, 6), (6, 11), (1, 6)], 'r'))
glyph('insert', lambda c: (c.rect(5, 1, 6, 10, 'b'), c.rect(1, 5, 10, 6, 'b')))
glyph('delete', lambda c: (c.line(2, 2, 9, 9, 'k'), c.line(3, 2, 10, 9, 'k'),
                           c.line(9, 2, 2, 9, 'k'), c.line(10, 2, 3, 9, 'k')))
glyph('insertmove', lambda c: (c.rect(3, 1, 4, 8, 'b'), c.rect(0, 4, 7, 5, 'b'),
                               c.poly([(8, 7), (11, 9), (8, 11)], 'b')))
glyph('deletemove', lambda c: (c.rect(0, 4, 7, 5, 'k'), c.poly([(8, 7), (11, 9), (8, 11)], 'k')))
glyph('padding', lambda c: [c.set(x, 6, 'g') for x in range(1, 11, 2)])
glyph('merged', lambda c: (c.line(1, 6, 4, 9, 'n'), c.line(1, 7, 4, 10, 'n'),
                           c.line(4, 9, 10, 2, 'n'), c.line(4, 10, 10, 3, 'n')))
glyph('merging', lambda c: (c.poly([(6, 0), (12, 11), (0, 11)], 'e'), c.rect(5, 4, 6, 7, 'w'),
                            c.rect(5, 9, 6, 10, 'w')))


def lock(c, open_):
    c.rect(3, 7, 12, 14, 'f')
    c.frame(3, 7, 12, 14, 'k')
    c.rect(7, 9, 8, 12, 'k')
    if open_:
        c.frame(9, 1, 14, 7, 'k')
        c.rect(10, 2, 13, 7, '.')
        c.rect(9, 6, 9, 7, '.')
    else:
        c.frame(5, 2, 10, 7, 'k')
        c.rect(6, 3, 9, 6, '.')


c = Canvas(16, 16); lock(c, False); put('lock', c)
c = Canvas(16, 16); lock(c, True); put('unlock', c)

c = Canvas(16, 16)
c.disc(8, 8, 7, 'c')
c.disc(8, 8, 7, 'k', ring=True)
c.line(1, 8, 14, 8, 'w'); c.line(8, 1, 8, 14, 'w'); c.line(3, 4, 13, 4, 'w'); c.line(3, 12, 13, 12, 'w')
put('render_html', c)

c = Canvas(16, 16)
c.rect(2, 2, 4, 9, 'e'); c.poly([(0, 9), (7, 9), (3, 14)], 'e'); c.rect(9, 3, 14, 4, 'b'); c.rect(9, 8, 14, 9, 'b')
put('merge_advance', c)


def blank(c, mark):
    c.rect(2, 11, 13, 12, 'k'); c.rect(2, 7, 3, 12, 'k'); c.rect(12, 7, 13, 12, 'k')
    if mark:
        c.line(1, 1, 14, 14, 'r'); c.line(2, 1, 15, 14, 'r')


c = Canvas(16, 16); blank(c, False); put('ignore_blank', c)
c = Canvas(16, 16); blank(c, True); put('ignore_blank.sel', c)


def page(c, x0, y0, x1, y1):
    c.poly([(x0, y0), (x1 - 4, y0), (x1, y0 + 4), (x1, y1), (x0, y1)], 'w')
    c.line(x0, y0, x1 - 4, y0, 'k'); c.line(x1 - 4, y0, x1, y0 + 4, 'k'); c.line(x1, y0 + 4, x1, y1, 'k')
    c.line(x0, y1, x1, y1, 'k'); c.line(x0, y0, x0, y1, 'k'); c.line(x1 - 4, y0, x1 - 4, y0 + 4, 'k')
    c.line(x1 - 4, y0 + 4, x1, y0 + 4, 'k')


c = Canvas(16, 16); page(c, 2, 0, 13, 15); put('file', c)
c = Canvas(16, 16)
c.rect(1, 2, 6, 4, 'f'); c.rect(1, 4, 14, 13, 'f'); c.frame(1, 4, 14, 13, 'k'); c.line(1, 2, 6, 2, 'k')
c.line(1, 2, 1, 4, 'k'); c.line(6, 2, 7, 4, 'k')
put('folder', c)
c = Canvas(16, 16); page(c, 2, 0, 13, 15)
c.line(5, 12, 5, 8, 'b'); c.line(5, 8, 9, 8, 'b'); c.poly([(9, 6), (12, 8.5), (9, 11)], 'b')
put('symlink', c)

c = Canvas(48, 48)
page(c, 3, 3, 26, 40)
page(c, 21, 8, 44, 45)
for y in (12, 17, 22, 27, 32):
    c.line(7, y, 19, y, 'n')
for y, col in ((17, 'r'), (22, 'r'), (27, 'b'), (32, 'n'), (37, 'n')):
    c.line(26, y, 39, y, col)
c.poly([(14, 43), (21, 38), (21, 48)], 'e')
put('xkestrin', c)


def emit():
    print('// Written by make_pictures.py; edit the drawing there, not here.')
    names = sorted(pictures)
    for name in names:
        rows = pictures[name]
        used = sorted({ch for r in rows for ch in r})
        ident = 'pic_' + name.replace('.', '_')
        print(f'static const char *const {ident}[] = {{')
        print(f'    "{len(rows[0])} {len(rows)} {len(used)} 1",')
        for ch in used:
            col = COLOURS[ch]
            print(f'    "{ch} s background c #D9D9D9",' if col is None else f'    "{ch} c {col}",')
        for r in rows:
            print(f'    "{r}",')
        print('};')
    print('static const struct Picture { const char *name; const char *const *data; } pictures[] = {')
    for name in names:
        print(f'    {{"{name}", pic_{name.replace(".", "_")}}},')
    print('};')


emit()
