#!/usr/bin/env python3
"""Prints the Uppercase table of src/core/fenro_core/lint/unicode.cpp.

Reads the derived core properties of the Unicode Character Database (by default the copy the
system's unicode-data package installs) and writes runs {first, last, stride}: every code point
from first to last, stepping by stride, has the Uppercase property. Stride 2 packs the
alternating capital and small letters of the Latin, Greek and Cyrillic extensions.

    python3 scripts/gen_uppercase_table.py [DerivedCoreProperties.txt]
"""
import sys

path = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/unicode/DerivedCoreProperties.txt'
version = ''
points = set()
with open(path, encoding='utf-8') as f:
    for line in f:
        if not version and line.startswith('# DerivedCoreProperties-'):
            version = line[len('# DerivedCoreProperties-'):].split('.txt')[0]
        data = line.split('#')[0].strip()
        if not data:
            continue
        cps, prop = [x.strip() for x in data.split(';')]
        if prop != 'Uppercase':
            continue
        lo, _, hi = cps.partition('..')
        for c in range(int(lo, 16), int(hi or lo, 16) + 1):
            points.add(c)

points = sorted(points)
runs = []
i = 0
while i < len(points):
    j = i
    while j + 1 < len(points) and points[j + 1] == points[j] + 1:
        j += 1
    if j > i:
        runs.append((points[i], points[j], 1))
    else:
        while j + 1 < len(points) and points[j + 1] == points[j] + 2:
            j += 1
        runs.append((points[i], points[j], 2 if j > i else 1))
    i = j + 1

print(f'// Unicode {version}: {len(points)} code points in {len(runs)} runs.')
line = ''
for lo, hi, stride in runs:
    item = f'{{0x{lo:X}, 0x{hi:X}, {stride}}},'
    if len(line) + len(item) + 1 > 118:
        print(line.rstrip())
        line = ''
    line += item + ' '
if line:
    print(line.rstrip())
