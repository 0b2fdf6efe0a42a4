#!/usr/bin/python3
"""The error-stop messages and the screen and listing lines written in the sources fit their line.

Usage: check_messages.py <source folder>

The error stop shows its message behind " ERROR : " on a spooled screen line, which carries 72
characters, so a message of more than 63 characters is cut on the console and in both listings.
Reports every literal message of KERROR (and of the file layer's error stop, its hook to KERROR),
every literal that begins a message built by concatenation, and the messages that the stops for parts not in this version make of their literal
argument (missing_step: " <what> is not part of this version"; not_built: "<what> is not part of
this version"), that are longer; and every literal line written through the screen or listing
spool (screen, listing), which carries 72 characters, that is longer than that. Exits 1 when there
is one.
"""
import os
import re
import sys

SPOOL = 72
LIMIT = SPOOL - len(" ERROR : ")
# the call, and how its literal becomes the message
CALLS = [
    (re.compile(r'(?:KERROR|layer_error_stop)\(\s*(?:std::string\()?"((?:[^"\\]|\\.)*)"', re.S), lambda m: m),
    (re.compile(r'missing_step\(\s*"((?:[^"\\]|\\.)*)"', re.S), lambda m: " " + m + " is not part of this version"),
    (re.compile(r'not_built\(\s*"((?:[^"\\]|\\.)*)"', re.S), lambda m: m + " is not part of this version"),
]
# spooled lines: the literal whole, or the literal that begins a line built by concatenation; the
# trailing blanks of a record are not written
LINES = re.compile(r'\b(?:screen|listing)\(\s*(?:std::string\()?"((?:[^"\\]|\\.)*)"', re.S)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    bad = 0
    for root, _, files in os.walk(sys.argv[1]):
        for name in sorted(files):
            if not name.endswith((".cpp", ".hpp")):
                continue
            path = os.path.join(root, name)
            text = open(path, encoding="utf-8").read()
            for call, message_of in CALLS:
                for m in call.finditer(text):
                    message = message_of(m.group(1).encode().decode("unicode_escape"))
                    if len(message) > LIMIT:
                        line = text.count("\n", 0, m.start()) + 1
                        print("%s:%d: %d characters, the console shows %d: %s" % (path, line, len(message), LIMIT, message))
                        bad += 1
            for m in LINES.finditer(text):
                line_text = m.group(1).encode().decode("unicode_escape").rstrip(" ")
                if len(line_text) > SPOOL:
                    line = text.count("\n", 0, m.start()) + 1
                    print("%s:%d: %d characters, the spool keeps %d: %s" % (path, line, len(line_text), SPOOL, line_text))
                    bad += 1
    print("%d message(s) or line(s) longer than their line" % bad)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
