#!/usr/bin/env python3
"""Writes the starting corpora (fuzz/corpus/<target>) and the reproducers of faults found
before (fuzz/reproducers/<target>) that scripts/test replays. Deterministic: run it again
after changing it and commit what changed. 7z seeds need 7zz.

    fuzz/make_inputs.py [fuzz-folder]
"""
import hashlib
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

here = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))


def write(kind, target, name, data):
    folder = os.path.join(here, kind, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode('utf-8'))


def seed(target, name, data):
    write('corpus', target, name, data)


def reproducer(target, name, data):
    write('reproducers', target, name, data)


# ---- protection: upper-case hex of RC4 keyed with MD5(password) ----
def rc4(data, key):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = bytearray()
    for b in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def protect(text, password):
    return rc4(text.encode('utf-8'), hashlib.md5(password.encode()).digest()).hex().upper()


# ---- catalogue_parse: first byte odd = protected form ----
PLAIN = """;brisane-catalogue
[os_win10]
title=Windows 10 专业版
fmt=esd
check=2
cats=zhuangji,CHUNJING
kind=x64
md5=abc123,def456
urls=a|b|c
url_b=http://127.0.0.1/win10.esd
type_b=3
file=win10.esd
[os_win7]
title=Windows 7
urlcount=3
url_2=http://127.0.0.1/w7.iso
withextra=off
[pe_7pe]
md5=FEED
urls=main
url_main=http://127.0.0.1/7pe.wim
[extra_b]
enable=on
file=b.zip
urls=m
url_m=http://127.0.0.1/b.zip
[extra_c]
file=c.zip
[options]
linka=http://a.example/
showlinka=on
retry=35
tabs=gzmp,0110
usb_tabs=zzzz,1111
[update]
latest=2.0.1
"""
seed('catalogue_parse', 'plain.txt', b'\x00' + PLAIN.encode('utf-8'))
seed('catalogue_parse', 'filler.txt', b'\x00' + ('#\r\n' * 3 + PLAIN.replace('\n', '\r\n')).encode('utf-8'))
seed('catalogue_parse', 'names.txt', b'\x00;brisane-catalogue\n[os_a]\ntitle=t\nfile=NUL\n[os_b]\ntitle=u\nfile=a\\b\n'
     b'[extra_c]\nfile=COM1.iso\n')
lines = []
for line in PLAIN.splitlines():
    if line.startswith(';'):
        lines.append(';' + protect(line[1:], 'fuzz-pass'))
    elif line.startswith('['):
        lines.append('[' + protect(line[1:-1], 'fuzz-pass') + ']')
    elif '=' in line:
        k, v = line.split('=', 1)
        lines.append(protect(k, 'fuzz-pass') + '=' + protect(v, 'fuzz-pass'))
seed('catalogue_parse', 'protected.txt', b'\x01' + '\r\n'.join(lines).encode('ascii'))

# ---- protected_text: password length, password, stored value ----
for i, (pw, text) in enumerate([('fuzz-pass', 'plain value'), ('k', '中文'), ('longer password here', 'x' * 100)]):
    seed('protected_text', 'value%d' % i, bytes([len(pw)]) + pw.encode() + protect(text, pw).encode())
seed('protected_text', 'odd', b'\x02pwABC')
seed('protected_text', 'noise', b'\x02pw12 34-zz56')

# ---- zip_reader ----
def make_zip(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w') as z:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, (2025, 1, 1, 12, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
    return buf.getvalue()


seed('zip_reader', 'mixed.zip', make_zip([('dir/', b'', zipfile.ZIP_STORED),
                                          ('dir/stored.bin', bytes(range(256)), zipfile.ZIP_STORED),
                                          ('dir/deflated.txt', b'hello ' * 200, zipfile.ZIP_DEFLATED),
                                          ('名字.png', b'x', zipfile.ZIP_DEFLATED)]))
seed('zip_reader', 'empty-entry.zip', make_zip([('e.txt', b'', zipfile.ZIP_STORED)]))
seed('zip_reader', 'empty-archive.zip', make_zip([]))


def local_and_central(name, method, flags, crc, packed, size, data):
    local = struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, flags, method, 0x6000, 0x5A21, crc, len(data), size,
                        len(name), 0) + name + data
    central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, flags, method, 0x6000, 0x5A21, crc, len(data),
                          size, len(name), 0, 0, 0, 0, 0x20, 0) + name
    end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    return local + central + end


# An entry the reader cannot unpack (an unknown method) that declares nearly 4 GiB: the
# reader once allocated the declared size before finding out it could not read the entry.
reproducer('zip_reader', 'unknown-method-declares-4gib.zip',
           local_and_central(b'x.bin', 99, 0, 0, None, 0xFFFFFFF0, b'abcdef'))
reproducer('zip_reader', 'encrypted-stored-declares-4gib.zip',
           local_and_central(b'x.bin', 0, 1, 0, None, 0xFFFFFFF0, b'abcdef'))
# A deflated entry whose data runs past its declared size, declared with the CRC of its
# first part: once handed out as good.
full = b'0123456789abcdef' * 125
raw = zlib.compressobj(9, zlib.DEFLATED, -15)
packed = raw.compress(full) + raw.flush()
reproducer('zip_reader', 'data-past-declared-size.zip',
           local_and_central(b'long.bin', 8, 0, zlib.crc32(full[:1000]), None, 1000, packed))

# ---- sevenzip ----
def number(v):
    extra = 0
    while extra < 8 and v >= 1 << (7 * (extra + 1)):
        extra += 1
    head = 0xFF if extra == 8 else ((0xFF00 >> extra) & 0xFF) | (v >> (8 * extra))
    return bytes([head & 0xFF]) + bytes((v >> (8 * i)) & 0xFF for i in range(extra))


def start_header(next_offset, header):
    tail = struct.pack('<QQI', next_offset, len(header), zlib.crc32(header))
    return b'7z\xbc\xaf\x27\x1c\x00\x04' + struct.pack('<I', zlib.crc32(tail)) + tail


def encoded_header(pack_pos, packed, unpack_size, crc):
    """An encoded header: one Deflate folder at pack_pos holding the real header."""
    h = b'\x17\x06' + number(pack_pos) + b'\x01\x09' + number(len(packed)) + b'\x00'
    h += b'\x07\x0b\x01\x00\x01\x03\x04\x01\x08\x0c' + number(unpack_size)
    h += b'\x0a\x01' + struct.pack('<I', crc) + b'\x00\x00'
    return h


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def with_deflated_header(archive):
    """The archive's plain header stored deflated, as an encoded header."""
    offset, size = struct.unpack('<QQ', archive[12:28])
    body = archive[32:32 + offset]
    header = archive[32 + offset:32 + offset + size]
    packed = deflate(header)
    enc = encoded_header(len(body), packed, len(header), zlib.crc32(header))
    return start_header(len(body) + len(packed), enc) + body + packed + enc


if shutil.which('7zz'):
    with tempfile.TemporaryDirectory() as tmp:
        tree = os.path.join(tmp, 'tree')
        os.makedirs(os.path.join(tree, 'tools', 'bin'))
        os.makedirs(os.path.join(tree, 'empty dir'))
        with open(os.path.join(tree, 'tools', 'bin', 'tool.exe'), 'wb') as f:
            f.write(bytes((i * 7) % 251 for i in range(3000)))
        with open(os.path.join(tree, 'readme.txt'), 'w') as f:
            f.write('read me\r\n' * 10)
        open(os.path.join(tree, 'empty.dat'), 'w').close()
        with open(os.path.join(tree, '说明.txt'), 'w') as f:
            f.write('数据' * 30)
        for folder, dirs, files in os.walk(tree):
            for entry in dirs + files:
                os.utime(os.path.join(folder, entry), (1735732800, 1735732800))  # 2025-01-01 12:00
        for name, switches in [('copy.7z', ['-m0=Copy']), ('deflate.7z', ['-m0=Deflate']),
                               ('solid-deflate.7z', ['-m0=Deflate', '-ms=on'])]:
            out = os.path.join(tmp, name)
            subprocess.run(['7zz', 'a', '-bd', '-bso0', '-bsp0', '-mhc=off', '-mtm=on'] + switches +
                           [out, '.'], cwd=tree, check=True)
            data = open(out, 'rb').read()
            seed('sevenzip', name, data)
            if name == 'deflate.7z':
                seed('sevenzip', 'encoded-header.7z', with_deflated_header(data))
                # An encoded header inside an encoded header: real archives have one level.
                reproducer('sevenzip', 'nested-encoded-headers.7z',
                           with_deflated_header(with_deflated_header(with_deflated_header(data))))
seed('sevenzip', 'empty.7z', start_header(0, b''))

# An encoded header that claims 256 MiB for a few bytes of Deflate data: the reader once
# allocated the claimed size (up to four levels deep) before finding the data short.
small = deflate(b'\x01\x00')
enc = encoded_header(0, small, (256 << 20) - 1, 0)
reproducer('sevenzip', 'encoded-header-claims-256mib.7z', start_header(len(small), enc) + small + enc)
# One that really unpacks to 160 MiB (of zeros): far more than any header of ours;
# refused before it is unpacked.
zeros = deflate(bytes(160 << 20))
enc = encoded_header(0, zeros, 160 << 20, zlib.crc32(bytes(160 << 20)))
reproducer('sevenzip', 'encoded-header-of-160mib.7z', start_header(len(zeros), enc) + zeros + enc)

# ---- device_buffers ----
desc = bytearray(64)
desc[10] = 1
struct.pack_into('<II', desc, 12, 36, 44)
struct.pack_into('<i', desc, 28, 7)
desc[36:44] = b'WD  \x00\x00\x00\x00'
desc[44:60] = b'Elements 25A2\x00\x00\x00'
seed('device_buffers', 'descriptor', bytes(desc))
media = bytearray(32)
struct.pack_into('<IQIII', media, 4, 1, 1024, 255, 63, 512)
seed('device_buffers', 'media', bytes(media))
for style, count in [(0, 4), (1, 2), (2, 0)]:
    layout = bytearray(48 + 144 * count)
    struct.pack_into('<iI', layout, 0, style, count)
    for i in range(count):
        at = 48 + 144 * i
        struct.pack_into('<qqI', layout, at + 8, 1048576 * (i + 1), 1048576 * 100, i + 1)
        layout[at + 32] = 7
        layout[at + 33] = 1 if i == 0 else 0
    seed('device_buffers', 'layout-style%d' % style, bytes(layout))

# ---- resume_record: address length, address, validator length, validator, record ----
def resume(url, validator, record):
    return bytes([len(url)]) + url + bytes([len(validator)]) + validator + record


record = (b'brisane-partial 2\nurl http://127.0.0.1:8080/gen/1000%0D%0A\nvalidator "etag"\ntotal 1000\n'
          b'segment 0 500 120\nsegment 500 1000 7\nend\n')
seed('resume_record', 'record', resume(b'http://127.0.0.1/a b', b'"v"', record))
seed('resume_record', 'content-range', resume(b'u', b'', b'bytes 0-0/1234'))
seed('resume_record', 'line-breaks', resume(b'http://x/\r\nend', b'"a\nb"', b'bytes 10-19/*'))
# ---- http_wire: address length, address, location length, location, piece size - 1, bytes ----
def wire(url, location, piece, rest):
    return bytes([len(url)]) + url + bytes([len(location)]) + location + bytes([piece - 1]) + rest


seed('http_wire', 'chunked', wire(b'http://127.0.0.1:8080/gen/10?x=1', b'../other', 3,
                                  b'5;ext\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: x\r\n\r\nNEXT'))
seed('http_wire', 'head', wire(b'http://[::1]/a', b'https://h/b', 200,
                               b'HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/100\r\n'
                               b'Content-Length: 10, 10\r\nConnection: keep-alive\r\n\r\n0123456789'))
seed('http_wire', 'head-lf', wire(b'http://h', b'//cdn/x', 1,
                                  b'HTTP/1.0 302 Found\nLocation: /x\nTransfer-Encoding: chunked\n\n1\nx\n0\n\n'))
print('inputs written under', here)
