#!/usr/bin/env python3
"""Proves that texts written as LW("...") / LA("...") in the sources are not in an executable.

Every such literal of at least MIN_CHARS characters is searched for in the binary as UTF-8
and as UTF-16LE. A literal that the sources also use plainly elsewhere (outside LW/LA/STORED)
is skipped, since it may legitimately be stored plain; so is a text of the resource scripts
(the version record names the program plainly). Exit 1 lists the texts found.
"""
import pathlib
import re
import sys

MIN_CHARS = 6
STORED_RE = re.compile(r'\b(?:LW|LA|STORED)\(\s*"((?:[^"\\]|\\.)*)"\s*\)')
PLAIN_RE = re.compile(r'(?<![A-Za-z0-9_(])\s*L?"((?:[^"\\]|\\.)*)"')
ESCAPES = {'n': '\n', 't': '\t', 'r': '\r', '\\': '\\', '"': '"', "'": "'", '0': '\0'}


def unescape(text):
    return re.sub(r'\\(.)', lambda m: ESCAPES.get(m.group(1), m.group(1)), text)


IDENTIFIER = re.compile(r'[A-Za-z0-9_]+')
IDENTIFIER_BYTE = re.compile(rb'[A-Za-z0-9_]')


def plain_in(needle, data):
    """True when `needle` stands in `data` other than inside a longer identifier.

    An identifier-like text such as 'SetProxy' also occurs inside imported names such as
    'CoSetProxyBlanket'; that is the import table, not the program's own text."""
    if not IDENTIFIER.fullmatch(needle.decode('utf-8', 'replace')):
        return needle in data
    start = data.find(needle)
    while start >= 0:
        before = data[start - 1:start]
        after = data[start + len(needle):start + len(needle) + 1]
        if not IDENTIFIER_BYTE.fullmatch(before or b' ') and not IDENTIFIER_BYTE.fullmatch(after or b' '):
            return True
        start = data.find(needle, start + 1)
    return False


def main():
    binary, source_root = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    data = binary.read_bytes()
    stored, plain = set(), set()
    for path in source_root.rglob('*'):
        if path.suffix not in ('.cpp', '.h', '.hpp', '.cc', '.rc'):
            continue
        text = path.read_text(encoding='utf-8', errors='replace')
        for m in STORED_RE.finditer(text):
            stored.add(unescape(m.group(1)))
        without_stored = STORED_RE.sub('', text)
        for m in re.finditer(r'L?"((?:[^"\\]|\\.)*)"', without_stored):
            plain.add(unescape(m.group(1)))
    samples = sorted(t for t in stored - plain if len(t) >= MIN_CHARS)
    found = [t for t in samples if plain_in(t.encode('utf-8'), data) or t.encode('utf-16-le') in data]
    print(f'{len(samples)} stored texts checked in {binary.name}, {len(found)} found in plain form')
    for t in found:
        print(f'  plain text in binary: {t!r}')
    if not samples:
        print('no stored texts to check')
        return 1
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
