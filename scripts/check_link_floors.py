#!/usr/bin/env python3
"""Checks that every library calls only the libraries it links.

The gis_library(folder name deps...) lines of CMakeLists.txt give each
library the libraries it may call; none of them may stand on a higher floor
(include_floors.txt). A static archive's member that calls a
routine defined in another of the project's libraries outside that set
fails the check, naming the member, the routine and both libraries: such a
call links only while something else happens to pull the callee in, and
when it climbs a floor it belongs behind a call table.

  check_link_floors.py CMAKELISTS LIBDIR FLOORS   check (exit 1 on any failure)
"""
import collections
import os
import re
import subprocess
import sys

LIBRARY = re.compile(r'^\s*gis_library\(([^)]*)\)', re.M)


def declared_links(cmake_text):
    """(library name -> the names its gis_library line links, name -> folder)."""
    links, folders = {}, {}
    for match in LIBRARY.finditer(cmake_text):
        words = match.group(1).split()
        if len(words) >= 2 and not words[1].startswith('$'):
            links[words[1]] = set(words[2:])
            folders[words[1]] = words[0]
    return links, folders


def floor_of(floors, folder):
    """The floor of the closest folder of the floors table holding folder."""
    best = None
    for prefix in floors:
        if (folder == prefix or folder.startswith(prefix + '/')) and (best is None or len(prefix) > len(best)):
            best = prefix
    return None if best is None else floors[best]


def climbing_links(links, folders, floors_path):
    """Messages for every declared link to a library of a higher floor."""
    floors = {}
    with open(floors_path, encoding='utf-8') as f:
        for line in f:
            words = line.split('#', 1)[0].split()
            if len(words) == 2:  # N or N.M: a library stands on floor N
                floors[words[0].rstrip('/')] = int(words[1].split('.')[0])
    messages = []
    for name in sorted(links):
        own = floor_of(floors, folders[name])
        for dep in sorted(links[name]):
            theirs = floor_of(floors, folders.get(dep, ''))
            if own is None or (theirs is not None and theirs > own):
                messages.append(f'{name} (floor {own}) links {dep} (floor {theirs})')
    return messages


def closure(links, name):
    seen, todo = set(), [name]
    while todo:
        for dep in links.get(todo.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def archive_symbols(path):
    """(strong global definitions, member -> undefined symbols) of an archive;
    weak definitions (inline routines, templates) sit in every caller."""
    out = subprocess.run(['nm', '-A', '-P', path], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), collections.defaultdict(set)
    for line in out.splitlines():
        where, _, rest = line.partition(']: ')
        fields = rest.split()
        if len(fields) < 2:
            continue
        member = where.rpartition('[')[2]
        if fields[1] == 'U':
            undefined[member].add(fields[0])
        elif fields[1] in 'TDBRGSCiu':
            defined.add(fields[0])
    return defined, undefined


def demangle(names):
    out = subprocess.run(['c++filt'], input='\n'.join(names), capture_output=True, text=True)
    lines = out.stdout.splitlines() if out.returncode == 0 else []
    return lines if len(lines) == len(names) else list(names)


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    with open(argv[1], encoding='utf-8') as f:
        links, folders = declared_links(f.read())
    if not links:
        sys.exit(f'{argv[1]}: no gis_library lines')
    climbs = climbing_links(links, folders, argv[3])
    for message in climbs:
        print(message)
    owner, calls = {}, {}
    for name in sorted(links):
        path = os.path.join(argv[2], f'lib{name}.a')
        if not os.path.isfile(path):
            sys.exit(f'{path}: no such archive (build first)')
        defined, undefined = archive_symbols(path)
        for symbol in defined:
            owner.setdefault(symbol, name)
        calls[name] = undefined
    failures = []
    for name in sorted(calls):
        allowed = closure(links, name) | {name}
        for member in sorted(calls[name]):
            for symbol in sorted(calls[name][member]):
                callee = owner.get(symbol)
                if callee is not None and callee not in allowed:
                    failures.append((name, member, symbol, callee))
    for (name, member, _, callee), text in zip(failures, demangle([f[2] for f in failures])):
        print(f'{name}: {member} calls {text} of {callee}, which {name} does not link')
    return 1 if failures or climbs else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
