#!/usr/bin/env python3
"""Makes the 7z archives the Windows tests of the extraction client read.

    make_testdata.py <7zz> <output folder>

tree.7z and tree_copy.7z hold nested folders, an empty file, an empty folder, a read-only
file, Unicode names and fixed times (Deflate and Copy, plain headers); tree_folders.7z is
the same tree with each file in a folder of its own (decoded two at a time); tree_lzma.7z is the
same tree in 7-Zip's default form (refused by our library); unsafe.7z names an item
"..\\evil.txt"; damaged.7z has a changed data byte. unsafe_late.7z names that item after a
10 MiB file; damaged_late.7z has a good small file, then a read-only 3 MiB file with a
changed byte near its end.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

FIXED = 1715000000  # 2024-05-06 12:53:20 UTC


def pattern(n, seed):
    out = bytearray(n)
    x = seed
    for i in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out[i] = 97 + (x >> 16) % 3 if (x >> 8) % 5 else (x >> 16) & 0xFF
    return bytes(out)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def pack(sevenzip, folder, archive, switches):
    if os.path.exists(archive):
        os.remove(archive)
    subprocess.run([sevenzip, 'a', '-bd', '-bso0', '-bsp0'] + switches + [archive, '.'], cwd=folder, check=True)


def fix_crcs(data):
    data = bytearray(data)
    offset, size = struct.unpack_from('<QQ', data, 12)
    header = bytes(data[32 + offset:32 + offset + size])
    struct.pack_into('<I', data, 28, zlib.crc32(header))
    struct.pack_into('<I', data, 8, zlib.crc32(bytes(data[12:32])))
    return bytes(data)


def main():
    sevenzip, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp()
    try:
        tree = os.path.join(work, 'tree')
        files = {
            'tools/bin/tool.exe': pattern(300000, 1),
            'tools/readme.txt': b'read me\r\n',
            'empty.dat': b'',
            '数据/说明.txt': pattern(5000, 2),
            'ro.txt': b'read only',
        }
        for name, data in files.items():
            write(os.path.join(tree, name), data)
        os.makedirs(os.path.join(tree, 'emptydir'))
        os.makedirs(os.path.join(tree, 'tools', 'empty sub'))
        for base, dirs, names in os.walk(tree, topdown=False):
            for name in names + dirs:
                os.utime(os.path.join(base, name), (FIXED, FIXED))
        os.chmod(os.path.join(tree, 'ro.txt'), 0o444)
        pack(sevenzip, tree, os.path.join(out, 'tree.7z'), ['-m0=Deflate', '-mf=off', '-mhc=off'])
        pack(sevenzip, tree, os.path.join(out, 'tree_copy.7z'), ['-mx0', '-mhc=off'])
        pack(sevenzip, tree, os.path.join(out, 'tree_folders.7z'), ['-m0=Deflate', '-mf=off', '-mhc=off', '-ms=off'])
        pack(sevenzip, tree, os.path.join(out, 'tree_lzma.7z'), [])

        single = os.path.join(work, 'single')
        write(os.path.join(single, 'AAxevil.txt'), b'evil')
        unsafe = os.path.join(out, 'unsafe.7z')
        pack(sevenzip, single, unsafe, ['-mx0', '-mhc=off'])
        with open(unsafe, 'rb') as f:
            data = f.read()
        name = 'AAx'.encode('utf-16-le')
        assert data.count(name) == 1
        data = fix_crcs(data.replace(name, '..\\'.encode('utf-16-le')))
        with open(unsafe, 'wb') as f:
            f.write(data)

        shutil.rmtree(single)
        write(os.path.join(single, 'AAbig.bin'), pattern(1 << 16, 5) * 160)
        write(os.path.join(single, 'AAxevil.txt'), b'evil')
        late = os.path.join(out, 'unsafe_late.7z')
        pack(sevenzip, single, late, ['-mx0', '-mhc=off'])
        with open(late, 'rb') as f:
            data = f.read()
        assert data.count(name) == 1
        with open(late, 'wb') as f:
            f.write(fix_crcs(data.replace(name, '..\\'.encode('utf-16-le'))))

        shutil.rmtree(single)
        write(os.path.join(single, 'a.txt'), b'good')
        write(os.path.join(single, 'b.bin'), pattern(1 << 16, 7) * 48)
        os.chmod(os.path.join(single, 'b.bin'), 0o444)
        late = os.path.join(out, 'damaged_late.7z')
        pack(sevenzip, single, late, ['-mx0', '-mhc=off'])
        with open(late, 'rb') as f:
            data = bytearray(f.read())
        data[32 + 4 + (3 << 20) - 1000] ^= 0x01
        with open(late, 'wb') as f:
            f.write(data)

        shutil.rmtree(single)
        write(os.path.join(single, 'data.bin'), pattern(4000, 3))
        damaged = os.path.join(out, 'damaged.7z')
        pack(sevenzip, single, damaged, ['-mx0', '-mhc=off'])
        with open(damaged, 'rb') as f:
            data = bytearray(f.read())
        data[32 + 100] ^= 0x01
        with open(damaged, 'wb') as f:
            f.write(data)
    finally:
        shutil.rmtree(work)
    return 0


if __name__ == '__main__':
    sys.exit(main())
