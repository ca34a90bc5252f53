// The entries of a log of rows' texts, and the message history as states played show it:
// for the tests that compare the histories made in pieces with every step's screen.
#pragma once

#include "playback/TextLog.h"
#include "playback/View.h"

#include <string>
#include <tuple>
#include <vector>

using TLogEntries = std::vector<std::tuple<int, int, std::string>>;

inline TLogEntries EntriesOf(const TTextLog& log) {
    TLogEntries entries;
    for (std::size_t i = 0; i < log.Size(); ++i)
        entries.emplace_back(log.Step(i), log.Row(i), std::string(log.Text(i)));
    return entries;
}

// Each message row's text once while it stays, again after a blank step; the states are
// those of steps 0, 1 and on.
inline TLogEntries MessagesShown(const std::vector<TStepState>& states) {
    TLogEntries entries;
    std::string last[2];
    for (std::size_t step = 0; step < states.size(); ++step)
        for (int row = 0; row < 2; ++row) {
            const std::string text = ScreenRowText(states[step].Screen, MessageRows[row]);
            if (!text.empty() && text != last[row])
                entries.emplace_back(static_cast<int>(step), row, text);
            last[row] = text;
        }
    return entries;
}
