// A recording of steps in asciicast v2, the newline-delimited JSON that web pages,
// terminal players and converters play: a header, then output events that bring an
// 80 x 25 terminal from one frame's screen to the next, and a marker wherever the time
// changes. The screen is the one copy-as-text builds, with each cell's colours.
#pragma once

#include "base/OutputFile.h"
#include "export/ScreenText.h"
#include "playback/History.h"
#include "playback/Steps.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The ANSI colour number of a colour: the nearest of the eight text colours, in ANSI's
// order (0 black, 1 red, ... 7 white).
int AnsiColor(TColor color);

// True for the characters every terminal gives two columns: the plainly wide CJK ranges.
// Any other double-byte character (the East Asian "ambiguous" symbols, Greek, Cyrillic,
// box drawing) takes one column in some terminals and two in others.
bool CertainlyWide(char32_t code);

// The first frame's output: the cursor hidden and the screen cleared to the blank
// TTextScreen holds (black on black), then the screen from there.
std::string CastFirstOutput(const TTextScreen& screen);

// JSON's string of UTF-8 text, quoted; bytes that form no character become U+FFFD.
void AppendJsonString(std::string& out, std::string_view utf8);
// The same without the quotes: the text of a JSON string, so that pieces of one can be
// appended in turn (each piece whole characters).
void AppendJsonText(std::string& out, std::string_view utf8);

// The header line: version 2, 80 x 25, the whole time in seconds (left out when it is not
// known: the recording goes to a pipe as it is made), the title, and the theme: white on
// black and the eight text colours.
std::string CastHeader(const std::string& title, std::optional<long long> durationMs);
// The title of a replay's recording: its file name without the folder, in UTF-8 as the
// desktop shows it, or read as Shift-JIS (CP932) when it is not UTF-8.
std::string CastTitle(const std::string& replayPath);

// What a recording's markers say: the time, or the chapters of a watched row.
enum class TCastMarkers { Time, Chapters };

// A chapter's marker label: its text as copy-as-text shows it, control bytes as spaces and
// no blanks either side.
std::string ChapterLabel(std::string_view text);

// The event lines of frames each shown frameMs, from time 0: a frame's output when it
// changes anything, and a marker labelled with the time caption as the screen's text
// shows it (CaptionText) when that label is not the frame before's and not empty; with
// chapter markers, one at each frame that starts a chapter instead, labelled with it.
class TCastRecorder {
  public:
    explicit TCastRecorder(int frameMs, TCastMarkers markers = TCastMarkers::Time)
        : FrameMs(frameMs), Markers(markers) {}
    // Appends the next frame's lines to out. damage, when given, holds every column that
    // may differ from the frame before (as a TTextScreenBuilder tells them): the others
    // are not compared. chapter: the chapter's text when the frame starts one.
    void Add(const TTextScreen& screen, const std::string& caption, std::string& out,
             const TScreenDamage* damage = nullptr, const std::string* chapter = nullptr);
    // Appends the last output at the end of the last frame, so that players show that
    // frame its time too: the colours reset and the cursor shown again, so that a
    // terminal the recording is played in is left as it was found.
    void Finish(std::string& out) const;
    int Frames() const { return FrameCount; }
    long long DurationMs() const { return static_cast<long long>(FrameCount) * FrameMs; }

  private:
    int FrameMs;
    TCastMarkers Markers;
    int FrameCount = 0;
    TTextScreen Previous;
    std::string Caption, Label; // the frame before's caption, and its label
    TTextScreen CaptionScreen;  // where the labels are made
};

// Writes the steps first to last of the replay as a recording to the file and commits
// it, each frame as Step shows that step, played on a player of its own; with chapters
// (a watched row's, whole), a marker at each of them in the range instead of the time's.
// progress is
// told the frames done and stops the work by saying false; false when it was stopped
// (the file is then left uncommitted). Throws Exception when the file cannot be written.
bool WriteCastOfSteps(TOutputFile& file, const std::string& title, TSteps& steps, int first,
                      int last, int frameMs, const std::function<bool(int done)>& progress,
                      const TTextLog* chapters = nullptr);
