#!/usr/bin/env python3
"""The include-floor check on a small tree: a climbing include fails naming
its file and line, a listed one passes, a listed one that no longer occurs
fails, and a file in a folder without a floor fails."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_include_floors.py')


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w', encoding='utf-8') as f:
        f.write(text)


def run(root):
    r = subprocess.run([sys.executable, CHECK, root, '--tables', os.path.join(root, 'tables')],
                       capture_output=True, text=True)
    return r.returncode, r.stdout


def expect(condition, what, output):
    if not condition:
        print(f'FAILED: {what}\n{output}')
        sys.exit(1)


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
print('include floor check: all cases behave')
