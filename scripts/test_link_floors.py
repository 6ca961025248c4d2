#!/usr/bin/env python3
"""The link-floor check on small archives: calls into linked libraries pass,
a call into a library the caller does not link fails naming the member and
the routine, and a declared link to a higher floor fails.

  test_link_floors.py CXX
"""
import os
import subprocess
import sys
import tempfile

from floor_test_files import expect, write

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_link_floors.py')


def archive(root, cxx, name, sources):
    objects = []
    for stem, text in sources.items():
        write(root, f'obj/{stem}.cpp', text)
        objects.append(os.path.join(root, 'obj', f'{stem}.cpp.o'))
        subprocess.run([cxx, '-c', os.path.join(root, 'obj', f'{stem}.cpp'), '-o', objects[-1]], check=True)
    os.makedirs(os.path.join(root, 'lib'), exist_ok=True)
    subprocess.run(['ar', 'rcs', os.path.join(root, 'lib', f'lib{name}.a')] + objects, check=True)


def run(root, cmake):
    write(root, 'CMakeLists.txt', cmake)
    r = subprocess.run([sys.executable, CHECK, os.path.join(root, 'CMakeLists.txt'), os.path.join(root, 'lib'),
                        os.path.join(root, 'floors.txt')], capture_output=True, text=True)
    return r.returncode, r.stdout


cxx = sys.argv[1] if len(sys.argv) > 1 else 'c++'
with tempfile.TemporaryDirectory() as root:
    write(root, 'floors.txt', 'src/low 1\nsrc/high 2\n')
    archive(root, cxx, 'low', {'base': 'int low_value() { return 1; }\n'})
    archive(root, cxx, 'high', {'top': 'int low_value();\nint high_value() { return low_value() + 1; }\n'})
    code, out = run(root, 'gis_library(src/low low)\ngis_library(src/high high low)\n')
    expect(code == 0 and out == '', 'calls down a floor pass', out)

    code, out = run(root, 'gis_library(src/low low high)\ngis_library(src/high high)\n')
    expect(code == 1 and 'low (floor 1) links high (floor 2)' in out, 'a link up a floor fails', out)

    archive(root, cxx, 'low', {'base': 'int high_value();\nint low_value() { return high_value(); }\n'})
    code, out = run(root, 'gis_library(src/low low)\ngis_library(src/high high low)\n')
    expect(code == 1 and 'low: base.cpp.o calls high_value() of high, which low does not link' in out,
           'a call up a floor fails naming member and routine', out)
print('ok')
