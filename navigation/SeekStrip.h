// The seek strip under the message pane: where the viewer stands among the steps, and
// going to any of them with the pointer. A click or a drag goes to the step under the
// pointer; its tooltip names that step, its time and Auto's pace, with a picture of the
// step's three panes at half size.
#pragma once

#include "gui/Controls.h"
#include "navigation/StripLook.h"
#include "playback/Commands.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QImage;
class TTimer;

// The panes a step's picture shows, placed as in the client area.
struct TStripPanes {
    const TImage& Map;
    const TImage& Side;
    const TImage& Message;
};

class TSeekStrip {
  public:
    TSeekStrip(TPaintBox& box, TPlayback& playback, const TViewerState& state,
               const TStripPanes& panes);
    ~TSeekStrip();
    TSeekStrip(const TSeekStrip&) = delete;
    TSeekStrip& operator=(const TSeekStrip&) = delete;

    // Paints it again soon: the position, the replay or the steps counted have changed.
    void Changed();
    // A replay's steps have begun to be counted: the strip keeps up with the count.
    void StepsBegun();
    void SetShown(bool shown);
    // Marks the step a waiting jump goes to; -1 when none waits.
    void SetTarget(int step);
    bool Shown() const;

    // A click at x: to the step under it, exactly as Go to lands there.
    void SeekAt(double x);
    // The tooltip for the point at x.
    THint HintAt(double x);

    int Width() const;

    // Adds to what the strip shows (ticks of what happened, a span) once the steps are
    // counted, for a strip of the width.
    std::function<void(TStripState& look, int width)> Decorate;

  private:
    // The step under x (the strip's pixels at ×1); -1 when there is none to go to, or,
    // without wait, while the steps are being counted.
    int StepAt(double x, bool wait = false);
    // The three panes as a step shows them, each at half size, placed as in the client
    // area (halved) on the form's ground: one pixel the mean of four.
    std::shared_ptr<const QImage> StepPicture(int step);
    // What the strip shows now; never waits for the steps.
    TStripState Look();
    // The steps are still being counted or their snapshots made.
    bool StillCounting();
    const std::vector<int>& Ticks(int last);

    TPaintBox& Box;
    TPlayback& Playback;
    const TViewerState& Viewer;
    TStripPanes Panes;
    // Repaints while the steps are being counted, so the lighter part shrinks.
    std::unique_ptr<TTimer> Counting;
    int Dragged = -1;
    int Target = -1;
    // The ticks of the replay they were found for (held weakly: the strip keeps no
    // replay alive).
    std::weak_ptr<const TStringList> TicksOf;
    std::vector<int> TickX;
    // The last picture made, for the replay and step it shows.
    std::weak_ptr<const TStringList> PictureOf;
    int PictureStep = -1;
    std::shared_ptr<const QImage> Picture;
};
