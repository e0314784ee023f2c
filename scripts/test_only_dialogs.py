#!/usr/bin/env python3
"""Lists the dialog and page classes of the user interface that only tests
construct: classes under ui/ deriving (directly or through each other) from
a dialog base, none of whose constructions (a variable, a member, a base of
another class, make_unique, new, a temporary) is in the program's sources
(ui/, app/, tools/ outside tests/) apart from its own definition.

With --check FILE it compares the list with FILE, one "Class: reason" a
line (# comments): it fails on a class that only tests construct and FILE
does not name, and on a class FILE names that the program now constructs.

Usage: test_only_dialogs.py <source root> [--check FILE]
"""
import os
import re
import sys

DIALOG_BASES = {'CDialog', 'CSkinDialog', 'CCaptionDialog', 'CPropertySheet', 'CPropertyPage', 'CDialogEx'}
CLASS = re.compile(r'\bclass\s+(C\w+)\s*(?:final\s*)?:\s*([^{;]+)\{')
BASE = re.compile(r'(?:public|protected|private)\s+(?:virtual\s+)?([\w:]+)')
PROGRAM_FOLDERS = ('ui', 'app', 'tools')


def sources(root, folders):
    for folder in folders:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if name.endswith(('.h', '.cpp')):
                    yield os.path.join(directory, name)


def read(path):
    with open(path, encoding='utf-8', errors='replace') as handle:
        return handle.read()


def dialog_classes(root):
    """The classes under ui/ that are dialogs or pages, with their files."""
    bases, files = {}, {}
    for path in sources(root, ('ui',)):
        for match in CLASS.finditer(read(path)):
            name = match.group(1)
            bases[name] = {b.split('::')[-1] for b in BASE.findall(match.group(2))}
            files.setdefault(name, set()).add(path)
    dialogs = set()
    changed = True
    while changed:
        changed = False
        for name, parents in bases.items():
            if name not in dialogs and parents & (DIALOG_BASES | dialogs):
                dialogs.add(name)
                changed = True
    return {name: files[name] for name in dialogs}


def constructions(name):
    """A pattern for the places that construct `name` (not its own definition)."""
    n = re.escape(name)
    return re.compile(
        r'(?:make_unique<(?:[\w:]+::)?' + n + r'\b'  # std::make_unique<C...>
        r'|\bnew\s+(?:[\w:]+::)?' + n + r'\b'  # new C...
        r'|(?:public|protected|private)\s+(?:[\w:]+::)?' + n + r'\b'  # a base of another class
        r'|(?<![\w:~])(?:[\w:]+::)?' + n + r'\s+[&*]?\s*\w+\s*(?:[({;]|=\s*(?:[\w:]+::)?' + n + r')'  # a variable
        r'|(?<![\w:~&*])(?:[\w:]+::)?' + n + r'\s*[({](?!\s*\))?)')  # a temporary


FUNCTION = re.compile(r'^(?:[\w:<>,*&]+\s+)*?(?:\w+::)*(\w+)\s*\(')


def enclosing_function(lines, index):
    """The name of the function defined (at the line's start) around line `index`."""
    for line in reversed(lines[:index + 1]):
        if line[:1].isalpha() or line.startswith('~'):
            match = FUNCTION.match(line)
            if match and match.group(1) not in ('namespace', 'class', 'struct', 'if', 'for', 'while', 'return'):
                return match.group(1)
    return None


def program_constructs(name, own_files, texts):
    """Whether the program constructs `name`: outside its own files, or in
    a function of its own files that the program calls."""
    pattern = constructions(name)
    definition = re.compile(r'\b(?:class|struct)\s+' + re.escape(name) + r'\b|' + re.escape(name) + r'::' +
                            re.escape(name) + r'\b|^\s*(?:explicit\s+)?' + re.escape(name) + r'\s*\(', re.M)
    runners = set()
    for path, text in texts.items():
        if name not in text:
            continue
        lines = text.splitlines()
        for index, line in enumerate(lines):
            if name not in line or definition.search(line) or line.lstrip().startswith('//'):
                continue
            if not pattern.search(line):
                continue
            if path not in own_files:
                return True
            runner = enclosing_function(lines, index)
            if runner and runner != name:
                runners.add(runner)
    return any(called(runner, own_files, texts, {name}) for runner in runners)


def called(function, own_files, texts, seen):
    """Whether the program calls `function`: outside `own_files`, or from a
    function of `own_files` that the program calls in turn."""
    if function in seen:
        return False
    seen.add(function)
    call = re.compile(r'(?<![\w~])' + re.escape(function) + r'\s*\(')
    callers = set()
    for path, text in texts.items():
        if function not in text:
            continue
        lines = text.splitlines()
        for index, line in enumerate(lines):
            if not call.search(line) or line.lstrip().startswith('//'):
                continue
            caller = enclosing_function(lines, index)
            if caller == function:
                continue  # its own definition
            if path not in own_files:
                return True
            if caller:
                callers.add(caller)
    return any(called(caller, own_files, texts, seen) for caller in callers)


MEMBER = re.compile(r'^\s+(?:[\w:]+::)?(\w+)\s+m_\w+\s*[;{(=]')
CLASS_START = re.compile(r'^(?:class|struct)\s+(\w+)')


def members(texts):
    """(member type, class holding it) for every m_ member declared in a class."""
    held = set()
    for text in texts.values():
        holder = None
        for line in text.splitlines():
            start = CLASS_START.match(line)
            if start:
                holder = start.group(1)
            elif line.startswith('};'):
                holder = None
            member = MEMBER.match(line)
            if member and holder:
                held.add((member.group(1), holder))
    return held


def test_only(root):
    texts = {path: read(path) for path in sources(root, PROGRAM_FOLDERS)}
    dialogs = dialog_classes(root)
    bases = {}
    for path in sources(root, ('ui',)):
        for match in CLASS.finditer(read(path)):
            bases[match.group(1)] = {b.split('::')[-1] for b in BASE.findall(match.group(2))}
    held = members(texts)
    reached = set()
    for name, files in dialogs.items():
        # Its own files: where it is declared and where its members are defined.
        own = set(files) | {path for path, text in texts.items() if (name + '::') in text and
                            re.search(r'\b' + re.escape(name) + r'::\w+\s*\(', text)}
        if program_constructs(name, own, texts):
            reached.add(name)
    # The program also makes a class as a base or a member of a class it makes.
    changed = True
    while changed:
        changed = False
        for name in dialogs:
            if name in reached:
                continue
            if any(name in bases.get(made, ()) for made in reached) or \
                    any(kind == name and (holder in reached or holder not in dialogs) for kind, holder in held
                        if kind == name and holder != name and (holder in reached or holder not in bases)):
                reached.add(name)
                changed = True
    return sorted(set(dialogs) - reached)


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != '--check'):
        print(__doc__)
        return 2
    found = test_only(argv[1])
    if len(argv) == 2:
        print('\n'.join(found))
        return 0
    known = {}
    for line in read(argv[3]).splitlines():
        line = line.strip()
        if line and not line.startswith('#'):
            name, _, reason = line.partition(':')
            known[name.strip()] = reason.strip()
    faults = ['%s: only tests construct it' % name for name in found if name not in known]
    faults += ['%s: named as test-only, but the program constructs it' % name for name in known if name not in found]
    faults += ['%s: no reason given' % name for name, reason in known.items() if not reason]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
