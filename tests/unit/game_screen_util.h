// Two replays of the caller's ANSI screen from what the line received, for
// the game's unit tests. They are not copies of each other, and each test
// keeps to the one its checks were written against:
//
// - Screen (Render): text and foreground colour of every cell. Only the
//   colour sequences AnsiColour writes without blink change the colour; any
//   erase sequence clears the screen; a line feed on the bottom row stays
//   there; control characters other than CR, LF and backspace land on the
//   screen as text. RowText reads a row from column 3 on.
// - CallerScreen (Show): a terminal of 25 x 80 with foreground, background,
//   bright and blink taken from any colour sequence, clearing on ESC [2J and
//   form feed, scrolling at the bottom, and other control characters left
//   out. Its RowText reads a row from column 1 on.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "game_test_util.h"

// ------------------------------------------------------- Screen

// The caller's ANSI screen rebuilt from what the line received: text and
// foreground colour of every cell.
struct Screen {
    char Ch[26][81];
    int Fg[26][81];
};

inline Screen Render(const std::string& out)
{
    static std::map<std::string, int> colours = [] {
        std::map<std::string, int> m;
        for (int bg = 0; bg < 8; bg++)
            for (int fg = 0; fg < 16; fg++)
                m[AnsiColour(static_cast<uint8_t>(bg), static_cast<uint8_t>(fg), 0)] = fg;
        return m;
    }();
    Screen s;
    auto clear = [&s] {
        for (int r = 0; r <= 25; r++)
            for (int c = 0; c <= 80; c++) {
                s.Ch[r][c] = ' ';
                s.Fg[r][c] = 7;
            }
    };
    clear();
    int row = 1, col = 1, fg = 7;
    for (size_t i = 0; i < out.size(); i++) {
        char c = out[i];
        if (c == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
            size_t j = i + 2;
            while (j < out.size() && !(out[j] >= '@' && out[j] <= '~'))
                j++;
            std::string seq = out.substr(i, j - i + 1);
            if (out[j] == 'H') {
                row = std::atoi(seq.c_str() + 2);
                col = std::atoi(seq.c_str() + seq.find(';') + 1);
            } else if (out[j] == 'm' && colours.count(seq)) {
                fg = colours[seq];
            } else if (out[j] == 'J') {
                clear();
            }
            i = j;
        } else if (c == '\r') {
            col = 1;
        } else if (c == '\n') {
            row = row < 25 ? row + 1 : 25;
        } else if (c == '\b') {
            col = col > 1 ? col - 1 : 1;
        } else {
            s.Ch[row][col] = c;
            s.Fg[row][col] = fg;
            if (++col > 80) {
                col = 1;
                row = row < 25 ? row + 1 : 25;
            }
        }
    }
    return s;
}

inline std::string TextAt(const Screen& s, int row, int col, size_t len)
{
    return std::string(&s.Ch[row][col], len);
}

// The row from column 3 on, without trailing blanks.
inline std::string RowText(const Screen& s, int row)
{
    std::string t(&s.Ch[row][3], 78);
    return t.substr(0, t.find_last_not_of(' ') + 1);
}

// ------------------------------------------------------- CallerScreen

struct Cell {
    char Ch = ' ';
    int Fg = 7;
    int Bg = 0;
    bool Blink = false;
};

// An ANSI terminal of 25 x 80, enough for what the game sends: cursor
// positions, colours, clear screen, form feed, CR, LF and backspace.
struct CallerScreen {
    Cell Cells[26][81];
    int Row = 1, Col = 1;
    int Fg = 7, Bg = 0;
    bool Bright = false, Blink = false;

    void Clear()
    {
        for (auto& row : Cells)
            for (Cell& c : row)
                c = Cell{};
        Row = Col = 1;
    }
    void LineFeed()
    {
        if (Row < 25) {
            Row++;
            return;
        }
        for (int r = 1; r < 25; r++)
            for (int c = 1; c <= 80; c++)
                Cells[r][c] = Cells[r + 1][c];
        for (int c = 1; c <= 80; c++)
            Cells[25][c] = Cell{};
    }
    void Sgr(const std::vector<int>& params)
    {
        // PC colours 0-7 and ANSI colour digits map onto each other alike.
        static const int Pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        for (int p : params) {
            if (p == 0) {
                Fg = 7;
                Bg = 0;
                Bright = Blink = false;
            } else if (p == 1) {
                Bright = true;
            } else if (p == 5) {
                Blink = true;
            } else if (p >= 30 && p <= 37) {
                Fg = Pc[p - 30];
            } else if (p >= 40 && p <= 47) {
                Bg = Pc[p - 40];
            }
        }
    }
    void Feed(const std::string& bytes)
    {
        for (size_t i = 0; i < bytes.size(); i++) {
            unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b == 27 && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                size_t j = i + 2;
                std::vector<int> params{0};
                while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
                    if (bytes[j] == ';')
                        params.push_back(0);
                    else
                        params.back() = params.back() * 10 + (bytes[j] - '0');
                    j++;
                }
                if (j >= bytes.size())
                    return;
                if (bytes[j] == 'H') {
                    Row = params[0] == 0 ? 1 : params[0];
                    Col = params.size() < 2 || params[1] == 0 ? 1 : params[1];
                } else if (bytes[j] == 'm') {
                    Sgr(params);
                } else if (bytes[j] == 'J' && params[0] == 2) {
                    Clear();
                }
                i = j;
            } else if (b == 12) {
                Clear();
            } else if (b == '\r') {
                Col = 1;
            } else if (b == '\n') {
                LineFeed();
            } else if (b == 8) {
                if (Col > 1)
                    Col--;
            } else if (b >= 32) {
                Cells[Row][Col] = Cell{static_cast<char>(b), Fg + (Bright ? 8 : 0), Bg, Blink};
                if (++Col > 80) {
                    Col = 1;
                    LineFeed();
                }
            }
        }
    }
    std::string TextAt(int row, int col, int len) const
    {
        std::string s;
        for (int c = col; c < col + len && c <= 80; c++)
            s += Cells[row][c].Ch;
        return s;
    }
    // The row without its trailing blanks.
    std::string RowText(int row) const
    {
        std::string s = TextAt(row, 1, 80);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

inline CallerScreen Show(const std::string& bytes)
{
    CallerScreen s;
    s.Feed(bytes);
    return s;
}
