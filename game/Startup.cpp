// The start of a visit: configuration, command line, the local test mode,
// the door layer's start, the sysop offer and the opening lines.
#include <cerrno>

#include "game/Game.h"
#include "league/League.h"

GameState Game;

namespace {

void LocalClearScreen()
{
    LocalWrite("\x1b[2J\x1b[1;1H");
}

void StartTune()
{
    static const int Notes[][2] = {
        {1810, 200}, {1670, 200}, {1810, 200}, {0, 10}, {1200, 250}, {0, 30}, {1200, 250},
    };
    for (const auto& n : Notes)
        DoorTone(n[0], n[1]);
    DoorTone(0, 0);
}

void SysopOffer()
{
    int16_t level = Game.Config.SysopLevel;
    if (level >= 0 && Door.SecurityLevel < static_cast<uint16_t>(level))
        return;
    DoorWriteLn(0, 14, 0, "Your security level permits you to access sysop utilities during the game.");
    DoorNewLine();
    DoorWrite(0, 14, 0, "Do you want to cheat? :-) (y/N): ");
    char answer = UpperChar(static_cast<char>(DoorReadKey())) == 'Y' ? 'Y' : 'N';
    DoorWriteLn(0, 14, 0, std::string(1, answer));
    DoorNewLine();
    Game.SysopMode = answer == 'Y';
}

void PlayUnderAnyName()
{
    DoorWriteLn(0, 14, 0, "You may play under any name, including Players already in the game.");
    DoorNewLine();
    DoorWrite(0, 14, 0, "Enter a REAL name (Default=");
    DoorWrite(0, 14, 0, Door.UserName);
    DoorWrite(0, 14, 0, "): ");
    std::string name = DoorReadLine("", 1, 35);
    if (!name.empty())
        Door.UserName = name;
    Door.UserName = ProperCase(Door.UserName);
}

// The game's exit report. A visit cut short by the line (carrier, time,
// inactivity, a hang-up signal) keeps the caller's progress: the record is
// written as it stands before the reason is reported.
void GameExitReport(int code, const RunErrorInfo& err)
{
    // A run-time error may end the program inside a locked section: the
    // locks go first (the files are whole, as after a kill), so that a
    // report the screen will not take cannot keep the other nodes waiting.
    if (err.Occurred)
        ResetLocks();
    bool cutShort = code == ExitCarrierLost || code == ExitTimeLimit || code == ExitInactive;
    if (!err.Occurred && cutShort && Game.HaveRecord) {
        Game.HaveRecord = false;
        SavePlayer();
    }
    ExitReport(code, err);
}

void TitleScreen()
{
    KeySet keys;
    for (char c : std::string("\r sS"))
        keys.Add(static_cast<uint8_t>(c));
    DoorSetHotKeys(1, keys);
    DoorClearScreen();
    if (Door.GraphicsMode == 1 && FileExists("skavans.000"))
        ShowTextFile("SKAVans.000");
    else if (FileExists("skavasc.000"))
        ShowTextFile("SKAVasc.000");
    DoorWrite(0, 14, 0, "Version ");
    DoorWriteLn(0, 14, 0, VersionText);
    PressReturn(0);
    DoorClearHotKeys();
}

}  // namespace

void ResetGame()
{
    Game = GameState{};
    ResetStartRoster();
}

void ReadConfig()
{
    std::string name = ResolveName(ConfigFileName);
    if (!PathExists(name)) {
        LocalWriteLn("Creating SKAV.CFG using default values.");
        GameConfig cfg;
        std::string here = CurrentDirectory();
        if (here.empty())
            RUN_ERROR(ErrPathNotFound);
        cfg.DropDir = here == "/" ? here : here + "/";
        CHECK_IO(ReplaceFile(name, FormatConfig(cfg)), ErrDiskWrite);
    }
    std::string text;
    CHECK_IO(ReadWholeFile(name, text), ErrDiskRead);
    Game.Config = GameConfig{};
    ParseConfig(text, Game.Config);
    // A drop-file directory that cannot be entered ends the visit at the
    // door's start (code 6); the sysop is told where the setting is.
    const std::string& dir = Game.Config.DropDir;
    if (!Game.DropFileNamed && !dir.empty() && !DropDirUsable(dir)) {
        LocalWriteLn(std::string(ConfigFileName) + " line " + std::to_string(ConfigValueLine(text, 1)) +
                     ": the drop-file directory \"" + ShownName(dir) + "\" cannot be entered.");
        DoorHalt(ExitBadDropDir);
    }
}

void ApplyArgument(const std::string& arg)
{
    std::string a = UpperCase(arg);
    if (a == "/N") {
        UseExitinfo = false;
    } else if (a == "/D") {
        UseDoorSys = true;
    } else if (a == "/B") {
        Game.PlayTune = true;
    } else if (a.starts_with("/K")) {
        std::string rest = a.substr(2);
        bool whole = !rest.empty();
        for (char c : rest)
            whole = whole && c >= '0' && c <= '9';
        long days = whole && rest.size() <= 5 ? std::stol(rest) : -1;
        Game.IdleLimit = days >= 0 && days <= 32767 ? static_cast<int16_t>(days) : 365;
    } else if (a == "/L") {
        LocalTestMode();
    } else if (IsDropFileArgument(arg)) {
        // The drop file itself, as a BBS names it for this node; it takes
        // the place of the one in SKAV.CFG's folder.
        DropFileArg = arg;
    }
}

void LocalTestMode()
{
    std::string dir = Game.Config.DropDir;
    // The directory is joined to the file name as it stands; a sysop who
    // left off the final separator still gets the file where it is read.
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\')
        dir += '/';
    std::string name = ResolveName(dir + "DORINFO1.DEF");

    LocalClearScreen();
    LocalWriteLn("");
    LocalWriteLn(std::string("Corsavant - Version ") + VersionText);
    LocalWriteLn("LOCAL MODE");
    LocalWriteLn("");
    LocalWrite("Please enter your name:");
    std::string answer = DoorReadLine("", 1, 35);
    std::string first = answer, last;
    size_t blank = answer.find(' ');
    if (blank != std::string::npos) {
        first = answer.substr(0, blank);
        last = answer.substr(blank + 1);
    }
    LocalWrite("Enter desired security level (1-32000):");
    std::string level = DoorReadLine("", 0, 35);
    if (level.empty())
        level = "32000";

    std::vector<std::string> lines = {
        "BBS NAME", "SYSOPFIRST", "SYSOPLAST", "COM0", "0 BAUD,N,8,1", "1",
        first, last, "CITY, ST", "1", level, "999", " ",
    };
    WriteTextFile(name, lines);
    LocalClearScreen();
    UseExitinfo = false;
    // The file just written is the one read, whatever the environment named.
    DropFileArg.clear();
}

void RunVisit(int argc, char** argv)
{
    DoorInit();
    // The report is armed before anything can fail, so that a run-time
    // error while reading the configuration is reported too.
    DoorSetExitReport(GameExitReport);
    ResetGame();
    RevAssign(LogFileName);
    Game.DropFileNamed = !DropFileArg.empty();
    for (int i = 1; i < argc; i++)
        Game.DropFileNamed = Game.DropFileNamed || IsDropFileArgument(argv[i]);
    // Nothing in the folder is created or changed before it and its files
    // have passed the checks. The files are checked once the caller's line
    // is open, so that a caller stopped there is told.
    CheckSharedFolders(SharedFileNames());
    ReadConfig();
    Game.League = LeagueDefined();
    Game.HighScoreName = Game.Config.HighScoreFile;
    CheckSharedFolders({Game.HighScoreName});
    DoorClearScreen();
    for (int i = 1; i < argc; i++)
        ApplyArgument(argv[i]);
    DoorStart(Door.NodeChar, Game.Config.DropDir);
    std::vector<std::string> shared = SharedFileNames();
    shared.push_back(Game.HighScoreName);
    CheckSharedFiles(shared);
    OpenRoster();
    DoorSetColour(0, 7, 0);
    if (Door.PageLength > 20)
        Door.PageLength = 20;
    if (Game.PlayTune)
        StartTune();
    TitleScreen();
    DoorClearScreen();
    StatusTag = std::string("Corsavant ") + VersionText;
    StatusLineOn = !Door.LocalMode;
    if (StatusLineOn)
        DoorStatusLine();
    SysopOffer();
    if (Game.SysopMode)
        PlayUnderAnyName();
    DoorSetColour(0, 7, 0);
    DoorWriteLn(0, 7, 0, " ");
    DoorWriteLn(0, 14, 0, "Captain your ship across the Spanish Main, plunder, trade and bury your gold.");
    DoorWrite(0, 15, 0, "Version ");
    DoorWriteLn(0, 15, 0, VersionText);
    DoorNewLine();
    RemoveLeftoverFiles();
    StartRosterBegin();
    RemoveIdlePlayers();
    FindPlayer();
    DailyMaintenance();
    StartRosterEnd();
    if (Game.NewDayRan && Game.League)
        QueueLeaguePacket();
    LoadWorld();
    Game.HaveRecord = true;
    Door.GraphicsMode = AnsiMark(Game.Player) == '-' ? 1 : 0;
    PlaceDutchman();
    DoorNewLine();
    LogEvent("logged in.");
    if (LotteryMark(Game.Player) != 'X')
        Lottery();
    CommandLoop();
    SavePlayer();
    ScoreBoard();
    Game.HaveRecord = false;
    StatusLineOn = false;
    DoorClearScreen();
    DoorNewLine();
    if (Game.PlayTune)
        StartTune();
    DoorWrite(0, 15, 0, std::string("CORSAVANT - Version ") + VersionText + " ");
    DoorNewLine();
    DoorWriteLn(0, 11, 0, "Fair winds and following seas, captain.");
    DoorWriteLn(0, 13, 0, "Corsavant is kept afloat by its crew of developers.");
    DoorNewLine();
    DoorWriteLn(0, 7, 0, " ");
    DoorHalt(ExitNormal);
}
