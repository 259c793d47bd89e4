# Prints the comment and string/character tokens of clang's raw lexing of a
# C++ file: kind, line, column (0-based bytes), prefix length, suffix length,
# lines spanned beyond the first, length of the last line's part.
import re, subprocess, sys
path = sys.argv[1]
out = subprocess.run(['clang-14', '-x', 'c++', '-std=c++20', '-Xclang', '-dump-raw-tokens', '-fsyntax-only', path],
                     capture_output=True, text=True, errors='replace').stderr
record = re.compile(r"^(\w+) '(.*?)'((?:\t.*?)?)\tLoc=<[^>\n]*:(\d+):(\d+)>$", re.M | re.S)
for m in record.finditer(out):
    kind = m.group(1)
    if kind != 'comment' and not kind.endswith(('string_literal', 'char_constant')):
        continue
    raw = m.group(2)
    unclean = re.search(r"\[UnClean='(.*)'\]", m.group(3), re.S)
    if unclean:
        raw = unclean.group(1)
    prefix = suffix = 0
    if kind != 'comment':
        prefix = len(raw) - len(raw.lstrip('uUL8R'))
        suffix = len(raw) - 1 - max(raw.rfind('"'), raw.rfind("'"))
    line, column = int(m.group(4)), int(m.group(5)) - 1
    # A line splice just before a token is part of clang's token location; the
    # token's characters start on the next line.
    while raw.startswith('\\\n'):
        raw = raw[2:]
        line, column = line + 1, 0
    lines = raw.split('\n')
    print('C' if kind == 'comment' else 'S', line, column, prefix, suffix, len(lines) - 1, len(lines[-1]))
