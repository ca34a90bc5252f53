// The snapshot tool's animation frames: the client area as a picture of it shows it, each
// frame with where it may differ from the frame before, the rest kept.
#pragma once

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <vector>

class QStyle;
class QWidget;
class TForm;
class TImage;

class TSnapFrames {
  public:
    // The client area as it shows now at ×1, with where it may differ from the last
    // frame; the window itself is not painted for it. The panes' pixels are copied where
    // they were drawn since; the other widgets are drawn again where one of them looks
    // different, and so are the panes where a widget lies over them. The first frame, one
    // after the widgets or the client area's size changed, and a zoomed window's, are
    // drawn whole.
    const QImage& Take(const TForm& form, QRegion& changed);

    // What a widget's pixels depend on, beside its children's.
    struct TLook {
        const QWidget* Widget = nullptr;
        const TImage* Pane = nullptr; // a pane's look is its place; its pixels are drawn
        QRect Rect;                   // in the client area; empty when not shown
        int State = 0;                // enabled, focus, pointer over, window active
        qint64 Palette = 0;
        QFont Font;
        const QStyle* Style = nullptr;
        QString Text;
        bool Down = false, Checked = false;
        qint64 Icon = 0;
        bool operator==(const TLook& other) const;
    };

  private:
    QPointer<QWidget> Client;
    std::vector<const TImage*> Panes; // the form's
    std::vector<TLook> Looks;         // the client area first, then its widgets, lowest first
    QImage Picture;
};
