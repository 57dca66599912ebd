// The game screen helpers: money and number formats, the message line, the
// report lines and the press-return prompt.
#include "unit/game_test_util.h"

namespace {

// The output is cleared after DoorCheckTime, so each test checks only what its own calls send.
void RemoteCaller(uint8_t graphics)
{
    FreshGame();
    Door.LocalMode = false;
    Door.GraphicsMode = graphics;
    DoorCheckTime();
    Fake.LineOut.clear();
}

TEST(ScreenHelpers, MoneyAndNumbers)
{
    struct Case { double amount; std::string text; };
    // Two decimals and a kept minus sign; 1.005 as a double lies just below 1.005, so it shows as
    // 1.00.
    for (const Case& c : {Case{500.0, "500.00"}, Case{0.5, "0.50"}, Case{3250000.0, "3250000.00"},
                          Case{0.0, "0.00"}, Case{-12.5, "-12.50"}, Case{1.005, "1.00"}})
        EXPECT_EQ(MoneyText(c.amount), c.text);

    RemoteCaller(0);
    // Line mode sends no cursor moves: 7 is padded to "7  " (width 3), 123 is not cut to width 2,
    // and -42 gets no padding.
    WritePadded(7, 3, 15, 3);
    WritePadded(123, 2, 15, 3);
    WriteNumber(3, 15, 0, -42);
    EXPECT_EQ(Fake.LineOut, "7  123-42");
}

TEST(ScreenHelpers, MessageLineInAnsiMode)
{
    RemoteCaller(1);
    // Row 14 is drawn on screen row 15, column 3, after blanking 73 columns; this message ends
    // without a line end, the one on row 15 ends with CRLF.
    ShowMessage(14, "Do you wish to (B)uy or (S)ell guns? :");
    std::string blank(73, ' ');
    EXPECT_EQ(Plain(Fake.LineOut),
              "\x1b[15;3H" + blank + "\r\n\x1b[15;3HDo you wish to (B)uy or (S)ell guns? :");
    Fake.LineOut.clear();
    ShowMessage(15, "Moving NORTH...");
    EXPECT_EQ(Plain(Fake.LineOut), "\x1b[15;3H" + blank + "\r\n\x1b[15;3HMoving NORTH...\r\n");
}

TEST(ScreenHelpers, LineModeClearsWithOneLineEndEach)
{
    RemoteCaller(0);
    // Without graphics each clear is a single CRLF, and ShowReport blanks 73 columns and starts a
    // new line instead of moving the cursor.
    ClearMessages();
    EXPECT_EQ(Fake.LineOut, "\r\n");
    Fake.LineOut.clear();
    ClearReportArea();
    EXPECT_EQ(Fake.LineOut, "\r\n");
    Fake.LineOut.clear();
    ShowReport(2, 14, "Ahoy");
    EXPECT_EQ(Fake.LineOut, std::string(73, ' ') + "\r\nAhoy");
}

TEST(ScreenHelpers, FramedPressReturnRestoresTheBorder)
{
    RemoteCaller(1);
    FakeTypeLine("x");
    PressReturn(1);
    // The prompt " Press <RETURN> to continue. " is 29 characters, so after the key it is
    // overwritten by 29 border bytes at the same spot.
    EXPECT_EQ(Plain(Fake.LineOut), "\x1b[22;28H Press <RETURN> to continue. \x1b[22;28H" +
                                       std::string(29, '\xcd') + "\r\n");
    EXPECT_NE(Fake.LineOut.find("\x1b[0;1;30;46m" + std::string(29, '\xcd')), std::string::npos);
}

TEST(ScreenHelpers, PlainPressReturnRubsItselfOut)
{
    RemoteCaller(0);
    FakeTypeLine("\r");
    PressReturn(0);
    std::string rub;
    // One backspace, blank, backspace for each of the prompt's 27 characters.
    for (int i = 0; i < 27; i++)
        rub += "\b \b";
    EXPECT_EQ(Fake.LineOut, "Press <RETURN> to continue." + rub + "\r\n");
}

}  // namespace
