/*
 * Draws a hollow frame around a rectangle of the client area, on a transparent widget laid over
 * the stage. Frame keeps the rectangle and colour, then places, raises and repaints the widget.
 * Hide takes it off the screen but leaves the rectangle readable.
 */
#include "gui/Outline.h"

#include "gui/QtAccess.h"
#include "gui/QtText.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

class TOutline::Line : public QWidget {
  public:
    explicit Line(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    QColor Color;
    int Zoom = 1;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The frame's four sides, a block of the zoom each pixel, inside the widget.
        const int w = width(), h = height(), z = Zoom;
        painter.fillRect(0, 0, w, z, Color);
        painter.fillRect(0, h - z, w, z, Color);
        painter.fillRect(0, 0, z, h, Color);
        painter.fillRect(w - z, 0, z, h, Color);
    }
};

TOutline::TOutline(TForm* owner, std::string name)
    : TControl(owner, std::move(name)), View(new Line(TQtAccess::StageAsIs(*owner))) {
    View->setObjectName(Q(Name));
    View->Zoom = owner->Factor();
    Overlay = true;
    View->hide();
}

TOutline::~TOutline() = default;

void TOutline::Frame(const TRect& rect, TColor color) {
    Rect = rect;
    IsShown = true;
    View->Color = ToQColor(color);
    // One pixel more on each side, so the sides fall just outside what is framed: a rectangle from
    // 10 to 20 across gives left 9 and width 12.
    SetBounds(rect.Left - 1, rect.Top - 1, rect.Right - rect.Left + 2, rect.Bottom - rect.Top + 2);
    View->raise();
    View->show();
    View->update();
}

void TOutline::Hide() {
    IsShown = false;
    View->hide();
}

void TOutline::Zoomed(int factor) {
    TControl::Zoomed(factor);
    View->Zoom = factor;
    View->update();
}

QWidget* TOutline::Widget() const { return View; }
