// A frame drawn over the client area around a rectangle of it (a match's cells): over
// the panes, not in them, so pictures of the client area leave it out, and the pointer
// goes through it to what lies under.
#pragma once

#include "base/Color.h"
#include "gui/Controls.h"

class TOutline : public TControl {
  public:
    TOutline(TForm* owner, std::string name);
    ~TOutline() override;

    // Frames the rectangle (client pixels at ×1) from outside, a pixel wide at ×1, in
    // the colour; hidden until shown.
    void Frame(const TRect& rect, TColor color);
    void Hide();
    bool Shown() const { return IsShown; }
    const TRect& Framed() const { return Rect; }

  private:
    class Line;
    Line* const View;
    TRect Rect{};
    bool IsShown = false;
    QWidget* Widget() const override;
    void Zoomed(int factor) override;
};
