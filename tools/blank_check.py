#!/usr/bin/env python3
"""Is a screenshot blank? Decodes a PNG (8-bit RGB/RGBA/grey/palette, non-interlaced) with the
standard library only and judges the image (of a whole screen: the windows inside its black
margin) blank when it has fewer than 40 distinct colours (24 for a window smaller than a page)
or one colour covers more than 97 % of it. usage: blank_check.py PNG... ; prints the blank ones;
exit 1 when any is blank. scripts/test runs it over build/screenshots/ after the Wine tests;
the tests' own screenshot helpers judge their shots the same way (tests/support/shot_check.h)."""
import struct, sys, zlib

def decode(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    pos, idat, w, palette = 8, b'', 0, None
    while pos < len(data):
        n, t = struct.unpack('>I4s', data[pos:pos + 8]); body = data[pos + 8:pos + 8 + n]; pos += 12 + n
        if t == b'IHDR': w, h, depth, ctype, _, _, inter = struct.unpack('>IIBBBBB', body)
        elif t == b'PLTE': palette = [body[i:i + 3] for i in range(0, len(body) - 2, 3)]
        elif t == b'IDAT': idat += body
    assert depth == 8 and inter == 0 and ctype in (0, 2, 3, 6), 'unsupported PNG'
    bpp = {0: 1, 2: 3, 3: 1, 6: 4}[ctype]; stride = w * bpp; raw = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]; line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0; b = prev[i]; c = prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line)); prev = line
    if ctype == 3:  # palette indices -> RGB (ImageMagick writes a palette when few colours show)
        rows, bpp = [b''.join(palette[i] for i in r) for r in rows], 3
    return w, h, bpp, rows

SMALL_AREA = 600 * 400  # below this the shot is of one control's window, not of a page

def blank(path):
    w, h, bpp, rows = decode(path)
    # a whole-screen shot: judge the windows on it, inside the screen's black margin
    left, top, right, bottom = w, h, 0, 0
    for y in range(0, h, 2):
        r = rows[y]
        for x in range(0, w, 2):
            if r[x * bpp:x * bpp + 3] != b'\0\0\0':
                left, top, right, bottom = min(left, x), min(top, y), max(right, x + 1), max(bottom, y + 1)
    if right <= left: return True, 1, 1.0
    counts = {}
    for y in range(top, bottom):
        r = rows[y]
        for x in range(left, right):
            px = r[x * bpp:x * bpp + 3]; counts[px] = counts.get(px, 0) + 1
    total = sum(counts.values()); most = max(counts.values())
    need = 40 if total >= SMALL_AREA else 24
    return len(counts) < need or most > 0.97 * total, len(counts), most / total

bad = 0
for p in sys.argv[1:]:
    try:
        b, k, frac = blank(p)
    except Exception as e:
        print(f'{p}: cannot read ({e})'); bad += 1; continue
    if b: print(f'BLANK {p}: {k} colours, top colour {frac:.1%}'); bad += 1
print(f'blank-check: {bad} of {len(sys.argv) - 1} blank')
sys.exit(1 if bad else 0)
