// skavedit, the sysop's editor: one player record at a time from SKAV.USR,
// the ten treasure ships of SKAVSHIP.DAT and the Armada's position on lines
// 5 and 6 of SKAV.DAY, on one fixed screen (skavedit.ANS) whose labels the
// picture carries and whose values the editor writes, white on blue.
//
// It calls only the door layer and the record files.
#pragma once

#include <cstdint>
#include <string>

#include "door/Door.h"
#include "records/Records.h"

inline const char* const EditorRosterName = "SKAV.USR";
inline const char* const EditorShipsName = "SKAVSHIP.DAT";
inline const char* const EditorDayName = "SKAV.DAY";
inline const char* const EditorConfigName = "SKAV.CFG";
inline const char* const EditorScreenName = "skavedit.ANS";
inline const char* const EditorStatusTag = "Skavedit 2.10";

struct ArmadaAt {
    int16_t XLoc = 0;
    int16_t YLoc = 0;
};

struct EditorState {
    PlayerRecord Shown;          // the record on screen; player commands edit it
    int32_t CurrentIndex = 0;    // 0-based position of Shown in SKAV.USR
    bool NoRecord = false;       // SKAV.USR holds no record: Shown is empty
    bool NoticeShown = false;    // row 20 holds the empty-roster notice
    TreasureShip Ships[ShipCount];
    ArmadaAt Armada;
    bool PlayerChanged = false;
    bool ShipsChanged = false;
    bool ArmadaChanged = false;
    char CommandKey = 0;
    GameConfig Config;
};

extern EditorState Ed;

// ------------------------------------------------------------ EditorMain.cpp

void ResetEditor();
// The whole program: start-up, the command loop, the closing questions.
[[noreturn]] void EditorMain(int argc, char** argv);
// "FATAL ERROR:" and the message, a second's pause, exit code 0.
[[noreturn]] void FatalError(const std::string& message);
void DrawScreen();
// Every value of the screen map, then the ten ships.
void DrawValues();
// Acts on one command key (upper-cased and mapped already). Q is the
// caller's business.
void EditorCommand(char key);
// The three closing questions in their order.
void ClosingQuestions();

// ---------------------------------------------------------- EditorScreen.cpp

void ShowValue(uint8_t fg, int width, const std::string& text);
void ShowNumber(uint8_t fg, int width, int16_t n);
void ShowAmount(uint8_t fg, int width, double r);
void ShowLine(uint8_t fg, int width, const std::string& text);
void BlankField(int width);
int16_t ReadNumber(int width, int row, int col);
// A whole text as a 16-bit integer: an optional sign and digits, nothing
// else. False for an empty text or one out of range.
bool ParseInt16(const std::string& text, int16_t& n);
// A whole text as a real number (digits, a decimal point, an exponent).
bool ParseAmount(const std::string& text, double& r);
// The amount as the editor shows it: rounded to a whole number.
std::string AmountText(double r);
// Row 20's fixed credit line, 36 characters, yellow on red.
inline const char* const CreditLine = "   Skavedit by the Corsavant crew   ";
void WriteCreditLine();

// ---------------------------------------------------------- EditorPlayer.cpp

// Brings the record at CurrentIndex into Shown, wrapping CurrentIndex into
// the file first. An empty file gives an empty Shown and sets NoRecord.
void LoadShown();
// Writes Shown at position, checked by name: when another node has moved
// the record, it is written where its name now stands. False when the
// player is no longer in the file (nothing written).
bool SaveShown(int32_t position);
// The position of the last record whose RealName is name, or -1. Reads the
// roster raw: only the names are compared.
int32_t FindLastByName(const std::string& name);
void AddPlayerCommand();
void DeletePlayerCommand();
void StepCommand(int step);
void GotoRecordCommand();
void FindPlayerCommand();
void TextFieldCommand(char key);
void NumberFieldCommand(char key);
void AmountFieldCommand(char key);
void FlagsCommand();
void ToggleAfloatCommand();

// ------------------------------------------------------------- EditorSea.cpp

// SKAV.CFG: "Unable to find SKAV.CFG" on standard output and exit code 0
// when missing; the editor never creates it.
void EditorReadConfig();
void EditorLoadShips();
void EditorLoadArmada();
void DrawShips();
// Screen slot of ship k: row and first column.
int ShipRow(int k);
int ShipColumn(int k);
void ShipCommand(int k);
void ArmadaCommand();
void AskSaveShips();
void AskSaveArmada();
