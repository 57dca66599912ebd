#!/usr/bin/env python3
"""Writes the screen files that a new Corsavant game folder gets.

    scripts/make-screens.py            write the files into data/
    scripts/make-screens.py --check    write them, then read them back the way
                                       the game lists them and test the places
                                       the game writes into
    scripts/make-screens.py --preview  also print each screen as UTF-8 text
                                       (--colour: in 24-bit colour)

Files written:

    data/skavans.000   title screen, ANSI colour (callers with ANSI)
    data/skavasc.000   title screen, plain 7-bit text (callers without ANSI)
    data/SKAVans.001   the game frame drawn before the command prompt
    data/skavans.002   help topics, ANSI colour (the H command)
    data/skavasc.002   help topics, plain 7-bit text
    data/skavans.004   the daily lottery, ANSI colour
    data/skavasc.004   the daily lottery, plain 7-bit text
    data/skavedit.ANS  the sysop editor's screen

--check also tests data/skavhlp.txt, the help sections (kept by hand): a
section for every key the help screens offer, each fitting the help area.

Every ANSI screen is composed on an 80x25 grid of cells (CP437 byte,
foreground 0-15, background 0-7) and written row by row, each row as one or
more text lines that open with a cursor position (ESC [ row ; col H). The game
lists these files line by line and sends CR LF after every line; because each
line places the cursor itself, those line ends never disturb the picture,
whether the caller's terminal wraps at once after column 80 or defers the
wrap. No line is longer than 255 bytes, the longest line the game reads.
Colours are written as ESC [ 0 ; bright ; 3 fg ; 4 bg m, and only when they
change. See docs/screens.md for the places of the game frame that the game
writes into.
"""

import argparse
import os
import sys

ROWS, COLS = 25, 80
ESC = "\x1b"
CRLF = b"\r\n"
MAX_LINE = 250  # bytes per file line; the game reads at most 255

# PC colour -> ANSI colour digit.
ANSI_DIGIT = [0, 4, 2, 6, 1, 5, 3, 7]
ANSI_TO_PC = {d: pc for pc, d in enumerate(ANSI_DIGIT)}

# CP437 line and block characters used below.
DH, DV = 0xCD, 0xBA            # double horizontal, double vertical
DTL, DTR, DBL, DBR = 0xC9, 0xBB, 0xC8, 0xBC
DTEE_L, DTEE_R = 0xC7, 0xB6    # double vertical with a single line off it
SH = 0xC4                      # single horizontal
LIGHT, MEDIUM, DARK, FULL = 0xB0, 0xB1, 0xB2, 0xDB
LOWER, UPPER = 0xDC, 0xDF      # lower and upper half blocks


def cp437_to_unicode(b):
    if 0x20 <= b < 0x7F:
        return chr(b)
    return bytes([b]).decode("cp437")


# ---------------------------------------------------------------- the grid

class Screen:
    """An 80x25 grid. A cell is None (never written) or [byte, fg, bg];
    fg or bg may be None where they cannot be seen (a blank's foreground,
    a full block's background): the writer then keeps the current colour."""

    def __init__(self):
        self.cells = [[None] * (COLS + 1) for _ in range(ROWS + 1)]  # 1-based

    def put(self, row, col, ch, fg, bg):
        if not (1 <= row <= ROWS and 1 <= col <= COLS):
            raise ValueError("cell outside the screen: %d,%d" % (row, col))
        if isinstance(ch, str):
            ch = ord(ch)
        if bg is not None and not 0 <= bg <= 7:
            raise ValueError("background must be 0-7")
        self.cells[row][col] = [ch, fg, bg]

    def text(self, row, col, s, fg, bg):
        for i, ch in enumerate(s):
            self.put(row, col + i, ch, fg, bg)
        return col + len(s)

    def fill(self, row, col1, col2, ch, fg, bg):
        for c in range(col1, col2 + 1):
            self.put(row, c, ch, fg, bg)

    def centre(self, row, col1, col2, s, fg, bg):
        start = col1 + (col2 - col1 + 1 - len(s)) // 2
        return self.text(row, start, s, fg, bg)


def sgr(fg, bg):
    """The colour sequence, in the form the game itself sends."""
    bright = 1 if fg > 7 else 0
    return "%s[0;%d;3%d;4%dm" % (ESC, bright, ANSI_DIGIT[fg & 7], ANSI_DIGIT[bg])


def same_look(cell, fg, bg):
    """The cell as (byte, fg, bg), written so that it needs no colour change
    where another spelling looks the same: a blank or a full block in the
    current colours, an upper half block as a lower one with the colours
    swapped. Unseen colours are kept as they are."""
    ch, cfg, cbg = cell
    if ch == 0x20 and cfg is None and cbg == fg and fg < 8 and bg != cbg:
        return FULL, fg, bg
    if ch == FULL and cbg is None and cfg == bg and fg != cfg:
        return 0x20, fg, bg
    if ch in (UPPER, LOWER) and cfg < 8 and (cfg, cbg) != (fg, bg) and (cbg, cfg) == (fg, bg):
        return (LOWER if ch == UPPER else UPPER), cbg, cfg
    return ch, (fg if cfg is None else cfg), (bg if cbg is None else cbg)


def encode(screen, end_row):
    """ANSI bytes of a screen. The file clears the screen, draws every run of
    written cells from its own cursor position, and finally leaves white on
    black with the cursor on end_row, so that the line end the game adds after
    the last line puts the cursor at column 1 of row end_row + 1."""
    lines = []
    fg, bg = 15, 0
    lines.append((sgr(fg, bg) + ESC + "[2J").encode("latin-1"))
    for row in range(1, ROWS + 1):
        col = 1
        while col <= COLS:
            if screen.cells[row][col] is None:
                col += 1
                continue
            line = bytearray(("%s[%d;%dH" % (ESC, row, col)).encode("latin-1"))
            while col <= COLS and screen.cells[row][col] is not None:
                ch, nfg, nbg = same_look(screen.cells[row][col], fg, bg)
                seq = b""
                if (nfg, nbg) != (fg, bg):
                    seq = sgr(nfg, nbg).encode("latin-1")
                if len(line) + len(seq) + 1 > MAX_LINE:
                    break  # the rest of the run goes on a line of its own
                line += seq + bytes([ch])
                fg, bg = nfg, nbg
                col += 1
            lines.append(bytes(line))
    tail = ""
    if (fg, bg) != (15, 0):
        tail = sgr(15, 0)
    lines.append((tail + "%s[%d;1H" % (ESC, end_row)).encode("latin-1"))
    return CRLF.join(lines) + CRLF


# ------------------------------------------------------- half-block canvas

class Canvas:
    """Pixels two to a cell (upper and lower half), 80 x 2*rows.
    Colours 0-15; None = leave the cell to whatever is drawn there."""

    def __init__(self, rows):
        self.w, self.h = COLS, rows * 2
        self.px = [[None] * self.w for _ in range(self.h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.px[y][x]
        return None

    def hline(self, x1, x2, y, c):
        for x in range(x1, x2 + 1):
            self.set(x, y, c)

    def sprite(self, x0, y0, rows, palette):
        """Draws a picture given as strings; '.' and ' ' are transparent,
        other characters are looked up in palette."""
        for dy, line in enumerate(rows):
            for dx, ch in enumerate(line):
                if ch in ". ":
                    continue
                self.set(x0 + dx, y0 + dy, palette[ch])

    def to_screen(self, screen, top_row=1):
        """Every pixel pair becomes one cell: blank, full block, upper or
        lower half block. Where both halves are bright and differ (a
        background cannot be bright) the lower half is dimmed."""
        for r in range(self.h // 2):
            for x in range(self.w):
                t, b = self.px[2 * r][x], self.px[2 * r + 1][x]
                if t is None or b is None:
                    continue
                row, col = top_row + r, x + 1
                if t == b:
                    if t < 8:
                        screen.put(row, col, " ", None, t)
                    else:
                        screen.put(row, col, FULL, t, None)
                elif b < 8:
                    screen.put(row, col, UPPER, t, b)
                elif t < 8:
                    screen.put(row, col, LOWER, b, t)
                else:
                    screen.put(row, col, UPPER, t, b - 8)


# ------------------------------------------------------------ the game frame

FRAME_BG = 3
BORDER = 8          # dark grey; the game restores the bottom border in it
KEY_FG = 14
WORD_FG = 15
SMALL_FG = 0
LABEL_FG = 1

# The command menu: three columns of seven. Each entry: the key, then words
# in dark (small) and white (the word the key stands for).
MENU = [
    [("A", "", "ATTACK", " a ship"),
     ("B", "", "BUY", " more turns"),
     ("C", "", "CREW", ": hire or fire"),
     ("D", "", "DIG", " up or bury gold"),
     ("E", "", "EAST", ": set sail"),
     ("G", "", "GUNS", ": buy or sell"),
     ("H", "", "HELP", "")],
    [("I", "", "INFO", " about the game"),
     ("K", "", "KLUDGE", " (redraw)"),
     ("L", "", "LIST", " the pirates"),
     ("N", "", "NORTH", ": set sail"),
     ("P", "", "PRICE", " list"),
     ("Q", "", "QUIT", " for today"),
     ("R", "", "READ", " the ship's log")],
    [("S", "", "SOUTH", ": set sail"),
     ("T", "", "TELESCOPE", ""),
     ("V", "", "VIEW", " the sea chart"),
     ("W", "", "WEST", ": set sail"),
     ("X", "toggle ", "ANSI", " colour"),
     ("Y", "", "YOUR", " statistics"),
     ("?", "What's a ", "Corsavant", "?")],
]
MENU_COLS = [4, 30, 56]
MENU_TOP = 4

# Row 13: the labels end just before the places of the figures.
STATUS_LABELS = [("Position:", 13), ("Turns:", 27), ("Crew:", 37), ("Guns:", 47)]


def rule(s, row, left, mid, right):
    s.put(row, 1, left, BORDER, FRAME_BG)
    s.fill(row, 2, COLS - 1, mid, BORDER, FRAME_BG)
    s.put(row, COLS, right, BORDER, FRAME_BG)


def label_rule(s, row, label):
    rule(s, row, DTEE_L, SH, DTEE_R)
    s.text(row, 5, " " + label + " ", 0, FRAME_BG)


def framed_screen():
    """Rows 1 to 22 blank on background 3 inside the double border."""
    s = Screen()
    for row in range(1, 23):
        s.fill(row, 2, COLS - 1, " ", None, FRAME_BG)
        s.put(row, 1, DV, BORDER, FRAME_BG)
        s.put(row, COLS, DV, BORDER, FRAME_BG)
    rule(s, 1, DTL, DH, DTR)
    rule(s, 22, DBL, DH, DBR)
    return s


def title_plate(s, row, title, fg, bg, shade_fg):
    """The frame's title plate: the title on a strip of colour bg that fades
    out to both sides."""
    start = 1 + (COLS - len(title)) // 2
    end = start + len(title) - 1
    for c in range(2, COLS):
        d = start - 1 - c if c < start else c - end - 1
        shade = [FULL, DARK, MEDIUM][d // 3] if 0 <= d < 9 else LIGHT
        s.put(row, c, shade, shade_fg, bg)
    s.fill(row, start - 1, end + 1, " ", None, bg)
    s.text(row, start, title, fg, bg)


def key_columns(s, cols, top, columns):
    """Columns of keys from row top, one column of entries at each of cols:
    the key in yellow, "> ", then the words before, the white word and the
    words after."""
    bg = FRAME_BG
    for col, entries in zip(cols, columns):
        for i, (key, before, word, after) in enumerate(entries):
            row = top + i
            c = s.text(row, col, key, KEY_FG, bg)
            c = s.text(row, c, "> ", BORDER, bg)
            c = s.text(row, c, before, SMALL_FG, bg)
            c = s.text(row, c, word, WORD_FG, bg)
            s.text(row, c, after, SMALL_FG, bg)


MOTTO = "~ No prey, no pay ~"


def make_frame():
    s = framed_screen()
    bg = FRAME_BG

    # Title plate, row 2: the name on a blue strip that fades out to
    # both sides.
    title_plate(s, 2, " C O R S A V A N T ", 14, 1, 9)
    label_rule(s, 3, "Orders")
    # Command menu.
    key_columns(s, MENU_COLS, MENU_TOP, MENU)

    s.text(11, COLS - 2 - len(MOTTO), MOTTO, 1, bg)
    label_rule(s, 12, "Ship")
    for label, place in STATUS_LABELS:
        s.text(13, place - len(label), label, LABEL_FG, bg)
    label_rule(s, 14, "Lookout")
    return s


# ------------------------------------------------------------ title screen

# Big letters, 7 pixels wide and 10 high (five text rows of half blocks).
FONT = {
    "C": [".######", "#######", "###....", "##.....", "##.....",
          "##.....", "##.....", "###....", "#######", ".######"],
    "O": [".#####.", "#######", "###.###", "##...##", "##...##",
          "##...##", "##...##", "###.###", "#######", ".#####."],
    "R": ["######.", "#######", "##...##", "##...##", "##..###",
          "######.", "#####..", "##.###.", "##..###", "##...##"],
    "S": [".######", "#######", "##.....", "###....", "######.",
          ".######", "....###", ".....##", "#######", "######."],
    "A": ["..###..", ".#####.", "###.###", "##...##", "##...##",
          "#######", "#######", "##...##", "##...##", "##...##"],
    "V": ["##...##", "##...##", "##...##", "##...##", "###.###",
          ".##.##.", ".#####.", "..###..", "..###..", "...#..."],
    "N": ["##...##", "###..##", "###..##", "####.##", "####.##",
          "##.####", "##.####", "##..###", "##..###", "##...##"],
    "T": ["#######", "#######", "..###..", "..###..", "..###..",
          "..###..", "..###..", "..###..", "..###..", "..###.."],
}

# The galleon, bow to the right, in silhouette against the sunset.
# Pixel rows 0 (pennant) to 19 (waterline); x from the stern.
SHIP_HEIGHT = 20


def draw_ship(cv, x0, y0):
    def dot(x, y, c=0):
        cv.set(x0 + x, y0 + y, c)

    def line(x1, x2, y, c=0):
        for x in range(x1, x2 + 1):
            dot(x, y, c)

    # Hull: stern castle, deck, the sides narrowing to the waterline, the
    # forecastle and the bowsprit.
    line(0, 4, 12)
    line(0, 5, 13)
    line(0, 7, 14)
    line(0, 8, 15)
    line(31, 36, 15)
    line(0, 37, 16)
    line(1, 37, 17)
    line(2, 36, 18)
    line(3, 35, 19)
    for i in range(4):
        dot(38 + i, 15 - i)
    # Gun ports and the stern lantern.
    for x in range(6, 34, 4):
        dot(x, 17, 4)
    dot(1, 11, 14)
    # Masts, with pennants on the main and fore.
    for x, top in ((7, 4), (18, 0), (29, 1)):
        for y in range(top, 16):
            dot(x, y)
    line(19, 21, 0, 4)
    line(30, 31, 1, 4)

    # Square sails: a yard, then the canvas, bellied out towards the bow in
    # the middle, its foot a little narrower.
    def sail(cx, top, half, height):
        line(cx - half - 1, cx + half + 1, top)
        for r in range(1, height + 1):
            lo, hi = cx - half, cx + half
            if r == height:
                lo, hi = lo + 1, hi - 1
            elif r > 1:
                hi += 1
            line(lo, hi, top + r)

    sail(18, 2, 2, 2)    # main topgallant
    sail(18, 6, 4, 3)    # main topsail
    sail(18, 11, 5, 3)   # main course
    sail(29, 4, 2, 2)    # fore topsail
    sail(29, 8, 3, 4)    # fore course
    # Lateen sail on the mizzen: a slanting yard, the canvas below it.
    for i in range(8):
        dot(10 - i, 4 + i)
    for y in range(9, 13):
        line(15 - y, 6, y)
    # Jib between the fore mast and the bowsprit.
    for y in range(7, 15):
        line(35, 35 + (y - 7) * 4 // 7, y)


# A palm island on the horizon.
ISLAND = [
    ".....kkk.....kkkk....",
    "...kk...kk.kk....kk..",
    "..k.......kk.......k.",
    ".k.....kkkkkkk......k",
    "......k..kkk..k......",
    ".....k....k....k.....",
    "..........k..........",
    "..........k..........",
    ".........k...........",
    ".........k...........",
    "........k............",
    "....kkkkkkkkkk.......",
    "..kkkkkkkkkkkkkkk....",
]

SKY = [  # (first pixel row, colour or a pair to dither)
    (0, 0), (8, (0, 1)), (10, 1), (16, (1, 5)), (18, 5),
    (22, (5, 4)), (24, 4), (27, (4, 6)), (29, 6),
]
HORIZON = 30
SUN_X, SUN_R = 58, 10


class Dice:
    """A small fixed random sequence, so the picture is the same every run."""

    def __init__(self, seed):
        self.n = seed

    def __call__(self, k):
        self.n = (self.n * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.n >> 8) % k


def sky_colour(x, y):
    colour = SKY[0][1]
    for first, c in SKY:
        if y >= first:
            colour = c
    if isinstance(colour, tuple):
        return colour[(x + y) % 2]
    return colour


def make_title():
    cv = Canvas(22)
    roll = Dice(1715)
    # Sky and sea.
    for y in range(cv.h):
        for x in range(cv.w):
            cv.set(x, y, sky_colour(x, y) if y < HORIZON else 1)
    # The sun, sinking, with bands of cloud across it.
    for y in range(HORIZON - SUN_R, HORIZON):
        for x in range(SUN_X - SUN_R - 1, SUN_X + SUN_R + 2):
            if (x - SUN_X) ** 2 + (y - HORIZON) ** 2 < SUN_R * SUN_R:
                cv.set(x, y, 14)
    for y in (23, 26, 28):
        half = int((SUN_R * SUN_R - (y - HORIZON) ** 2) ** 0.5) + 1
        cv.hline(SUN_X - half, SUN_X + half, y, sky_colour(0, y) if y != 28 else 6)
    # Its glitter on the water.
    for y in range(HORIZON, cv.h, 2):
        depth = (y - HORIZON) // 2
        half = max(SUN_R - depth, 2)
        x = SUN_X - half + roll(3)
        while x < SUN_X + half:
            n = 1 + roll(4)
            cv.hline(x, min(x + n - 1, SUN_X + half), y, 14 if depth < 4 or roll(3) else 6)
            x += n + 1 + roll(2 + depth // 2)
    # Waves: thin streaks, small near the horizon, longer nearer.
    for y in range(HORIZON + 1, cv.h, 2):
        depth = y - HORIZON
        for _ in range(4 + depth):
            x = roll(80)
            if abs(x - SUN_X) < SUN_R + 2 and depth < 10:
                continue
            n = 1 + roll(2 + depth // 2)
            cv.hline(x, x + n - 1, y, 9 if roll(4) else 3)
    # The island and the ship.
    cv.sprite(62, HORIZON + 1 - len(ISLAND), ISLAND, {"k": 0})
    draw_ship(cv, 6, HORIZON + 3 - SHIP_HEIGHT)
    # Gulls.
    for gx, gy in ((44, 15), (49, 12), (38, 19)):
        cv.set(gx, gy, 0)
        cv.set(gx + 1, gy + 1, 0)
        cv.set(gx + 2, gy, 0)
    # The name, in gold with a red edge.
    word = "CORSAVANT"
    x0, y0 = 0, 1
    ink = set()
    for i, letter in enumerate(word):
        for dy, line in enumerate(FONT[letter]):
            for dx, ch in enumerate(line):
                if ch == "#":
                    ink.add((x0 + i * 9 + dx, y0 + dy))
    for (x, y) in ink:
        if (x + 1, y + 1) not in ink:
            cv.set(x + 1, y + 1, 4)
    for (x, y) in ink:
        cv.set(x, y, 14 if y - y0 < 5 else 6)
    for _ in range(14):  # the first stars, below the letters
        x, y = roll(80), 13 + roll(4)
        if cv.get(x, y) == 1 and cv.get(x + 1, y) == 1 and cv.get(x - 1, y) == 1:
            cv.set(x, y, 15 if roll(3) == 0 else 7)
    s = Screen()
    cv.to_screen(s)
    tag = " Gold, guns and glory on the Spanish Main "
    s.centre(21, 1, COLS, tag, 15, 1)
    return s


# The plain title for callers without ANSI: 7-bit text, at most 79 columns.
ASCII_TITLE = r"""
     ####   ####   #####    ####    ###   ##  ##   ###   ##  ##  ######
    ##     ##  ##  ##  ##  ##      ## ##  ##  ##  ## ##  ### ##    ##
    ##     ##  ##  #####    ####   #####  ##  ##  #####  ## ###    ##
    ##     ##  ##  ##  ##      ##  ## ##   ####   ## ##  ##  ##    ##
     ####   ####   ##  ##  #####   ## ##    ##    ## ##  ##  ##    ##

                                    |>
                      |>            |               |>
                      |          ___|___            |
                      |\        (_______)        ___|___
                      | \        )     (        (_______)
                      |  \      (_______)        )     (
                      |   \      )     (        (_______)\
                      |____\    (_______)           |     \
            ____      |             |               |      \
           |____|_____|_____________|_______________|_______\__
            \   o     o     o     o     o     o     o       /
   ~~~~~~~~~~\_____________________________________________/~~~~~~~~~~~~~
      ~~~~     ~~~~~~      ~~~~     ~~~~~~~~     ~~~~      ~~~~~~    ~~~
                  Gold, guns and glory on the Spanish Main
"""


def plain_file(text):
    """A plain screen from a block of text: its lines without trailing
    blanks, each ended with CR LF."""
    lines = text.strip("\n").split("\n")
    return b"".join(l.rstrip().encode("ascii") + CRLF for l in lines)


def make_ascii_title():
    return plain_file(ASCII_TITLE)


# ----------------------------------------------------------------- checking

class Terminal:
    """A minimal ANSI terminal of 80x25 cells, enough to read back the files
    above: cursor position, colour, clear screen, CR, LF and printable bytes.
    wrap is "deferred" (the cursor waits at column 80 until the next
    character) or "immediate" (it moves to the next row at once)."""

    def __init__(self, wrap):
        self.wrap = wrap
        self.cells = [[None] * (COLS + 1) for _ in range(ROWS + 1)]
        self.row, self.col, self.pending = 1, 1, False
        self.fg, self.bg, self.bright = 7, 0, False
        self.scrolled = 0

    def clear(self):
        self.cells = [[None] * (COLS + 1) for _ in range(ROWS + 1)]
        self.row, self.col, self.pending = 1, 1, False

    def line_feed(self):
        if self.row == ROWS:
            self.scrolled += 1
            del self.cells[1]
            self.cells.append([None] * (COLS + 1))
        else:
            self.row += 1

    def feed(self, data):
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1B:
                if i + 1 >= len(data) or data[i + 1] != 0x5B:
                    raise ValueError("ESC without [")
                j = i + 2
                while j < len(data) and (0x30 <= data[j] <= 0x3F):
                    j += 1
                if j >= len(data):
                    raise ValueError("unfinished escape sequence")
                params = data[i + 2:j].decode("ascii")
                self.sequence(params, chr(data[j]))
                i = j + 1
                continue
            if b == 13:
                self.col, self.pending = 1, False
            elif b == 10:
                self.pending = False
                self.line_feed()
            elif b == 0:
                pass
            elif b < 32 or b == 0x7F:
                raise ValueError("control byte %d in the picture" % b)
            else:
                if self.pending:
                    self.col, self.pending = 1, False
                    self.line_feed()
                fg = self.fg + (8 if self.bright else 0)
                self.cells[self.row][self.col] = [b, fg, self.bg]
                if self.col < COLS:
                    self.col += 1
                elif self.wrap == "deferred":
                    self.pending = True
                else:
                    self.col = 1
                    self.line_feed()
            i += 1

    def sequence(self, params, final):
        nums = [int(p) if p else 0 for p in params.split(";")] if params else []
        if final in "Hf":
            row = nums[0] if len(nums) > 0 and nums[0] else 1
            col = nums[1] if len(nums) > 1 and nums[1] else 1
            self.row, self.col, self.pending = min(row, ROWS), min(col, COLS), False
        elif final == "m":
            for n in nums or [0]:
                if n == 0:
                    self.fg, self.bg, self.bright = 7, 0, False
                elif n == 1:
                    self.bright = True
                elif n == 5:
                    pass
                elif 30 <= n <= 37:
                    self.fg = ANSI_TO_PC[n - 30]
                elif 40 <= n <= 47:
                    self.bg = ANSI_TO_PC[n - 40]
                else:
                    raise ValueError("colour code %d" % n)
        elif final == "J" and nums == [2]:
            self.clear()
        else:
            raise ValueError("escape sequence [%s%s" % (params, final))


def show_text_file(data, wrap):
    """Lists a file the way the game does: line by line, each line with CR LF
    appended; ESC [2J inside a line clears the screen."""
    term = Terminal(wrap)
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    for line in lines:
        if line.endswith(b"\r"):
            line = line[:-1]
        if len(line) > 255:
            raise ValueError("a line of %d bytes; the game reads 255" % len(line))
        if b"\x1a" in line:
            raise ValueError("byte 26 would end the file early")
        while b"\x1b[2J" in line:
            before, line = line.split(b"\x1b[2J", 1)
            term.feed(before)
            term.clear()
        term.feed(line + CRLF)
    return term


class Failures:
    def __init__(self):
        self.items = []

    def expect(self, ok, what):
        if not ok:
            self.items.append(what)


def read_back(path, name, fails):
    """Both kinds of terminal must show the same picture without scrolling."""
    with open(path, "rb") as f:
        data = f.read()
    terms = {}
    for wrap in ("deferred", "immediate"):
        try:
            terms[wrap] = show_text_file(data, wrap)
        except ValueError as e:
            fails.expect(False, "%s (%s wrap): %s" % (name, wrap, e))
            return None
        fails.expect(terms[wrap].scrolled == 0,
                     "%s scrolls the screen (%s wrap)" % (name, wrap))
    a, b = terms["deferred"], terms["immediate"]
    fails.expect(a.cells == b.cells, "%s differs between wrap modes" % name)
    fails.expect((a.row, a.col) == (b.row, b.col),
                 "%s leaves the cursor in different places" % name)
    return a


def look(cell):
    """What a cell shows: blocks and blanks as their two halves' colours."""
    if cell is None:
        return None
    ch, fg, bg = cell
    if ch == 0x20:
        return ("halves", bg, bg)
    if ch == FULL:
        return ("halves", fg, fg)
    if ch == UPPER:
        return ("halves", fg, bg)
    if ch == LOWER:
        return ("halves", bg, fg)
    return (ch, fg, bg)


def same_picture(screen, t, name, fails):
    for row in range(1, ROWS + 1):
        for col in range(1, COLS + 1):
            want, got = look(screen.cells[row][col]), look(t.cells[row][col])
            if want != got and want is not None and None in want[1:]:
                # a colour nobody sees: compare the rest
                got = tuple(g if w is not None else None for w, g in zip(want, got)) if got else got
            if want != got:
                fails.expect(False, "%s shows %r at %d,%d instead of %r" % (name, got, row, col, want))
                return


def blank_on(t, row, col1, col2, bg):
    """Columns col1 to col2 of the row show blanks on background bg."""
    for c in range(col1, col2 + 1):
        cell = t.cells[row][c]
        if cell is None or cell[0] != 0x20 or cell[2] != bg:
            return False
    return True


def blank_bg3(t, row, col1, col2):
    return blank_on(t, row, col1, col2, FRAME_BG)


def check_game_area(t, cell_name, screen_name, fails):
    """Rows 1 to 22 drawn to the last cell, nothing below them, and the
    cursor left at the start of row 23."""
    x = fails.expect
    for row in range(1, 23):
        for col in range(1, COLS + 1):
            x(t.cells[row][col] is not None, "%s cell %d,%d is not drawn" % (cell_name, row, col))
    for row in range(23, ROWS + 1):
        x(all(t.cells[row][c] is None for c in range(1, COLS + 1)),
          "%s writes on row %d" % (screen_name, row))
    x((t.row, t.col) == (23, 1), "%s leaves the cursor at %d,%d" % (screen_name, t.row, t.col))


def check_plain_file(path, name, most, fails):
    """A plain screen: printable 7-bit text, every line ended with CR LF, at
    most `most` lines of at most 79 columns, no trailing blanks. Returns its
    lines."""
    with open(path, "rb") as f:
        data = f.read()
    x = fails.expect
    x(all(b in (10, 13) or 32 <= b < 127 for b in data),
      "%s holds bytes outside printable 7-bit ASCII" % name)
    lines = data.split(CRLF)
    x(lines[-1] == b"", "%s does not end with CR LF" % name)
    lines = lines[:-1]
    x(all(b"\n" not in l and b"\r" not in l for l in lines), "%s has a bare CR or LF" % name)
    x(len(lines) <= most, "%s has %d lines, more than %d" % (name, len(lines), most))
    x(all(len(l) <= 79 for l in lines), "%s has a line over 79 columns" % name)
    x(all(not l.endswith(b" ") for l in lines), "%s has trailing blanks" % name)
    return lines


def row_text(t, row, col1=1, col2=COLS):
    return "".join(" " if t.cells[row][c] is None else cp437_to_unicode(t.cells[row][c][0])
                   for c in range(col1, col2 + 1))


def check_frame(path, fails):
    t = read_back(path, "SKAVans.001", fails)
    if t is None:
        return
    same_picture(make_frame(), t, "SKAVans.001", fails)
    x = fails.expect
    # The whole game area is drawn, on background 3 inside the border.
    check_game_area(t, "frame", "frame", fails)
    # Command letters, each followed by ">", in rows 1 to 10 or the open
    # parts of row 11.
    found = {}
    for row in range(1, 12):
        for col in range(1, COLS):
            if row == 11 and 4 <= col <= 36:
                continue
            cell, nxt = t.cells[row][col], t.cells[row][col + 1]
            if cell and nxt and nxt[0] == ord(">") and cell[1] == KEY_FG:
                found[chr(cell[0])] = (row, col)
    for key in "ABCDEGHIKLNPQRSTVWXY?":
        x(key in found, "command letter %s is missing from the frame" % key)
    for key in "FJMOUZ*":
        x(key not in found, "frame offers %s, which is no command in ANSI mode" % key)
    # Row 11: room for the sysop line "*> SKAVEDIT (Sysop utilities)".
    x(blank_bg3(t, 11, 4, 36), "row 11, columns 4-36, is not blank on background 3")
    # Row 13: labels end just before the figures; figures and prompt blank.
    for label, place in STATUS_LABELS:
        got = row_text(t, 13, place - len(label), place - 1)
        x(got == label, "row 13 shows %r before column %d, not %r" % (got, place, label))
    for col1, col2 in ((13, 20), (27, 31), (37, 41), (47, 51), (52, 67)):
        x(blank_bg3(t, 13, col1, col2), "row 13, columns %d-%d, is not blank" % (col1, col2))
    # Message line and report lines.
    for row in (15, 17, 18, 19, 20, 21):
        x(blank_bg3(t, row, 3, 75), "row %d, columns 3-75, is not blank on background 3" % row)
    # Bottom border; the press-return prompt sits on columns 28-56.
    for col in range(1, COLS + 1):
        want = DBL if col == 1 else DBR if col == COLS else DH
        x(t.cells[22][col] == [want, BORDER, FRAME_BG],
          "row 22, column %d, is %r, not border %d in colour 8 on 3"
          % (col, t.cells[22][col], want))


def check_title(path, fails):
    t = read_back(path, "skavans.000", fails)
    if t is None:
        return
    same_picture(make_title(), t, "skavans.000", fails)
    for row in range(23, ROWS + 1):
        fails.expect(all(t.cells[row][c] is None for c in range(1, COLS + 1)),
                     "title writes on row %d" % row)
    fails.expect((t.row, t.col) == (23, 1),
                 "title leaves the cursor at %d,%d, not 23,1" % (t.row, t.col))
    text = "\n".join(row_text(t, r) for r in range(1, 23))
    fails.expect(sum(1 for r in range(1, 23) for c in range(1, COLS + 1)
                     if t.cells[r][c] is not None) > 1000, "title is nearly empty")
    return text


def check_ascii(path, fails):
    check_plain_file(path, "skavasc.000", 20, fails)


PC_RGB = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
          (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
          (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]


def preview(t, colour=False):
    """The screen as UTF-8 text; with colour, in 24-bit colour for a modern
    terminal."""
    out = []
    for row in range(1, ROWS + 1):
        line = ""
        for c in range(1, COLS + 1):
            cell = t.cells[row][c]
            if cell is None:
                line += (ESC + "[0m " if colour else " ")
                continue
            ch = cp437_to_unicode(cell[0])
            if colour:
                f, b = PC_RGB[cell[1]], PC_RGB[cell[2]]
                line += "%s[38;2;%d;%d;%dm%s[48;2;%d;%d;%dm%s" % ((ESC,) + f + (ESC,) + b + (ch,))
            else:
                line += ch
        out.append(line + ESC + "[0m" if colour else line.rstrip())
    while out and not out[-1].replace(ESC + "[0m", "").strip():
        out.pop()
    return "\n".join(out)


# ------------------------------------------------------------ help screens
#
# skavans.002 (ANSI) and skavasc.002 (plain) list the help topics. The help
# browser reads one key at a time and shows that key's section of
# skavhlp.txt (in data/, kept by hand) in the text area: rows 15 to 19 from
# column 3, yellow on background 3, after blanking that area with 73 blanks.
# In plain mode the screen is listed again before every key, the section
# follows it line after line, then the press-return prompt.

HELP_FILE = "skavhlp.txt"
HELP_AREA_ROWS = (15, 19)
HELP_AREA_COLS = (3, 75)
HELP_PLAIN_LINES = 16   # plain screen + 5 section lines + 2 = one 24-line page

# The topics, three columns of eight: (key as shown, dark words before, the
# white word, dark words after). "SPACE" stands for the blank that closes
# the browser; its section says goodbye.
HELP_TOPICS = [
    [("A", "", "ATTACK", " a ship"),
     ("B", "", "BUY", " more turns"),
     ("C", "", "CREW", ": hire or fire"),
     ("D", "", "DIG", " up or bury gold"),
     ("E", "", "EAST", ": set sail"),
     ("G", "", "GUNS", ": buy or sell"),
     ("H", "", "HELP", ": this screen"),
     ("I", "", "INFO", " about the game")],
    [("K", "", "KLUDGE", " (redraw)"),
     ("L", "", "LIST", " the pirates"),
     ("M", "", "MENU", " (plain text)"),
     ("N", "", "NORTH", ": set sail"),
     ("P", "", "PRICE", " list"),
     ("Q", "", "QUIT", " for today"),
     ("R", "", "READ", " the ship's log"),
     ("S", "", "SOUTH", ": set sail")],
    [("T", "", "TELESCOPE", ""),
     ("V", "", "VIEW", " the sea chart"),
     ("W", "", "WEST", ": set sail"),
     ("X", "toggle ", "ANSI", " colour"),
     ("Y", "", "YOUR", " statistics"),
     ("?", "What's a ", "Corsavant", "?"),
     ("*", "", "SKAVEDIT", " (SysOp)"),
     ("SPACE", "", "BACK", " to sea")],
]
HELP_TOPIC_COLS = [4, 30, 56]
HELP_TOPIC_TOP = 5
HELP_PROMPT = "Type a letter for help on that command, or the SPACE BAR to sail on."


def help_keys():
    """The keys the help screens offer, as the browser reads them."""
    return [" " if k == "SPACE" else k for column in HELP_TOPICS for k, _, _, _ in column]


def make_help():
    """The help topics in the game frame's style: the same border, plate and
    labelled rules, the topics where the frame has its orders, and the text
    area where the frame has its message and report lines."""
    s = framed_screen()
    bg = FRAME_BG
    title_plate(s, 2, " C O R S A V A N T   H E L P ", 14, 1, 9)
    label_rule(s, 3, "Help topics")
    key_columns(s, HELP_TOPIC_COLS, HELP_TOPIC_TOP, HELP_TOPICS)
    label_rule(s, 14, "Help")
    s.centre(21, 2, COLS - 1, HELP_PROMPT, LABEL_FG, bg)
    return s


def make_ascii_help():
    """The plain topic list, 7-bit text; short enough that a section and the
    press-return prompt still fit on a 24-line screen below it."""
    rule_line = "  " + "-" * 74
    lines = ["", " " * 30 + "CORSAVANT HELP", rule_line]
    for i in range(len(HELP_TOPICS[0])):
        parts = []
        for column in HELP_TOPICS:
            key, before, word, after = column[i]
            parts.append("%-26s" % ("%s> %s" % (key, before + word + after)))
        lines.append(("   " + "".join(parts)).rstrip())
    lines += [rule_line, "  " + HELP_PROMPT]
    return b"".join(l.encode("ascii") + CRLF for l in lines)


def help_sections(path):
    """The sections of skavhlp.txt as the browser finds them: {key: lines}.
    The first section for a key is the one shown."""
    with open(path, "rb") as f:
        data = f.read()
    text = data.split(b"\x1a")[0].decode("latin-1").replace("\r\n", "\n")
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()  # the end of the last line, not a line of its own
    sections, key = {}, None
    for line in lines:
        if line.startswith("*"):
            key = line[1] if len(line) >= 2 and line[1] not in sections else None
            if key is not None:
                sections[key] = []
        elif key is not None:
            sections[key].append(line)
    return sections


def check_help_text(path, fails):
    """skavhlp.txt: DOS text in 7-bit ASCII; a section for every key the
    help screens offer, each fitting the text area."""
    x = fails.expect
    with open(path, "rb") as f:
        data = f.read()
    x(all(b in (10, 13) or 32 <= b < 127 for b in data),
      "%s holds bytes outside printable 7-bit ASCII" % HELP_FILE)
    x(data.endswith(CRLF) and data.count(b"\n") == data.count(CRLF),
      "%s does not end every line with CR LF" % HELP_FILE)
    sections = help_sections(path)
    rows = HELP_AREA_ROWS[1] - HELP_AREA_ROWS[0] + 1
    width = HELP_AREA_COLS[1] - HELP_AREA_COLS[0] + 1
    for key in help_keys():
        x(key in sections and sections[key], "%s has no section for %r" % (HELP_FILE, key))
    for key, lines in sections.items():
        x(len(lines) <= rows, "%s: section %r has %d lines, the help area %d"
          % (HELP_FILE, key, len(lines), rows))
        for line in lines:
            x(len(line) <= width, "%s: section %r has a line of %d characters, the help "
              "area is %d wide" % (HELP_FILE, key, len(line), width))
    for key in "FJOUZ":
        x(key not in sections, "%s explains %s, which is no command" % (HELP_FILE, key))


def check_help(path, fails):
    t = read_back(path, "skavans.002", fails)
    if t is None:
        return
    same_picture(make_help(), t, "skavans.002", fails)
    x = fails.expect
    check_game_area(t, "help", "help screen", fails)
    for row in range(HELP_AREA_ROWS[0], HELP_AREA_ROWS[1] + 1):
        x(blank_bg3(t, row, HELP_AREA_COLS[0], HELP_AREA_COLS[1]),
          "help row %d, columns %d-%d, is not blank on background 3" % ((row,) + HELP_AREA_COLS))
    # Every key offered, in yellow and followed by ">".
    for key in help_keys():
        label = "SPACE" if key == " " else key
        at = find_text(t, " " + label + ">", 1, 14)
        x(at is not None, "help screen does not offer %r" % label)
        if at is not None:
            x(t.cells[at[0]][at[1] + 1][1] == KEY_FG, "help key %r is not yellow" % label)


def find_text(t, text, row1, row2):
    """(row, col) of the first place on rows row1..row2 showing text."""
    for row in range(row1, row2 + 1):
        col = row_text(t, row).find(text)
        if col >= 0:
            return row, col + 1
    return None


def check_ascii_help(path, fails):
    lines = check_plain_file(path, "skavasc.002", HELP_PLAIN_LINES, fails)
    x = fails.expect
    for key in help_keys():
        label = ("SPACE" if key == " " else key).encode("ascii")
        x(any((b" " + label + b"> ") in l for l in lines), "skavasc.002 does not offer %r" % label)


# ---------------------------------------------------------- lottery screens
#
# skavans.004 (ANSI) and skavasc.004 (plain) are shown when the lottery is
# offered at the start of a visit. On the ANSI screen the lottery writes at
# fixed places: it asks its question on row 19 and gives the result on row
# 20, both from column 20 in white or yellow on black, and puts its
# press-return prompt on row 21, column 20. Then it opens six windows of
# 11 x 3 cells, one after the other: each is blanked on background 7 and its
# number written on the middle row as " $n,000" in black. In line mode the
# cursor is not placed: the question follows the plain screen, then a line
# for each window, the result and the prompt, so the plain screen is kept
# short enough for all of it to fit on one 24-line screen.

# Top left corner (row, column) of windows 1 to 6.
LOTTERY_WINDOWS = [(4, 46), (8, 46), (12, 46), (4, 59), (8, 59), (12, 59)]
LOTTERY_WINDOW_SIZE = (3, 11)   # rows, columns
# Where the lottery writes its lines, and their longest texts.
LOTTERY_TEXTS = [
    (19, 20, "Would you like to play the lottery? y/N: " + "N"),
    (20, 20, "Sorry...better luck next time!"),
    (20, 20, "You won $6000,000!"),
    (21, 20, "Press <RETURN> to continue."),
]
LOTTERY_PLAIN_LINES = 13   # + question, 7 window lines, result, prompt = 23

# Single-line box pieces for the windows' frames.
BOX_H, BOX_V = 0xC4, 0xB3
BOX_TL, BOX_TR, BOX_BL, BOX_BR = 0xDA, 0xBF, 0xC0, 0xD9
BOX_TEE_L, BOX_TEE_R, BOX_TEE_D = 0xC3, 0xB4, 0xC2   # the last hangs a box from a rule
WINDOW_BG = 7
PANEL = (17, 21, 17, 64)   # rows and columns of the black ticket panel

LOTTERY_RULES = [
    (4, [("A ticket costs ", 0), ("$5", 14), (" in gold on board,", 0)]),
    (5, [("one ticket a day.", 0)]),
    (7, [("Six windows open, each on ", 0), ("$1,000", 14), (" to", 0)]),
    (8, [("$6,000", 14), (". Three or more alike pay:", 0)]),
    (9, [("   3 alike ", 15), (". . . . . the sum shown", 0)]),
    (10, [("   4 alike ", 15), (". . . . . ten times it", 0)]),
    (11, [("   5 alike ", 15), (". . . . . a hundred times", 0)]),
    (12, [("   6 alike ", 15), (". . . . . a thousand times", 0)]),
    (13, [("Two sets of three? The higher pays.", 1)]),
    (14, [("Six times $6,000 pays ", 0), ("$6,000,000", 14), ("!", 0)]),
]

# A treasure chest, lid open, and a heap of coins, in half blocks.
CHEST = [
    "...y.yyy.y...",
    "..yyyyyyyyy..",
    ".kkkkkkkkkkk.",
    ".kbbbbbbbbbk.",
    ".kkkkkyykkkk.",
    ".kbbbbyybbbk.",
    ".kbbbbbbbbbk.",
    ".kbbbbbbbbbk.",
    ".kkkkkkkkkkk.",
    ".............",
]
COINS = [
    ".......y......",
    ".....yyoyy....",
    "....yoyyyoy...",
    "..yyyyoyyyyyy.",
    ".yoyyyyyyoyyy.",
    "..............",
]
TREASURE_PALETTE = {"y": 14, "o": 6, "b": 6, "k": 0}


def window_frame(s, col):
    """A column of three windows starting at column col + 1: a box hanging
    from the rule on row 3 down to row 15, with rules between the windows,
    the windows themselves under a grey cover with a question mark."""
    rows, width = LOTTERY_WINDOW_SIZE
    left, right = col, col + width + 1
    for row in range(3, 16):
        edge = (row - 3) % (rows + 1) == 0
        if row == 3:
            pieces = (BOX_TEE_D, BOX_H, BOX_TEE_D)
        elif row == 15:
            pieces = (BOX_BL, BOX_H, BOX_BR)
        elif edge:
            pieces = (BOX_TEE_L, BOX_H, BOX_TEE_R)
        else:
            pieces = (BOX_V, None, BOX_V)
        s.put(row, left, pieces[0], BORDER, FRAME_BG)
        s.put(row, right, pieces[2], BORDER, FRAME_BG)
        if pieces[1] is not None:
            s.fill(row, left + 1, right - 1, pieces[1], BORDER, FRAME_BG)
        else:
            s.fill(row, left + 1, right - 1, LIGHT, BORDER, WINDOW_BG)
            if (row - 3) % (rows + 1) == 2:
                s.put(row, left + 1 + width // 2, "?", LABEL_FG, WINDOW_BG)


def make_lottery():
    """The lottery in the game frame's style: the same border, plate and
    labelled rules; the rules of the draw on the left, the six windows on the
    right, and the ticket panel, black, where the lottery asks and answers."""
    s = framed_screen()
    bg = FRAME_BG
    title_plate(s, 2, " C O R S A V A N T   L O T T E R Y ", 14, 1, 9)
    label_rule(s, 3, "Pieces of eight")
    for row, parts in LOTTERY_RULES:
        c = 4
        for text, fg in parts:
            c = s.text(row, c, text, fg, bg)
    for _, col in LOTTERY_WINDOWS[::3]:
        window_frame(s, col - 1)
    label_rule(s, 16, "Ticket")
    top, bottom, left, right = PANEL
    for row in range(top, bottom + 1):
        s.fill(row, left, right, " ", None, 0)
    s.centre(top, left, right, "- today's ticket -", 8, 0)
    cv = Canvas(22)
    for y in range(2 * (top - 1), 2 * bottom):
        for x in list(range(1, left - 1)) + list(range(right, COLS - 1)):
            cv.set(x, y, bg)
    cv.sprite(2, 2 * (top - 1) + 1, CHEST, TREASURE_PALETTE)
    cv.sprite(65, 2 * (top - 1) + 4, COINS, TREASURE_PALETTE)
    cv.to_screen(s)
    return s


ASCII_LOTTERY = r"""
                       C O R S A V A N T   L O T T E R Y
  ---------------------------------------------------------------------------
     A ticket costs $5 in gold on board, one ticket a day.
     Six windows open, each on $1,000 to $6,000. Three or more alike pay:

        3 alike . . . . . the sum shown          ___________
        4 alike . . . . . ten times it          /  $  $  $  \
        5 alike . . . . . a hundred times      |=============|
        6 alike . . . . . a thousand times     |     [o]     |
                                               |_____________|
     Two sets of three? The higher pays. Six times $6,000 pays $6,000,000!
  ---------------------------------------------------------------------------
"""


def make_ascii_lottery():
    return plain_file(ASCII_LOTTERY)


def check_lottery(path, fails):
    t = read_back(path, "skavans.004", fails)
    if t is None:
        return
    same_picture(make_lottery(), t, "skavans.004", fails)
    x = fails.expect
    check_game_area(t, "lottery", "lottery screen", fails)
    # The question, the result and the prompt go on black blanks.
    for row, col, text in LOTTERY_TEXTS:
        x(blank_on(t, row, col, col + len(text) - 1, 0),
          "row %d, columns %d-%d, is not blank on black for %r" % (row, col, col + len(text) - 1, text))
    # Each window: covered, inside a frame that fits it exactly, apart from
    # the others and from the places above.
    rows, width = LOTTERY_WINDOW_SIZE
    covered = set()
    for n, (top, left) in enumerate(LOTTERY_WINDOWS, 1):
        inside = {(r, c) for r in range(top, top + rows) for c in range(left, left + width)}
        x(not inside & covered, "window %d overlaps another" % n)
        covered |= inside
        for r, c in inside:
            cell = t.cells[r][c]
            x(cell is not None and cell[0] != 0x20 and cell[2] == WINDOW_BG,
              "window %d is not covered at %d,%d" % (n, r, c))
        x(len(" $6,000") <= width, "window %d is too narrow for its number" % n)
        edge = [(top - 1, c) for c in range(left - 1, left + width + 1)]
        edge += [(top + rows, c) for c in range(left - 1, left + width + 1)]
        edge += [(r, left - 1) for r in range(top, top + rows)]
        edge += [(r, left + width) for r in range(top, top + rows)]
        for r, c in edge:
            cell = t.cells[r][c]
            x(cell is not None and cell[0] in (BOX_H, BOX_V, BOX_TL, BOX_TR, BOX_BL, BOX_BR,
                                               BOX_TEE_L, BOX_TEE_R, BOX_TEE_D),
              "window %d has no frame at %d,%d" % (n, r, c))
    for row, col, text in LOTTERY_TEXTS:
        x(not any((row, c) in covered for c in range(col, col + len(text))),
          "a window covers row %d, where the lottery writes %r" % (row, text))


def check_ascii_lottery(path, fails):
    check_plain_file(path, "skavasc.004", LOTTERY_PLAIN_LINES, fails)


# ----------------------------------------------------------- editor screen

# The editor's screen: a frame of rows 1 to 21 and the prompt row 22 below
# it. The editor writes its values white on blue at these places; every
# place is a run of blue blanks of exactly its width, with its label ending
# one column before it (None: the place has no label of its own).
EDIT_BG = 3
FIELD_BG = 1
EDIT_LABEL_FG = 0
EDIT_KEY_FG = 14
EDITOR_FIELDS = [
    # row, column, width, label (key letter first where a key edits it)
    (3, 16, 35, "Real name:"),
    (3, 70, 4, "Record:"),
    (4, 16, 20, "A Alias:"),
    (4, 49, 20, "N Ship:"),
    (5, 16, 2, "G Guns:"),
    (5, 27, 9, "S Hull:"),
    (5, 57, 12, "O Gold:"),
    (6, 16, 2, "C Crew:"),
    (6, 27, 2, "T Turn:"),
    (6, 57, 12, "B Buried:"),
    (7, 16, 16, "F Flags:"),
    (7, 41, 2, "X:"),
    (7, 48, 2, "Y:"),
    (7, 67, 3, "D Idle:"),
    (14, 34, 2, "I Armada X,Y:"),
    (14, 37, 2, None),
    (14, 59, 2, "Command:"),
]
# Ship k's slot (row, first column); its cells are X at c, Y at c + 3, the
# value at c + 6 and A/S at c + 9, under the column heads of row 10.
EDITOR_SHIPS = {1: (11, 9), 2: (12, 9), 3: (11, 23), 4: (12, 23), 5: (11, 37),
                6: (12, 37), 7: (11, 51), 8: (12, 51), 9: (11, 65), 0: (12, 65)}
EDITOR_SHIP_CELLS = [(0, 2), (3, 2), (6, 2), (9, 1)]
EDITOR_SHIP_HEADS = "X  Y  $k S"
# Row 20, columns 23-58: the delete question and its messages, and the
# credit line the editor writes back there (yellow on red).
EDITOR_CREDIT = "   Skavedit by the Corsavant crew   "
EDITOR_MESSAGE = (20, 23, 36)
# Row 22, columns 3-49: the save questions, on black below the frame.
EDITOR_PROMPT = (22, 3, 47)
EDITOR_KEYS = [
    [("<", "previous player"), (">", "next player"), ("P", "player number")],
    [("U", "find by name"), ("&", "add a player"), ("*", "delete player")],
    [("+", "save player"), ("0-9", "treasure ship"), ("I", "Armada")],
    [("K", "redraw"), ("Q", "quit"), ("", "")],
]
EDITOR_KEY_COLS = [4, 24, 44, 64]
EDITOR_KEY_TOP = 16


def make_editor():
    s = Screen()
    bg = EDIT_BG
    for row in range(1, 22):
        s.fill(row, 2, COLS - 1, " ", None, bg)
        s.put(row, 1, DV, BORDER, bg)
        s.put(row, COLS, DV, BORDER, bg)
    rule(s, 1, DTL, DH, DTR)
    s.put(21, 1, DBL, BORDER, bg)
    s.fill(21, 2, COLS - 1, DH, BORDER, bg)
    s.put(21, COLS, DBR, BORDER, bg)
    s.fill(22, 1, COLS, " ", None, 0)
    title_plate(s, 2, " C O R S A V A N T   E D I T O R ", 14, 1, 9)
    label_rule(s, 8, "Player above, treasure ships below")
    for row, col, width, label in EDITOR_FIELDS:
        s.fill(row, col, col + width - 1, " ", None, FIELD_BG)
        if label is None:
            s.put(row, col - 1, ",", EDIT_LABEL_FG, bg)
        elif label[0] in "ANGSOCTBFXYDI" and label[1] in " :":
            s.put(row, col - 1 - len(label), label[0], EDIT_KEY_FG, bg)
            s.text(row, col - len(label), label[1:], EDIT_LABEL_FG, bg)
        else:
            s.text(row, col - 1 - len(label), label, EDIT_LABEL_FG, bg)
    for k, (row, c) in EDITOR_SHIPS.items():
        s.put(row, c - 3, str(k), EDIT_KEY_FG, bg)
        s.put(row, c - 2, ">", BORDER, bg)
        for off, width in EDITOR_SHIP_CELLS:
            s.fill(row, c + off, c + off + width - 1, " ", None, FIELD_BG)
        if row == 11:
            s.text(10, c, EDITOR_SHIP_HEADS, EDIT_LABEL_FG, bg)
    label_rule(s, 13, "Spanish Armada")
    label_rule(s, 15, "Keys")
    for col, entries in zip(EDITOR_KEY_COLS, EDITOR_KEYS):
        for i, (key, what) in enumerate(entries):
            if key:
                c = s.text(EDITOR_KEY_TOP + i, col, key, EDIT_KEY_FG, bg)
                s.text(EDITOR_KEY_TOP + i, c + 1, what, EDIT_LABEL_FG, bg)
    row, col, width = EDITOR_MESSAGE
    s.text(row, col, EDITOR_CREDIT, 14, 4)
    return s


def check_editor(path, fails):
    t = read_back(path, "skavedit.ANS", fails)
    if t is None:
        return
    same_picture(make_editor(), t, "skavedit.ANS", fails)
    x = fails.expect
    check_game_area(t, "editor", "editor screen", fails)
    places = [(r, c, w, lab) for r, c, w, lab in EDITOR_FIELDS]
    for k, (row, c) in EDITOR_SHIPS.items():
        for i, (off, width) in enumerate(EDITOR_SHIP_CELLS):
            places.append((row, c + off, width, "%d>" % k if i == 0 else None))
    taken = set()
    for row, col, width, label in places:
        cells = {(row, c) for c in range(col, col + width)}
        x(not cells & taken, "the place at %d,%d overlaps another" % (row, col))
        taken |= cells
        x(blank_on(t, row, col, col + width - 1, FIELD_BG),
          "the place at %d,%d, width %d, is not blank on blue" % (row, col, width))
        # The cells on either side are not blue: the field has exactly its
        # width.
        for c in (col - 1, col + width):
            x(t.cells[row][c] is None or t.cells[row][c][2] != FIELD_BG,
              "the place at %d,%d runs on to column %d" % (row, col, c))
        if label is not None:
            got = row_text(t, row, col - 1 - len(label), col - 2)
            x(got == label and row_text(t, row, col - 1, col - 1) == " ",
              "the place at %d,%d has %r before it, not its label %r" % (row, col, got, label))
    # Each ship slot stands under its column heads.
    for k, (row, c) in EDITOR_SHIPS.items():
        got = row_text(t, 10, c, c + len(EDITOR_SHIP_HEADS) - 1)
        x(got == EDITOR_SHIP_HEADS, "ship %d has %r above it" % (k, got))
    row, col, width = EDITOR_MESSAGE
    x(len(EDITOR_CREDIT) == width, "the credit line is not %d wide" % width)
    got = row_text(t, row, col, col + width - 1)
    x(got == EDITOR_CREDIT and all(t.cells[row][c][1:] == [14, 4] for c in range(col, col + width)),
      "row %d, columns %d-%d, does not hold the credit line in yellow on red" % (row, col, col + width - 1))
    x(all(t.cells[row][c][2] != 4 for c in (col - 1, col + width)),
      "the message place on row %d is wider than %d" % (row, width))
    row, col, width = EDITOR_PROMPT
    x(blank_on(t, row, col - 2, col + width + 1, 0),
      "row %d, columns %d-%d, is not blank on black for the questions" % (row, col, col + width - 1))
    # Every key the editor acts on is offered, beside a field or in the
    # key list.
    offered = set()
    for row in range(1, 22):
        for col in range(1, COLS + 1):
            cell = t.cells[row][col]
            if cell and cell[1] == EDIT_KEY_FG and cell[2] == EDIT_BG:
                offered.add(chr(cell[0]))
    for key in "<>PU&*+0123456789IKQANGSOCTBFXYD":
        x(key in offered, "the editor screen does not offer key %s" % key)


# --------------------------------------------------------------------- main

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description="Writes the title screens and the game frame.")
    ap.add_argument("--out", default=os.path.join(here, "..", "data"),
                    help="folder to write into (default: data/)")
    ap.add_argument("--check", action="store_true",
                    help="read the files back and test the places the game writes into")
    ap.add_argument("--preview", action="store_true",
                    help="print each screen as UTF-8 text")
    ap.add_argument("--colour", action="store_true",
                    help="with --preview: in 24-bit colour, for a modern terminal")
    args = ap.parse_args()

    files = {
        "skavans.000": encode(make_title(), 22),
        "skavasc.000": make_ascii_title(),
        "SKAVans.001": encode(make_frame(), 22),
        "skavans.002": encode(make_help(), 22),
        "skavasc.002": make_ascii_help(),
        "skavans.004": encode(make_lottery(), 22),
        "skavasc.004": make_ascii_lottery(),
        "skavedit.ANS": encode(make_editor(), 22),
    }
    os.makedirs(args.out, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
        print("wrote %s (%d bytes)" % (os.path.join(os.path.relpath(args.out), name), len(data)))

    status = 0
    if args.check or args.preview:
        fails = Failures()
        check_title(os.path.join(args.out, "skavans.000"), fails)
        check_ascii(os.path.join(args.out, "skavasc.000"), fails)
        check_frame(os.path.join(args.out, "SKAVans.001"), fails)
        check_help(os.path.join(args.out, "skavans.002"), fails)
        check_ascii_help(os.path.join(args.out, "skavasc.002"), fails)
        check_help_text(os.path.join(here, "..", "data", HELP_FILE), fails)
        check_lottery(os.path.join(args.out, "skavans.004"), fails)
        check_ascii_lottery(os.path.join(args.out, "skavasc.004"), fails)
        check_editor(os.path.join(args.out, "skavedit.ANS"), fails)
        if args.preview:
            for name in ("skavans.000", "SKAVans.001", "skavans.002", "skavans.004", "skavedit.ANS"):
                with open(os.path.join(args.out, name), "rb") as f:
                    t = show_text_file(f.read(), "deferred")
                print("\n--- %s ---\n%s" % (name, preview(t, args.colour)))
            with open(os.path.join(args.out, "skavasc.000"), "rb") as f:
                print("\n--- skavasc.000 ---\n%s" % f.read().decode("ascii").replace("\r\n", "\n"))
            with open(os.path.join(args.out, "skavasc.002"), "rb") as f:
                print("\n--- skavasc.002 ---\n%s" % f.read().decode("ascii").replace("\r\n", "\n"))
            with open(os.path.join(args.out, "skavasc.004"), "rb") as f:
                print("\n--- skavasc.004 ---\n%s" % f.read().decode("ascii").replace("\r\n", "\n"))
        if args.check:
            for item in fails.items:
                print("FAIL: " + item)
            if fails.items:
                status = 1
            print("check: %d failed" % len(fails.items) if fails.items else
                  "check: all screen places as the game expects them")
    return status


if __name__ == "__main__":
    sys.exit(main())
