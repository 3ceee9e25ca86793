#!/usr/bin/env python3
"""Parses an HTML fragment (Shift_JIS bytes on standard input) with Python's
own HTML parser and prints one line per start tag: the tag name, then for
each attribute a tab, its name, '=' and its value (character references
resolved) as hexadecimal Shift_JIS bytes."""
import html.parser
import sys


class Tags(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.lines = []

    def handle_starttag(self, tag, attrs):
        fields = [tag]
        for name, value in attrs:
            raw = (value or "").encode("cp932", errors="surrogateescape")
            fields.append(name + "=" + raw.hex())
        self.lines.append("\t".join(fields))


parser = Tags()
parser.feed(sys.stdin.buffer.read().decode("cp932", errors="surrogateescape"))
parser.close()
sys.stdout.write("".join(line + "\n" for line in parser.lines))
