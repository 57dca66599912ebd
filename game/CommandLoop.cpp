// The command loop: the status panel (ANSI frame or line mode), one letter,
// its command; and the small commands M (menu), X (toggle ANSI), K (redraw)
// and ? (the riddle).
#include "game/Game.h"

namespace {

using Command = void (*)();

void InvalidCommand()
{
    ShowNotice(14, "INVALID COMMAND");
}

// Clearing the screen alone would leave the ANSI frame gone, so the flag makes the next
// StatusPanel paint the frame file again before the figures.
void Redraw()
{
    DoorClearScreen();
    Game.RedrawScreen = true;
}

void Menu()
{
    // Only line mode needs this list, since the ANSI frame carries the command lines itself and
    // StatusPanel adds the sysop and league lines onto it.
    if (Door.GraphicsMode == 1) {
        ShowNotice(15, "M is an invalid command in ANSI mode.");
        return;
    }
    DoorWriteLn(0, 11, 0, "   _________________________ Corsavant Command Menu _______________________");
    DoorNewLine();
    DoorWriteLn(0, 15, 0, "   A> ATTACK another ship     I> INFO about Skav     S> Move SOUTH");
    DoorWriteLn(0, 15, 0, "   B> BUY turns               L> LIST other players  T> Use TELESCOPE");
    DoorWriteLn(0, 15, 0, "   C> Hire/fire CREW members  N> Move NORTH          V> VIEW map");
    DoorWriteLn(0, 15, 0, "   D> DIG up/bury treasure    P> PRICE list          W> Move WEST");
    DoorWriteLn(0, 15, 0, "   E> Move EAST               Q> QUIT the game       X> Toggle ANSI");
    DoorWriteLn(0, 15, 0, "   G> Buy/sell GUNS           R> READ the log        Y> YOUR statistics");
    DoorWriteLn(0, 15, 0, "   H> HELP!!!                 ?> What's a Corsavant? K> KLUDGE (redraw)");
    LeagueMenuLine();
    if (Game.SysopMode)
        DoorWriteLn(0, 14, 0, "   *> SKAVEDIT (Sysop utilities)");
    DoorWriteLn(0, 11, 0, "   ________________________________________________________________________");
}

void League()
{
    if (Game.League)
        LeagueScreens();
    else
        InvalidCommand();
}

void ToggleAnsi()
{
    DoorClearScreen();
    // Flips between ANSI (1) and line mode (0); the caller's record keeps the choice as '-' for
    // ANSI and 'X' for line mode, and SaveWorld writes it out.
    Door.GraphicsMode = Door.GraphicsMode == 1 ? 0 : 1;
    AnsiMark(Game.Player) = Door.GraphicsMode == 1 ? '-' : 'X';
    // Only entering ANSI needs the frame painted; line mode prints its panel in full every time.
    if (Door.GraphicsMode == 1)
        Game.RedrawScreen = true;
    SaveWorld();
}

void Riddle()
{
    // The riddle is written into the message rows 17 and 19, so they are cleared before it and
    // again after the caller presses return.
    ClearMessages();
    WriteAt(17, 3, 14, "Q:What IS a Corsavant?");
    WriteAt(19, 3, 14, "A:An extremely high price to pay for corn!");
    DoorWriteLn(3, 14, 0, "");
    DoorNewLine();
    PressReturn(1);
    ClearMessages();
}

void Attack()
{
    // SomeoneHere comes from the SightingPass of the status panel drawn just before this key was
    // read.
    if (!Game.SomeoneHere)
        ShowNotice(11, "No one here to attack!");
    else if (Game.Player.Afloat == 0)
        ShowNotice(11, "You're sunk...you can't attack.");
    else
        AttackCommand();
}

void Move(char direction)
{
    // Set before the move so that moving counts as the crew's restlessness for what follows.
    Game.CrewRestless = true;
    MoveCommand(direction);
}

void North() { Move('N'); }
void South() { Move('S'); }
void East() { Move('E'); }
void West() { Move('W'); }

// The editor's file: SKAVEDIT.EXE in the game folder (any case), else
// skavedit there, else skavedit beside the running game, so that an
// installed pair works from any game folder.
std::vector<std::string> EditorCandidates()
{
    std::vector<std::string> found;
    std::string here = CurrentDirectory();
    for (const char* name : {"SKAVEDIT.EXE", "skavedit"}) {
        // ResolveName gives the name as it is spelled in the game folder, which is then joined to
        // the current directory to make a full path.
        std::string file = ResolveName(name);
        if (!here.empty() && FileExists(file))
            found.push_back(here + "/" + file);
    }
    std::string own = ProgramDirectory();
    if (!own.empty()) {
        std::string file = own + "/skavedit";
        if (FileExists(file))
            found.push_back(file);
    }
    return found;
}

// '*': the sysop's editor, with the world on disk before it starts and read
// back after it ends.
void RunEditor()
{
    // '*' is a hot key for every caller, so a caller without sysop mode gets no reply at all.
    if (!Game.SysopMode)
        return;
    StatusLineOn = false;
    DoorClearScreen();
    // The world goes to disk first so the editor sees this visit's changes, and LoadWorld reads
    // back whatever the editor changed.
    SaveWorld();
    bool started = false;
    // Candidates are tried in their listed order, and the first that starts wins.
    for (const std::string& path : EditorCandidates()) {
        started = DoorRunChild(path);
        if (started)
            break;
    }
    if (!started) {
        // Held for a moment: the screen is cleared for the frame right after.
        DoorWriteLn(3, 13, 0, "SYSTEM ERROR ");
        DoorDelay(2000);
    }
    DoorNewLine();
    LoadWorld();
    // The editor took the status line away when it ended.
    StatusLineOn = !Door.LocalMode;
    DoorClearScreen();
    if (StatusLineOn)
        DoorStatusLine();
    Game.RedrawScreen = true;
}

struct CommandEntry {
    char Letter;
    Command Run;
};

// Every command letter and what it runs; a letter without an entry does
// nothing and the panel comes again.
const CommandEntry Commands[] = {
    {'A', Attack},       {'B', BuyTurns},     {'C', HireFireCrew}, {'D', TreasureIsland},
    {'E', East},         {'F', InvalidCommand}, {'G', BuySellGuns}, {'H', HelpBrowser},
    {'I', InfoScreen},   {'J', InvalidCommand}, {'K', Redraw},      {'L', PlayerList},
    {'M', Menu},         {'N', North},        {'O', League}, {'P', PriceList},
    {'R', ReadLog},      {'S', South},        {'T', Telescope},    {'U', InvalidCommand},
    {'V', SeaMap},       {'W', West},         {'X', ToggleAnsi},   {'Y', PlayerStats},
    {'Z', InvalidCommand}, {'?', Riddle},  {'*', RunEditor},
};

// A linear search of the table; nullptr for a key without an entry, which the loop treats as
// nothing to run.
Command CommandFor(char letter)
{
    for (const CommandEntry& c : Commands)
        if (c.Letter == letter)
            return c.Run;
    return nullptr;
}

KeySet CommandKeys()
{
    // Hot keys are every letter in both cases plus '*'; UpperChar folds the case after the read.
    KeySet keys;
    keys.Add('*');
    for (char c = 'A'; c <= 'Z'; c++) {
        keys.Add(static_cast<uint8_t>(c));
        keys.Add(static_cast<uint8_t>(c - 'A' + 'a'));
    }
    return keys;
}

void Figures()
{
    const PlayerRecord& p = Game.Player;
    if (Door.GraphicsMode == 1) {
        // In ANSI the figures go into fixed places on row 13, each followed by a space that wipes
        // a leftover digit when a number shrinks, e.g. turns going from 10 to 9.
        DoorCursorTo(13, 13);
        WriteNumber(3, 11, 0, p.XLoc);
        DoorWrite(3, 11, 0, ",");
        WriteNumber(3, 11, 0, p.YLoc);
        DoorWrite(3, 7, 0, " ");
        DoorCursorTo(13, 27);
        DoorWrite(3, 10, 0, std::to_string(p.TurnsLeft) + " ");
        DoorCursorTo(13, 37);
        DoorWrite(3, 11, 0, std::to_string(p.Crew) + " ");
        DoorCursorTo(13, 47);
        DoorWrite(3, 11, 0, std::to_string(p.Guns) + " ");
        return;
    }
    DoorNewLine();
    DoorWrite(3, 11, 0, "X: ");
    DoorWrite(3, 10, 0, std::to_string(p.XLoc));
    DoorWrite(3, 11, 0, " Y: ");
    DoorWrite(3, 10, 0, std::to_string(p.YLoc));
    DoorWrite(3, 11, 0, "  TURNS: ");
    DoorWrite(3, 10, 0, std::to_string(p.TurnsLeft));
    DoorWrite(3, 11, 0, "  GUNS: ");
    DoorWrite(3, 10, 0, std::to_string(p.Guns));
    DoorWrite(3, 11, 0, "   CREW: ");
    DoorWrite(3, 10, 0, std::to_string(p.Crew));
    DoorNewLine();
}

}  // namespace

void StatusPanel()
{
    // A mutiny or grumble is settled before anything of the panel is drawn.
    MutinyCheck();
    bool ansi = Door.GraphicsMode == 1;
    if (ansi && Game.RedrawScreen) {
        ShowTextFile("SKAVans.001");
        Game.RedrawScreen = false;
        if (Game.SysopMode) {
            WriteAt(11, 4, 15, "*> ");
            DoorWrite(3, 14, 0, "SKAVEDIT (Sysop utilities)");
            // Puts the cursor back on the command field, because the sysop line is written
            // elsewhere on the frame.
            DoorCursorTo(13, 65);
        }
        LeagueMenuLine();
    }
    Figures();
    if (ansi)
        ShowMessage(7, " ");
    SightingPass();
    // The Armada is reported only when it sits on exactly the caller's square.
    if (Game.Armada.XLoc == Game.Player.XLoc && Game.Armada.YLoc == Game.Player.YLoc)
        ShowReport(1, 14, "The Spanish Armada!");
    if (ansi) {
        ShowHeldNotice();
        WriteAt(13, 52, 15, "Your command:  ");
        DoorBackspace(' ');
    } else {
        DoorNewLine();
        DoorWriteLn(0, 7, 0, "Press \"M\" for Command Menu");
        DoorWrite(0, 14, 0, "Command: ");
    }
}

void CommandLoop()
{
    // Playing this visit counts as activity, so the idle count starts again at zero.
    Game.Player.DaysIdle = 0;
    const KeySet keys = CommandKeys();
    char letter = 0;
    // 'Q' has no table entry, so the key ends the loop without running anything.
    while (letter != 'Q') {
        // Hot keys are set again before each panel and cleared after the one key is read, so no
        // command runs with them still active.
        DoorSetHotKeys(1, keys);
        StatusPanel();
        letter = UpperChar(static_cast<char>(DoorReadKey()));
        DoorCursorTo(13, 66);
        // Echoes the upper-cased key at the command field before the command's own output begins.
        DoorWriteLn(3, 15, 0, std::string(1, letter));
        DoorClearHotKeys();
        DoorNewLine();
        if (Command command = CommandFor(letter))
            command();
    }
}
