// The snapshot tool's recording. Its events go to the output as each frame is made, so
// that memory stays flat however long the run: the header, which names the replay loaded
// at the end and the whole time, comes first all the same. A regular file gets a header
// with room for every title the run can end with, filled in once the run is over (the
// room left is blanks, which JSON allows); into a pipe or a device, where nothing can be
// written over, the header is written first, without the time, titled with the replay the
// last open= action names. With chapter markers, a frame that shows a step where the
// watched row's chapter starts, and the frame before did not, is marked with it.
#pragma once

#include "base/OutputFile.h"
#include "export/Asciicast.h"
#include "export/Sharing.h"
#include "tools/snap/SnapDriver.h"

#include <cstddef>
#include <string>

class TSnapCast {
  public:
    // Writes the header, or the room for it, to file.
    TSnapCast(TOutputFile& file, const TSnapOptions& options);
    // The next frame's events, of the screen the window shows, written on; watchRow the
    // row watched (0: none).
    void Add(const TSharing& window, const std::string& caption, TPlayback& playback, int watchRow);
    // The last output and, in a regular file, the header with the title and the whole
    // time. A failed write is told by the file, as every other.
    void Finish(const std::string& title);

  private:
    // The chapter's text when the step shown starts one, as the chapters list holds them:
    // the row's text not blank and not the one it showed last before it.
    const std::string* ChapterAt(TPlayback& playback, int watchRow);

    TOutputFile& File;
    bool ChapterMarkers;
    // The step the frame before showed exactly (-1: none), of the row watched, and the
    // row's last text not blank at or before it.
    int ShownStep = -1, ShownRow = 0;
    std::string ShownText;
    TCastRecorder Recorder;
    TTextScreenBuilder Screens;
    std::string Events;
    std::size_t HeaderRoom = 0; // in a regular file, the header's length with its blanks
};
