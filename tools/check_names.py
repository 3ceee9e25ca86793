#!/usr/bin/env python3
"""check_names.py LIBRARY...: fails when two functions of one link share a name.

The libraries given are the ones a program links together. Every free
function they define (namespace functions, internal ones included; not class
members, templates, the compiler's own or what a function defines inside
itself) is named by its namespace and its name, an unnamed namespace counting
as the namespace around it. A name defined in more than one object file is
reported, whatever the linkage: two files' helpers of one name, or an
overload set spread over a link, make a call site's meaning depend on what
else is linked. Overloads defined side by side (in one object file, or all
inline in one header) are one name's. Inline functions, emitted by every
object that uses them, count as one place. Run it on an unoptimised build,
where no internal function has been inlined away. Uses `nm -C`.
"""
import collections
import re
import subprocess
import sys

ANONYMOUS = '(anonymous namespace)'
# Namespaces of kerol's code; a qualifier made of anything else is a class.
NAMESPACES = {'kerol', 'kit', 'line_scan', ANONYMOUS}


def closing(text, start):
    """Index of the ')' that closes the '(' at `start`."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == '(':
            depth += 1
        elif text[i] == ')':
            depth -= 1
            if depth == 0:
                return i
    return -1


def function_of(symbol):
    """(qualified name, parameter list) of a free function's symbol, or None."""
    text = symbol.replace(ANONYMOUS, '\0')
    text = re.sub(r'\[abi:[^\]]*\]', '', text)
    depth = 0
    for i, c in enumerate(text):
        if c == '<':
            depth += 1
        elif c == '>':
            depth -= 1
        elif c == '(' and depth == 0:
            break
    else:
        return None
    end = closing(text, i)
    if end < 0 or '::' in text[end:]:
        return None  # a lambda, a local class or a static inside a function
    qualified = text[:i]
    if '<' in qualified or ' ' in qualified:
        return None  # a template's instance (its name has arguments or a return type)
    parts = [p.replace('\0', ANONYMOUS) for p in qualified.split('::')]
    if not all(p in NAMESPACES for p in parts[:-1]):
        return None  # a member, or a library's own namespace
    if parts[-1].startswith('operator') or parts == ['main'] or re.match(r'_[_A-Z]', parts[-1]):
        return None
    name = '::'.join(p for p in parts if p != ANONYMOUS)
    return name, text[i:end + 1].replace('\0', ANONYMOUS)


def main(libraries):
    definitions = collections.defaultdict(set)
    for library in libraries:
        listing = subprocess.run(['nm', '-C', '--defined-only', library], capture_output=True, text=True,
                                 check=True).stdout
        member = library
        for line in listing.splitlines():
            if line.endswith(':') and not line.startswith(' '):
                member = library.rsplit('/', 1)[-1] + '(' + line[:-1] + ')'
                continue
            match = re.match(r'^[0-9a-f]+ ([TtWw]) (.*)$', line)
            if not match or '[clone ' in match.group(2):
                continue
            found = function_of(match.group(2))
            if found is None:
                continue
            name, parameters = found
            where = 'inline' if match.group(1) in 'Ww' else member
            definitions[name].add((where, parameters))
    shared = {name: places for name, places in definitions.items() if len({where for where, _ in places}) > 1}
    for name, places in sorted(shared.items()):
        print('check_names: %s is defined %d times:' % (name, len(places)))
        for where, parameters in sorted(places):
            print('  %s %s' % (where, parameters))
    if not definitions:
        print('check_names: no functions found in ' + ' '.join(libraries))
        return 1
    return 1 if shared else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
