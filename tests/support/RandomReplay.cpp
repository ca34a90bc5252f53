/*
 * Builds the text of a replay line by line, drawing each choice from the caller's generator, so
 * successive calls go on through one random sequence. The head and an "open" line come first, and
 * the first PAUSE of the step loop ends that opening. After the steps may come an end line and,
 * independently of it, more steps.
 */
#include "support/RandomReplay.h"

std::string RandomReplay(std::mt19937& random, int mostSteps) {
    // The bound must be above zero, as it is a divisor; mostSteps must therefore be at least 1.
    auto pick = [&](int below) { return static_cast<int>(random() % unsigned(below)); };
    auto at = [](int row, int column) {
        return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    };
    const char* const colours[] = {"\x1b[31m", "\x1b[32m", "\x1b[33m",   "\x1b[7;36m",
                                   "\x1b[44m", "\x1b[0m",  "\x1b[37;41m"};
    const char* const texts[] = {"@", "k",  "$",    "\x83\x52\x83\x7b", "\x8c\x95",
                                 "#", "..", "\x81", "\x82\xa0x",        "ab\x85\x40"};
    std::string replay;
    for (int i = 0; i < 25; ++i)
        replay += i % 7 == 3 ? "ECHO \x1b[22;31HTIME: 99\r\n" : "REM head\r\n";
    replay += "ECHO " + at(2 + pick(20), 2 + pick(40)) + "open\r\n";
    const int steps = 1 + pick(mostSteps);
    const int quiet = pick(3); // how often a step places no cursor
    int time = 0;
    for (int step = 0; step < steps; ++step) {
        // With quiet at 0, 1 or 2, none, a quarter or half of the steps are limited to cases 0 to
        // 2, where only the time line moves the cursor.
        const bool placeNone = pick(4) < quiet;
        for (int line = pick(7); line > 0; --line) {
            switch (pick(placeNone ? 3 : 10)) {
            case 0:
                replay += "ECHO " + std::string(colours[pick(7)]) + texts[pick(10)];
                break;
            case 1:
                replay += "ECHO \x1b[K" + std::string(texts[pick(10)]) + colours[pick(7)] +
                          texts[pick(10)];
                break;
            case 2:
                replay += "ECHO \x1b[22;31H" + std::string(pick(2) ? "\x1b[33m" : "") +
                          "TIME: " + std::to_string(time += pick(3));
                break;
            case 3:
            case 4:
                replay += "ECHO " + at(2 + pick(22), 1 + pick(44)) + texts[pick(10)];
                break;
            case 5:
                replay += "ECHO " + at(2 + pick(20), 2 + pick(40)) + colours[pick(7)] +
                          texts[pick(10)] + colours[pick(7)] + texts[pick(10)];
                break;
            case 6:
                replay += "ECHO " + at(1 + pick(22), 44) + "\x1b[K" + texts[pick(10)] +
                          colours[pick(7)] + texts[pick(10)];
                break;
            case 7:
                replay += "ECHO " + at(23 + pick(3), 1) + "\x1b[K" + texts[pick(10)];
                break;
            case 8:
                replay += "ECHO " + at(3, 5) + "U\x1b[22;31H";
                break;
            default:
                replay += "ECHO \x1b[2J\x1b[>5h";
                break;
            }
            replay += "\r\n";
        }
        replay += pick(6) == 0 ? "PAUSE\r\nPAUSE\r\n" : "PAUSE\r\n";
    }
    if (pick(4) != 0)
        replay += "ECHO \x1b[23;1H\r\n";
    if (pick(3) == 0)
        for (int i = pick(40); i >= 0; --i)
            replay += "ECHO " + at(5, 5) + "AFTER\r\nPAUSE\r\n";
    return replay;
}
