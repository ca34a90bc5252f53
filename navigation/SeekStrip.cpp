#include "navigation/SeekStrip.h"

#include "base/ShiftJis.h"
#include "gui/ImageCanvas.h"
#include "gui/Timer.h"
#include "navigation/Navigation.h"
#include "playback/Replay.h"
#include "playback/Steps.h"

#include <QImage>
#include <algorithm>

namespace {

// How often the strip is painted again while the steps are being counted.
constexpr int CountingMs = 100;

// The picture a pane shows for the cells, painted as the pane paints them.
QImage PaneFromCells(const std::string& name, const TCellGrid& cells, int width, int height) {
    // White, as a canvas's first grid is: every cell given is then painted.
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    TImageCanvas canvas(name, picture, [](const QRect&) {});
    canvas.SetCells(cells);
    return picture;
}

// Each pixel the mean of the four it stands for, channel by channel, rounded.
QImage Halved(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QImage half(rgb.width() / 2, rgb.height() / 2, QImage::Format_RGB32);
    for (int y = 0; y < half.height(); ++y) {
        const QRgb* top = reinterpret_cast<const QRgb*>(rgb.constScanLine(2 * y));
        const QRgb* bottom = reinterpret_cast<const QRgb*>(rgb.constScanLine(2 * y + 1));
        QRgb* out = reinterpret_cast<QRgb*>(half.scanLine(y));
        for (int x = 0; x < half.width(); ++x) {
            const QRgb a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
            out[x] = qRgb((qRed(a) + qRed(b) + qRed(c) + qRed(d) + 2) / 4,
                          (qGreen(a) + qGreen(b) + qGreen(c) + qGreen(d) + 2) / 4,
                          (qBlue(a) + qBlue(b) + qBlue(c) + qBlue(d) + 2) / 4);
        }
    }
    return half;
}

} // namespace

TSeekStrip::TSeekStrip(TPaintBox& box, TPlayback& playback, const TViewerState& state,
                       const TStripPanes& panes)
    : Box(box), Playback(playback), Viewer(state), Panes(panes),
      Counting(std::make_unique<TTimer>(CountingMs)) {
    Box.OnPaint = [this](TCanvas& canvas) { PaintStrip(canvas, Look()); };
    Box.OnMouseDown = [this](const TPointer& at) {
        Dragged = -1;
        SeekAt(at.X);
    };
    Box.OnMouseMove = [this](const TPointer& at) { SeekAt(at.X); };
    Box.OnMouseUp = [this](const TPointer&) { Dragged = -1; };
    Box.OnHintAt = [this](const TPointer& at) { return HintAt(at.X); };
    Counting->OnTimer = [this] {
        // Asked before the tooltip: once the work is seen over, the tooltip shows what
        // it left, the picture among it.
        const bool counting = StillCounting();
        Box.Invalidate();
        // A tooltip shown says what the steps counted so far allow, though the pointer
        // rests.
        Box.RefreshHint();
        if (!counting)
            Counting->SetEnabled(false);
    };
}

TSeekStrip::~TSeekStrip() = default;

int TSeekStrip::Width() const {
    const TRect bounds = Box.BoundsRect();
    return bounds.Right - bounds.Left;
}

void TSeekStrip::Changed() { Box.Invalidate(); }

void TSeekStrip::StepsBegun() {
    Box.Invalidate();
    // Ticks while the steps are counted, and stops by itself once they are.
    Counting->SetEnabled(true);
}

void TSeekStrip::SetTarget(int step) {
    if (step == Target)
        return;
    Target = step;
    Box.Invalidate();
}

void TSeekStrip::SetShown(bool shown) {
    Box.SetVisible(shown);
    if (shown)
        Changed();
}

bool TSeekStrip::Shown() const { return Box.Visible(); }

bool TSeekStrip::StillCounting() {
    TSteps& steps = Playback.Steps();
    if (!steps.Loaded() || Viewer.Lines->Count() == 0)
        return false;
    // Work over short of memory counts no further.
    return !steps.IndexReady() || (!steps.Complete() && steps.Reachable() < steps.Last());
}

TStripState TSeekStrip::Look() {
    TStripState look;
    TSteps& steps = Playback.Steps();
    look.Loaded = steps.Loaded() && Viewer.Lines->Count() > 0;
    if (!look.Loaded || !steps.IndexReady())
        return look;
    look.Last = steps.Last();
    look.Step = steps.StepAtOrBefore(Viewer.Play.LineIndex);
    look.Reachable = steps.Reachable();
    look.Target = Target;
    look.Ticks = Ticks(look.Last);
    if (Decorate)
        Decorate(look, Width());
    return look;
}

const std::vector<int>& TSeekStrip::Ticks(int last) {
    TSteps& steps = Playback.Steps();
    if (TicksOf.lock() != steps.List()) {
        TicksOf = steps.List();
        TickX = StripTicks(steps.TimeChangeSteps(), last, Width());
    }
    return TickX;
}

int TSeekStrip::StepAt(double x, bool wait) {
    TSteps& steps = Playback.Steps();
    if (!Playback.CanJump() || (!wait && !steps.IndexReady()))
        return -1;
    return StripStep(x, steps.Last(), Width());
}

void TSeekStrip::SeekAt(double x) {
    // A click waits for the steps' count, as every jump does: a moment at most.
    const int step = StepAt(x, true);
    // A drag goes to each step it passes once.
    if (step < 0 || step == Dragged)
        return;
    Dragged = step;
    Playback.GoToStep(step);
}

THint TSeekStrip::HintAt(double x) {
    THint hint;
    const std::string pace = "自動再生の速さ: " + PaceText(Playback.PaceRate());
    TSteps& steps = Playback.Steps();
    if (!steps.Loaded() || Viewer.Lines->Count() == 0) {
        hint.Text = "ステップの帯: ファイル > 開く でリプレイを開くと、クリックでどのステップへも"
                    "移れます\n" +
                    pace;
        return hint;
    }
    if (!steps.IndexReady()) {
        hint.Text = "ステップを数えています…\n" + pace;
        return hint;
    }
    const int step = StepAt(x);
    if (step < 0)
        return hint;
    const int last = steps.Last();
    const std::int32_t timeLine = steps.LineOf(step).TimeLine;
    const std::string time = TimeCaptionOf(*steps.List(), timeLine);
    hint.Text = "ステップ " + std::to_string(step) + " / " + std::to_string(last) + "\n" + time;
    // A step further than a jump reaches at once has no picture yet: a tooltip never
    // waits.
    if (step <= steps.Reachable()) {
        // A picture that cannot be made is left out: a tooltip raises no error box.
        try {
            hint.Picture = StepPicture(step);
        } catch (const std::exception&) {
            hint.Picture = nullptr;
        }
    } else
        hint.Text += "\n(画面はステップを数え終えてから)";
    hint.Text += "\n" + pace;
    return hint;
}

std::shared_ptr<const QImage> TSeekStrip::StepPicture(int step) {
    TSteps& steps = Playback.Steps();
    if (step < 0 || !steps.Loaded())
        return nullptr;
    if (PictureOf.lock() == steps.List() && PictureStep == step)
        return Picture;
    const TStepState state = steps.StateOf(step);
    struct TPlaced {
        const TImage& Pane;
        const TCellGrid& Cells;
    };
    const TPlaced placed[] = {{Panes.Map, state.Screen.Map.Cells},
                              {Panes.Side, state.Screen.Side.Cells},
                              {Panes.Message, state.Screen.Message.Cells}};
    // The panes' bounds in the client area, from their common top-left corner.
    int left = placed[0].Pane.BoundsRect().Left, top = placed[0].Pane.BoundsRect().Top;
    for (const TPlaced& each : placed) {
        left = std::min(left, each.Pane.BoundsRect().Left);
        top = std::min(top, each.Pane.BoundsRect().Top);
    }
    std::vector<std::pair<QPoint, QImage>> halves;
    QSize size;
    for (const TPlaced& each : placed) {
        const TRect bounds = each.Pane.BoundsRect();
        const QImage half = Halved(PaneFromCells(
            each.Pane.Name, each.Cells, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top));
        const QPoint at((bounds.Left - left) / 2, (bounds.Top - top) / 2);
        size = size.expandedTo(QSize(at.x() + half.width(), at.y() + half.height()));
        halves.emplace_back(at, half);
    }
    auto picture = std::make_shared<QImage>(size, QImage::Format_RGB32);
    picture->fill(QColor(int(RedOf(clBtnFace)), int(GreenOf(clBtnFace)), int(BlueOf(clBtnFace))));
    for (const auto& [at, half] : halves)
        for (int y = 0; y < half.height(); ++y)
            std::copy_n(reinterpret_cast<const QRgb*>(half.constScanLine(y)), half.width(),
                        reinterpret_cast<QRgb*>(picture->scanLine(at.y() + y)) + at.x());
    PictureOf = steps.List();
    PictureStep = step;
    Picture = std::move(picture);
    return Picture;
}
