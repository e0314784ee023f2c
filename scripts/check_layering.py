#!/usr/bin/env python3
"""Checks that every file includes only headers of the targets it may use,
and that every module links only modules of its own layer or below.

Reads the file CMake writes (build/<dir>/layering/modules.txt):
  module <folder> <dependency folder>...   a library target and what it links
  files <path> <dependency folder>...      a program's sources (a file or a
                                           folder) and the modules it links
  tests <folder> <dependency folder>...    the modules a module's tests link
                                           beyond the module itself
  layer <name> <folder>...                 (optional) a layer of the picture,
                                           bottom first; without any, LAYERS
Each module's folder belongs to a layer (the longest folder named there that
holds it); a module linking a module of a higher layer, or a module in no
layer, is refused. Within a layer the modules rank too: modules that link
each other in a circle (a library's areas and the library over them among
them) are refused.
A module's sources are its folder and tests/<folder>; they may include the
headers of the module itself and of its dependencies, transitively, and its
tests those of the modules they link too. A
program may include the headers of the modules it links, transitively, and
its own. Headers that belong to no module (system headers, generated ones,
the program's own) are not checked.

Usage: check_layering.py <modules.txt> <source root>
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inc')


# The layer picture of the design, bottom first: a module links modules of
# its own layer or of the layers below it.
LAYERS = [
    ('platform', ['platform']),
    ('framework', ['framework']),
    ('protocol', ['protocol']),
    ('transports', ['zup', 'p2p']),
    # The contact records and tables that the kernel keeps, and the number
    # functions they compare numbers with.
    ('contact records', ['contacts', 'countries']),
    ('kernel, calls, audio', ['kernel', 'calls', 'audio']),
    ('windowless subsystems', ['account', 'chat', 'settings', 'voipapi', 'contacts/files']),
    ('user interface', ['ui']),
    ('composition', ['app']),
]


def read_layout(path):
    modules, programs, layers, tests = {}, [], [], {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == 'module':
                modules[words[1]] = words[2:]
            elif words[0] == 'files':
                programs.append((words[1], words[2:]))
            elif words[0] == 'tests':
                tests[words[1]] = words[2:]
            elif words[0] == 'layer':
                layers.append((words[1], words[2:]))
    return modules, programs, layers or LAYERS, tests


def layer_of(layers, folder):
    """(rank, name) of the layer that holds `folder`, or None."""
    best = None
    for rank, (name, folders) in enumerate(layers):
        for base in folders:
            if (folder == base or folder.startswith(base + '/')) and (best is None or len(base) > best[2]):
                best = (rank, name, len(base))
    return best[:2] if best else None


def check_layers(modules, layers):
    problems = []
    for folder, deps in sorted(modules.items()):
        mine = layer_of(layers, folder)
        if mine is None:
            problems.append(f'{folder}: in no layer of the picture')
            continue
        for dep in deps:
            theirs = layer_of(layers, dep)
            if theirs is not None and theirs[0] > mine[0]:
                problems.append(f'{folder} ({mine[1]}) links {dep} of a layer above it ({theirs[1]})')
    return problems


def check_circles(modules):
    """Every circle of links between modules, each told once."""
    index, low, stack, on_stack, problems = {}, {}, [], set(), []

    def visit(m):
        index[m] = low[m] = len(index)
        stack.append(m)
        on_stack.add(m)
        for d in modules[m]:
            if d not in modules:
                continue
            if d not in index:
                visit(d)
                low[m] = min(low[m], low[d])
            elif d in on_stack:
                low[m] = min(low[m], index[d])
        if low[m] == index[m]:
            circle = []
            while True:
                x = stack.pop()
                on_stack.discard(x)
                circle.append(x)
                if x == m:
                    break
            if len(circle) > 1 or m in modules[m]:
                problems.append('modules that link each other in a circle: ' + ' '.join(sorted(circle)))

    for m in sorted(modules):
        if m not in index:
            visit(m)
    return problems


def closure(modules, roots):
    seen, stack = set(), list(roots)
    while stack:
        m = stack.pop()
        if m in seen or m not in modules:
            continue
        seen.add(m)
        stack.extend(modules[m])
    return seen


def owner(modules, path):
    """The module whose folder (or test folder) holds `path`, or None."""
    best = None
    for folder in modules:
        for base in (folder, 'tests/' + folder):
            if path.startswith(base + '/') and (best is None or len(base) > len(best[1])):
                best = (folder, base)
    return best[0] if best else None


def sources(root, rel):
    full = os.path.join(root, rel)
    if os.path.isfile(full):
        yield rel
        return
    for dirpath, _, names in os.walk(full):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(dirpath, name), root)


def resolve(root, including, target):
    """The included file relative to the root, or None when it is not ours."""
    here = os.path.normpath(os.path.join(os.path.dirname(including), target))
    if os.path.isfile(os.path.join(root, here)):
        return here
    if os.path.isfile(os.path.join(root, target)):
        return os.path.normpath(target)
    return None


def check(root, modules, rel, allowed, what):
    problems = []
    try:
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
            text = f.read()
    except OSError:
        return problems
    for match in INCLUDE.finditer(text):
        target = resolve(root, rel, match.group(1))
        if target is None:
            continue
        used = owner(modules, target)
        if used is not None and used not in allowed:
            line = text.count('\n', 0, match.start()) + 1
            problems.append(f'{rel}:{line}: includes "{match.group(1)}" of {used}, '
                            f'which {what} does not link')
    return problems


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    modules, programs, layers, tests = read_layout(sys.argv[1])
    root = sys.argv[2]
    problems = check_layers(modules, layers) + check_circles(modules)
    linked = list(modules.values()) + [p[1] for p in programs] + list(tests.values())
    unknown = [d for deps in linked for d in deps if d not in modules]
    for d in sorted(set(unknown)):
        problems.append(f'{sys.argv[1]}: dependency {d} is no module')
    for folder, deps in sorted(modules.items()):
        for base in (folder, 'tests/' + folder):
            if not os.path.isdir(os.path.join(root, base)):
                continue
            allowed = closure(modules, [folder] + (tests.get(folder, []) if base != folder else []))
            for rel in sources(root, base):
                # A nested module's files are checked as that module's.
                if owner(modules, rel) != folder:
                    continue
                problems += check(root, modules, rel, allowed, folder)
    for path, deps in programs:
        allowed = closure(modules, deps)
        for rel in sources(root, path):
            problems += check(root, modules, rel, allowed, path)
    for p in problems:
        print(p)
    print(f'{len(modules)} modules in {len(layers)} layers, {len(programs)} programs: '
          f'{"no" if not problems else len(problems)} include(s) or link(s) beyond their dependencies')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
