/*
 * Test doubles that turn what playback does to its canvases and view into lists of text events,
 * and a driver that plays a script of button clicks against them. Time is simulated: a wait moves
 * the view's Clock and does not sleep. Hooks called during a pause or a wait let a test act while
 * playback is still inside a call.
 */
#include "support/Recording.h"

#include "base/Trace.h"

#include <cstdio>
#include <exception>
#include <sstream>

namespace {

// Indexed by TPlaybackButton, so the order must follow that enum.
const char* const ButtonNames[] = {"step", "skip", "auto", "restart"};

std::vector<std::string> Words(const std::string& script) {
    std::vector<std::string> words;
    std::istringstream in(script);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

} // namespace

std::string Printable(std::string_view line) {
    std::string out;
    // Unsigned, because a double-byte character's bytes from 0x80 up would be negative as signed
    // char and pass the test for control characters below.
    for (unsigned char c : line) {
        if (c == 0x1b) {
            out += "\\e";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void TRecordingCanvas::FillRect(const TRect& rect) {
    Calls.push_back(FillEvent(Name, rect, Brush.Color));
    // The shared list receives the same event, which keeps the order of calls across the canvases
    // that share it.
    if (Shared)
        Shared->push_back(Calls.back());
}

void TRecordingCanvas::TextOut(int x, int y, std::string_view text) {
    Calls.push_back(TextEvent(Name, x, y, Font.Color, Brush.Color, text));
    if (Shared)
        Shared->push_back(Calls.back());
}

void TRecordingView::ResetPanes() { Events.push_back("reset"); }

void TRecordingView::RenderLine(std::string_view line) {
    Events.push_back("render " + Printable(line));
}

void TRecordingView::ClearMessageArea() { Events.push_back("clear"); }

void TRecordingView::SetTimeCaption(const std::string& caption) {
    Caption = caption;
    Events.push_back("time " + caption);
}

void TRecordingView::EnableButton(TPlaybackButton button, bool enabled) {
    // A button keeps quiet about a change to the state it has, as the real ones do.
    if (Buttons[button] == enabled)
        return;
    Buttons[button] = enabled;
    Events.push_back(std::string(enabled ? "+" : "-") + ButtonNames[button]);
}

void TRecordingView::ProcessMessages() {
    Events.push_back("pause");
    if (OnPause)
        OnPause();
}

void TRecordingView::ShowScreen(const TScreenState& screen) {
    Render = screen.Render;
    Events.push_back("show");
}

void TRecordingView::WaitUntil(TClock::time_point deadline, const std::function<bool()>& stop) {
    if (stop())
        return;
    // Records the simulated time left: with Clock at 1000 ms and a deadline of 1250 ms the event
    // is "wait 250".
    Events.push_back(
        "wait " +
        std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock).count()));
    if (DuringWait) {
        DuringWait();
        // A stop requested during the wait leaves Clock where it was, short of the deadline.
        if (stop())
            return;
    }
    Clock = deadline;
}

std::optional<std::string> TRecordingView::ChooseReplay() {
    Events.push_back("dialog");
    return Answer;
}

void TRecordedPlayback::Run(const std::string& script) {
    const std::vector<std::string> words = Words(script);
    std::size_t next = 0;
    // Each action as a click: a disabled button ignores it, errors go to the record.
    std::function<void()> runNext = [&] {
        // The index moves on before the action runs, so a nested call from OnPause takes the
        // following word and not this one again.
        std::string word = words[next++];
        if (word[0] == '^')
            word.erase(0, 1);
        auto enabled = [&](TPlaybackButton button) { return View.Buttons[button]; };
        try {
            if (word.rfind("open=", 0) == 0) {
                View.Answer = word.substr(5);
                Playback.Open();
            } else if (word == "cancel") {
                View.Answer.reset();
                Playback.Open();
            } else if (word == "step" && enabled(pbStep)) {
                Playback.Step();
            } else if (word == "skip" && enabled(pbSkip)) {
                Playback.Skip();
            } else if (word == "auto" && enabled(pbAuto)) {
                Playback.Auto();
            } else if (word == "restart" && enabled(pbRestart)) {
                Playback.Restart();
            } else if (word == "stop") {
                Playback.StopAutoPlay();
            }
        } catch (const std::exception& error) {
            View.Events.push_back(std::string("error ") + error.what());
        }
    };
    // A "^" action waiting for the one that is pumping the events starts now.
    View.OnPause = [&] {
        // In "auto ^stop", the stop runs inside the first pause that Auto pumps. If nothing pumps
        // events, the loop below runs it as an ordinary action.
        if (next < words.size() && words[next][0] == '^')
            runNext();
    };
    while (next < words.size())
        runNext();
    // The hook captures locals of this call by reference, so it must not outlive it.
    View.OnPause = nullptr;
}

std::string TRecordedPlayback::StateLine() const {
    std::string buttons;
    for (bool on : View.Buttons)
        buttons += on ? '1' : '0';
    return "line " + std::to_string(State.Play.LineIndex) + " finished " +
           std::to_string(State.Play.Finished) + " attr " + std::to_string(View.Render.AttrSet) +
           " auto " + std::to_string(State.AutoPlay) + " buttons " + buttons + " time " +
           View.Caption;
}
