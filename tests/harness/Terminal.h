// One emulated terminal for the end-to-end tests: every byte a program
// writes to it is kept and rendered by libvterm, and a test reads back the
// characters, colours and cursor of the screen.
//
// Two kinds are used. The local console is a Linux terminal that receives
// UTF-8. The caller's screen is a BBS caller's ANSI terminal fed raw CP437
// bytes: they are translated to Unicode before rendering, a form feed clears
// the screen and homes the cursor, and so does ESC [2J (as ANSI.SYS does;
// libvterm alone would leave the cursor where it was).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

// The local screen is a Linux terminal fed UTF-8; a caller's screen is an
// ANSI terminal fed CP437 or, for a UTF-8 caller, UTF-8.
enum class TermKind { LocalUtf8, CallerCp437, CallerUtf8 };

struct Terminal {
    Terminal(std::string name, TermKind kind, int rows = 25, int cols = 80);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    std::string Name;     // for failure messages: "local screen", "caller's screen"
    TermKind Kind;
    int Rows;
    int Cols;
    std::string Raw;      // every byte received, as received
    std::string Replies;  // what the terminal answers (cursor reports and such)
    VTerm* Vt = nullptr;
    VTermScreen* Vs = nullptr;
    int ClearMatch = 0;   // progress through ESC [2J (caller's terminal)
};

// One character cell. Colours are PC text colours: foreground 0-15 (an ANSI
// colour n with bold gives n's bright form, n + 8), background 0-7 (8-15 when
// a bright background was set); -1 when the colour is not a palette colour.
// The terminal's default colours read as foreground 7 and background 0.
struct Cell {
    std::string Ch = " ";  // UTF-8; an empty cell reads as one blank
    int Fg = 7;
    int Bg = 0;
    bool Bold = false;
    bool Blink = false;
    bool Reverse = false;
};

// Renders bytes as the terminal receives them.
void Feed(Terminal& t, std::string_view bytes);

// Rows and columns count from 1.
Cell CellAt(const Terminal& t, int row, int col);
// The row's text, trailing blanks removed.
std::string RowText(const Terminal& t, int row);
// len characters from (row, col), blanks kept.
std::string TextAt(const Terminal& t, int row, int col, int len);
// The row that holds text (first from the top; trailing blanks of a row
// count), or 0.
int FindRow(const Terminal& t, std::string_view text);
bool ScreenHas(const Terminal& t, std::string_view text);
int CursorRow(const Terminal& t);
int CursorCol(const Terminal& t);
// The whole screen, numbered rows, the cursor and the tail of the raw
// stream (escaped), for failure messages.
std::string DescribeScreen(const Terminal& t);

// How often a byte sequence occurs in the raw stream.
size_t CountRaw(const Terminal& t, std::string_view bytes);

// UTF-8 form of a CP437 character, as the caller's screen shows it.
std::string Cp437Char(uint8_t ch);
// Text with control characters and bytes >= 0x80 written as \e, \r, \xNN.
std::string Escaped(std::string_view bytes);
