// An animated GIF of steps, each frame the window as that step shows it, made beside the
// window from the cells each step shows.
#pragma once

#include "base/Cells.h"
#include "export/Video.h"
#include "gui/Controls.h"
#include "playback/Steps.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The window's parts a frame shows: the text panes, the time label and the buttons; the
// rest of the client area stays as the window shows it.
struct TFrameLayout {
    const TForm* Form = nullptr;
    std::vector<const TImage*> Panes;
    const TLabel* Caption = nullptr;
    std::vector<const TButton*> Buttons;
};

// An animated GIF of the client area at the steps given, each frame the window as that
// step shows it (the panes drawn from its cells, the label with its caption, every button
// on), composed on a picture of its own so the window is left as it is. Written to a
// temporary file beside the target, renamed over it by Commit; dropped unless committed.
class TStepAnimation {
  public:
    // Throws Exception when the file cannot be created.
    TStepAnimation(const TFrameLayout& layout, const std::string& path, int frameMs,
                   bool wholeFrames = false);
    // The same frames as a video, in the format the path's extension names (MP4 for any
    // other); throws Exception also when the system's FFmpeg cannot make it.
    TStepAnimation(const TFrameLayout& layout, const std::string& path, int frameMs,
                   const TVideoOptions& video);
    ~TStepAnimation();
    TStepAnimation(const TStepAnimation&) = delete;
    TStepAnimation& operator=(const TStepAnimation&) = delete;

    // The next frame: each pane's cells, in the layout's order, and the label's caption.
    void Add(const std::vector<const TCellGrid*>& panes, const std::string& caption);
    void Commit();

    int Frames() const;
    // The size of a GIF written once committed (a video's is its file's).
    std::size_t Bytes() const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};

// Adds the steps first to last of the replay to the animation, each as Step shows it,
// played on a player of its own; progress is told the frames added so far and stops the
// work by saying false. False when it was stopped.
bool AddSteps(TStepAnimation& animation, TSteps& steps, int first, int last,
              const std::function<bool(int done)>& progress);
