/*
 * Lets a handler paint a control in pixels at ×1, whatever the zoom. Invalidate goes through the
 * frame gate, whose callback asks Qt for a repaint; the paint event then wraps its painter in a
 * canvas and hands that to OnPaint. The canvas cuts each rectangle to the box and enlarges it to
 * the zoom.
 */
#include "gui/Controls.h"

#include "gui/Application.h"
#include "gui/FrameGate.h"
#include "gui/QtAccess.h"
#include "gui/QtText.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace {

// Fills in the box's pixels at ×1, each a block at the zoom; text is not drawn.
class TBlockCanvas : public TCanvas {
  public:
    TBlockCanvas(QPainter& painter, int width, int height, int factor)
        : Painter(painter), Width(width), Height(height), Factor(factor) {}
    TRect ClipRect() const override { return {0, 0, Width, Height}; }
    void FillRect(const TRect& rect) override {
        // Cut before scaling, so an empty or outside rectangle draws nothing. At factor 2 in a box
        // 10 wide, 8 to 14 across becomes 8 to 10, drawn from 16 and 4 wide.
        const int left = std::max(rect.Left, 0), right = std::min(rect.Right, Width);
        const int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, Height);
        if (left < right && top < bottom)
            Painter.fillRect(QRect(left * Factor, top * Factor, (right - left) * Factor,
                                   (bottom - top) * Factor),
                             ToQColor(Brush.Color));
    }
    void TextOut(int, int, std::string_view) override {}

  private:
    QPainter& Painter;
    int Width, Height, Factor;
};

} // namespace

class TPaintBox::Box : public QWidget {
  public:
    explicit Box(QWidget* parent) : QWidget(parent), Gate(this, [this] { update(); }) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    TPaintBox* Control = nullptr;
    int Zoom = 1;
    // Asked again at every step Auto plays: painted once a display frame at most.
    TFrameGate Gate;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (!Control || !Control->OnPaint)
            return;
        const TRect bounds = Control->BoundsRect();
        TBlockCanvas canvas(painter, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top, Zoom);
        // A copy, so the function lives on if the handler assigns OnPaint while it runs.
        const auto paint = Control->OnPaint;
        RunGuarded([&] { paint(canvas); });
    }
};

TPaintBox::TPaintBox(TForm* owner, std::string name, int left, int top, int width, int height)
    : TControl(owner, std::move(name)), View(new Box(TQtAccess::StageAsIs(*owner))) {
    View->Control = this;
    View->setObjectName(Q(Name));
    Overlay = true;
    SetBounds(left, top, width, height);
    View->Zoom = owner->Factor();
    View->raise();
    Observe();
}

// The widget is not deleted here, so it is cut loose: a paint event that comes later finds no
// control and returns.
TPaintBox::~TPaintBox() { View->Control = nullptr; }

void TPaintBox::Invalidate() { View->Gate.Changed(false); }

void TPaintBox::Zoomed(int factor) {
    TControl::Zoomed(factor);
    View->Zoom = factor;
    View->update();
}

QWidget* TPaintBox::Widget() const { return View; }
