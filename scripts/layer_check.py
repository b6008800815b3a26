#!/usr/bin/env python3
"""Keeps the modules' layers pointing one way.

Reads the build's targets (the manifest cmake/VelkorLayers.cmake writes at
configure time) and every `#include "velkor/..."` in their sources, and fails
when
  - a target includes a header of a target it does not link: its own links and,
    through them, what those pass on to their users (PUBLIC and INTERFACE links,
    as CMake hands on include folders), or
  - the link graph has a cycle.
A header belongs to the targets that list it among their sources; one no target
lists belongs to the targets whose include folder holds it. A target's sources
are the files it lists and, followed from them, the project's headers they
include by a path of their own folder (a module's private headers).

Usage: layer_check.py <manifest> <source root> <build root>   (exit 1 on a fault)
"""
import collections
import os
import re
import sys

# Known faults, each to be mended by moving the declaration down or by the link
# the module lacks. A line is "<including target> -> <header>"; the check fails
# on any fault not listed here, and on a listed one that no longer occurs, so
# the list only ever shrinks.
ALLOWED = {
    # The plain C program drives the engine through the shared library's C
    # interface; it links the shared library, which keeps the agent surface it
    # is built from to itself, and names the header's folder on its own.
    'velkor_engine_c_test -> velkor/agent_surface/facade/ffi.hpp',
    # The stem mix graph (in the stem sessions' plain library) pans with the project
    # mixer's law, an inline function of the renderer's header; linking the render archive
    # into the application would bring its replacement of operator new along, which
    # belongs to the engine's library.
    'velkor_stem_sessions -> velkor/render/fx_common.hpp',
}

NAME = re.compile(r'[A-Za-z_][A-Za-z0-9_.+-]*(?:::[A-Za-z0-9_.+-]+)*')
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)
HEADER = ('.h', '.hpp', '.hh', '.hxx', '.inl', '.ipp')
SOURCE = HEADER + ('.c', '.cc', '.cpp', '.cxx', '.mm')


def read_manifest(path):
    kinds, dirs, aliases = {}, {}, {}
    sources = collections.defaultdict(list)
    includes = collections.defaultdict(list)
    links = collections.defaultdict(list)        # every link (what the target is built with)
    passed_on = collections.defaultdict(list)   # what it hands its users
    with open(path, encoding='utf-8') as f:
        for line in f:
            parts = line.rstrip('\n').split('\t')
            if len(parts) < 3:
                continue
            kind, target, value = parts[0], parts[1], '\t'.join(parts[2:])
            if kind == 'target':
                ttype, _, folder = value.partition('\t')
                kinds[target], dirs[target] = ttype, folder
            elif kind == 'alias':
                aliases[target] = value
            elif kind == 'source':
                sources[target].append(value)
            elif kind == 'include':
                includes[target].append(value)
            elif kind == 'LINK_LIBRARIES':
                links[target].append(value)
            elif kind == 'INTERFACE_LINK_LIBRARIES':
                passed_on[target].append(value)
    return kinds, dirs, aliases, sources, includes, links, passed_on


def named_targets(items, known, aliases, only_usage):
    """The targets among link items; `$<LINK_ONLY:x>` passes no usage on."""
    out = []
    for item in items:
        if only_usage and item.startswith('$<LINK_ONLY:'):
            continue
        for name in NAME.findall(item):
            name = aliases.get(name, name)
            if name in known:
                out.append(name)
    return out


def build_roots(build):
    return os.path.realpath(build) + os.sep


def real_files(target, items, folder, build):
    out = []
    for item in items:
        if '$<' in item:
            # $<BUILD_INTERFACE:path> names a file; other expressions none.
            m = re.fullmatch(r'\$<BUILD_INTERFACE:([^>]+)>', item)
            if not m:
                continue
            item = m.group(1)
        path = item if os.path.isabs(item) else os.path.join(folder, item)
        path = os.path.realpath(path)
        if path.startswith(build) or not path.endswith(SOURCE) or not os.path.isfile(path):
            continue
        out.append(path)
    return out


def include_folders(items, build):
    out = []
    for item in items:
        for part in re.findall(r'\$<BUILD_INTERFACE:([^>]+)>', item) or [item]:
            if '$<' in part or not os.path.isabs(part):
                continue
            part = os.path.realpath(part)
            if not part.startswith(build) and os.path.isdir(part):
                out.append(part)
    return out


_includes_cache = {}


def includes_of(path):
    if path not in _includes_cache:
        try:
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
        except OSError:
            text = ''
        # Comments and strings say nothing about what is included.
        text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
        text = re.sub(r'//[^\n]*', '', text)
        _includes_cache[path] = INCLUDE.findall(text)
    return _includes_cache[path]


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    manifest, root, build = argv[1], os.path.realpath(argv[2]), build_roots(argv[3])
    kinds, dirs, aliases, sources, includes, links, passed_on = read_manifest(manifest)
    known = set(kinds)
    ours = lambda t: dirs.get(t, '').startswith(root + os.sep) or dirs.get(t) == root

    direct = {t: set(named_targets(links[t] + (passed_on[t] if kinds[t] == 'INTERFACE_LIBRARY' else []),
                                   known, aliases, False)) - {t}
              for t in known}
    # $<TARGET_OBJECTS:x> in the sources: the objects of x are built into t.
    for t in known:
        for item in sources[t]:
            for m in re.findall(r'\$<TARGET_OBJECTS:([^>]+)>', item):
                if m in known:
                    direct[t].add(m)
    usage = {t: set(named_targets(passed_on[t], known, aliases, True)) - {t} for t in known}

    faults = []

    # Cycles in the link graph (Tarjan's strongly connected components).
    index, low, on, stack, comps = {}, {}, set(), [], []
    counter = [0]

    def strong(v):
        work = [(v, iter(sorted(direct[v])))]
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        while work:
            node, it = work[-1]
            advanced = False
            for w in it:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on.add(w)
                    work.append((w, iter(sorted(direct[w]))))
                    advanced = True
                    break
                if w in on:
                    low[node] = min(low[node], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                comp = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    comp.append(w)
                    if w == node:
                        break
                if len(comp) > 1:
                    comps.append(sorted(comp))

    for t in sorted(known):
        if t not in index:
            strong(t)
    for comp in comps:
        faults.append('link cycle: ' + ' <-> '.join(comp))

    # What each target may include: itself, what it links, and what those pass on.
    reach_cache = {}

    def reachable(t):
        if t not in reach_cache:
            seen, todo = {t}, list(direct[t])
            while todo:
                u = todo.pop()
                if u in seen:
                    continue
                seen.add(u)
                todo.extend(usage[u])
            reach_cache[t] = seen
        return reach_cache[t]

    # Who owns a header.
    listed = collections.defaultdict(set)
    for t in known:
        for path in real_files(t, sources[t], dirs[t], build):
            if path.endswith(HEADER):
                listed[path].add(t)
    folders = collections.defaultdict(set)
    for t in known:
        for folder in include_folders(includes[t], build):
            folders[folder].add(t)
    roots = sorted(folders, key=len, reverse=True)

    def owners(name):
        """The targets owning `velkor/...` and the file, or none when not ours."""
        for folder in roots:
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                path = os.path.realpath(path)
                return (listed.get(path) or folders[folder]), path
        return set(), None

    seen_faults = set()
    for t in sorted(known):
        if not ours(t):
            continue
        may = reachable(t)
        todo = real_files(t, sources[t], dirs[t], build)
        done = set()
        while todo:
            path = todo.pop()
            if path in done:
                continue
            done.add(path)
            for name in includes_of(path):
                if name.startswith('velkor/'):
                    owned_by, header = owners(name)
                    if not owned_by:
                        continue
                    if not owned_by & may:
                        key = f'{t} -> {name}'
                        if key not in seen_faults:
                            seen_faults.add(key)
                    continue
                # A private header beside the file, followed into.
                local = os.path.realpath(os.path.join(os.path.dirname(path), name))
                if os.path.isfile(local) and local.startswith(root + os.sep) and \
                        not local.startswith(build):
                    todo.append(local)

    for key in sorted(seen_faults - set(ALLOWED)):
        t, name = key.split(' -> ')
        faults.append(f'{t} includes {name} of a module it does not link')
    # A build without the interface (the sanitized engine build) has none of its targets to judge.
    for key in sorted(k for k in set(ALLOWED) - seen_faults if k.split(' -> ')[0] in known):
        faults.append(f'allowed fault no longer occurs, strike it from ALLOWED: {key}')

    for f in faults:
        print(f)
    if faults:
        print(f'{len(faults)} layer faults')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
