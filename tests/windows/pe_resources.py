#!/usr/bin/env python3
"""Reads resources back from a Windows program, as Explorer does.

usage: pe_resources.py FILE version    the version information: each string
                                       as Name=value, and the fixed file and
                                       product versions as a.b.c.d
       pe_resources.py FILE manifest   the application manifest (resource 1)
Exits 1 when the file holds no such resource.
"""
import struct
import sys

RT_VERSION, RT_MANIFEST = 16, 24


def resources(data):
    """{(type, id): bytes} for every resource with numeric type and id."""
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    if data[pe:pe + 4] != b'PE\0\0':
        raise SystemExit('not a PE file')
    sections, optional_size = struct.unpack_from('<H12xH', data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from('<H', data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rsrc_rva, _ = struct.unpack_from('<II', data, directories + 2 * 8)
    table = optional + optional_size
    spans = []
    for i in range(sections):
        size, rva, raw_size, raw = struct.unpack_from('<IIII', data, table + i * 40 + 8)
        spans.append((rva, max(size, raw_size), raw))

    def offset(rva):
        for start, size, raw in spans:
            if start <= rva < start + size:
                return raw + rva - start
        raise SystemExit('address outside every section')

    base = offset(rsrc_rva)
    found = {}

    def walk(at, path):
        named, ids = struct.unpack_from('<HH', data, base + at + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from('<II', data, base + at + 16 + i * 8)
            key = path + [None if name & 0x80000000 else name]
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, key)
            else:
                rva, size = struct.unpack_from('<II', data, base + target)
                if None not in key[:2]:
                    found.setdefault((key[0], key[1]), data[offset(rva):offset(rva) + size])

    if rsrc_rva:
        walk(0, [])
    return found


def version_lines(blob):
    """The version resource's strings, and its fixed versions."""
    lines = []

    def node(at):
        length, value_length, kind = struct.unpack_from('<HHH', blob, at)
        end = at + 6
        while blob[end:end + 2] != b'\0\0':
            end += 2
        key = blob[at + 6:end].decode('utf-16-le')
        value_at = (end + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        value = blob[value_at:value_at + value_size]
        if key == 'VS_VERSION_INFO' and value_size >= 52:
            file_ms, file_ls, product_ms, product_ls = struct.unpack_from('<IIII', value, 8)
            lines.append('FileVersion(fixed)=%d.%d.%d.%d' % (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF))
            lines.append('ProductVersion(fixed)=%d.%d.%d.%d' % (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF))
        elif kind == 1 and value_length > 0:
            lines.append('%s=%s' % (key, value.decode('utf-16-le').rstrip('\0')))
        child = (value_at + value_size + 3) & ~3
        while child < at + length:
            child_length = struct.unpack_from('<H', blob, child)[0]
            if child_length == 0:
                break
            node(child)
            child = (child + child_length + 3) & ~3

    node(0)
    return lines


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ('version', 'manifest'):
        raise SystemExit(__doc__)
    with open(sys.argv[1], 'rb') as f:
        found = resources(f.read())
    if sys.argv[2] == 'version':
        blob = next((v for (t, _), v in sorted(found.items()) if t == RT_VERSION), None)
        if blob is None:
            sys.exit(1)
        print('\n'.join(version_lines(blob)))
    else:
        blob = found.get((RT_MANIFEST, 1))
        if blob is None:
            sys.exit(1)
        sys.stdout.write(blob.decode('utf-8'))


main()
