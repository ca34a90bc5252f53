// The snapshot tool's recording. Its events go to the output as each frame is made, so
// that memory stays flat however long the run: the header, which names the replay loaded
// at the end and the whole time, comes first all the same. A regular file gets a header
// with room for every title the run can end with, filled in once the run is over (the
// room left is blanks, which JSON allows); into a pipe or a device, where nothing can be
// written over, the header is written first, without the time, titled with the replay the
// last open= action names.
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
    // The next frame's events, of the screen the window shows, written on.
    void Add(const TSharing& window, const std::string& caption);
    // The last output and, in a regular file, the header with the title and the whole
    // time. A failed write is told by the file, as every other.
    void Finish(const std::string& title);

  private:
    TOutputFile& File;
    TCastRecorder Recorder;
    TTextScreenBuilder Screens;
    std::string Events;
    std::size_t HeaderRoom = 0; // in a regular file, the header's length with its blanks
};
