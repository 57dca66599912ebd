// skavedit's treasure ships and Armada: their slots, ranges and save
// questions, read back from SKAVSHIP.DAT and SKAV.DAY.
#include "harness/Harness.h"

namespace {

ShipsFile ReadShips(const GameFolder& dir)
{
    std::string data = ReadFileIn(dir, "SKAVSHIP.DAT");
    ShipsFile ships;
    // A file shorter than the ten records makes the loop stop at the last whole record, so only
    // the ships the file holds are decoded.
    for (int k = 0; k < ShipCount && (k + 1) * TreasureShipSize <= data.size(); k++)
        DecodeShip(reinterpret_cast<const uint8_t*>(data.data()) + k * TreasureShipSize, ships.Ship[k]);
    return ships;
}

}  // namespace

TEST(EditorSea, ShipFieldsTheirRangesAndTheSunkKey)
{
    struct Case {
        char Key;
        // Enter alone keeps the shown value; the last key is the sunk key, where S marks the ship
        // sunk.
        const char* Entries;  // X, Y, value, then the sunk key
        int Row, Col;
        TreasureShip After;
    };
    // Ship k starts at (k + 2, k + 1), worth 10 + k, afloat.
    const Case cases[] = {
        {'1', "1\r14\r13\r1\r0\rs", 11, 9, {13, 1, 1, 0}},
        {'0', "\r\r29\rS", 12, 65, {2, 1, 1, 29}},
        {'2', "5\r13\r30\r-1\rab\ra", 12, 9, {5, 13, 0, 0}},
        {'9', "\r\r\r\r", 11, 65, {11, 10, 1, 19}},
    };
    GameFolder dir;
    WriteEditorWorld(dir, {NewPlayer("Anne Bonny", "Anne", "Revenge")});
    ShipsFile start;
    for (int k = 0; k < ShipCount; k++)
        start.Ship[k] = TreasureShip{static_cast<int16_t>(k + 2), static_cast<int16_t>(k + 1), 0,
                                     static_cast<int16_t>(10 + k)};
    // Ships 0 and 9 start sunk, so Enter on the sunk key is seen to keep a sunk mark as well.
    start.Ship[0].Sunk = 1;
    start.Ship[9].Sunk = 1;
    WriteShips(dir, start);
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        // The first entry is asked at the ship's slot.
        size_t at = CountRaw(s.Local, "\x1b[" + std::to_string(c.Row) + ";" + std::to_string(c.Col) + "H");
        ASSERT_TRUE(EditorKeys(s, Side::Local, std::string(1, c.Key) + c.Entries));
        EXPECT_GT(CountRaw(s.Local, "\x1b[" + std::to_string(c.Row) + ";" + std::to_string(c.Col) + "H"), at + 2);
        EXPECT_EQ(ValueAt(s.Local, c.Row, c.Col, 2), std::to_string(c.After.XLoc)) << Describe(s);
        EXPECT_EQ(ValueAt(s.Local, c.Row, c.Col + 3, 2), std::to_string(c.After.YLoc));
        EXPECT_EQ(ValueAt(s.Local, c.Row, c.Col + 6, 2), std::to_string(c.After.Value));
        EXPECT_EQ(ValueAt(s.Local, c.Row, c.Col + 9, 1), c.After.Sunk ? "S" : "A");
    }
    // Before the closing question the ships file still has its starting length: edits stay in
    // memory until the save is answered.
    EXPECT_EQ(ReadFileIn(dir, "SKAVSHIP.DAT").size(), 70u);
    EditorQuit(s, Side::Local, {"y"});
    ShipsFile after = ReadShips(dir);
    for (const Case& c : cases) {
        const TreasureShip& got = after.Ship[c.Key - '0'];
        EXPECT_EQ(got.XLoc, c.After.XLoc) << c.Key;
        EXPECT_EQ(got.YLoc, c.After.YLoc) << c.Key;
        EXPECT_EQ(got.Value, c.After.Value) << c.Key;
        EXPECT_EQ(got.Sunk, c.After.Sunk) << c.Key;
    }
    // Ship 5 was never edited and keeps its starting X of 5 + 2.
    EXPECT_EQ(after.Ship[5].XLoc, 7) << "a ship not edited keeps its values";
}

// The file keeps its number of records: a short file is not lengthened, a
// long one keeps what lies beyond the tenth ship.
TEST(EditorSea, ShipsFileKeepsItsLength)
{
    // One file shorter and one longer than the ten ships the editor shows.
    for (size_t records : {4u, 12u}) {
        SCOPED_TRACE(records);
        GameFolder dir;
        WriteEditorWorld(dir, {NewPlayer("Anne Bonny", "Anne", "Revenge")});
        std::string data;
        for (size_t k = 0; k < records; k++) {
            uint8_t b[TreasureShipSize];
            EncodeShip(TreasureShip{3, 3, 0, static_cast<int16_t>(k)}, b);
            data.append(reinterpret_cast<char*>(b), TreasureShipSize);
        }
        WriteFileIn(dir, "SKAVSHIP.DAT", data);
        Session s;
        ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
        // Ship 5 is beyond a four-record file: it shows zeros.
        if (records == 4) {
            // Row 11, column 37 is ship 5's X slot.
            EXPECT_EQ(ValueAt(s.Local, 11, 37, 2), "0");
        }
        // Ship 1 gets X 4 and keeps the rest; ship 5 gets X 5.
        ASSERT_TRUE(EditorKeys(s, Side::Local, "14\r\r\r\r"));
        ASSERT_TRUE(EditorKeys(s, Side::Local, "55\r\r\r\r"));
        EditorQuit(s, Side::Local, {"y"});
        std::string after = ReadFileIn(dir, "SKAVSHIP.DAT");
        ASSERT_EQ(after.size(), data.size());
        // Record 1 edited; ship 5 written only where the file has it.
        std::string want = data;
        uint8_t b[TreasureShipSize];
        EncodeShip(TreasureShip{4, 3, 0, 1}, b);
        // Record k lies at k * TreasureShipSize, so record 1 starts one record in.
        want.replace(TreasureShipSize, TreasureShipSize, reinterpret_cast<char*>(b), TreasureShipSize);
        // In the four-record file the edit of ship 5 is dropped, and the file still ends after
        // record 3.
        if (records > 5) {
            EncodeShip(TreasureShip{5, 3, 0, 5}, b);
            want.replace(5 * TreasureShipSize, TreasureShipSize, reinterpret_cast<char*>(b), TreasureShipSize);
        }
        EXPECT_EQ(after, want);
    }
}

TEST(EditorSea, ArmadaNeedsANumberAndKeepsTheDayFilesDate)
{
    GameFolder dir;
    WriteEditorWorld(dir, {NewPlayer("Anne Bonny", "Anne", "Revenge")});
    // A 255-character date line, part of it not a number, must come back unchanged.
    std::string date255 = std::string(250, '9') + "junk!";
    WriteFileIn(dir, "SKAV.DAY", CrLf({"2026", " 12", date255, "6", "13", "12"}));
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
    // The last two lines of the day file are the Armada's X and Y.
    EXPECT_EQ(ValueAt(s.Local, 14, 34, 2), "13");
    EXPECT_EQ(ValueAt(s.Local, 14, 37, 2), "12");
    // The refused entries in this sequence leave X 2 and Y 1 on screen.
    ASSERT_TRUE(EditorKeys(s, Side::Local, "i\r1\r14\r2\r\r14\r0\r1\r"));
    EXPECT_EQ(ValueAt(s.Local, 14, 34, 2), "2");
    EXPECT_EQ(ValueAt(s.Local, 14, 37, 2), "1");
    // The upper-case key opens the same Armada command.
    ASSERT_TRUE(EditorKeys(s, Side::Local, "I13\r13\r"));
    EditorQuit(s, Side::Local, {"y"});
    // Only the last line changes. The first four lines come back as written, the leading space of
    // " 12" included.
    EXPECT_EQ(LinesIn(dir, "SKAV.DAY"), (std::vector<std::string>{"2026", " 12", date255, "6", "13", "13"}));
}

TEST(EditorSea, ArmadaAnsweredNoLeavesTheDayFile)
{
    GameFolder dir;
    WriteEditorWorld(dir, {NewPlayer("Anne Bonny", "Anne", "Revenge")});
    std::string day = ReadFileIn(dir, "SKAV.DAY");
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
    // The Armada edit is made and then refused at the save question, so the day file must come
    // back byte for byte.
    ASSERT_TRUE(EditorKeys(s, Side::Local, "i2\r1\r"));
    EditorQuit(s, Side::Local, {"n"});
    EXPECT_EQ(ReadFileIn(dir, "SKAV.DAY"), day);
}

// The ships and the Armada belong to the sea, not to a player: a sysop
// setting up a new sea edits them before anyone has played.
TEST(EditorSea, ShipsAndArmadaNeedNoPlayer)
{
    GameFolder dir;
    // The roster is empty, yet the ships and Armada commands still run.
    WriteEditorWorld(dir, {});
    WriteFileIn(dir, "SKAV.DAY", CrLf({"2026", "12", "12", "6", "13", "12"}));
    Session s;
    ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
    // Row 12, column 23 is ship 4's X slot.
    ASSERT_TRUE(EditorKeys(s, Side::Local, "49\r8\r25\rs"));
    EXPECT_EQ(ValueAt(s.Local, 12, 23, 2), "9") << Describe(s);
    ASSERT_TRUE(EditorKeys(s, Side::Local, "i7\r6\r"));
    // With no player there is no player question. The two answers go to the ships question and
    // then the Armada question.
    EditorQuit(s, Side::Local, {"y", "y"});
    ShipsFile after = ReadShips(dir);
    EXPECT_EQ(after.Ship[4].XLoc, 9);
    EXPECT_EQ(after.Ship[4].YLoc, 8);
    EXPECT_EQ(after.Ship[4].Value, 25);
    EXPECT_EQ(after.Ship[4].Sunk, 1);
    EXPECT_EQ(LinesIn(dir, "SKAV.DAY"), (std::vector<std::string>{"2026", "12", "12", "6", "7", "6"}));
    // Saving the sea leaves the empty roster empty.
    EXPECT_EQ(ReadFileIn(dir, "SKAV.USR"), "");
}
