#!/usr/bin/env python3
"""The include-floor check on a small tree: a climbing include fails naming
its file and line, a listed one passes, a listed one that no longer occurs
fails, and a file in a folder without a floor fails; platform/ is read too;
two folders of one floor that include each other fail as a cycle, and so
does a climb between the steps of one floor."""
import os
import subprocess
import sys
import tempfile

from floor_test_files import expect, write

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_include_floors.py')


def run(root):
    r = subprocess.run([sys.executable, CHECK, root, '--tables', os.path.join(root, 'tables')],
                       capture_output=True, text=True)
    return r.returncode, r.stdout


with tempfile.TemporaryDirectory() as root:
    write(root, 'tables/include_floors.txt', 'platform 0\nsrc/low 1\nsrc/high 2\n')
    write(root, 'tables/include_floor_exceptions.txt', '')
    write(root, 'src/high/top.h', '#pragma once\n')
    write(root, 'src/low/base.h', '#pragma once\n')
    write(root, 'src/high/top.cpp', '#include "high/top.h"\n#include "low/base.h"\n')
    write(root, 'src/low/base.cpp', '#include "low/base.h"\n#include <vector>\n')
    code, out = run(root)
    expect(code == 0 and out == '', 'includes down a floor pass', out)

    write(root, 'src/low/base.cpp', '#include "low/base.h"\n\n#include "high/top.h"\n')
    code, out = run(root)
    expect(code == 1 and 'src/low/base.cpp:3: includes "high/top.h"' in out, 'a climbing include fails', out)

    write(root, 'tables/include_floor_exceptions.txt', 'src/low/base.cpp high/top.h some-table\n')
    code, out = run(root)
    expect(code == 0, 'a listed climbing include passes', out)

    write(root, 'src/low/base.cpp', '#include "low/base.h"\n')
    code, out = run(root)
    expect(code == 1 and 'no longer includes "high/top.h"' in out, 'a stale exception fails', out)

    write(root, 'tables/include_floor_exceptions.txt', '')
    write(root, 'src/other/loose.cpp', '#include "low/base.h"\n')
    code, out = run(root)
    expect(code == 1 and 'src/other/loose.cpp:1: the folder of this file has no floor' in out,
           'a folder without a floor fails', out)
    os.remove(os.path.join(root, 'src/other/loose.cpp'))

    write(root, 'platform/base/base.h', '#pragma once\n')
    write(root, 'platform/base/base.cpp', '#include "base/base.h"\n#include "low/base.h"\n')
    code, out = run(root)
    expect(code == 1 and 'platform/base/base.cpp:2: includes "low/base.h" of src/low (floor 1), '
           'above platform (floor 0)' in out, 'a climb out of platform/ fails', out)
    write(root, 'platform/base/base.cpp', '#include "base/base.h"\n')

    write(root, 'tables/include_floors.txt', 'platform 0\nsrc/low 1\nsrc/high 2\nsrc/side 2\n'
          'src/high/over 2.2\nsrc/high/under 2.1\n')
    write(root, 'src/side/side.h', '#pragma once\n')
    write(root, 'src/side/side.cpp', '#include "side/side.h"\n#include "high/top.h"\n')
    write(root, 'src/high/under/under.h', '#pragma once\n')
    write(root, 'src/high/over/over.h', '#pragma once\n#include "high/under/under.h"\n')
    code, out = run(root)
    expect(code == 0 and out == '',
           'folders of one floor include each other one way and down the steps', out)

    write(root, 'src/high/top.h', '#pragma once\n#include "side/side.h"\n')
    code, out = run(root)
    expect(code == 1 and 'include cycle between src/high, src/side: src/high -> src/side at '
           'src/high/top.h:2; src/side -> src/high at src/side/side.cpp:2' in out
           and 'above' not in out, 'two folders of one floor that include each other fail', out)
    write(root, 'src/high/top.h', '#pragma once\n')

    write(root, 'src/high/under/under.cpp', '#include "high/over/over.h"\n')
    code, out = run(root)
    expect(code == 1 and 'src/high/under/under.cpp:1: includes "high/over/over.h" of src/high/over '
           '(floor 2.2), above src/high/under (floor 2.1)' in out,
           'a climb between the steps of one floor fails', out)
print('include floor check: all cases behave')

# The steps of the map libraries in the real table: includes down the steps
# pass, and a climb into each step fails (from the floor below into the
# first, from one step into the next).
TABLE = os.path.join(os.path.dirname(CHECK), 'include_floors.txt')
with open(TABLE, encoding='utf-8') as f:
    rows = [line.split('#', 1)[0].split() for line in f]
steps = [words for words in rows if len(words) == 2 and (words[0] + '/').startswith('src/maplib/')]
expect(steps == [['src/maplib', '6'], ['src/maplib/library', '6.1'], ['src/maplib/core', '6.2'],
                 ['src/maplib/scans', '6.3']], 'the map libraries stand on floor 6 in three steps', str(steps))
with tempfile.TemporaryDirectory() as root:
    with open(TABLE, encoding='utf-8') as f:
        write(root, 'tables/include_floors.txt', f.read())
    write(root, 'tables/include_floor_exceptions.txt', '')
    for folder in ('mapslots', 'maplib/library', 'maplib/core', 'maplib/scans'):
        write(root, f'src/{folder}/own.h', '#pragma once\n')
    write(root, 'src/maplib/core/own.cpp', '#include "maplib/core/own.h"\n#include "maplib/library/own.h"\n')
    write(root, 'src/maplib/scans/own.cpp', '#include "maplib/core/own.h"\n#include "maplib/library/own.h"\n'
          '#include "mapslots/own.h"\n')
    code, out = run(root)
    expect(code == 0 and out == '', 'includes down the steps of the map libraries pass', out)
    for source, climb in (('src/mapslots/climb.cpp', 'src/maplib/library (floor 6.1), above src/mapslots (floor 4)'),
                          ('src/maplib/library/climb.cpp', 'src/maplib/core (floor 6.2), above src/maplib/library'),
                          ('src/maplib/core/climb.cpp', 'src/maplib/scans (floor 6.3), above src/maplib/core')):
        target = climb.split()[0][len('src/'):]
        write(root, source, f'#include "{target}/own.h"\n')
        code, out = run(root)
        expect(code == 1 and f'{source}:1: includes "{target}/own.h" of {climb}' in out,
               f'a climb into {target} fails', out)
        os.remove(os.path.join(root, source))
print('include floor check: the map libraries\' steps hold')
