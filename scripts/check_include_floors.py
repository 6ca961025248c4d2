#!/usr/bin/env python3
"""Checks that no include line of src/, platform/ or apps/ climbs a floor.

Every folder of the three trees has a floor in include_floors.txt; a file
may include headers of its own floor and of the floors below it. A floor
written N.M puts the folder at step M of floor N: within a floor, a folder
with a step may include only folders of lower steps (or without one). An
include that climbs fails the check, naming the file and line, unless it is
listed in include_floor_exceptions.txt with the call table it is to go
through; a listed exception that no longer occurs fails too, so the list
only shrinks. Folders that include each other in a cycle fail, also when
they stand on one floor, naming the folders and an include line of each
step of the cycle. A source file in a folder without a floor fails as well.

  check_include_floors.py ROOT            check (exit 1 on any failure)
  check_include_floors.py ROOT --figures  print the include figures as well
  check_include_floors.py ROOT --tables DIR
                                          read the two tables from DIR
"""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = ('.c', '.cpp', '.h')


def read_table(path, fields):
    """Lines of whitespace-separated fields; '#' starts a comment."""
    rows = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            if len(words) != fields:
                sys.exit(f'{path}:{number}: expected {fields} fields, found {len(words)}')
            rows.append((number, words))
    return rows


TREES = ('src', 'platform', 'apps')


def parse_rank(path, number, text):
    """(floor, step) of 'N' or 'N.M'; step None without one."""
    m = re.fullmatch(r'(\d+)(?:\.(\d+))?', text)
    if not m:
        sys.exit(f'{path}:{number}: a floor is N or N.M, not "{text}"')
    return int(m.group(1)), None if m.group(2) is None else int(m.group(2))


def climbs(own, target):
    """Whether an include from a folder of rank own into one of rank target
    climbs: a higher floor, or a higher step of the same floor."""
    if target[0] != own[0]:
        return target[0] > own[0]
    return own[1] is not None and target[1] is not None and target[1] > own[1]


def rank_text(rank):
    return str(rank[0]) if rank[1] is None else f'{rank[0]}.{rank[1]}'


class Floors:
    def __init__(self, path):
        self.rank = {}
        for number, (prefix, rank) in read_table(path, 2):
            self.rank[prefix.rstrip('/')] = parse_rank(path, number, rank)

    def part(self, path):
        """The longest listed folder that holds path, or None."""
        best = None
        for prefix in self.rank:
            if path.startswith(prefix + '/') and (best is None or len(prefix) > len(best)):
                best = prefix
        return best


def header_path(root, name):
    """The repository path of an included name, or None for outside headers."""
    for top in TREES:
        if os.path.isfile(os.path.join(root, top, name)):
            return f'{top}/{name}'
    return None


def include_lines(root):
    """(file, line number, included name, included path) for every include of
    the three trees."""
    for top in TREES:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, root).replace(os.sep, '/')
                with open(full, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m:
                            yield rel, number, m.group(1), header_path(root, m.group(1))


def cycles(edges, nodes):
    """The groups of folders (sorted lists, two or more) that include each
    other in a cycle: the strongly connected parts of the include graph."""
    graph = collections.defaultdict(set)
    for a, b in edges:
        graph[a].add(b)
    index, low, stack, on_stack, count = {}, {}, [], set(), [0]
    groups = []

    def visit(v):
        index[v] = low[v] = count[0]
        count[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                groups.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return sorted(groups)


def shortest_cycle(edges, group):
    """The folders of a shortest cycle within group, the first repeated at
    the end."""
    graph = collections.defaultdict(list)
    for a, b in sorted(edges):
        if a in group and b in group:
            graph[a].append(b)
    best = None
    for start in sorted(group):
        back, todo, found = {start: None}, collections.deque([start]), None
        while todo and found is None:
            v = todo.popleft()
            for w in graph[v]:
                if w == start:
                    found = v
                    break
                if w not in back:
                    back[w] = v
                    todo.append(w)
        if found is None:
            continue
        path = [found]
        while back[path[-1]] is not None:
            path.append(back[path[-1]])
        path = path[::-1] + [start]
        if best is None or len(path) < len(best):
            best = path
    return best


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    root = argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    if '--tables' in argv[2:-1]:
        here = argv[argv.index('--tables') + 1]
    floors = Floors(os.path.join(here, 'include_floors.txt'))
    exceptions = {}
    for number, (file, header, table) in read_table(os.path.join(here, 'include_floor_exceptions.txt'), 3):
        exceptions[(file, header)] = (number, table)

    failures = []
    seen = set()
    edges = collections.Counter()
    first = {}  # (folder, folder) -> its first include line outside the exceptions
    cross = upward = 0
    parts = set()
    for file, number, name, path in include_lines(root):
        own = floors.part(file)
        if own is None:
            failures.append(f'{file}:{number}: the folder of this file has no floor in include_floors.txt')
            continue
        parts.add(own)
        if path is None:
            continue
        target = floors.part(path)
        if target is None:
            failures.append(f'{file}:{number}: "{name}" lies in a folder without a floor')
            continue
        if target == own:
            continue
        cross += 1
        edges[(own, target)] += 1
        if not climbs(floors.rank[own], floors.rank[target]):
            first.setdefault((own, target), f'{file}:{number}')
            continue
        upward += 1
        if (file, name) in exceptions:
            seen.add((file, name))
            continue
        first.setdefault((own, target), f'{file}:{number}')
        failures.append(f'{file}:{number}: includes "{name}" of {target} (floor '
                        f'{rank_text(floors.rank[target])}), above {own} '
                        f'(floor {rank_text(floors.rank[own])})')
    for key, (number, table) in sorted(exceptions.items(), key=lambda e: e[1][0]):
        if key not in seen:
            failures.append(f'include_floor_exceptions.txt:{number}: {key[0]} no longer includes '
                            f'"{key[1]}" upward: remove the line')
    for group in cycles(first, parts):
        path = shortest_cycle(first, group)
        steps = '; '.join(f'{a} -> {b} at {first[(a, b)]}' for a, b in zip(path, path[1:]))
        failures.append(f'include cycle between {", ".join(group)}: {steps}')

    if '--figures' in argv:
        both = sum(1 for a, b in edges if a < b and (b, a) in edges)
        print(f'include lines between folders: {cross}')
        print(f'upward include lines: {upward} ({len(seen)} listed as exceptions)')
        print(f'folder pairs including each other both ways: {both}')
        print(f'folders on an include cycle: {sum(map(len, cycles(edges, parts)))} of {len(parts)}')
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
