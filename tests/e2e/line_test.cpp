// The caller's line as today's BBSes hand it over: a raw telnet socket whose
// client negotiates options while the caller plays, and a caller whose
// terminal speaks UTF-8.
#include "harness/Harness.h"

namespace {

const std::string Iac = "\xff";
// What telnet clients send unasked: option requests, the window size and
// the terminal type. Unfiltered, the NAWS option (31), the width 80 ('P')
// and the terminal type's letters would be keys a name prompt takes.
const std::string Negotiation = Iac + "\xfd\x01" + Iac + "\xfb\x1f" + Iac + "\xfa\x1f" + std::string("\0P\0\x19", 4) +
                                Iac + "\xf0" + Iac + "\xfb\x18" + Iac + "\xfa\x18" + std::string("\0ANSI", 5) +
                                Iac + "\xf0" + Iac + "\xfd\x03";

Launch TelnetCaller()
{
    Launch how = CallerSkav({"/N"});
    how.TelnetSocket = true;
    return how;
}

Launch Utf8Caller()
{
    Launch how = CallerSkav({"/N"});
    how.CallerUtf8 = true;
    how.Env.push_back("SKAV_UTF8=on");
    return how;
}

// A first visit up to the alias prompt: no SKAV.CFG, no players.
::testing::AssertionResult ReachAlias(Session& s, const GameFolder& dir, const Launch& how, const std::string& enter)
{
    WriteDorinfo(dir);
    auto title = StartToTitle(s, dir, how);
    if (!title)
        return title;
    Type(s, Side::Caller, enter);
    return WaitText(s, Side::Caller, "Enter an alias: ");
}

// Past the ship's name and the lottery to the command prompt.
void NameShipAndPlay(Session& s, const std::string& ship, const std::string& enter)
{
    ASSERT_TRUE(WaitText(s, Side::Caller, "Please name your ship: "));
    Type(s, Side::Caller, ship + enter);
    ASSERT_TRUE(WaitText(s, Side::Caller, "Would you like to play the lottery? y/N: "));
    Type(s, Side::Caller, "n");
    ASSERT_TRUE(WaitText(s, Side::Caller, "Your command:"));
}

TEST(TelnetLine, TheGameSeesOnlyTheCallersKeys)
{
    GameFolder dir;
    // A title with the byte 0xFF, which a telnet client must receive doubled.
    WriteFileIn(dir, "skavans.000", "Ahoy\xff" "there\r\n");
    WriteDorinfo(dir);
    Session s;
    ASSERT_TRUE(Start(s, dir, TelnetCaller()));
    // The client negotiates at once, before the game has drawn anything.
    Type(s, Side::Caller, Negotiation);
    ASSERT_TRUE(WaitText(s, Side::Caller, "Press <RETURN> to continue."));
    EXPECT_EQ(CountRaw(s.Caller, "Ahoy\xff\xff" "there"), 1u) << Describe(s);
    EXPECT_EQ(CountRaw(s.Caller, "\xff\xff\xff"), 0u) << Describe(s);
    Type(s, Side::Caller, std::string("\r\0", 2));

    // Enter as CR NUL and CR LF; negotiation in the middle of a name.
    ASSERT_TRUE(WaitText(s, Side::Caller, "Enter an alias: "));
    Type(s, Side::Caller, "Fl" + Negotiation + "int\r\n");
    ASSERT_TRUE(WaitText(s, Side::Caller, "Please name your ship: "));
    EXPECT_TRUE(ScreenHas(s.Caller, "Enter an alias: FLINT")) << Describe(s);
    Type(s, Side::Caller, Negotiation + "Walrus" + std::string("\r\0", 2));
    ASSERT_TRUE(WaitText(s, Side::Caller, "Would you like to play the lottery? y/N: "));
    Type(s, Side::Caller, "n");
    ASSERT_TRUE(WaitText(s, Side::Caller, "Your command:"));

    // At the prompt the first key read is echoed at row 13; a command byte
    // read as a key would be the first, and its panel would come before M's.
    size_t echoes = CountRaw(s.Caller, "\x1b[13;66H");
    Type(s, Side::Caller, Negotiation + "m");
    ASSERT_TRUE(WaitRaw(s, Side::Caller, "M is an invalid command in ANSI mode."));
    EXPECT_EQ(CountRaw(s.Caller, "\x1b[13;66H"), echoes + 1) << Describe(s);
    ASSERT_TRUE(WaitUntil(
        s, [&] { return s.Caller.Raw.rfind("Your command:") > s.Caller.Raw.rfind("M is an invalid command"); },
        "the prompt after the message"));
    Quit(s);

    std::vector<PlayerRecord> players = ReadPlayers(dir);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].Alias.Str(), "Flint");
    EXPECT_EQ(players[0].ShipName.Str(), "Walrus");
}

TEST(TelnetLine, HangingUpTheSocketEndsTheVisit)
{
    GameFolder dir;
    Session s;
    ASSERT_TRUE(ReachAlias(s, dir, TelnetCaller(), std::string("\r\0", 2)));
    Hangup(s);
    ASSERT_TRUE(WaitExit(s));
    EXPECT_EQ(s.ExitCode, 1) << Describe(s);
    EXPECT_TRUE(ScreenHas(s.Local, "Carrier lost")) << Describe(s);
}

TEST(Utf8Caller, SeesTheFrameAsTheLocalScreenDoes)
{
    GameFolder dir;
    Session s;
    ASSERT_TRUE(ReachAlias(s, dir, Utf8Caller(), "\r"));
    TypeLine(s, Side::Caller, "Flint");
    NameShipAndPlay(s, "Walrus", "\r");
    ASSERT_TRUE(WaitRowText(s, Side::Local, 13, "Your command:"));
    // The frame's double lines, drawn by both screens from the same bytes.
    const std::string line = Cp437Char(205) + Cp437Char(205) + Cp437Char(205);
    int framed = 0;
    for (int row = 1; row <= 22; row++) {
        EXPECT_EQ(RowText(s.Caller, row), RowText(s.Local, row)) << "row " << row << "\n" << Describe(s);
        if (RowText(s.Caller, row).find(line) != std::string::npos)
            framed++;
    }
    EXPECT_GE(framed, 2) << Describe(s);
    // Nothing but UTF-8 reached the caller: no CP437 box byte on its own.
    EXPECT_EQ(CountRaw(s.Caller, "\xcd\xcd"), 0u);
    Quit(s);
}

TEST(Utf8Caller, AccentedLettersAreRefusedInNames)
{
    struct Case {
        const char* Typed;
        const char* Echo;
        const char* Alias;
    } cases[] = {
        {"Jos\u00e9", "Enter an alias: JOS", "Jos"},       // é is the PC's 0x82: not a name letter
        {"\u0141ucja", "Enter an alias: UCJA", "Ucja"},    // Ł has no PC form at all
        {"Ren\u00e9e Mo", "Enter an alias: RENE MO", "Rene Mo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        GameFolder dir;
        Session s;
        ASSERT_TRUE(ReachAlias(s, dir, Utf8Caller(), "\r"));
        TypeLine(s, Side::Caller, c.Typed);
        ASSERT_TRUE(WaitText(s, Side::Caller, "Please name your ship: "));
        EXPECT_TRUE(ScreenHas(s.Caller, c.Echo)) << Describe(s);
        NameShipAndPlay(s, "Walrus", "\r");
        Quit(s);
        std::vector<PlayerRecord> players = ReadPlayers(dir);
        ASSERT_EQ(players.size(), 1u);
        EXPECT_EQ(players[0].Alias.Str(), c.Alias);
    }
}

}  // namespace
