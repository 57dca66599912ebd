// The screen operations the editing commands share: values written white on
// blue and padded to their field, blanked input fields, and the number
// readers.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "editor/Editor.h"

namespace {

std::string Padded(int width, const std::string& text)
{
    std::string s = text;
    if (static_cast<int>(s.size()) < width)
        s.append(static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

}  // namespace

void ShowValue(uint8_t fg, int width, const std::string& text)
{
    DoorWrite(1, fg, 0, Padded(width, text));
}

void ShowNumber(uint8_t fg, int width, int16_t n)
{
    ShowValue(fg, width, std::to_string(n));
}

// Rounds with std::round first, so halves go away from zero (2.5 gives "3"). NaN shows as "0", and
// an amount that rounds to negative zero, such as -0.3, prints "-0" and is shown as "0".
std::string AmountText(double r)
{
    if (std::isnan(r))
        return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", std::round(r));
    std::string s = buf;
    return s == "-0" ? "0" : s;
}

void ShowAmount(uint8_t fg, int width, double r)
{
    ShowValue(fg, width, AmountText(r));
}

void ShowLine(uint8_t fg, int width, const std::string& text)
{
    DoorWriteLn(0, fg, 0, Padded(width, text));
}

// Writes width blanks, then backspaces over the same number, so the cursor ends at the field's
// start, ready for the read.
void BlankField(int width)
{
    for (int i = 0; i < width; i++)
        DoorWrite(1, 15, 0, " ");
    for (int i = 0; i < width; i++)
        DoorBackspace(' ');
}

bool ParseInt16(const std::string& text, int16_t& n)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return false;
    long v = 0;
    for (; i < text.size(); i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
        // Stopping at 32768 lets "-32768" through, because the sign is applied afterwards; a
        // positive 32768 is then refused below.
        if (v > 32768)
            return false;
    }
    if (negative)
        v = -v;
    if (v > 32767)
        return false;
    n = static_cast<int16_t>(v);
    return true;
}

bool ParseAmount(const std::string& text, double& r)
{
    if (text.empty())
        return false;
    // strtod also reads hexadecimal, "inf" and "nan", which are no amounts.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
    // Cleared so that any ERANGE can only come from this strtod call; a text such as "." or "+"
    // fails because end stops short of the text's end.
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE)
        return false;
    r = v;
    return true;
}

// Empty or non-numeric input fails ParseInt16 and the field is asked again; range checks are the
// caller's.
int16_t ReadNumber(int width, int row, int col)
{
    int16_t n = 0;
    for (;;) {
        DoorCursorTo(row, col);
        BlankField(width);
        std::string text = DoorReadLine("", 0, width);
        if (ParseInt16(text, n))
            return n;
    }
}

void WriteCreditLine()
{
    DoorWrite(4, 14, 0, CreditLine);
}
