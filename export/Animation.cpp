#include "export/Animation.h"

#include "base/OutputFile.h"
#include "base/Types.h"
#include "export/Gif.h"
#include "gui/ImageCanvas.h"
#include "gui/QtAccess.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstring>

namespace {

// While it lives, the window's widgets look as at a step: every button on, the label
// showing the caption given (none: as it is). Put back before any event is handled, so
// the window never shows it.
class TStepLook {
  public:
    TStepLook(const std::vector<QWidget*>& buttons, QLabel* label, const QString* caption)
        : Label(caption ? label : nullptr) {
        for (QWidget* button : buttons)
            if (!button->isEnabled()) {
                button->setEnabled(true);
                Enabled.push_back(button);
            }
        if (Label) {
            Text = Label->text();
            Geometry = Label->geometry();
            if (*caption != Text) {
                Label->setText(*caption);
                Label->adjustSize();
            } else {
                Label = nullptr;
            }
        }
    }
    ~TStepLook() {
        for (QWidget* button : Enabled)
            button->setEnabled(false);
        if (Label) {
            Label->setText(Text);
            Label->setGeometry(Geometry);
        }
    }
    TStepLook(const TStepLook&) = delete;
    TStepLook& operator=(const TStepLook&) = delete;

  private:
    std::vector<QWidget*> Enabled;
    QLabel* Label;
    QString Text;
    QRect Geometry;
};

// Runs work that writes the file through the GIF writer: a write that failed is told as
// the file's own error, with its name and the system's reason.
template <class TWork> void WritingTo(const TOutputFile& file, TWork&& work) {
    try {
        work();
    } catch (const Exception&) {
        if (file.Error() != 0)
            throw EOutputError(file.Path(), file.Error());
        throw;
    }
}

// The client area's size at ×1, which every frame has whatever the window's zoom.
QSize ClientSizeAtOne(const TForm& form) {
    const TForm::TAtOne atOne(form);
    return ClientOf(form)->size();
}

} // namespace

struct TStepAnimation::TImpl {
    struct TPane {
        std::string Name;
        QWidget* Widget = nullptr;
        QRect Rect; // in the client area
        QImage Picture;
        std::unique_ptr<TImageCanvas> Canvas;
        std::vector<QRect> Dirty; // in the pane, since the last frame
        // What the widgets stacked above the pane draw over it (the buttons over the
        // message pane's top row), each drawn once on a transparent picture.
        struct TLayer {
            QRect Rect; // in the client area
            QImage Picture;
        };
        std::vector<TLayer> Above;
    };

    TImpl(const TFrameLayout& layout, const std::string& path, int frameMs, bool wholeFrames)
        : Form(*layout.Form), Client(ClientOf(*layout.Form)),
          Label(qobject_cast<QLabel*>(WidgetOf(*layout.Caption))), File(path),
          Writer(
              [this](const unsigned char* bytes, std::size_t size) { return Write(bytes, size); },
              ClientSizeAtOne(*layout.Form), TGifWriter::TOptions{wholeFrames, 0}),
          FrameMs(frameMs) {
        // Frames show the client area at ×1: its controls lie out so while they are read.
        const TForm::TAtOne atOne(Form);
        for (const TButton* button : layout.Buttons)
            Buttons.push_back(WidgetOf(*button));
        const QObjectList& stack = Client->children();
        for (const TImage* image : layout.Panes) {
            auto pane = std::make_unique<TPane>();
            pane->Name = image->Name;
            pane->Widget = WidgetOf(*image);
            pane->Rect = pane->Widget->geometry();
            // White, as the canvas's first grid is: the first cells given are all painted.
            pane->Picture = QImage(pane->Rect.size(), QImage::Format_RGB32);
            pane->Picture.fill(Qt::white);
            TPane* raw = pane.get();
            pane->Canvas =
                std::make_unique<TImageCanvas>(pane->Name, pane->Picture, [raw](const QRect& area) {
                    raw->Dirty.push_back(area);
                });
            for (qsizetype i = stack.indexOf(pane->Widget) + 1; i > 0 && i < stack.size(); ++i) {
                // The text panes lie side by side; what covers one is a label or a button.
                QWidget* widget = qobject_cast<QWidget*>(stack[i]);
                if (!widget || widget->isHidden() || !widget->geometry().intersects(pane->Rect) ||
                    std::any_of(layout.Panes.begin(), layout.Panes.end(),
                                [widget](const TImage* p) { return WidgetOf(*p) == widget; }))
                    continue;
                // Drawn as the window draws it over what lies beneath: its own pixels
                // blended over them.
                TPane::TLayer layer{widget->geometry(),
                                    QImage(widget->size(), QImage::Format_ARGB32_Premultiplied)};
                layer.Picture.fill(Qt::transparent);
                {
                    TStepLook look(Buttons, Label, nullptr);
                    widget->render(&layer.Picture, QPoint(), QRegion(), QWidget::DrawChildren);
                }
                pane->Above.push_back(std::move(layer));
            }
            Panes.push_back(std::move(pane));
        }
        Frame = QImage(Client->size(), QImage::Format_RGB32);
    }

    bool Write(const unsigned char* bytes, std::size_t size) {
        Written += size;
        return File.Write(bytes, size);
    }

    // The pane's picture over the frame in a rectangle of the client area, then whatever
    // lies above it there.
    void ShowPane(const TPane& pane, const QRect& area) {
        const QRect rect = area & pane.Rect;
        if (rect.isEmpty())
            return;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            std::memcpy(
                reinterpret_cast<QRgb*>(Frame.scanLine(y)) + rect.left(),
                reinterpret_cast<const QRgb*>(pane.Picture.constScanLine(y - pane.Rect.top())) +
                    (rect.left() - pane.Rect.left()),
                static_cast<std::size_t>(rect.width()) * sizeof(QRgb));
        for (const TPane::TLayer& layer : pane.Above) {
            const QRect covered = rect & layer.Rect;
            if (covered.isEmpty())
                continue;
            QPainter painter(&Frame);
            painter.setClipRect(covered);
            painter.drawImage(layer.Rect.topLeft(), layer.Picture);
        }
    }

    void Add(const std::vector<const TCellGrid*>& cells, const std::string& caption) {
        if (cells.size() != Panes.size())
            throw Exception("GIF: ペインの数が違います");
        const QString text = QString::fromStdString(caption);
        QRegion changed;
        for (std::size_t i = 0; i < Panes.size(); ++i) {
            TPane& pane = *Panes[i];
            pane.Dirty.clear();
            pane.Canvas->SetCells(*cells[i]);
            if (Frames == 0)
                continue;
            for (const QRect& rect : pane.Dirty) {
                const QRect area = rect.translated(pane.Rect.topLeft());
                ShowPane(pane, area);
                changed += area;
            }
        }
        // The label and what lies around it as the real widgets draw it with the caption
        // (all of the client area for the first frame), the panes then as the frame shows
        // them.
        if (Frames == 0 || text != Caption) {
            const QRect before = LabelRect;
            const TForm::TAtOne atOne(Form);
            TStepLook look(Buttons, Label, &text);
            LabelRect = Label->geometry();
            const QRegion region =
                Frames == 0 ? QRegion(Frame.rect()) : QRegion(before | LabelRect) & Frame.rect();
            Client->render(&Frame, region.boundingRect().topLeft(), region,
                           QWidget::DrawWindowBackground | QWidget::DrawChildren);
            for (const std::unique_ptr<TPane>& pane : Panes)
                for (const QRect& rect : region)
                    ShowPane(*pane, rect);
            changed += region;
        }
        Caption = text;
        WritingTo(File, [&] { Writer.Add(Frame, changed, FrameMs); });
        ++Frames;
    }

    const TForm& Form;
    QWidget* Client;
    QLabel* Label;
    std::vector<QWidget*> Buttons;
    std::vector<std::unique_ptr<TPane>> Panes;
    TOutputFile File;
    std::size_t Written = 0;
    TGifWriter Writer;
    int FrameMs;
    QImage Frame;
    QString Caption;
    QRect LabelRect;
    int Frames = 0;
};

TStepAnimation::TStepAnimation(const TFrameLayout& layout, const std::string& path, int frameMs,
                               bool wholeFrames)
    : Impl(std::make_unique<TImpl>(layout, path, frameMs, wholeFrames)) {}

TStepAnimation::~TStepAnimation() = default;

void TStepAnimation::Add(const std::vector<const TCellGrid*>& panes, const std::string& caption) {
    Impl->Add(panes, caption);
}

void TStepAnimation::Commit() {
    WritingTo(Impl->File, [this] { Impl->Writer.Finish(); });
    Impl->File.Commit();
}

int TStepAnimation::Frames() const { return Impl->Frames; }

std::size_t TStepAnimation::Bytes() const { return Impl->Written; }

bool AddSteps(TStepAnimation& animation, TSteps& steps, int first, int last,
              const std::function<bool(int done)>& progress) {
    // A player of its own from the first step: the window's position is never touched.
    TStepPlayer player(steps.StateOf(first), steps.List());
    for (int step = first; step <= last; ++step) {
        if (step > first)
            player.Step();
        const TStepState shown = player.Shown();
        animation.Add(
            {&shown.Screen.Map.Cells, &shown.Screen.Side.Cells, &shown.Screen.Message.Cells},
            shown.Play.TimeCaption);
        if (progress && !progress(step - first + 1))
            return false;
    }
    return true;
}
