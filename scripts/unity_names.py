#!/usr/bin/env python3
"""Lists names that two source files of one library both give internal linkage to.

Library sources are compiled several to a unit, so two files' file-local helpers
share one scope there: an equal signature fails to compile, a different one
silently overloads. Each such name must therefore be unique within its library.
Usage: unity_names.py <src folder or source file>...   (exit 1 when a name is shared)
"""
import re, sys, pathlib, collections

FUNC = re.compile(r'^(?:(?:static|inline|constexpr|consteval|\[\[[\w:]+\]\])\s+)*'
                  r'(?!return\b|else\b|case\b|using\b|namespace\b|template\b|typedef\b)'
                  r'[\w:<>,\*&\s]*?[\w>\*&]\s+[\*&]*(\w+)\s*\(')
TYPE = re.compile(r'^(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)\s*[:{;]?')
VAR = re.compile(r'^(?:(?:static|inline|constexpr|const|thread_local)\s+)+[\w:<>,\s\*&]*?\s(\w+)\s*(?:\[[^\]]*\])?\s*[={;(]')
ALIAS = re.compile(r'^using\s+(\w+)\s*=\s*([^;]*);')
USING = re.compile(r'^using\s+((?:[\w]+::)+(\w+))\s*;')

def strip(text):
    text = re.sub(r'//[^\n]*', '', text)
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    text = re.sub(r'R"(\w*)\(.*?\)\1"', '""', text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])+'", "''", text)
    return text

def local_names(path):
    names = set()
    text = strip(path.read_text(errors='replace'))
    depth = 0
    anon = []          # depths at which an anonymous namespace opened
    named = []         # depths of named namespaces
    for line in text.split('\n'):
        inside_anon = bool(anon) and depth == anon[-1] + 1
        at_ns_scope = depth == len(named) + len(anon) and not inside_anon
        # Declarations at namespace scope start in the first column (the project's format).
        if line[:1] and not line[:1].isspace():
            m = USING.match(line)
            if m and (inside_anon or at_ns_scope):
                names.add(m.group(2) + ' = ' + m.group(1))
                continue
            for rx in (TYPE, ALIAS, FUNC, VAR):
                m = rx.match(line)
                if m:
                    if rx is ALIAS and (inside_anon or at_ns_scope):
                        # the same alias twice names one type: harmless
                        names.add(m.group(1) + ' = ' + ' '.join(m.group(2).split()))
                    elif inside_anon or (at_ns_scope and re.match(r'^(?:\w+\s+)*static\b', line)):
                        names.add(m.group(1))
                    break
        for ch in line:
            if ch == '{':
                if re.match(r'^\s*namespace\s*\{', line) and not any(a == depth for a in anon):
                    anon.append(depth)
                elif re.match(r'^\s*namespace\s+[\w:]+\s*\{', line):
                    named.append(depth)
                depth += 1
            elif ch == '}':
                depth -= 1
                if anon and anon[-1] == depth:
                    anon.pop()
                elif named and named[-1] == depth:
                    named.pop()
    names.discard('operator')
    return names

def main(args):
    # Each folder is one group; the files named on the line are one group more (the sources one
    # test program compiles several to a unit).
    files = sorted(pathlib.Path(a) for a in args if pathlib.Path(a).is_file())
    groups = [sorted(pathlib.Path(a).rglob('*.cpp')) for a in args if not pathlib.Path(a).is_file()]
    if files:
        groups.append(files)
    bad = 0
    for group in groups:
        owners = collections.defaultdict(list)
        for p in group:
            for n in local_names(p):
                owners[n].append(str(p))
        base = collections.defaultdict(set)
        for n, files in owners.items():
            base[n.split(' = ')[0]].update(files)
        for n, files in sorted(owners.items()):
            key = n.split(' = ')[0]
            shared = len(files) > 1 and ' = ' not in n
            if ' = ' in n and len(base[key]) > len(files):
                shared = True
            if shared:
                bad += 1
                print(f'{n}: ' + ' '.join(files))
    return 1 if bad else 0

if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
