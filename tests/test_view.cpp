// Seeing where the viewer stands and going there with the pointer: the seek strip after
// every kind of jump, clicks and drags on it, its tooltip and picture, the wheel; the
// strip hidden is the original window; the zoom, full screen, and the menus that hold
// every command.
#include "support/StepsProbe.h"
#include "support/TestSupport.h"

#include "gui/Application.h"
#include "gui/ImageCanvas.h"
#include "navigation/StripLook.h"
#include "screen/Geometry.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QScreen>
#include <QToolTip>
#include <QTreeView>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>
#include <set>
#include <utime.h>

Q_DECLARE_METATYPE(std::string)

namespace {

constexpr int StripLeft = 8, StripTop = 385, StripWidth = 633, StripHeight = 8;

// A replay of the given number of steps after the opening, each drawing on the map, the
// side pane and the message rows, the time moving on every fifth step.
std::string Replay(int steps) {
    std::string text;
    for (int i = 0; i < 25; ++i)
        text += "REM\r\n";
    text += "ECHO \x1b[2;2H\x1b[36mopening\r\n";
    for (int step = 1; step <= steps; ++step) {
        text += "PAUSE\r\n";
        text += "ECHO \x1b[" + std::to_string(2 + step % 20) + ";" + std::to_string(2 + step % 30) +
                "H\x1b[3" + std::to_string(1 + step % 7) + "m#" + std::to_string(step) + "\r\n";
        text += "ECHO \x1b[" + std::to_string(1 + step % 21) + ";44H\x1b[K\x83\x52" +
                std::to_string(step) + "\r\n";
        text += "ECHO \x1b[23;1H\x1b[Kstep " + std::to_string(step) + " FIND" +
                (step % 13 == 0 ? "ME" : "") + "\r\n";
        if (step % 5 == 0)
            text += "ECHO \x1b[22;31HTIME: " + std::to_string(step / 5) + "\r\n";
    }
    text += "ECHO \x1b[23;1H\r\n";
    return text;
}

// Opens the replay and waits until every step is reached at once.
void OpenWhole(TForm1* form, const std::string& path) {
    OpenFile(form, path);
    QTRY_VERIFY_WITH_TIMEOUT(TStepsProbe::Complete(form->Playback.Steps()), 30000);
}

QImage StripPicture(TForm1* form) {
    return WidgetOf(*form->SeekStrip1)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb Rgb(TColor color) { return qRgb(int(RedOf(color)), int(GreenOf(color)), int(BlueOf(color))); }

// The columns of the strip where its mark stands (black on the top row).
std::vector<int> MarkColumns(const QImage& strip) {
    std::vector<int> columns;
    for (int x = 0; x < strip.width(); ++x)
        if (strip.pixel(x, 0) == Rgb(StripMark))
            columns.push_back(x);
    return columns;
}

// Where the strip puts step k of last: k's share of the 632 pixels after the first,
// rounded to the nearest.
int ExpectedX(int step, int last) {
    return int(std::floor(double(step) * (StripWidth - 1) / last + 0.5));
}

std::vector<int> Around(int x) {
    std::vector<int> columns;
    for (int c = std::max(x - 1, 0); c <= std::min(x + 1, StripWidth - 1); ++c)
        columns.push_back(c);
    return columns;
}

int StepShown(TForm1* form) { return form->Playback.Position().Step; }

// Each pixel the mean of four, rounded, as the tooltip's picture is made.
QImage HalfOf(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QImage half(rgb.width() / 2, rgb.height() / 2, QImage::Format_RGB32);
    for (int y = 0; y < half.height(); ++y)
        for (int x = 0; x < half.width(); ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb p = rgb.pixel(2 * x + dx, 2 * y + dy);
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                }
            half.setPixel(x, y, qRgb((sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4));
        }
    return half;
}

// Each pixel as a block of factor × factor.
QImage Blocks(const QImage& picture, int factor) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QImage out(rgb.size() * factor, QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, rgb.pixel(x / factor, y / factor));
    return out;
}

// The step's panes, as a jump there shows them, each at half size where it lies in the
// client area (from the panes' corner at 8, 0), halved.
QImage TipPictureOf(TForm1* form, int step) {
    const int before = StepShown(form);
    form->Playback.GoToStep(step);
    QImage expected(316, 192, QImage::Format_RGB32);
    expected.fill(Rgb(clBtnFace));
    for (const TImage* pane : {form->Image1, form->Image3, form->Image4}) {
        const TRect bounds = pane->BoundsRect();
        const QImage half = HalfOf(PictureOf(*pane));
        for (int y = 0; y < half.height(); ++y)
            for (int px = 0; px < half.width(); ++px)
                expected.setPixel((bounds.Left - 8) / 2 + px, bounds.Top / 2 + y,
                                  half.pixel(px, y));
    }
    form->Playback.GoToStep(before);
    return expected;
}

QWidget* TipWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "HintTip")
            return widget;
    return nullptr;
}

void Hover(QWidget* widget, const QPoint& at) {
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
}

// The left button pressed, released or held during a move (or a move without it).
void Press(QWidget* widget, QEvent::Type type, const QPointF& at, bool held = true) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || !held
                                         ? Qt::NoButton
                                         : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, widget->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void Wheel(QWidget* widget, int delta) {
    const QPointF at(10, 4);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class ViewTest : public QObject {
    Q_OBJECT

  private slots:
    // The strip under the message pane, in the rows no component uses; an empty track
    // before a replay is open.
    void stripBeforeAReplay() {
        TForm1* form = MakeForm();
        QCOMPARE(form->SeekStrip1->BoundsRect(),
                 (TRect{StripLeft, StripTop, StripLeft + StripWidth, StripTop + StripHeight}));
        QWidget* strip = WidgetOf(*form->SeekStrip1);
        QCOMPARE(strip->parentWidget(), StageOf(*form));
        QCOMPARE(strip->geometry(), QRect(StripLeft, StripTop, StripWidth, StripHeight));
        QCOMPARE(ClientOf(*form)->height(), StripTop + StripHeight);
        for (TControl* control : std::initializer_list<TControl*>{
                 form->Image1, form->Image2, form->Image3, form->Image4, form->Label1, form->Label2,
                 form->Label3, form->Button1, form->Button4})
            QVERIFY2(!WidgetOf(*control)->geometry().intersects(strip->geometry()),
                     control->Name.c_str());
        const QImage picture = StripPicture(form);
        QVERIFY(AllPixels(picture, QRect(0, 2, StripWidth, 4), Rgb(StripTrack)));
        QVERIFY(AllPixels(picture, QRect(0, 0, StripWidth, 2), Rgb(StripGround)));
        QVERIFY(AllPixels(picture, QRect(0, 6, StripWidth, 2), Rgb(StripGround)));
    }

    // After every kind of jump and press the mark stands on the step shown, the track
    // filled up to it; ticks where the time changes.
    void stripFollowsEveryMove_data() {
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("step");
        QTest::newRow("open") << "" << 0;
        QTest::newRow("step") << "step step step" << 3;
        QTest::newRow("skip") << "skip" << 4; // to the time line of step 5: after step 4
        QTest::newRow("go to") << "goto=77" << 77;
        QTest::newRow("back") << "goto=77 back" << 76;
        QTest::newRow("ten on") << "goto=7 fwd10" << 17;
        QTest::newRow("ten back") << "goto=70 back10" << 60;
        QTest::newRow("last") << "last" << 120;
        QTest::newRow("first") << "last first" << 0;
        QTest::newRow("percent") << "pct=50" << 60;
        QTest::newRow("time") << "time=9" << 45;
        QTest::newRow("previous time") << "goto=52 prevtime" << 45;
        QTest::newRow("find") << "find" << 13;
        QTest::newRow("wheel on") << "goto=30 wheel+" << 31;
        QTest::newRow("wheel back") << "goto=30 wheel-" << 29;
        QTest::newRow("strip click") << "click=0.5" << 60;
    }
    void stripFollowsEveryMove() {
        QFETCH(QString, move);
        QFETCH(int, step);
        TForm1* form = MakeForm();
        OpenWhole(form, TempFile("moves.bat", Replay(120)));
        QWidget* strip = WidgetOf(*form->SeekStrip1);
        for (const QString& word : move.split(' ', Qt::SkipEmptyParts)) {
            const QString value = word.section('=', 1);
            if (word == "step")
                form->Button1->Click();
            else if (word == "skip")
                form->Button2->Click();
            else if (word.startsWith("goto="))
                form->Playback.GoToStep(value.toInt());
            else if (word == "back")
                MenuItemOf(*form, "Back1")->Click();
            else if (word == "fwd10")
                MenuItemOf(*form, "Forward10")->Click();
            else if (word == "back10")
                MenuItemOf(*form, "Back10")->Click();
            else if (word == "last")
                MenuItemOf(*form, "Last1")->Click();
            else if (word == "first")
                MenuItemOf(*form, "First1")->Click();
            else if (word.startsWith("pct="))
                MenuItemOf(*form, "Percent" + std::to_string(value.toInt() / 10))->Click();
            else if (word.startsWith("time="))
                form->Playback.GoToTime(value.toInt());
            else if (word == "prevtime")
                MenuItemOf(*form, "PreviousTime1")->Click();
            else if (word == "find")
                QVERIFY(form->Navigation.FindText("FINDME") == TFindResult::Found);
            else if (word == "wheel+")
                Wheel(WidgetOf(*form->Image1), -120);
            else if (word == "wheel-")
                Wheel(WidgetOf(*form->Image3), 120);
            else if (word.startsWith("click="))
                QTest::mouseClick(strip, Qt::LeftButton, {},
                                  QPoint(int(value.toDouble() * (StripWidth - 1)), 4));
        }
        QCOMPARE(StepShown(form), step);
        const int last = form->Playback.Position().Last;
        QCOMPARE(last, 120);
        const QImage picture = StripPicture(form);
        const int x = ExpectedX(step, last);
        QCOMPARE(MarkColumns(picture), Around(x));
        if (x >= 3)
            QVERIFY(AllPixels(picture, QRect(0, 2, x - 1, 4), Rgb(StripPlayed)));
        if (x + 2 < StripWidth)
            QVERIFY(AllPixels(picture, QRect(x + 2, 2, StripWidth - x - 2, 4), Rgb(StripTrack)));
        // A tick for each time change (every fifth step), none closer than 3 pixels.
        std::vector<int> ticks;
        for (int column = 0; column < StripWidth; ++column)
            if (picture.pixel(column, 7) == Rgb(StripTick))
                ticks.push_back(column);
        std::vector<int> expected;
        for (int change = 5; change <= 120; change += 5) {
            const int at = ExpectedX(change, last);
            if (expected.empty() || at - expected.back() >= 3)
                expected.push_back(at);
        }
        // The mark covers the ticks beneath it.
        expected.erase(std::remove_if(expected.begin(), expected.end(),
                                      [x](int at) { return std::abs(at - x) <= 1; }),
                       expected.end());
        QCOMPARE(ticks, expected);
    }

    // Many more steps than pixels: ticks never closer than 3 pixels; a click lands on the
    // step nearest the pointer, a drag on each step it passes, exactly as Go to does.
    void clicksAndDrags() {
        TForm1* form = MakeForm();
        OpenWhole(form, TempFile("long.bat", Replay(1500)));
        const int last = form->Playback.Position().Last;
        QCOMPARE(last, 1500);
        QWidget* strip = WidgetOf(*form->SeekStrip1);
        const QImage picture = StripPicture(form);
        int previous = -100;
        for (int column = 0; column < StripWidth; ++column)
            if (picture.pixel(column, 7) == Rgb(StripTick)) {
                QVERIFY(column - previous >= MinTickGap);
                previous = column;
            }
        for (double fraction : {0.0, 0.1, 0.37, 0.5, 0.8125, 0.9993, 1.0}) {
            const double x = fraction * (StripWidth - 1);
            Press(strip, QEvent::MouseButtonPress, QPointF(x, 3));
            Press(strip, QEvent::MouseButtonRelease, QPointF(x, 3));
            const int expected = int(std::floor(x * last / (StripWidth - 1) + 0.5));
            QCOMPARE(StepShown(form), expected);
            QVERIFY(form->Playback.Position().Exact);
        }
        // Dragged from 10 % to 20 %: lands under the pointer each time it moves.
        Press(strip, QEvent::MouseButtonPress, QPointF(63.2, 3));
        QCOMPARE(StepShown(form), 150);
        Press(strip, QEvent::MouseMove, QPointF(126.4, 3));
        QCOMPARE(StepShown(form), 300);
        Press(strip, QEvent::MouseButtonRelease, QPointF(126.4, 3));
        // A move without the button held goes nowhere.
        Press(strip, QEvent::MouseMove, QPointF(300, 3), false);
        QCOMPARE(StepShown(form), 300);
    }

    // A second, shorter replay has its own ticks and its own hover picture, none of the
    // first one's kept.
    void secondReplayHasItsOwnStrip() {
        TForm1* form = MakeForm();
        OpenWhole(form, TempFile("first.bat", Replay(120)));
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        QWidget* strip = WidgetOf(*form->SeekStrip1);
        Hover(strip, QPoint(ExpectedX(30, 120), 3));
        QVERIFY(TipWindow() && TipWindow()->isVisible());
        std::string second = Replay(40);
        second.replace(second.find("opening"), 7, "another");
        OpenWhole(form, TempFile("second.bat", second));
        QCOMPARE(form->Playback.Position().Last, 40);
        const QImage picture = StripPicture(form);
        std::vector<int> ticks, expected;
        for (int column = 0; column < StripWidth; ++column)
            if (picture.pixel(column, 7) == Rgb(StripTick))
                ticks.push_back(column);
        for (int change = 5; change <= 40; change += 5)
            expected.push_back(ExpectedX(change, 40));
        QCOMPARE(ticks, expected);
        Hover(strip, QPoint(ExpectedX(30, 40), 3));
        QWidget* tip = TipWindow();
        QVERIFY(tip && tip->isVisible());
        QVERIFY(tip->findChild<QLabel*>("HintText")->text().startsWith("ステップ 30 / 40\n"));
        QCOMPARE(tip->findChild<QLabel*>("HintPicture")
                     ->pixmap()
                     .toImage()
                     .convertToFormat(QImage::Format_RGB32),
                 TipPictureOf(form, 30));
    }

    // A drag that stays on one step jumps there once, however often the pointer moves.
    void dragOnOneStepJumpsOnce() {
        TForm1* form = MakeForm();
        OpenWhole(form, TempFile("drag.bat", Replay(40)));
        QWidget* strip = WidgetOf(*form->SeekStrip1);
        const double x = ExpectedX(20, 40);
        TTraceLog trace;
        Press(strip, QEvent::MouseButtonPress, QPointF(x, 3));
        QCOMPARE(StepShown(form), 20);
        const std::size_t drawn = trace.Lines.size();
        QVERIFY(drawn > 0);
        for (double dx : {0.2, -0.3, 0.4, 0.0})
            Press(strip, QEvent::MouseMove, QPointF(x + dx, 3));
        Press(strip, QEvent::MouseButtonRelease, QPointF(x, 3));
        QCOMPARE(StepShown(form), 20);
        QCOMPARE(trace.Lines.size(), drawn);
    }

    // The strip's look alone: ticks exactly MinTickGap apart all stay; the reached
    // part's last pixel is the track's, the next one the lighter shade.
    void stripLookEdges() {
        QCOMPARE(StripTicks({0, 3, 6}, 100, 101), (std::vector<int>{0, 3, 6}));
        QImage picture(StripWidth, StripHeight, QImage::Format_RGB32);
        TImageCanvas canvas("strip", picture, [](const QRect&) {});
        TStripState state;
        state.Loaded = true;
        state.Last = 120;
        state.Step = 0;
        state.Reachable = 60;
        PaintStrip(canvas, state);
        const int reached = StripX(60, 120, StripWidth);
        QCOMPARE(picture.pixel(reached, 3), Rgb(StripTrack));
        QCOMPARE(picture.pixel(reached + 1, 3), Rgb(StripUnreached));
    }

    // Leaving full screen by Escape at ×2 keeps ×2; a zoom chosen in full screen leaves
    // it at that zoom.
    void fullScreenAndZoom() {
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("fullzoom.bat", Replay(5)));
        form->Show();
        QMainWindow* window = WindowOf(*form);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        form->SetWindowZoom(2);
        QTest::keyClick(window, Qt::Key_F11);
        QVERIFY(form->FullScreen());
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!form->FullScreen());
        QCOMPARE(form->Zoom(), 2);
        QCOMPARE(form->Factor(), 2);
        QCOMPARE(ClientOf(*form)->size(), QSize(1300, 786));
        QTest::keyClick(window, Qt::Key_F11);
        QVERIFY(form->FullScreen());
        QTest::keyClick(window, Qt::Key_3, Qt::ControlModifier);
        QVERIFY(!form->FullScreen());
        QVERIFY(!MenuItemOf(*form, "FullScreen1")->Checked());
        QCOMPARE(form->Zoom(), 3);
        QCOMPARE(form->Factor(), 3);
        QVERIFY(MenuItemOf(*form, "Zoom3")->Checked());
        QCOMPARE(ClientOf(*form)->size(), QSize(1950, 1179));
    }

    // At ×2 a Step repaints every pixel that changed: the panes' paint regions, as the
    // widgets receive them, cover each changed ×1 pixel's block.
    void zoomedStepRepaintsWhatChanged() {
        TForm1* form = MakeForm();
        OpenWhole(form, TempFile("repaint.bat", Replay(40)));
        form->Playback.GoToStep(12);
        form->SetWindowZoom(2);
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        const std::vector<TImage*> panes{form->Image1, form->Image3, form->Image4};
        std::vector<QImage> before;
        for (TImage* pane : panes)
            before.push_back(PictureOf(*pane).convertToFormat(QImage::Format_RGB32));
        // The regions each pane is asked to paint from now on.
        std::vector<QRegion> painted(panes.size());
        struct TPaints : QObject {
            std::vector<QWidget*> Widgets;
            std::vector<QRegion>* Regions = nullptr;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    for (std::size_t i = 0; i < Widgets.size(); ++i)
                        if (watched == Widgets[i])
                            (*Regions)[i] += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } paints;
        paints.Regions = &painted;
        for (TImage* pane : panes) {
            paints.Widgets.push_back(WidgetOf(*pane));
            WidgetOf(*pane)->installEventFilter(&paints);
        }
        // The exposure's own paints are not the step's.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
        std::fill(painted.begin(), painted.end(), QRegion());
        form->Button1->Click();
        QCOMPARE(StepShown(form), 13);
        std::vector<QRegion> changed(panes.size());
        for (std::size_t i = 0; i < panes.size(); ++i) {
            const QImage after = PictureOf(*panes[i]).convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < after.height(); ++y)
                for (int x = 0; x < after.width(); ++x)
                    if (after.pixel(x, y) != before[i].pixel(x, y))
                        changed[i] += QRect(2 * x, 2 * y, 2, 2);
        }
        QVERIFY(!changed[0].isEmpty());
        const auto covered = [&] {
            for (std::size_t i = 0; i < panes.size(); ++i)
                if (!(changed[i] - painted[i]).isEmpty())
                    return false;
            return true;
        };
        QVERIFY(QTest::qWaitFor(covered, PatienceMs));
    }

    // Space plays and pauses whatever button was clicked last; a button that has the
    // focus from Tab takes Space for itself, as before.
    void spacePlaysAndPauses() {
        TForm1* form = MakeForm();
        OpenWhole(form, TempFile("space.bat", Replay(20)));
        form->Show();
        QMainWindow* window = WindowOf(*form);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // A click on Skip leaves the focus where it was.
        QTest::mouseClick(WidgetOf(*form->Button2), Qt::LeftButton);
        QCOMPARE(StepShown(form), 4);
        QVERIFY(!WidgetOf(*form->Button2)->hasFocus());
        // Space is Auto: it plays to the end.
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(StepShown(form), 20);
        QVERIFY(form->Finished);
        // Tab to a button, and Space presses it.
        form->Playback.GoToStep(3);
        WidgetOf(*form->Button1)->setFocus(Qt::TabFocusReason);
        QVERIFY(WidgetOf(*form->Button1)->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(StepShown(form), 4);
    }

    // A window that becomes active with its buttons on gives none of them the focus, nor
    // does a click after Tab leave it on the one Tab reached: Space is Auto either way.
    void spaceIsAutoUnlessTabFocusedAButton() {
        TForm1* form = MakeForm();
        OpenWhole(form, TempFile("spacestart.bat", Replay(20)));
        QVERIFY(ShowActive(form));
        QMainWindow* window = WindowOf(*form);
        QWidget* step = WidgetOf(*form->Button1);
        QVERIFY(!step->hasFocus());
        QTest::mouseClick(step, Qt::LeftButton);
        QCOMPARE(StepShown(form), 1);
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(StepShown(form), 20);
        // Tab to ▶, then a click on ◀: the keys are the window's again.
        form->Playback.GoToStep(3);
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(step->hasFocus());
        QTest::mouseClick(WidgetOf(*form->Button4), Qt::LeftButton);
        QCOMPARE(StepShown(form), 0);
        QVERIFY(!step->hasFocus());
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(StepShown(form), 20);
        // Back to the window from another: still no button has the focus.
        form->Playback.GoToStep(3);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(QApplication::focusWidget(), nullptr);
        // Tab reaches a button, which keeps the focus across a visit elsewhere.
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(step->hasFocus());
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(step->hasFocus());
        // And across a visit to the menu bar from the keys (Alt, then Escape).
        QTest::keyClick(step, Qt::Key_Alt);
        QVERIFY(QTest::qWaitFor([&] { return !step->hasFocus(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return step->hasFocus(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(StepShown(form), 4);
    }

    // F and a double click on a pane go to full screen and back, as F11 does.
    void fAndDoubleClickToggleFullScreen() {
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("fkey.bat", Replay(5)));
        form->Show();
        QMainWindow* window = WindowOf(*form);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_F);
        QVERIFY(form->FullScreen());
        QTest::keyClick(window, Qt::Key_F);
        QVERIFY(!form->FullScreen());
        QWidget* map = WidgetOf(*form->Image1);
        QTest::mouseDClick(map, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(form->FullScreen());
        QVERIFY(MenuItemOf(*form, "FullScreen1")->Checked());
        QTest::mouseDClick(WidgetOf(*form->Image4), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!form->FullScreen());
        QVERIFY(!MenuItemOf(*form, "FullScreen1")->Checked());
    }

    // The time label's tooltip, while it shows, follows the step shown and the time, as
    // the strip's does: after a step and a jump.
    void timeTooltipFollows() {
        TForm1* form = MakeForm();
        OpenWhole(form, TempFile("timetip.bat", Replay(20)));
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        QWidget* label = WidgetOf(*form->Label1);
        Hover(label, QPoint(4, 4));
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QString("ステップ 0 / 20\nTIME: 0"));
        form->Button1->Click();
        QTRY_COMPARE(QToolTip::text(), QString("ステップ 1 / 20\nTIME: 0"));
        form->Playback.GoToStep(12);
        QTRY_COMPARE(QToolTip::text(), QString("ステップ 12 / 20\nTIME: 2"));
        MenuItemOf(*form, "Last1")->Click();
        QTRY_COMPARE(QToolTip::text(), QString("ステップ 20 / 20\nTIME: 4"));
    }

    // + and − tell the pace they set for a moment over the strip, as a note.
    void paceChangeIsNoted() {
        TForm1* form = MakeForm();
        form->Show();
        QMainWindow* window = WindowOf(*form);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        std::vector<std::string> notes;
        THookScope hooks;
        hooks.CatchMessages([&](const std::string& note) { notes.push_back(note); });
        QTest::keyClick(window, Qt::Key_Minus);
        QTest::keyClick(window, Qt::Key_Minus);
        QTest::keyClick(window, Qt::Key_Plus);
        QCOMPARE(notes, (std::vector<std::string>{"自動再生の速さ: 60 ステップ/秒",
                                                  "自動再生の速さ: 30 ステップ/秒",
                                                  "自動再生の速さ: 60 ステップ/秒"}));
    }

    // A press and a drag on the strip show its tooltip, for the step under the pointer,
    // though none showed before.
    void dragShowsTheTooltip() {
        TForm1* form = MakeForm();
        OpenWhole(form, TempFile("dragtip.bat", Replay(120)));
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        QWidget* strip = WidgetOf(*form->SeekStrip1);
        QVERIFY(!TipWindow() || !TipWindow()->isVisible());
        Press(strip, QEvent::MouseButtonPress, QPointF(ExpectedX(10, 120), 3));
        QVERIFY(TipWindow() && TipWindow()->isVisible());
        QVERIFY(
            TipWindow()->findChild<QLabel*>("HintText")->text().startsWith("ステップ 10 / 120"));
        Press(strip, QEvent::MouseMove, QPointF(ExpectedX(64, 120), 3));
        QCOMPARE(StepShown(form), 64);
        QVERIFY(
            TipWindow()->findChild<QLabel*>("HintText")->text().startsWith("ステップ 64 / 120"));
        Press(strip, QEvent::MouseButtonRelease, QPointF(ExpectedX(64, 120), 3));
    }

    // Every control has a Japanese name and description for a screen reader; the
    // buttons are named by what they do, not by their glyphs.
    void controlsHaveAccessibleNames() {
        TForm1* form = MakeForm();
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        const std::pair<TControl*, QString> buttons[] = {{form->Button1, "進む"},
                                                         {form->Button2, "次の時間へ"},
                                                         {form->Button3, "自動再生"},
                                                         {form->Button4, "最初から"}};
        for (const auto& [button, name] : buttons) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(WidgetOf(*button));
            QVERIFY(face);
            QCOMPARE(face->text(QAccessible::Name), name);
            QVERIFY(!face->text(QAccessible::Description).isEmpty());
        }
        for (TControl* control : std::initializer_list<TControl*>{
                 form->Image1, form->Label1, form->Image2, form->Label2, form->Image3, form->Label3,
                 form->Image4, form->SeekStrip1}) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(WidgetOf(*control));
            QVERIFY2(face, control->Name.c_str());
            const QString name = face->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty() && name.toStdString() != control->Name, control->Name.c_str());
            QVERIFY2(!face->text(QAccessible::Description).isEmpty(), control->Name.c_str());
        }
    }

    // Each pane reads, through the accessibility interfaces, as copy-as-text gives its
    // rows, at several steps of the demo.
    void panesReadAsCopyAsText() {
        TForm1* form = MakeForm();
        OpenWhole(form, TLM_SOURCE_DIR "/examples/demo.bat");
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        const std::pair<TImage*, TPaneGeometry> panes[] = {
            {form->Image1, MapPane}, {form->Image3, SidePane}, {form->Image4, MessagePane}};
        for (int step : {0, 3, 10, 25}) {
            form->Playback.GoToStep(step);
            const QStringList lines =
                QString::fromStdString(form->Sharing.ScreenText()).split('\n');
            const TTextScreen screen = form->Sharing.TextScreen();
            for (const auto& [pane, geometry] : panes) {
                // The pane's columns of each row of the copied text, its blanks at the
                // end dropped.
                QStringList rows;
                const int last = std::min(80, geometry.Column + geometry.Columns - 1);
                for (int row = geometry.Row; row < geometry.Row + geometry.Rows; ++row) {
                    const QList<uint> codes = lines.value(row - 1).toUcs4();
                    QString cut;
                    int column = 1, at = 0;
                    while (column <= last && at < codes.size()) {
                        const int width =
                            screen.At(row, column).Kind == TScreenColumn::First ? 2 : 1;
                        if (column >= geometry.Column)
                            cut +=
                                QString::fromUcs4(reinterpret_cast<const char32_t*>(&codes[at]), 1);
                        column += width;
                        ++at;
                    }
                    while (cut.endsWith(' '))
                        cut.chop(1);
                    rows << cut;
                }
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(WidgetOf(*pane));
                QVERIFY(face && face->textInterface());
                QAccessibleTextInterface* text = face->textInterface();
                QCOMPARE(text->text(0, text->characterCount()), rows.join('\n'));
            }
        }
    }

    // The time label's accessible name follows its caption, so a screen reader reads
    // the time shown.
    void timeLabelNameFollowsTheCaption() {
        TForm1* form = MakeForm();
        OpenWhole(form, TempFile("a11y.bat", Replay(20)));
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(WidgetOf(*form->Label1));
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), QString("時間 TIME: 0"));
        form->Playback.GoToStep(12);
        QTRY_COMPARE(face->text(QAccessible::Name), QString("時間 TIME: 2"));
        form->Playback.GoToStep(16);
        QTRY_COMPARE(face->text(QAccessible::Name), QString("時間 TIME: 3"));
    }

    // While the steps are still being counted, the part a jump does not reach at once is
    // lighter, and shrinks to nothing as the work goes on.
    void unreachedPartWhileCounting() {
        TForm1* form = MakeForm();
        TSteps& steps = form->Playback.Steps();
        // Counted but none played: every step after the opening is still out of reach.
        TStepsProbe::Hold(steps, true);
        TStepsProbe::HoldPlay(steps, true);
        OpenFile(form, TempFile("counting.bat", Replay(20000)));
        TStepsProbe::Hold(steps, false);
        QTRY_VERIFY_WITH_TIMEOUT(steps.IndexReady(), 30000);
        QVERIFY(steps.Reachable() < steps.Last());
        QVERIFY(ExpectedX(std::max(steps.Reachable(), 0), steps.Last()) + 2 < StripWidth);
        QTRY_COMPARE_WITH_TIMEOUT(StripPicture(form).pixel(StripWidth - 1, 3), Rgb(StripUnreached),
                                  30000);
        TStepsProbe::HoldPlay(steps, false);
        QTRY_VERIFY_WITH_TIMEOUT(TStepsProbe::Complete(steps), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const std::vector<QRgb> track =
                    ColorsIn(StripPicture(form), QRect(0, 2, StripWidth, 4));
                return std::find(track.begin(), track.end(), Rgb(StripUnreached)) == track.end();
            }(),
            30000);
    }

    // While a jump waits for steps not played yet, the strip marks its target in a colour
    // of its own; once it lands the mark is gone and the strip shows the step as ever.
    void waitingJumpMarksItsTarget() {
        TForm1* form = MakeForm();
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        TSteps& steps = form->Playback.Steps();
        TStepsProbe::HoldPlay(steps, true);
        OpenFile(form, TempFile("target.bat", Replay(20000)));
        QTRY_VERIFY_WITH_TIMEOUT(steps.IndexReady(), 30000);
        const int last = steps.Last(), target = last * 3 / 4;
        QVERIFY(steps.Reachable() < target);
        auto targetColumns = [form] {
            std::vector<int> columns;
            const QImage strip = StripPicture(form);
            for (int x = 0; x < StripWidth; ++x)
                if (strip.pixel(x, 0) == Rgb(StripTarget) && strip.pixel(x, 7) == Rgb(StripTarget))
                    columns.push_back(x);
            return columns;
        };
        QVERIFY(targetColumns().empty());
        auto note = [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == "Note")
                    return qobject_cast<QLabel*>(widget);
            return static_cast<QLabel*>(nullptr);
        };
        std::vector<int> during;
        QString line;
        QTimer::singleShot(0, [&] {
            during = targetColumns();
            // The line is put up as the wait looks at the count, after this event.
            QTRY_VERIFY_WITH_TIMEOUT(note() && note()->isVisible(), 30000);
            line = note()->text();
            TStepsProbe::HoldPlay(steps, false);
        });
        form->Playback.GoToStep(target); // waits, handling the timer's event
        TStepsProbe::HoldPlay(steps, false);
        QCOMPARE(during, Around(ExpectedX(target, last)));
        // Played none yet: only the opening reached of all the steps counted.
        QCOMPARE(line, QString("ステップを数えています… 0 %"));
        QVERIFY(!note()->isVisible());
        QCOMPARE(form->Playback.Position().Step, target);
        QVERIFY(targetColumns().empty());
        QCOMPARE(MarkColumns(StripPicture(form)), Around(ExpectedX(target, last)));
    }

    // The tooltip names the step under the pointer, its time and Auto's pace, with a
    // picture of that step's three panes at half size; it follows the pointer.
    void hoverShowsTheStep() {
        TForm1* form = MakeForm();
        OpenWhole(form, TempFile("hover.bat", Replay(120)));
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        QWidget* strip = WidgetOf(*form->SeekStrip1);
        MenuItemOf(*form, "Pace10")->Click();
        for (int step : {0, 37, 120, 64}) {
            const int x = ExpectedX(step, 120);
            Hover(strip, QPoint(x, 3));
            QWidget* tip = TipWindow();
            QVERIFY(tip && tip->isVisible());
            const QString text = tip->findChild<QLabel*>("HintText")->text();
            const QString time = QString("TIME: %1").arg(step / 5);
            QCOMPARE(text, QString("ステップ %1 / 120\n%2\n自動再生の速さ: 10 ステップ/秒")
                               .arg(step)
                               .arg(time));
            const QPixmap shown = tip->findChild<QLabel*>("HintPicture")->pixmap();
            QCOMPARE(shown.toImage().convertToFormat(QImage::Format_RGB32),
                     TipPictureOf(form, step));
        }
        // It follows the pointer while it shows.
        Press(strip, QEvent::MouseMove, QPointF(ExpectedX(10, 120), 3), false);
        QVERIFY(
            TipWindow()->findChild<QLabel*>("HintText")->text().startsWith("ステップ 10 / 120"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(strip, &leave);
        QVERIFY(!TipWindow()->isVisible());
    }

    // At ×2 the strip's tooltip, its picture, the error box and the Go to dialog are at
    // ×2 as the window is: fonts twice as large, each pixel of the picture a block of 2 × 2.
    void tooltipsAndDialogsFollowTheZoom() {
        TForm1* form = MakeForm();
        OpenWhole(form, TempFile("zoomtip.bat", Replay(120)));
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        QWidget* strip = WidgetOf(*form->SeekStrip1);
        const auto hover = [&](int step) {
            Hover(strip, QPoint(ExpectedX(step, 120) * form->Factor(), 3 * form->Factor()));
            return TipWindow();
        };
        const QFont tipAtOne = hover(37)->findChild<QLabel*>("HintText")->font();
        const auto boxFont = [&] {
            THookScope realBox;
            realBox.CatchErrors(nullptr);
            QFont font;
            const bool seen =
                WithModal<QMessageBox>([&] { OpenFile(form, TempDir() + "/no such replay.bat"); },
                                       [&](QMessageBox* box) { font = box->font(); });
            return seen ? font : QFont();
        };
        const QFont boxAtOne = boxFont();
        form->SetWindowZoom(2);
        QWidget* tip = hover(37);
        QVERIFY(tip && tip->isVisible());
        const QFont tipAtTwo = tip->findChild<QLabel*>("HintText")->font();
        QVERIFY(tipAtOne.pointSizeF() > 0);
        QCOMPARE(tipAtTwo.pointSizeF(), 2 * tipAtOne.pointSizeF());
        const QImage picture = tip->findChild<QLabel*>("HintPicture")
                                   ->pixmap()
                                   .toImage()
                                   .convertToFormat(QImage::Format_RGB32);
        const QImage atOne = TipPictureOf(form, 37);
        QCOMPARE(picture.size(), atOne.size() * 2);
        QCOMPARE(picture,
                 atOne.scaled(atOne.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        const QFont boxAtTwo = boxFont();
        QVERIFY(boxAtOne.pointSizeF() > 0);
        QCOMPARE(boxAtTwo.pointSizeF(), 2 * boxAtOne.pointSizeF());
        // Back at ×1, so are they.
        form->SetWindowZoom(1);
        QCOMPARE(hover(37)->findChild<QLabel*>("HintText")->font().pointSizeF(),
                 tipAtOne.pointSizeF());
        QCOMPARE(boxFont().pointSizeF(), boxAtOne.pointSizeF());
    }

    // While the steps are being counted the tooltip has no picture of a step not reached
    // yet, and says why; it says more by itself as the work goes on, the pointer
    // resting: the step once they are counted, its picture once it is reached.
    void hoverWhileCounting() {
        TForm1* form = MakeForm();
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        MenuItemOf(*form, "Pace10")->Click();
        TSteps& steps = form->Playback.Steps();
        TStepsProbe::Hold(steps, true);
        TStepsProbe::HoldPlay(steps, true);
        OpenFile(form, TempFile("held.bat", Replay(120)));
        QWidget* strip = WidgetOf(*form->SeekStrip1);
        Hover(strip, QPoint(ExpectedX(64, 120), 3));
        QWidget* tip = TipWindow();
        QVERIFY(tip && tip->isVisible());
        auto* text = tip->findChild<QLabel*>("HintText");
        auto* picture = tip->findChild<QLabel*>("HintPicture");
        const QString pace = "自動再生の速さ: 10 ステップ/秒";
        QCOMPARE(text->text(), "ステップを数えています…\n" + pace);
        QVERIFY(picture->isHidden());
        TStepsProbe::Hold(steps, false);
        QTRY_COMPARE_WITH_TIMEOUT(
            text->text(), "ステップ 64 / 120\nTIME: 12\n(画面はステップを数え終えてから)\n" + pace,
            30000);
        QVERIFY(picture->isHidden());
        QVERIFY(!TStepsProbe::Complete(steps));
        TStepsProbe::HoldPlay(steps, false);
        QTRY_VERIFY_WITH_TIMEOUT(!picture->isHidden(), 30000);
        QVERIFY(tip->isVisible());
        QCOMPARE(text->text(), "ステップ 64 / 120\nTIME: 12\n" + pace);
        QTRY_VERIFY_WITH_TIMEOUT(TStepsProbe::Complete(steps), 30000);
        QCOMPARE(picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                 TipPictureOf(form, 64));
    }

    // Hidden (View > the strip, B), the window is the original's pixel for pixel: what it
    // shows under the menu bar is the client area alone, its strip rows the form's
    // ground. Shown, only the strip's rectangle differs.
    void hiddenStripIsTheOriginalWindow() {
        TForm1* form = MakeForm();
        // Every step reached first: the strip's lighter part would shrink between two
        // pictures of it.
        OpenWhole(form, TempFile("hidden.bat", Replay(30)));
        form->Button1->Click();
        QVERIFY(ShowActive(form));
        QVERIFY(form->Strip.Shown());
        const QImage original =
            ClientOf(*form)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(AllPixels(original, QRect(0, StripTop, 650, StripHeight), Rgb(clBtnFace)));
        const QImage shown = StageOf(*form)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), original.size());
        const QRect strip(StripLeft, StripTop, StripWidth, StripHeight);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (!strip.contains(x, y) && shown.pixel(x, y) != original.pixel(x, y))
                    QFAIL(
                        qPrintable(QString("pixel %1,%2 differs outside the strip").arg(x).arg(y)));
        QCOMPARE(shown.copy(strip), StripPicture(form));
        QTest::keyClick(WindowOf(*form), Qt::Key_B);
        QVERIFY(!form->Strip.Shown());
        QVERIFY(!MenuItemOf(*form, "SeekBar1")->Checked());
        QCOMPARE(StageOf(*form)->grab().toImage().convertToFormat(QImage::Format_RGB32), original);
        // Pictures are the client area either way.
        QCOMPARE(ClientPictureOf(*form).convertToFormat(QImage::Format_RGB32), original);
        MenuItemOf(*form, "SeekBar1")->Click();
        QVERIFY(form->Strip.Shown());
    }

    // Seen as the window shows it, whatever draws the strip: hidden, the eight rows under
    // the message pane are the form's ground from edge to edge, and every other pixel
    // under the menu bar is as it was with the strip shown; at ×1 and at ×2.
    void hiddenStripLeavesTheGround_data() {
        QTest::addColumn<int>("zoom");
        QTest::newRow("x1") << 1;
        QTest::newRow("x2") << 2;
    }
    void hiddenStripLeavesTheGround() {
        QFETCH(int, zoom);
        TForm1* form = MakeForm();
        OpenWhole(form, TempFile("ground.bat", Replay(30)));
        form->Playback.GoToStep(12);
        form->SetWindowZoom(zoom);
        form->Show();
        QMainWindow* window = WindowOf(*form);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // What the window shows under its menu bar.
        auto seen = [window] {
            return window->grab()
                .toImage()
                .convertToFormat(QImage::Format_RGB32)
                .copy(window->centralWidget()->geometry());
        };
        QVERIFY(MenuItemOf(*form, "SeekBar1")->Checked());
        const QImage shown = seen();
        QCOMPARE(shown.size(), QSize(650, 393) * zoom);
        const QRect rows(0, 385 * zoom, 650 * zoom, 8 * zoom);
        // The strip is there to be hidden: its rows are not the ground alone.
        QVERIFY(!AllPixels(shown, rows, Rgb(clBtnFace)));
        QTest::keyClick(window, Qt::Key_B);
        QVERIFY(!MenuItemOf(*form, "SeekBar1")->Checked());
        const QImage hidden = seen();
        QCOMPARE(hidden.size(), shown.size());
        QVERIFY(AllPixels(hidden, rows, Rgb(clBtnFace)));
        for (int y = 0; y < hidden.height(); ++y)
            if (y < rows.top() || y > rows.bottom())
                for (int x = 0; x < hidden.width(); ++x)
                    if (hidden.pixel(x, y) != shown.pixel(x, y))
                        QFAIL(qPrintable(QString("pixel %1,%2 differs").arg(x).arg(y)));
    }

    // At ×2 every pixel of the panes is a 2 × 2 block of the ×1 pixel, every control lies
    // at twice its place, pictures still show ×1, and the mouse works the same.
    void zoomDoublesThePixels() {
        TForm1* form = MakeForm();
        OpenWhole(form, TempFile("zoom.bat", Replay(40)));
        form->Playback.GoToStep(12);
        QVERIFY(ShowActive(form));
        const QImage atOne =
            ClientOf(*form)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage stripAtOne = StripPicture(form);
        std::vector<QRect> places;
        const std::vector<TControl*> controls{form->Image1,  form->Image2,  form->Image3,
                                              form->Image4,  form->Button1, form->Button2,
                                              form->Button3, form->Button4, form->SeekStrip1};
        for (TControl* control : controls)
            places.push_back(WidgetOf(*control)->geometry());
        QTest::keyClick(WindowOf(*form), Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(form->Zoom(), 2);
        QVERIFY(MenuItemOf(*form, "Zoom2")->Checked());
        QCOMPARE(ClientOf(*form)->size(), QSize(1300, 786));
        for (std::size_t i = 0; i < controls.size(); ++i)
            QCOMPARE(WidgetOf(*controls[i])->geometry(),
                     QRect(places[i].topLeft() * 2, places[i].size() * 2));
        for (const TImage* pane : {form->Image1, form->Image2, form->Image3, form->Image4})
            QCOMPARE(WidgetOf(*pane)->grab().toImage().convertToFormat(QImage::Format_RGB32),
                     Blocks(PictureOf(*pane), 2));
        QCOMPARE(StripPicture(form), Blocks(stripAtOne, 2));
        // The labels are drawn in a font twice the size, not as blocks.
        QVERIFY(WidgetOf(*form->Label1)->height() > 16);
        QCOMPARE(WidgetOf(*form->Label1)->pos(), QPoint(16, 656));
        // Pictures show the client area at ×1, exactly as before.
        QCOMPARE(ClientPictureOf(*form).convertToFormat(QImage::Format_RGB32), atOne);
        QCOMPARE(ClientOf(*form)->size(), QSize(1300, 786));
        // A click on Step's place at ×2 presses it; the strip takes clicks at its ×2 place.
        QTest::mouseClick(WidgetOf(*form->Button1), Qt::LeftButton, {}, QPoint(40, 40));
        QCOMPARE(StepShown(form), 13);
        QTest::mouseClick(WidgetOf(*form->SeekStrip1), Qt::LeftButton, {},
                          QPoint(2 * ExpectedX(30, 40), 8));
        QCOMPARE(StepShown(form), 30);
        // Back to ×1: the window as it was.
        form->Playback.GoToStep(12);
        MenuItemOf(*form, "Zoom1")->Click();
        QCOMPARE(form->Zoom(), 1);
        QCOMPARE(ClientOf(*form)->grab().toImage().convertToFormat(QImage::Format_RGB32), atOne);
        for (std::size_t i = 0; i < controls.size(); ++i)
            QCOMPARE(WidgetOf(*controls[i])->geometry(), places[i]);
    }

    // Each factor keeps the panes' pixels whole.
    void everyZoom() {
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("zooms.bat", Replay(5)));
        form->Button1->Click();
        for (int factor = 1; factor <= TForm::MaxZoom; ++factor) {
            form->SetWindowZoom(factor);
            QCOMPARE(form->Factor(), factor);
            QCOMPARE(
                WidgetOf(*form->Image4)->grab().toImage().convertToFormat(QImage::Format_RGB32),
                Blocks(PictureOf(*form->Image4), factor));
            QCOMPARE(ClientPictureOf(*form).size(), QSize(650, 393));
        }
        form->SetWindowZoom(9);
        QCOMPARE(form->Zoom(), TForm::MaxZoom);
    }

    // Full screen: the client area at the largest whole factor that fits the screen,
    // centred on black, no menu bar; Escape (or F11) returns to the window as it was.
    void fullScreen() {
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("full.bat", Replay(5)));
        QVERIFY(ShowActive(form));
        QMainWindow* window = WindowOf(*form);
        const QSize windowSize = window->size();
        const QSize screen = window->screen()->geometry().size();
        const int factor = std::max(1, std::min(screen.width() / 650, screen.height() / 393));
        QTest::keyClick(window, Qt::Key_F11);
        QVERIFY(form->FullScreen());
        QVERIFY(MenuItemOf(*form, "FullScreen1")->Checked());
        QCOMPARE(form->Factor(), factor);
        QVERIFY(window->menuBar()->isHidden());
        QTRY_COMPARE(StageOf(*form)->size(), screen);
        const QPoint corner((screen.width() - 650 * factor) / 2,
                            (screen.height() - 393 * factor) / 2);
        QTRY_COMPARE(ClientOf(*form)->pos(), corner);
        QCOMPARE(WidgetOf(*form->SeekStrip1)->pos(), corner + QPoint(8, 385) * factor);
        const QImage stage = StageOf(*form)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (corner.x() > 0)
            QVERIFY(AllPixels(stage, QRect(0, 0, corner.x(), screen.height()), qRgb(0, 0, 0)));
        if (corner.y() > 0)
            QVERIFY(AllPixels(stage, QRect(0, 0, screen.width(), corner.y()), qRgb(0, 0, 0)));
        // The keys still work without the menu bar.
        QTest::keyClick(window, Qt::Key_Right);
        QCOMPARE(StepShown(form), 1);
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!form->FullScreen());
        QVERIFY(!MenuItemOf(*form, "FullScreen1")->Checked());
        QVERIFY(!window->menuBar()->isHidden());
        QCOMPARE(ClientOf(*form)->pos(), QPoint(0, 0));
        QTRY_COMPARE(window->size(), windowSize);
        QCOMPARE(window->minimumSize(), windowSize);
        QCOMPARE(window->maximumSize(), windowSize);
        // Escape in the window does nothing of the kind.
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!form->FullScreen());
    }

    // The menus after File hold every command of the context menu, each with a mnemonic,
    // and the list of keys holds them all; the buttons' entries say how they look.
    void menusHoldEveryCommand() {
        TForm1* form = MakeForm();
        std::vector<const TMenuItem*> inBar;
        std::function<void(const TMenuItem*)> collect = [&](const TMenuItem* item) {
            inBar.push_back(item);
            for (int i = 0; i < item->Count(); ++i)
                collect(item->Item(i));
        };
        QCOMPARE(form->MainMenu1->Item(0), form->File1);
        QStringList headers;
        for (int i = 1; i < form->MainMenu1->Count(); ++i) {
            headers << QString::fromStdString(form->MainMenu1->Item(i)->Caption());
            collect(form->MainMenu1->Item(i));
        }
        QCOMPARE(headers,
                 (QStringList{"再生(&P)", "移動(&G)", "表示(&V)", "共有(&S)", "ヘルプ(&H)"}));
        const TPopupMenu* context = ComponentOf<TPopupMenu>(*form, "PopupMenu1");
        // The context menu holds every command: the File menu's too.
        std::function<void(const TMenuItem*)> check = [&](const TMenuItem* item) {
            if (item->Caption() == "-" || item == form->R1 || item == form->Exit1)
                return;
            QVERIFY2(std::find(inBar.begin(), inBar.end(), item) != inBar.end(),
                     item->Name.c_str());
            for (int i = 0; i < item->Count(); ++i)
                check(item->Item(i));
        };
        for (int i = 0; i < context->Count(); ++i)
            check(context->Item(i));
        // Within each menu, each access key chooses one entry.
        auto mnemonic = [](const std::string& caption) {
            const std::size_t amp = caption.find('&');
            return amp == std::string::npos || amp + 1 >= caption.size()
                       ? QChar()
                       : QChar(caption[amp + 1]).toUpper();
        };
        auto unique = [&](const std::string& menu, const std::vector<const TMenuItem*>& items) {
            std::set<QChar> seen;
            for (const TMenuItem* item : items) {
                const QChar key = mnemonic(item->Caption());
                if (key.isNull())
                    continue;
                QVERIFY2(seen.insert(key).second, (menu + ": " + item->Caption()).c_str());
            }
        };
        std::vector<const TMenuItem*> contextItems;
        for (int i = 0; i < context->Count(); ++i)
            contextItems.push_back(context->Item(i));
        unique("context menu", contextItems);
        std::vector<const TMenuItem*> headerItems;
        for (int i = 0; i < form->MainMenu1->Count(); ++i)
            headerItems.push_back(form->MainMenu1->Item(i));
        unique("menu bar", headerItems);
        for (const TMenuItem* item : inBar)
            if (item->Count() > 0) {
                std::vector<const TMenuItem*> items;
                for (int i = 0; i < item->Count(); ++i)
                    items.push_back(item->Item(i));
                unique(item->Caption(), items);
            }
        // No key chooses two commands.
        std::vector<std::string> allKeys;
        for (const TMenuItem* item : inBar)
            for (const std::string& key : item->ShortCutTexts())
                allKeys.push_back(key);
        for (const TMenuItem* item : {form->R1, form->Exit1})
            for (const std::string& key : item->ShortCutTexts())
                allKeys.push_back(key);
        std::sort(allKeys.begin(), allKeys.end());
        QVERIFY(std::adjacent_find(allKeys.begin(), allKeys.end()) == allKeys.end());
        const std::string keys = form->KeyList();
        for (const TMenuItem* item : inBar) {
            if (item->Caption() == "-")
                continue;
            // The positions are one row of the list, "0 … 9", and their keys are digits.
            if (item->Name.rfind("Percent", 0) == 0)
                continue;
            QVERIFY2(item->Caption().find('&') != std::string::npos, item->Name.c_str());
            for (const std::string& key : item->ShortCutTexts())
                QVERIFY2(keys.find(key) != std::string::npos, key.c_str());
        }
        // One row a command: its name, its keys, and for a button how it looks.
        QStringList rows = QString::fromStdString(keys).split('\n', Qt::SkipEmptyParts);
        const std::vector<std::string> stepKeys = MenuItemOf(*form, "Step1")->ShortCutTexts();
        QCOMPARE(stepKeys.size(), std::size_t(2));
        QCOMPARE(rows.first(), QString::fromStdString("進む ▼\t" + stepKeys[0] + ", " +
                                                      stepKeys[1] + "\t▶ のボタン"));
        for (const QString& row : rows)
            QVERIFY2(row.count('\t') == 1 || row.count('\t') == 2, qPrintable(row));
        QVERIFY(rows.contains("最初から ▲\tR, F5\t◀ のボタン"));
        QVERIFY(rows.contains("シークバー\tB"));
        QVERIFY(rows.contains("全画面\tF11, F"));
        QVERIFY(rows.contains("×1\tCtrl+1"));
        QVERIFY(rows.contains("自動再生を速く\t+"));
        // What no entry holds has its row as well: the wheel, and the key out of full
        // screen, named as the window knows it.
        QVERIFY(rows.contains("1 ステップ進む / 戻る\tホイール (シークバーかペインの上で: "
                              "手前へ回すと進む, 奥へ回すと戻る)"));
        QVERIFY(rows.contains("全画面から戻る\t" +
                              QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText)));
        // The tooltips say how the buttons look, and by what caption.
        for (const auto& [button, look] : std::vector<std::pair<TButton*, QString>>{
                 {form->Button1, "▶"}, {form->Button2, "‖"}, {form->Button4, "◀"}}) {
            const QString tip = WidgetOf(*button)->toolTip();
            QVERIFY2(tip.startsWith(look), qPrintable(tip));
            QVERIFY2(tip.contains(QString::fromStdString(button->Caption())), qPrintable(tip));
        }
    }

    // F1 shows the keys as a table: one row a command, its name, its keys and the look of
    // its button in columns of their own.
    void keysAsATable() {
        TForm1* form = MakeForm();
        QVERIFY(ShowActive(form));
        QString text;
        Qt::TextFormat format = Qt::PlainText;
        QVERIFY(WithModal<QMessageBox>([&] { QTest::keyClick(WindowOf(*form), Qt::Key_F1); },
                                       [&](QMessageBox* box) {
                                           text = box->text();
                                           format = box->textFormat();
                                       }));
        QCOMPARE(format, Qt::RichText);
        const int rows = int(QString::fromStdString(form->KeyList()).count('\n'));
        QCOMPARE(int(text.count("<tr>")), rows);
        QVERIFY(text.startsWith("<table"));
        QVERIFY(text.contains("<td style=\"white-space: pre\">進む ▼</td>"));
        QVERIFY(text.contains("▶ のボタン"));
    }

    // The pace chosen shows in Auto's entry, the pace menu and the strip's tooltip.
    void paceShows() {
        TForm1* form = MakeForm();
        QCOMPARE(MenuItemOf(*form, "Auto1")->Caption(), std::string("自動再生 ■ [最速](&A)"));
        QVERIFY(MenuItemOf(*form, "PaceMax")->Checked());
        MenuItemOf(*form, "Slower1")->Click();
        QCOMPARE(form->Playback.PaceRate(), 60);
        QCOMPARE(MenuItemOf(*form, "Auto1")->Caption(),
                 std::string("自動再生 ■ [60 ステップ/秒](&A)"));
        QVERIFY(MenuItemOf(*form, "Pace60")->Checked());
        QVERIFY(!MenuItemOf(*form, "PaceMax")->Checked());
        MenuItemOf(*form, "Pace2")->Click();
        QCOMPARE(form->Playback.PaceRate(), 2);
        QVERIFY(MenuItemOf(*form, "Pace2")->Checked());
        QVERIFY(!MenuItemOf(*form, "Pace60")->Checked());
        QVERIFY(form->SeekStrip1->OnHintAt({0, 0}).Text.find("2 ステップ/秒") != std::string::npos);
    }

    // A playback entry is off while its button is, so keys, entries and buttons agree.
    void entriesFollowTheButtons() {
        TForm1* form = MakeForm();
        for (const char* name : {"Step1", "Skip1", "Auto1", "Restart1"})
            QVERIFY2(!MenuItemOf(*form, name)->Enabled(), name);
        OpenFile(form, TempFile("entries.bat", Replay(3)));
        for (const char* name : {"Step1", "Skip1", "Auto1", "Restart1"})
            QVERIFY2(MenuItemOf(*form, name)->Enabled(), name);
        form->Playback.GoToLast();
        form->Button1->Click();
        for (const char* name : {"Step1", "Skip1", "Auto1"})
            QVERIFY2(!MenuItemOf(*form, name)->Enabled(), name);
        QVERIFY(MenuItemOf(*form, "Restart1")->Enabled());
    }

    // The file dialog writes its sizes and dates in the program's language.
    void fileDialogInJapanese() {
        const std::string folder = TempDir() + "/listed";
        QDir().mkpath(QString::fromStdString(folder));
        const std::string path = folder + "/listed.bat";
        WriteFile(path, std::string(5000, 'x'));
        const QDateTime when(QDate(2021, 3, 4), QTime(5, 6));
        utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
        QCOMPARE(::utime(path.c_str(), &times), 0);
        TForm1* form = MakeForm();
        form->OpenDialog1->InitialDir = folder;
        form->Show();
        QString size, date;
        QVERIFY(WithModal<QFileDialog>(
            [&] { form->R1->Click(); },
            [&](QFileDialog* dialog) {
                auto* list = dialog->findChild<QTreeView*>("treeView");
                QVERIFY(list);
                QTRY_VERIFY(list->model()->rowCount(list->rootIndex()) > 0);
                const QModelIndex name = list->model()->index(0, 0, list->rootIndex());
                QCOMPARE(name.data().toString(), QString("listed.bat"));
                size = name.siblingAtColumn(1).data().toString();
                date = name.siblingAtColumn(3).data().toString();
            }));
        const QLocale japanese(QLocale::Japanese, QLocale::Japan);
        QCOMPARE(size, japanese.formattedDataSize(5000));
        QCOMPARE(date, japanese.toString(when, QLocale::ShortFormat));
        QVERIFY2(date.startsWith("2021/03/04"), qPrintable(date));
    }

    // After a replay opened from the command line or by a drop, the open dialog starts in
    // its folder, unless the settings name one.
    void openDialogStartsWhereTheReplayLies() {
        const QString old = QDir::currentPath();
        const QString bare = QString::fromStdString(TempDir()) + "/nosettings";
        QDir().mkpath(bare);
        QDir::setCurrent(bare);
        const std::string folder = TempDir() + "/replays";
        QDir().mkpath(QString::fromStdString(folder));
        const std::string path = folder + "/given.bat";
        WriteFile(path, Replay(3));
        TForm1* form = MakeForm();
        QCOMPARE(form->OpenDialog1->InitialDir, std::string());
        form->OpenFile(path);
        QCOMPARE(form->OpenDialog1->InitialDir, folder);
        // Named relative to the current folder, it is that folder's.
        QDir::setCurrent(QString::fromStdString(folder));
        form = MakeForm();
        form->OpenFile("given.bat");
        QCOMPARE(form->OpenDialog1->InitialDir, folder);
        // A BaseDir= wins.
        const QString settings = QString::fromStdString(TempDir()) + "/withsettings";
        QDir().mkpath(settings);
        WriteFile(settings.toStdString() + "/tlm.ini", "BaseDir=/somewhere\n");
        QDir::setCurrent(settings);
        form = MakeForm();
        form->OpenFile(path);
        QCOMPARE(form->OpenDialog1->InitialDir, std::string("/somewhere"));
        QDir::setCurrent(old);
    }
};

QTEST_MAIN(ViewTest)
#include "test_view.moc"
