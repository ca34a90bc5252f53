#include "tools/demo/DemoReplay.h"

#include "base/ShiftJis.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// ---- escape sequences --------------------------------------------------------------

const std::string Esc = "\x1b";

// Cursor to screen row r, column c (both from 1).
std::string At(int row, int column) {
    return Esc + "[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}
std::string Attr(int code) { return Esc + "[" + std::to_string(code) + "m"; }
std::string Attr(int first, int second) {
    return Esc + "[" + std::to_string(first) + ";" + std::to_string(second) + "m";
}
const std::string Erase = Esc + "[K";

enum TColorCode { Black = 30, Red, Green, Yellow, Blue, Magenta, Cyan, White };
constexpr int Reverse = 7;

// Japanese text in the file's code page; a character the code page lacks is a fault
// of this generator, not something to write as a question mark.
std::string Sjis(const std::string& utf8) {
    std::string bytes = ToShiftJis(utf8);
    if (bytes.empty() != utf8.empty() || FromShiftJis(bytes) != utf8)
        throw std::runtime_error("not in Shift-JIS: " + utf8);
    return bytes;
}

// ---- the cave ----------------------------------------------------------------------

// Map cells x 0 to 38, y 0 to 19: screen column x + 2, row y + 2.
constexpr int MapWidth = 39;
const std::array<const char*, 20> Cave = {
    "",
    "  +--------+           +-----------+",
    "  |........|           |...........|",
    "  |........+###########+...........|",
    "  |........|           |...........|",
    "  |........|           |...........|",
    "  +----+---+           +-----+-----+",
    "       #                     #",
    "       #                     #",
    "       #                     #",
    "       ##########            #",
    "                #      +-----+-----+",
    "      +---------+--+   |...........|",
    "      |............|   |...........|",
    "      |............+###+...........|",
    "      |............|   |.......>...|",
    "      |............|   |...........|",
    "      +------------+   +-----------+",
    "",
    "",
};

// Rock beyond the rows' text and beyond the map's edges.
char CaveAt(int x, int y) {
    if (y < 0 || y >= int(Cave.size()) || x < 0 || x >= MapWidth)
        return ' ';
    const std::string row = Cave[std::size_t(y)];
    return x < int(row.size()) ? row[std::size_t(x)] : ' ';
}

struct TPoint {
    int X, Y;
    friend bool operator==(TPoint a, TPoint b) { return a.X == b.X && a.Y == b.Y; }
    friend bool operator<(TPoint a, TPoint b) {
        return std::make_pair(a.Y, a.X) < std::make_pair(b.Y, b.X);
    }
};

struct TRoom {
    int Left, Top, Right, Bottom; // walls included
};
const TRoom RoomA{2, 1, 11, 6}, RoomB{23, 1, 35, 6}, RoomD{23, 11, 35, 17};

// Doors sit in the walls; only these may be walked through.
bool IsDoor(TPoint p) {
    return (p == TPoint{11, 3}) || (p == TPoint{23, 3}) || (p == TPoint{7, 6}) ||
           (p == TPoint{29, 6}) || (p == TPoint{29, 11}) || (p == TPoint{16, 12}) ||
           (p == TPoint{19, 14}) || (p == TPoint{23, 14});
}

bool Walkable(TPoint p) {
    const char c = CaveAt(p.X, p.Y);
    return c == '.' || c == '#' || c == '>' || (c == '+' && IsDoor(p));
}

// ---- the replay writer -------------------------------------------------------------

struct TThing {
    char Glyph;
    TColorCode Color;
    std::string Name; // UTF-8
};

class TDemo {
  public:
    std::string Make() {
        Header();
        Opening();
        Play();
        Ending();
        return Out;
    }

  private:
    // -- output --
    void Line(const std::string& bytes) { Out += bytes + "\r\n"; }
    void Echo(const std::string& body) { Line("ECHO " + body); }
    void Pause() { Line("PAUSE"); }

    // -- the header: 25 lines the viewer never interprets --
    void Header() {
        const std::vector<std::string> header = {
            "@ECHO OFF",
            "REM " + Sjis("ＫＤＲＸ　リプレイ"),
            "REM KDRX replay file, format 3",
            "REM",
            "REM " + Sjis("名前　　：アリサ（剣士）"),
            "REM " + Sjis("迷宮　　：コボルドの洞窟"),
            "REM " + Sjis("記録日時：1994年7月16日 21時08分"),
            "REM " + Sjis("結果　　：地下2階へ"),
            "REM",
            "REM " + Sjis("PC-98のテキスト画面で見てください。"),
            "REM " + Sjis("キーを押すと先へ進みます。"),
            "REM",
            "REM seed 40213, options R1 S0 T1",
            "REM",
            "CLS",
            "ECHO " + Esc + "[>1h",
            "ECHO " + Esc + "[>5h",
            "ECHO " + Esc + "[2J",
            "ECHO " + Esc + "[0m",
            "ECHO " + At(22, 25) + Sjis("経過"),
            "ECHO " + At(1, 1) + Sjis("ＫＤＲＸ"),
            "ECHO.",
            "REM PAUSE lines end the steps from here on",
            "REM",
            "REM ---- start ----",
        };
        if (header.size() != 25)
            throw std::logic_error("the header must have 25 lines");
        for (const std::string& line : header)
            Line(line);
    }

    // -- map drawing --
    static TColorCode CaveColor(TPoint p) {
        switch (CaveAt(p.X, p.Y)) {
        case '.':
        case '#':
            return White;
        case '>':
            return Green;
        case '+':
            return IsDoor(p) ? Yellow : Blue;
        default:
            return Blue;
        }
    }

    // One cell as the map has it now: the player, a thing lying there, or the cave.
    void DrawCell(TPoint p) {
        if (p == Player) {
            Echo(At(p.Y + 2, p.X + 2) + Attr(Reverse, White) + "@");
            return;
        }
        auto thing = Things.find(p);
        if (thing != Things.end()) {
            Echo(At(p.Y + 2, p.X + 2) + Attr(thing->second.Color) +
                 std::string(1, thing->second.Glyph));
            return;
        }
        Echo(At(p.Y + 2, p.X + 2) + Attr(CaveColor(p)) + std::string(1, CaveAt(p.X, p.Y)));
    }

    // A room as the player sees it on entering: walls first in one colour (attribute,
    // then positioned text), floors row by row, then what lies in it.
    void RevealRoom(const TRoom& room) {
        const int width = room.Right - room.Left + 1;
        for (int y = room.Top; y <= room.Bottom; ++y) {
            std::string walls = Attr(Blue);
            if (y == room.Top || y == room.Bottom) {
                walls += At(y + 2, room.Left + 2) +
                         std::string(Cave[std::size_t(y)])
                             .substr(std::size_t(room.Left), std::size_t(width));
            } else {
                walls += At(y + 2, room.Left + 2) + "|" + At(y + 2, room.Right + 2) + "|";
            }
            Echo(walls);
            if (y != room.Top && y != room.Bottom)
                Echo(At(y + 2, room.Left + 3) + Attr(White) +
                     std::string(std::size_t(width - 2), '.'));
        }
        for (int y = room.Top; y <= room.Bottom; ++y)
            for (int x = room.Left; x <= room.Right; ++x) {
                TPoint p{x, y};
                if (IsDoor(p) || CaveAt(x, y) == '>' || Things.count(p) || p == Player)
                    DrawCell(p);
            }
        Revealed.push_back(&room);
    }

    bool Seen(const TRoom& room) const {
        return std::find(Revealed.begin(), Revealed.end(), &room) != Revealed.end();
    }

    static bool Inside(const TRoom& room, TPoint p) {
        return p.X >= room.Left && p.X <= room.Right && p.Y >= room.Top && p.Y <= room.Bottom;
    }

    // -- the side pane, from screen column 44 --
    static TColorCode HpColor(int hp, int maxHp) {
        // The legend's bands: below half, to 70, 85, 95 per cent, and the rest.
        const int percent = hp * 100 / maxHp;
        if (percent < 50)
            return Magenta;
        if (percent < 70)
            return Green;
        if (percent < 85)
            return Cyan;
        if (percent < 95)
            return Yellow;
        return White;
    }

    static std::string Number(int value, int width) {
        std::string text = std::to_string(value);
        return std::string(std::size_t(std::max(0, width - int(text.size()))), ' ') + text;
    }

    // Colours carry on from line to line within a step, so a row of plain text sets
    // white before its first piece.
    const std::string SideWhite = Attr(White);

    void SideTitle() { Echo(At(1, 44) + Attr(Reverse, White) + Sjis(" アリサ　剣士 ")); }
    void SideLevel() {
        Echo(At(3, 44) + SideWhite + Erase + Sjis("レベル ") + Attr(Yellow) + Number(Level, 2) +
             Attr(White) + Sjis("  経験 ") + Number(Experience, 4));
    }
    void SideHp() {
        Echo(At(4, 44) + SideWhite + Erase + Sjis("ＨＰ　 ") + Attr(HpColor(Hp, MaxHp)) +
             Number(Hp, 2) + Attr(White) + "/" + Number(MaxHp, 2));
    }
    void SideStrength() {
        Echo(At(5, 44) + SideWhite + Erase + Sjis("力　　 ") + Number(Strength, 2) +
             Sjis("  守り ") + Number(Armour, 2));
    }
    void SideGold() {
        Echo(At(6, 44) + SideWhite + Erase + Sjis("金貨　 ") + Attr(Yellow) + Number(Gold, 4));
    }
    void SideFloor() {
        Echo(At(7, 44) + SideWhite + Erase + Sjis("地下") + std::to_string(Depth) + Sjis("階"));
    }
    void SideInventory() {
        Echo(At(9, 44) + Attr(Cyan) + Sjis("持ち物"));
        for (std::size_t i = 0; i < 4; ++i) {
            const int row = 10 + int(i);
            if (i < Inventory.size())
                Echo(At(row, 44) + SideWhite + Erase + std::string(1, char('a' + i)) + ") " +
                     Sjis(Inventory[i]));
            else
                Echo(At(row, 44) + Erase);
        }
    }
    // What the player can see, with its map glyph in its colour.
    void SideSight() {
        Echo(At(15, 44) + Attr(Cyan) + Sjis("見えるもの"));
        std::vector<const TThing*> seen;
        for (const auto& [where, thing] : Things)
            for (const TRoom* room : Revealed)
                if (Inside(*room, where) && Inside(*room, Player))
                    seen.push_back(&thing);
        for (std::size_t i = 0; i < 4; ++i) {
            const int row = 16 + int(i);
            if (i < seen.size())
                Echo(At(row, 44) + Attr(seen[i]->Color) + std::string(1, seen[i]->Glyph) +
                     Attr(White) + " " + Sjis(seen[i]->Name));
            else
                Echo(At(row, 44));
        }
    }

    // -- messages, rows 23 and 24 --
    void Message(int row, const std::string& utf8) { Echo(At(row, 1) + Erase + Sjis(utf8)); }

    // -- the time counter at row 22, column 31 --
    void Time() {
        if (Turn / 5 == ShownTurn / 5)
            return;
        ShownTurn = Turn;
        // Hit points under 70 per cent turn the counter yellow; the label shows the text
        // alone.
        if (Hp * 100 < MaxHp * 70)
            Echo(At(22, 31) + Attr(Yellow) + "TIME: " + std::to_string(Turn));
        else
            Echo(At(22, 31) + "TIME: " + std::to_string(Turn));
    }

    // -- the game --
    void MoveTo(TPoint next) {
        if (!Walkable(next))
            throw std::logic_error("the script walks into rock");
        const TPoint old = Player;
        Player = next;
        ++Turn;
        DrawCell(old);
        DrawCell(Player);
        for (const TRoom* room : {&RoomA, &RoomB, &RoomD})
            if (!Seen(*room) && Inside(*room, Player))
                RevealRoom(*room);
    }

    // Walks in a straight line, a few cells a step, messages first on the first step.
    void Walk(TPoint to, int perStep, const std::string& message = "") {
        bool first = true;
        while (!(Player == to)) {
            for (int i = 0; i < perStep && !(Player == to); ++i) {
                TPoint next = Player;
                next.X += (to.X > Player.X) - (to.X < Player.X);
                next.Y += (to.Y > Player.Y) - (to.Y < Player.Y);
                MoveTo(next);
            }
            if (first && !message.empty())
                Message(23, message);
            first = false;
            EndStep();
        }
    }

    void EndStep() {
        Time();
        Pause();
    }

    // One round of a fight, at the monster standing next to the player.
    void Fight(TPoint at, int dealt, int taken, const std::string& name) {
        Turn += 1;
        Message(23, name + "に斬りつけた。 " + std::to_string(dealt) + "のダメージ。");
        if (taken > 0) {
            Hp -= taken;
            Message(24, name + "の攻撃。 " + std::to_string(taken) + "のダメージを受けた。");
            SideHp();
        } else {
            Message(24, name + "の攻撃はかわした。");
        }
        DrawCell(at);
        EndStep();
    }

    void Kill(TPoint at, const std::string& name, int experience) {
        Turn += 1;
        Things.erase(at);
        DrawCell(at);
        Experience += experience;
        Message(23, name + "を倒した！");
        Message(24, "経験値を " + std::to_string(experience) + " 得た。");
        SideLevel();
        SideSight();
        EndStep();
    }

    void PickUp(const std::string& message) {
        Things.erase(Player);
        Message(23, message);
        EndStep();
    }

    void Opening() {
        Echo(Esc + "[>5h");
        Things[{27, 3}] = {'k', Red, "コボルド"};
        Things[{33, 2}] = {'!', Cyan, "回復の薬"};
        Things[{31, 5}] = {'$', Yellow, "金貨"};
        Things[{31, 13}] = {'b', Magenta, "大こうもり"};
        Player = {5, 3};
        RevealRoom(RoomA);
        SideTitle();
        SideLevel();
        SideHp();
        SideStrength();
        SideGold();
        SideFloor();
        SideInventory();
        SideSight();
        // Drawn like any line before the first pause: off the map, so not seen.
        Echo(At(22, 31) + "TIME: 0");
        Message(23, "コボルドの洞窟へようこそ。");
        Message(24, "地下2階への階段を探そう。");
        Pause();
    }

    void Play() {
        Walk({11, 3}, 2, "東に扉がある。");
        Walk({22, 3}, 3, "長い通路だ。");
        Walk({25, 3}, 2);
        Message(23, "コボルドが現れた！");
        Things.erase({27, 3});
        Things[{26, 3}] = {'k', Red, "コボルド"};
        DrawCell({27, 3});
        // The cursor parks on the counter field without changing it.
        Echo(At(5, 28) + Attr(Red) + "k" + At(22, 31));
        SideSight();
        EndStep();
        Fight({26, 3}, 3, 4, "コボルド");
        Fight({26, 3}, 4, 0, "コボルド");
        Fight({26, 3}, 2, 5, "コボルド");
        Kill({26, 3}, "コボルド", 12);

        // Level up: a message that waits for two key presses.
        Level = 2;
        MaxHp = 28;
        Hp += 4;
        Strength += 1;
        Message(23, "レベルが上がった！");
        Message(24, "体力が 4 増えた。 力が 1 増えた。");
        SideLevel();
        SideHp();
        SideStrength();
        Time();
        Pause();
        Pause();

        Walk({26, 2}, 2);
        Walk({33, 2}, 3);
        Inventory.push_back("回復の薬");
        SideInventory();
        PickUp("回復の薬を拾った。");
        Walk({33, 5}, 2);
        Walk({31, 5}, 2);
        Gold += 35;
        SideGold();
        PickUp("金貨を 35枚拾った。");
        SideSight();
        Walk({29, 5}, 2);
        Walk({29, 10}, 2, "南の通路に出た。");
        Walk({29, 12}, 2, "広い部屋に出た。");
        SideSight();
        EndStep();

        Message(23, "大こうもりが飛んできた！");
        Things.erase({31, 13});
        Things[{30, 13}] = {'b', Magenta, "大こうもり"};
        DrawCell({31, 13});
        DrawCell({30, 13});
        EndStep();
        Fight({30, 13}, 2, 3, "大こうもり");
        Fight({30, 13}, 5, 6, "大こうもり");
        // Hit points under half: drink the potion.
        Inventory.erase(std::find(Inventory.begin(), Inventory.end(), "回復の薬"));
        Hp = std::min(MaxHp, Hp + 12);
        Turn += 1;
        Message(23, "回復の薬を飲んだ。 体力が回復した。");
        SideHp();
        SideInventory();
        EndStep();
        Fight({30, 13}, 4, 0, "大こうもり");
        Kill({30, 13}, "大こうもり", 20);

        Walk({31, 15}, 1, "階段が見える。");
        Turn += 1;
        Message(23, "階段を降りた……");
        Depth = 2;
        SideFloor();
        EndStep();
    }

    void Ending() {
        Message(23, "記録はここで終わっている。");
        Message(24, "おつかれさまでした。");
        Pause();
        Echo(At(23, 1));
        // After the end line: what the batch file does for the real screen.
        Echo(Esc + "[>5l");
        Echo(Esc + "[0m");
    }

    std::string Out;
    TPoint Player{0, 0};
    std::map<TPoint, TThing> Things;
    std::vector<const TRoom*> Revealed;
    std::vector<std::string> Inventory{"短剣（装備中）", "革の鎧（装備中）"};
    int Turn = 0, ShownTurn = 0;
    int Hp = 22, MaxHp = 24, Level = 1, Experience = 0, Strength = 12, Armour = 4;
    int Gold = 8, Depth = 1;
};

} // namespace

std::string MakeDemoReplay() { return TDemo().Make(); }
