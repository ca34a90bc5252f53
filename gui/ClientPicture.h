// Pictures of the form's client area at ×1 whatever the zoom, as its controls draw
// themselves: what the pictures of the window and its animations show.
#pragma once

#include "gui/Controls.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <memory>
#include <string>
#include <vector>

// The client area as the window shows it now, one pixel a point whatever the display's
// own scale, without what lies over it (the seek strip).
QImage ClientPicture(const TForm& form);

// A picture of the client area at ×1 kept beside the window, for frames of steps the
// window does not show: its controls draw it with the buttons given all on and the label
// showing captions of its own, a look the window itself never shows. What the room above
// draws into it (the panes' pixels) stays until the controls draw over it again.
class TClientFrame {
  public:
    TClientFrame(const TForm& form, const std::vector<const TButton*>& buttons,
                 const TLabel& label);
    ~TClientFrame();
    TClientFrame(const TClientFrame&) = delete;
    TClientFrame& operator=(const TClientFrame&) = delete;

    QImage& Picture();

    // What a control stacked above another draws over it, in the frame's look: its
    // rectangle in the client area and its own pixels over transparency.
    struct TLayer {
        QRect Rect;
        QImage Picture;
    };
    struct TCovered {
        QRect Rect; // the control's, in the client area
        std::vector<TLayer> Above;
    };
    // For each control given (lying side by side, as the text panes do), where it lies and
    // what the others stacked above it draw over it; the controls given are never layers.
    std::vector<TCovered> Covered(const std::vector<const TControl*>& controls) const;

    // The label with the caption: where it lies with it and where it lay before drawn
    // again by the controls (all of the picture the first time), and told.
    QRegion ShowCaption(const std::string& caption);

  private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};
