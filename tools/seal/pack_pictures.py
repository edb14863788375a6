#!/usr/bin/env python3
"""Packs the interface pictures into the image archive (a ZIP archive).

    pack_pictures.py <pictures folder> <archive.zip>
    pack_pictures.py --placeholder <archive.zip>

Already-compressed pictures (PNG, GIF, JPEG) are stored, everything else deflated. Entry
names are the paths below the folder with '/' separators. The archive is rewritten only
when its content changes, so the sealing step after it runs only when needed. The
placeholder set stands in until the real pictures are built.
"""
import io
import os
import struct
import sys
import zipfile
import zlib

STORED_SUFFIXES = ('.png', '.gif', '.jpg', '.jpeg')
FIXED_TIME = (2025, 1, 1, 0, 0, 0)  # reproducible archives


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    row = b'\x00' + bytes(rgb) * width
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(row * height)) + chunk(b'IEND', b''))


def placeholder_files():
    return {
        'logo.png': png(32, 32, (0x1E, 0x90, 0xFF)),
        'buttons/button_normal.png': png(96, 32, (0xED, 0xED, 0xED)),
        'buttons/button_hover.png': png(96, 32, (0xD9, 0xD9, 0xD9)),
        'readme.txt': b'Placeholder pictures until the interface pictures are built.\n' * 4,
    }


def folder_files(folder):
    files = {}
    for base, dirs, names in os.walk(folder):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(base, name)
            rel = os.path.relpath(path, folder).replace(os.sep, '/')
            with open(path, 'rb') as f:
                files[rel] = f.read()
    return files


def build(files):
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w') as z:
        for name in sorted(files):
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.compress_type = (zipfile.ZIP_STORED if name.lower().endswith(STORED_SUFFIXES)
                                  else zipfile.ZIP_DEFLATED)
            info.external_attr = 0x20  # archive attribute
            z.writestr(info, files[name])
    return out.getvalue()


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, target = sys.argv[1], sys.argv[2]
    files = placeholder_files() if source == '--placeholder' else folder_files(source)
    if not files:
        files = placeholder_files()
    data = build(files)
    if os.path.exists(target):
        with open(target, 'rb') as f:
            if f.read() == data:
                return 0
    with open(target + '.tmp', 'wb') as f:
        f.write(data)
    os.replace(target + '.tmp', target)
    return 0


if __name__ == '__main__':
    sys.exit(main())
