// The emulated terminals of the end-to-end tests (libvterm underneath).
#include "harness/Terminal.h"

#include <vterm.h>

#include <cstdio>

namespace {

// Unicode of CP437 0x80..0xFF.
const uint16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// ANSI colour number (after 3 or 4) to PC colour.
const int AnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Encodes one code point as UTF-8 in one to four bytes, chosen by its size; for example 0xE9 is
// below 0x800, so it becomes 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Output callback of libvterm: whatever the emulated terminal answers, such as cursor reports, is
// appended to Replies of the Terminal passed as user data by the constructor.
void CollectReply(const char* s, size_t len, void* user)
{
    static_cast<Terminal*>(user)->Replies.append(s, len);
}

void Render(Terminal& t, std::string_view bytes)
{
    if (!bytes.empty())
        vterm_input_write(t.Vt, bytes.data(), bytes.size());
}

// Maps a libvterm colour to a PC text colour: a default foreground gives 7, or 15 when bold; a
// default background gives 0; a colour that is not indexed, or an index above 15, gives -1.
int PcColour(const VTermColor& c, bool foreground, bool bold)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return foreground ? (bold ? 15 : 7) : 0;
    if (!VTERM_COLOR_IS_INDEXED(&c))
        return -1;
    int idx = c.indexed.idx;
    // Indexes 0-7 go through AnsiToPc, and a bold foreground adds 8: index 1 with bold gives
    // AnsiToPc[1] + 8 = 12. A background is always passed with bold false, so it stays in 0-7
    // here.
    if (idx < 8)
        return AnsiToPc[idx] + (foreground && bold ? 8 : 0);
    // Indexes 8-15 are the bright colours, so they give the bright PC form whether or not bold is
    // set: index 9 gives 4 + 8 = 12.
    if (idx < 16)
        return AnsiToPc[idx - 8] + 8;
    return -1;
}

}  // namespace

Terminal::Terminal(std::string name, TermKind kind, int rows, int cols)
    : Name(std::move(name)), Kind(kind), Rows(rows), Cols(cols)
{
    Vt = vterm_new(rows, cols);
    // Both screens are rendered from UTF-8: the caller's CP437 bytes are
    // translated first, so that 0x80..0x9F are never taken as C1 controls.
    vterm_set_utf8(Vt, 1);
    // Uses this as user data, so the Terminal must stay where it is; the header deletes copying.
    vterm_output_set_callback(Vt, CollectReply, this);
    Vs = vterm_obtain_screen(Vt);
    // Lets programs that switch to the alternate screen render there, not on the main one.
    vterm_screen_enable_altscreen(Vs, 1);
    vterm_screen_reset(Vs, 1);
}

Terminal::~Terminal()
{
    // Only Vt is freed: Vs was obtained from it and belongs to it.
    vterm_free(Vt);
}

void Feed(Terminal& t, std::string_view bytes)
{
    // Raw keeps the bytes untranslated, so CountRaw and the tail in DescribeScreen see exactly
    // what the program sent.
    t.Raw.append(bytes);
    // The local console is rendered as sent: no form-feed handling and no homing after ESC [2J.
    if (t.Kind == TermKind::LocalUtf8) {
        Render(t, bytes);
        return;
    }
    static const char clear[] = "\x1b[2J";
    std::string out;
    for (char c : bytes) {
        uint8_t b = static_cast<uint8_t>(c);
        // A form feed (byte 12) clears the screen and homes the cursor on both caller kinds.
        if (b == 12) {
            out += "\x1b[2J\x1b[H";
        } else if (b >= 0x80 && t.Kind == TermKind::CallerCp437) {
            AppendUtf8(out, Cp437High[b - 0x80]);
        } else {
            out += c;
        }
        // ESC [2J also homes the cursor on a caller's terminal.
        if (c == clear[t.ClearMatch]) {
            if (++t.ClearMatch == 4) {
                out += "\x1b[H";
                t.ClearMatch = 0;
            }
        } else {
            // On a mismatch, an ESC restarts the match at 1: in ESC ESC [2J the second ESC gives
            // 1, and the rest completes it.
            t.ClearMatch = c == clear[0] ? 1 : 0;
        }
    }
    Render(t, out);
}

Cell CellAt(const Terminal& t, int row, int col)
{
    Cell cell;
    // Outside the screen the default Cell comes back: a blank with foreground 7 and background 0.
    if (row < 1 || row > t.Rows || col < 1 || col > t.Cols)
        return cell;
    VTermScreenCell vc;
    VTermPos pos{row - 1, col - 1};
    if (!vterm_screen_get_cell(t.Vs, pos, &vc))
        return cell;
    // Ch starts as one blank by default, so it is emptied before the cell's characters are added.
    cell.Ch.clear();
    // A base character and its combining characters all go into Ch; a zero ends the list early.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i] != 0; i++)
        AppendUtf8(cell.Ch, vc.chars[i]);
    if (cell.Ch.empty())
        cell.Ch = " ";
    cell.Bold = vc.attrs.bold;
    cell.Blink = vc.attrs.blink;
    cell.Reverse = vc.attrs.reverse;
    // Bold is passed along so that a bold default foreground reads as 15.
    cell.Fg = PcColour(vc.fg, true, cell.Bold);
    cell.Bg = PcColour(vc.bg, false, false);
    return cell;
}

std::string TextAt(const Terminal& t, int row, int col, int len)
{
    std::string s;
    // len counts cells, not bytes, and stops at the last column: TextAt(t, 1, 79, 5) on 80 columns
    // reads only columns 79 and 80.
    for (int c = col; c < col + len && c <= t.Cols; c++)
        s += CellAt(t, row, c).Ch;
    return s;
}

std::string RowText(const Terminal& t, int row)
{
    std::string s = TextAt(t, row, 1, t.Cols);
    size_t end = s.find_last_not_of(' ');
    // An all-blank row finds no non-blank and becomes the empty string.
    s.resize(end == std::string::npos ? 0 : end + 1);
    return s;
}

int FindRow(const Terminal& t, std::string_view text)
{
    for (int r = 1; r <= t.Rows; r++)
        if (TextAt(t, r, 1, t.Cols).find(text) != std::string::npos)
            return r;
    return 0;
}

bool ScreenHas(const Terminal& t, std::string_view text)
{
    return FindRow(t, text) != 0;
}

int CursorRow(const Terminal& t)
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(t.Vt), &pos);
    // libvterm counts from 0; the harness counts from 1.
    return pos.row + 1;
}

int CursorCol(const Terminal& t)
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(t.Vt), &pos);
    return pos.col + 1;
}

size_t CountRaw(const Terminal& t, std::string_view bytes)
{
    // Without this, an empty pattern would be found at the same spot again and again.
    if (bytes.empty())
        return 0;
    size_t n = 0;
    // The search resumes after each match, so matches don't overlap: "aa" occurs twice in "aaaa".
    for (size_t at = t.Raw.find(bytes); at != std::string::npos; at = t.Raw.find(bytes, at + bytes.size()))
        n++;
    return n;
}

std::string Cp437Char(uint8_t ch)
{
    std::string s;
    // Bytes below 0x80 read as ASCII; Feed still turns byte 12 into a clear.
    AppendUtf8(s, ch < 0x80 ? ch : Cp437High[ch - 0x80]);
    return s;
}

std::string Escaped(std::string_view bytes)
{
    std::string s;
    for (char c : bytes) {
        uint8_t b = static_cast<uint8_t>(c);
        if (b == 27) {
            s += "\\e";
        } else if (b == '\r') {
            s += "\\r";
        } else if (b == '\n') {
            // The newline is written as \n followed by a real line break, so the dump breaks lines
            // where the stream did.
            s += "\\n\n";
        } else if (b == '\\') {
            s += "\\\\";
        } else if (b < 32 || b >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            s += buf;
        } else {
            s += c;
        }
    }
    return s;
}

std::string DescribeScreen(const Terminal& t)
{
    std::string s = "---- " + t.Name + " (cursor at row " + std::to_string(CursorRow(t)) + ", column " +
                    std::to_string(CursorCol(t)) + ", " + std::to_string(t.Raw.size()) + " bytes received)\n";
    int last = t.Rows;
    // Trailing blank rows are dropped, but row 1 is always printed: with 25 rows and text up to
    // row 3, rows 1-3 are printed and then "(rows 4-25 blank)".
    while (last > 1 && RowText(t, last).empty())
        last--;
    for (int r = 1; r <= last; r++) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d|", r);
        s += num + RowText(t, r) + "\n";
    }
    if (last < t.Rows)
        s += "  | (rows " + std::to_string(last + 1) + "-" + std::to_string(t.Rows) + " blank)\n";
    const size_t tail = 400;
    // Only the last 400 bytes are escaped, and " (tail)" marks that earlier bytes were left out.
    size_t from = t.Raw.size() > tail ? t.Raw.size() - tail : 0;
    s += "---- last bytes received" + std::string(from ? " (tail)" : "") + ":\n" +
         Escaped(std::string_view(t.Raw).substr(from)) + "\n";
    return s;
}
