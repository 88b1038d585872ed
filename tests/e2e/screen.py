#!/usr/bin/env python3
"""Reads what tmux shows of Kestral's 80 x 25 screen (`capture-pane -e -N -p`, on stdin or in files).

  screen.py names         the names of the file window's page, one line each:
                          position, name, 1 when highlighted, 1 when tagged
  screen.py style COL ROW the colour codes of one cell, e.g. "30;47"
  screen.py same A B      exit 0 when the captures in files A and B show the same screen: every
                          character equal, colours equal apart from at most two cells (where the
                          mouse pointer stood in either)
"""
import re
import sys

ESCAPE = re.compile(r"\x1b\[([0-9;]*)m")
COLUMNS, ROWS = 80, 25
POINTER_CELLS = 2


def apply_sgr(style, params):
    codes = [int(p) if p else 0 for p in params.split(";")]
    i = 0
    while i < len(codes):
        code = codes[i]
        if code == 0:
            style = {"fg": "39", "bg": "49", "attrs": frozenset()}
        elif code in (38, 48) and i + 1 < len(codes):
            width = 3 if codes[i + 1] == 5 else 5
            value = ";".join(str(c) for c in codes[i:i + width])
            style = dict(style, **{"fg" if code == 38 else "bg": value})
            i += width - 1
        elif 30 <= code <= 37 or 90 <= code <= 97 or code == 39:
            style = dict(style, fg=str(code))
        elif 40 <= code <= 47 or 100 <= code <= 107 or code == 49:
            style = dict(style, bg=str(code))
        elif 1 <= code <= 9:
            style = dict(style, attrs=style["attrs"] | {code})
        elif 21 <= code <= 29:
            off = {code - 20} | ({1, 2} if code == 22 else set())
            style = dict(style, attrs=style["attrs"] - off)
        i += 1
    return style


def parse(text):
    """25 rows of 80 (character, style) cells; tmux carries the style over from line to line."""
    style = {"fg": "39", "bg": "49", "attrs": frozenset()}
    grid = []
    for line in text.split("\n")[:ROWS]:
        row = []
        at = 0
        for match in ESCAPE.finditer(line):
            for ch in line[at:match.start()]:
                row.append((ch, style))
            style = apply_sgr(style, match.group(1))
            at = match.end()
        for ch in line[at:]:
            row.append((ch, style))
        row = row[:COLUMNS]
        row += [(" ", None)] * (COLUMNS - len(row))
        grid.append(row)
    while len(grid) < ROWS:
        grid.append([(" ", None)] * COLUMNS)
    return grid


def style_text(style):
    if style is None:
        return "none"
    parts = [style["fg"], style["bg"]] + [str(a) for a in sorted(style["attrs"])]
    return ";".join(parts)


def cell(grid, column, row):
    return grid[row - 1][column - 1]


def is_yellow(style):
    """Bright yellow: its own colour on 16 colours, bold brown on 8."""
    return style["fg"] == "93" or (style["fg"] == "33" and 1 in style["attrs"])


def names(grid):
    """The page of the file window: 3 names a row at columns 20, 36, 52 of rows 5 to 12."""
    lines = []
    position = 0
    for row in range(5, 13):
        for column in (20, 36, 52):
            position += 1
            text = "".join(cell(grid, column + k, row)[0] for k in range(12)).strip()
            if not text:
                continue
            highlighted = is_yellow(cell(grid, column, row)[1])
            tagged = cell(grid, column - 1, row)[0] == ">"
            lines.append("%d %s %d %d" % (position, text, int(highlighted), int(tagged)))
    return lines


def same(first, second):
    differences = []
    for r in range(ROWS):
        for c in range(COLUMNS):
            a, b = first[r][c], second[r][c]
            if a[0] != b[0]:
                differences.append("column %d row %d: %r / %r" % (c + 1, r + 1, a[0], b[0]))
            elif style_text(a[1]) != style_text(b[1]):
                differences.append("colours at column %d row %d: %s / %s" %
                                   (c + 1, r + 1, style_text(a[1]), style_text(b[1])))
    characters = [d for d in differences if not d.startswith("colours")]
    if characters or len(differences) > POINTER_CELLS:
        sys.stderr.write("screens differ:\n  " + "\n  ".join(differences[:20]) + "\n")
        return 1
    return 0


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return parse(f.read())


def main(argv):
    if len(argv) >= 2 and argv[1] == "names":
        grid = parse(sys.stdin.buffer.read().decode("utf-8", "replace"))
        print("\n".join(names(grid)))
        return 0
    if len(argv) == 4 and argv[1] == "style":
        grid = parse(sys.stdin.buffer.read().decode("utf-8", "replace"))
        print(style_text(cell(grid, int(argv[2]), int(argv[3]))[1]))
        return 0
    if len(argv) == 4 and argv[1] == "same":
        return same(read(argv[2]), read(argv[3]))
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
