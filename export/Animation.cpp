#include "export/Animation.h"

#include "base/OutputFile.h"
#include "base/Types.h"
#include "export/Gif.h"
#include "export/StepWalk.h"
#include "gui/ClientPicture.h"
#include "gui/ImageCanvas.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace {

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

} // namespace

struct TStepAnimation::TImpl {
    struct TPane {
        std::string Name;
        QRect Rect; // in the client area
        QImage Picture;
        std::unique_ptr<TImageCanvas> Canvas;
        std::vector<QRect> Dirty; // in the pane, since the last frame
        // What the controls stacked above the pane draw over it (the buttons over the
        // message pane's top row), each drawn once.
        std::vector<TClientFrame::TLayer> Above;
    };

    TImpl(const TFrameLayout& layout, const std::string& path, int frameMs, bool wholeFrames,
          const TVideoOptions* video)
        : Client(*layout.Form, layout.Buttons, *layout.Caption), File(path), FrameMs(frameMs) {
        const QSize size = Client.Picture().size();
        if (video)
            Video = std::make_unique<TVideoWriter>(File,
                                                   VideoFormatOf(path).value_or(TVideoFormat::Mp4),
                                                   size.width(), size.height(), frameMs, *video);
        else
            Writer = std::make_unique<TGifWriter>(
                [this](const unsigned char* bytes, std::size_t size) { return Write(bytes, size); },
                size, TGifWriter::TOptions{wholeFrames, 0});
        std::vector<TClientFrame::TCovered> covered =
            Client.Covered(std::vector<const TControl*>(layout.Panes.begin(), layout.Panes.end()));
        for (std::size_t i = 0; i < layout.Panes.size(); ++i) {
            auto pane = std::make_unique<TPane>();
            pane->Name = layout.Panes[i]->Name;
            pane->Rect = covered[i].Rect;
            pane->Above = std::move(covered[i].Above);
            // White, as the canvas's first grid is: the first cells given are all painted.
            pane->Picture = QImage(pane->Rect.size(), QImage::Format_RGB32);
            pane->Picture.fill(Qt::white);
            TPane* raw = pane.get();
            pane->Canvas =
                std::make_unique<TImageCanvas>(pane->Name, pane->Picture, [raw](const QRect& area) {
                    raw->Dirty.push_back(area);
                });
            Panes.push_back(std::move(pane));
        }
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
        QImage& frame = Client.Picture();
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            std::memcpy(
                reinterpret_cast<QRgb*>(frame.scanLine(y)) + rect.left(),
                reinterpret_cast<const QRgb*>(pane.Picture.constScanLine(y - pane.Rect.top())) +
                    (rect.left() - pane.Rect.left()),
                static_cast<std::size_t>(rect.width()) * sizeof(QRgb));
        for (const TClientFrame::TLayer& layer : pane.Above) {
            const QRect covered = rect & layer.Rect;
            if (covered.isEmpty())
                continue;
            QPainter painter(&frame);
            painter.setClipRect(covered);
            painter.drawImage(layer.Rect.topLeft(), layer.Picture);
        }
    }

    void Add(const std::vector<const TCellGrid*>& cells, const std::string& caption) {
        if (cells.size() != Panes.size())
            throw Exception("GIF: ペインの数が違います");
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
        // The label and what lies around it as the real controls draw it with the caption
        // (all of the client area for the first frame), the panes then as the frame shows
        // them.
        if (Frames == 0 || caption != Caption) {
            const QRegion region = Client.ShowCaption(caption);
            for (const std::unique_ptr<TPane>& pane : Panes)
                for (const QRect& rect : region)
                    ShowPane(*pane, rect);
            changed += region;
        }
        Caption = caption;
        const QImage& frame = Client.Picture();
        if (Video)
            Video->Add(reinterpret_cast<const std::uint32_t*>(frame.constBits()), frame.width(),
                       frame.height(), frame.bytesPerLine());
        else
            WritingTo(File, [&] { Writer->Add(frame, changed, FrameMs); });
        ++Frames;
    }

    TClientFrame Client;
    std::vector<std::unique_ptr<TPane>> Panes;
    TOutputFile File;
    std::size_t Written = 0;
    // One of them; each is gone before the file, which it writes to.
    std::unique_ptr<TGifWriter> Writer;
    std::unique_ptr<TVideoWriter> Video;
    int FrameMs;
    std::string Caption;
    int Frames = 0;
};

TStepAnimation::TStepAnimation(const TFrameLayout& layout, const std::string& path, int frameMs,
                               bool wholeFrames)
    : Impl(std::make_unique<TImpl>(layout, path, frameMs, wholeFrames, nullptr)) {}

TStepAnimation::TStepAnimation(const TFrameLayout& layout, const std::string& path, int frameMs,
                               const TVideoOptions& video)
    : Impl(std::make_unique<TImpl>(layout, path, frameMs, false, &video)) {}

TStepAnimation::~TStepAnimation() = default;

void TStepAnimation::Add(const std::vector<const TCellGrid*>& panes, const std::string& caption) {
    Impl->Add(panes, caption);
}

void TStepAnimation::Commit() {
    if (Impl->Video)
        Impl->Video->Finish();
    else
        WritingTo(Impl->File, [this] { Impl->Writer->Finish(); });
    Impl->File.Commit();
}

int TStepAnimation::Frames() const { return Impl->Frames; }

std::size_t TStepAnimation::Bytes() const { return Impl->Written; }

bool AddSteps(TStepAnimation& animation, TSteps& steps, int first, int last,
              const std::function<bool(int done)>& progress) {
    return WalkSteps(
        steps, first, last,
        [&animation](int, const TStepState& shown) {
            animation.Add(
                {&shown.Screen.Map.Cells, &shown.Screen.Side.Cells, &shown.Screen.Message.Cells},
                shown.Play.TimeCaption);
        },
        progress);
}
