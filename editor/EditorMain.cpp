// The editor's frame: start-up in door or local mode, the one screen, the
// command loop with its key table, and the closing questions.
#include "editor/Editor.h"

EditorState Ed;

namespace {

constexpr const char* EmptyNotice = "SKAV.USR is empty: & adds a player ";

void LocalClearScreen()
{
    LocalWrite("\x1b[2J\x1b[1;1H");
}

bool AnyUnsaved()
{
    return Ed.PlayerChanged || Ed.ShipsChanged || Ed.ArmadaChanged;
}

// The door layer ends the editor by itself when the line drops or the
// caller's time or patience runs out; unsaved edits are then lost, and the
// sysop at the console is told which.
void EditorExitReport(int code, const RunErrorInfo& err)
{
    // A run-time error may end the program inside a locked section: the
    // locks go first (the files are whole, as after a kill), so that a
    // report the screen will not take cannot keep the other nodes waiting.
    if (err.Occurred)
        ResetLocks();
    bool forced = code == ExitCarrierLost || code == ExitTimeLimit || code == ExitInactive;
    if (!err.Occurred && forced && AnyUnsaved()) {
        std::string what;
        auto add = [&what](bool changed, const char* name) {
            if (changed)
                what += what.empty() ? name : std::string(", ") + name;
        };
        add(Ed.PlayerChanged, "player");
        add(Ed.ShipsChanged, "treasure ships");
        add(Ed.ArmadaChanged, "Spanish Armada");
        LocalWrite("\x1b[0m\r\n");
        LocalWriteLn("Skavedit is ending: unsaved changes lost (" + what + ").");
    }
    ExitReport(code, err);
}

// Keys that act while SKAV.USR holds no record: besides adding and finding
// a player, the ships and the Armada, which belong to no record.
bool ActsWithoutRecord(char key)
{
    return key == '&' || key == 'U' || key == 'K' || key == 'Q' || key == 'I' || (key >= '0' && key <= '9');
}

void DrawPlayerValues()
{
    const PlayerRecord& p = Ed.Shown;
    DoorCursorTo(3, 16);
    ShowValue(15, 35, p.RealName.Str());
    DoorCursorTo(3, 70);
    ShowNumber(15, 4, static_cast<int16_t>(Ed.NoRecord ? 0 : Ed.CurrentIndex + 1));
    DoorCursorTo(4, 16);
    ShowValue(15, 20, p.Alias.Str());
    DoorCursorTo(4, 49);
    ShowValue(15, 20, p.ShipName.Str());
    DoorCursorTo(5, 16);
    ShowNumber(15, 2, static_cast<int16_t>(p.Guns));
    DoorCursorTo(5, 27);
    ShowValue(15, 9, p.Afloat != 0 ? "AFLOAT" : "SUNK");
    DoorCursorTo(5, 57);
    ShowAmount(15, 12, p.Gold);
    DoorCursorTo(6, 16);
    ShowNumber(15, 2, static_cast<int16_t>(p.Crew));
    DoorCursorTo(6, 27);
    ShowNumber(15, 2, static_cast<int16_t>(p.TurnsLeft));
    DoorCursorTo(6, 57);
    ShowAmount(15, 12, p.Buried);
    // The sixteen marks are the bytes at their places, whatever the length
    // byte says; a byte that is no mark shows as a blank.
    std::string marks;
    for (char c : p.Flags.Ch)
        marks += static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127 ? c : ' ';
    DoorCursorTo(7, 16);
    ShowValue(15, 16, marks);
    DoorCursorTo(7, 41);
    ShowNumber(15, 2, p.XLoc);
    DoorCursorTo(7, 48);
    ShowNumber(15, 2, p.YLoc);
    DoorCursorTo(7, 67);
    ShowNumber(15, 3, p.DaysIdle);
}

}  // namespace

void ResetEditor()
{
    Ed = EditorState{};
}

[[noreturn]] void FatalError(const std::string& message)
{
    DoorWrite(1, 15, 0, "FATAL ERROR:");
    DoorWriteLn(0, 14, 0, message);
    DoorDelay(1000);
    DoorHalt(ExitNormal);
}

void DrawScreen()
{
    if (Door.LocalMode)
        LocalClearScreen();
    else
        DoorClearScreen();
    if (!FileExists(EditorScreenName))
        FatalError("Unable to find SKAVEDIT.ANS");
    ShowFile(0, 1, 0, EditorScreenName, "");
    DoorCursorTo(1, 1);
    Ed.NoticeShown = false;
}

void DrawValues()
{
    DrawPlayerValues();
    DoorCursorTo(14, 34);
    ShowNumber(15, 2, Ed.Armada.XLoc);
    DoorCursorTo(14, 37);
    ShowNumber(15, 2, Ed.Armada.YLoc);
    DrawShips();
    // Row 20 says so while there is no record, and gets its credit line
    // back when there is one again.
    if (Ed.NoRecord != Ed.NoticeShown) {
        DoorCursorTo(20, 23);
        if (Ed.NoRecord)
            DoorWrite(4, 14, 0, EmptyNotice);
        else
            WriteCreditLine();
        Ed.NoticeShown = Ed.NoRecord;
    }
}

void EditorCommand(char key)
{
    switch (key) {
    case '&': AddPlayerCommand(); break;
    case '*': DeletePlayerCommand(); break;
    case '+': SaveShown(Ed.CurrentIndex); break;
    case '<': StepCommand(-1); break;
    case '>': StepCommand(1); break;
    case 'A':
    case 'N': TextFieldCommand(key); break;
    case 'B':
    case 'O': AmountFieldCommand(key); break;
    case 'C':
    case 'D':
    case 'G':
    case 'T':
    case 'X':
    case 'Y': NumberFieldCommand(key); break;
    case 'F': FlagsCommand(); break;
    case 'I': ArmadaCommand(); break;
    case 'K': DrawScreen(); break;
    case 'P': GotoRecordCommand(); break;
    case 'S': ToggleAfloatCommand(); break;
    case 'U': FindPlayerCommand(); break;
    default:
        if (key >= '0' && key <= '9')
            ShipCommand(key - '0');
        break;
    }
}

void ClosingQuestions()
{
    DoorCursorTo(20, 1);
    if (Ed.PlayerChanged) {
        DoorCursorTo(22, 3);
        if (DoorAskYesNo("Player data may have been changed. Save? y/N:", 14) == 'Y')
            SaveShown(Ed.CurrentIndex);
        DoorCursorTo(22, 3);
        DoorWrite(0, 7, 0, std::string(47, ' '));
    }
    if (Ed.ShipsChanged)
        AskSaveShips();
    if (Ed.ArmadaChanged)
        AskSaveArmada();
}

void EditorMain(int argc, char** argv)
{
    DoorInit();
    ResetEditor();
    UseExitinfo = false;
    if (!FileExists(EditorRosterName))
        FatalError("Unable to find SKAV.USR");
    if (!FileExists(EditorShipsName))
        FatalError("Unable to find SKAVSHIP.DAT");
    EditorReadConfig();
    DoorSetExitReport(EditorExitReport);
    CheckSharedFolders(SharedFileNames());

    if (argc < 2) {
        DoorStart(Door.NodeChar, Ed.Config.DropDir);
    } else if (std::string(argv[1]) == "/L" || std::string(argv[1]) == "/l") {
        LocalClearScreen();
        Door.GraphicsMode = 1;
        Door.LocalMode = true;
    } else {
        DoorHalt(ExitNormal);
    }
    // Once the line is open, so that a caller stopped here is told.
    CheckSharedFiles(SharedFileNames());
    // The screen is cursor moves from end to end: a caller whose terminal
    // cannot follow them is sent back rather than shown a garbled screen.
    if (!Door.LocalMode && Door.GraphicsMode != 1) {
        DoorNewLine();
        DoorWriteLn(0, 14, 0, "Skavedit needs an ANSI terminal. Back to the game...");
        DoorDelay(2000);
        DoorHalt(ExitNormal);
    }
    // At the console the sysop is no caller with minutes to spend; the
    // inactivity watch stays.
    TimeLimitOn = !Door.LocalMode;
    StatusTag = EditorStatusTag;
    StatusLineOn = !Door.LocalMode;

    // SKAV.USR must be readable as records; its size is all that is needed.
    RosterCount(ResolveName(EditorRosterName));
    Ed.CurrentIndex = 0;
    EditorLoadShips();
    DrawScreen();
    EditorLoadArmada();
    LoadShown();
    Ed.PlayerChanged = Ed.ShipsChanged = Ed.ArmadaChanged = false;

    while (Ed.CommandKey != 'Q') {
        DrawValues();
        DoorCursorTo(14, 59);
        DoorWrite(1, 15, 0, "  ");
        DoorCursorTo(14, 59);
        char key = UpperChar(static_cast<char>(DoorReadKey()));
        if (key == ',')
            key = '<';
        else if (key == '.')
            key = '>';
        Ed.CommandKey = key;
        // Control keys are not echoed: a form feed would clear the screen.
        if (static_cast<unsigned char>(key) >= 32)
            DoorWrite(1, 15, 0, std::string(1, key));
        if (key == 'Q' || (Ed.NoRecord && !ActsWithoutRecord(key)))
            continue;
        EditorCommand(key);
    }

    ClosingQuestions();
    StatusLineOn = false;
    DoorClearScreen();
    DoorWrite(0, 14, 0, "SKAVEDIT ");
    DoorWriteLn(0, 11, 0, "written by the Corsavant developers, 2026.");
    DoorWriteLn(0, 10, 0, "Distributed with Corsavant to every board that runs it.");
    DoorHalt(ExitNormal);
}
