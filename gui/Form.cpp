#include "gui/Controls.h"

#include "base/Trace.h"
#include "gui/Application.h"
#include "gui/Fonts.h"
#include "gui/Hooks.h"
#include "gui/QtAccess.h"
#include "gui/QtText.h"
#include "gui/Zoomed.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <optional>

// The stage: black where the client area does not cover it, and where the client area
// is placed again whenever it changes size.
class TForm::StageEvents : public QWidget {
  public:
    explicit StageEvents(TForm& form) : Form(form) {
        setObjectName("Stage");
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::black);
    }
    void resizeEvent(QResizeEvent*) override { Form.PlaceClient(); }

  private:
    TForm& Form;
};

// Watches the frame for its close, which the window manager may ask for as well as Close().
class TForm::FrameEvents : public QObject {
  public:
    explicit FrameEvents(TForm& form) : QObject(form.Frame), Form(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == Form.Frame && event->type() == QEvent::Close && Form.OnClose)
            RunGuarded(Form.OnClose);
        return false;
    }

  private:
    TForm& Form;
};

TForm::TForm()
    : Frame(new QMainWindow), Stage(new StageEvents(*this)), ClientArea(new QWidget(Stage)),
      LeaveFullScreen(new QAction(Frame)),
      Note(new QLabel(Frame, Qt::ToolTip | Qt::WindowDoesNotAcceptFocus)),
      NoteTimer(new QTimer(Note)), RestoreTimer(new QTimer(Frame)) {
    Frame->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    Frame->setCentralWidget(Stage);
    Frame->installEventFilter(new FrameEvents(*this));
    ClientArea->setAutoFillBackground(true);
    Frame->layout()->setSizeConstraint(QLayout::SetFixedSize);
    LeaveFullScreen->setShortcut(QKeySequence(Qt::Key_Escape));
    LeaveFullScreen->setShortcutContext(Qt::WindowShortcut);
    LeaveFullScreen->setEnabled(false);
    Frame->addAction(LeaveFullScreen);
    // Nothing tells when a window manager has framed the window anew, nor when it has
    // done placing it: looked at a few times a display frame, for 500 looks at most.
    RestoreTimer->setInterval(10);
    QObject::connect(RestoreTimer, &QTimer::timeout, [this] {
        if (++RestoreTicks > 500)
            RestoreTimer->stop();
        else
            RestoreFrame();
    });
    Note->setObjectName("Note");
    Note->setForegroundRole(QPalette::ToolTipText);
    Note->setBackgroundRole(QPalette::ToolTipBase);
    Note->setAutoFillBackground(true);
    Note->setFrameStyle(QFrame::Box | QFrame::Plain);
    Note->setAttribute(Qt::WA_ShowWithoutActivating);
    NoteTimer->setSingleShot(true);
    QObject::connect(NoteTimer, &QTimer::timeout, Note, &QWidget::hide);
    QObject::connect(LeaveFullScreen, &QAction::triggered, [this] {
        RunGuarded([this] {
            SetFullScreen(false);
            if (OnFullScreenEnded)
                OnFullScreenEnded();
        });
    });
}

TForm::~TForm() {
    Components.clear();
    delete Frame;
}

void TForm::SetCaption(const std::string& utf8) { Frame->setWindowTitle(Q(utf8)); }

std::string TForm::Caption() const { return Frame->windowTitle().toStdString(); }

void TForm::SetBounds(int left, int top, int outerWidth, int outerHeight) {
    // The frame the window system adds is unknown until shown; this asks for the outer
    // size on the usual frame of 4 pixels a side and a 19-pixel title bar.
    const int menu = Frame->menuBar()->sizeHint().height();
    SetClientSize(outerWidth - 8, outerHeight - 8 - 19 - menu);
    // Sized first, then moved: a window moved before it has its size is placed by its
    // client area, one moved after by its outer frame.
    Frame->adjustSize();
    Frame->move(left, top);
}

void TForm::SetClientSize(int width, int height) {
    ClientWidth = width;
    ClientHeight = height;
    ClientArea->setFixedSize(width * ShownFactor, height * ShownFactor);
    if (!Full)
        Stage->setFixedSize(ClientArea->size());
}

void TForm::SetColor(TColor color) {
    QPalette palette = ClientArea->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    ClientArea->setPalette(palette);
}

void TForm::SetFontHeight(const std::string& name, int pixels) {
    FontName = name;
    FontPixels = pixels;
    ClientArea->setFont(ResolveFont(name, pixels * ShownFactor));
}

void TForm::SetMenu(TMainMenu* menu) {
    Frame->menuBar()->setNativeMenuBar(false);
    if (menu)
        menu->Given = true;
}

void TForm::SetTabOrder(const std::vector<TControl*>& controls) {
    for (std::size_t i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(WidgetOf(*controls[i - 1]), WidgetOf(*controls[i]));
}

void TForm::ShowPending() const {
    for (const std::unique_ptr<TComponent>& component : Components)
        if (const auto* control = dynamic_cast<const TControl*>(component.get()))
            control->ShowPending();
}

void TForm::Show() {
    ShowPending();
    Frame->show();
    if (QWindow* window = Frame->windowHandle(); window && !ScreenWatched) {
        ScreenWatched = true;
        QObject::connect(window, &QWindow::screenChanged, Frame, [this] {
            if (OnScreenChanged)
                RunGuarded(OnScreenChanged);
        });
    }
    if (OnScreenChanged)
        RunGuarded(OnScreenChanged);
}

void TForm::Close() {
    Note->hide();
    Frame->close();
}

bool TForm::Visible() const { return Frame->isVisible(); }

void TForm::PlaceClient() const {
    QPoint at(0, 0);
    if (Full)
        at = QPoint(std::max(0, (Stage->width() - ClientArea->width()) / 2),
                    std::max(0, (Stage->height() - ClientArea->height()) / 2));
    if (ClientArea->pos() == at)
        return;
    ClientArea->move(at);
    // What lies over the client area moves with it.
    for (const std::unique_ptr<TComponent>& component : Components)
        if (auto* control = dynamic_cast<TControl*>(component.get()); control && control->Overlay)
            control->TControl::Zoomed(ShownFactor);
}

void TForm::LayOut(int factor, bool menus) const {
    ClientArea->setFixedSize(ClientWidth * factor, ClientHeight * factor);
    if (!FontName.empty())
        ClientArea->setFont(ResolveFont(FontName, FontPixels * factor));
    PlaceClient();
    for (const std::unique_ptr<TComponent>& component : Components)
        if (menus || dynamic_cast<TControl*>(component.get()))
            component->Zoomed(factor);
}

void TForm::SetZoom(int factor) {
    WindowZoom = std::clamp(factor, 1, MaxZoom);
    if (Full || WindowZoom == ShownFactor)
        return;
    ShownFactor = WindowZoom;
    LayOut(ShownFactor);
    Stage->setFixedSize(ClientArea->size());
    KeepFrameOnScreen();
}

bool TForm::FitsScreen(int factor) const {
    const std::optional<QRect> room = ScreenRoomOf(*Frame);
    if (!room)
        return true;
    const QSize margins = FrameMargins(*Frame);
    // The menu bar's height grows with its font, as the client area does.
    const int menu = Frame->menuBar()->sizeHint().height() * factor / std::max(ShownFactor, 1);
    const QSize needed(ClientWidth * factor + margins.width(),
                       ClientHeight * factor + menu + margins.height());
    return needed.width() <= room->width() && needed.height() <= room->height();
}

int TForm::LargestFittingZoom() const {
    for (int factor = MaxZoom; factor > 1; --factor)
        if (FitsScreen(factor))
            return factor;
    return 1;
}

void TForm::KeepFrameOnScreen() const { ::KeepFrameOnScreen(*Frame); }

std::string TForm::LeaveFullScreenKey() const {
    return LeaveFullScreen->shortcut().toString(QKeySequence::NativeText).toStdString();
}

void TForm::SetFullScreen(bool on) {
    if (on == Full)
        return;
    Full = on;
    LeaveFullScreen->setEnabled(on);
    if (on) {
        const QRect frame = Frame->frameGeometry();
        FrameBeforeFull = {frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1};
        RestoreTimer->stop();
        const QScreen* screen =
            Frame->screen() ? Frame->screen() : QGuiApplication::primaryScreen();
        const QSize room = screen ? screen->geometry().size() : QSize(ClientWidth, ClientHeight);
        ShownFactor = std::max(1, std::min(room.width() / std::max(ClientWidth, 1),
                                           room.height() / std::max(ClientHeight, 1)));
        Frame->menuBar()->hide();
        Frame->layout()->setSizeConstraint(QLayout::SetNoConstraint);
        Frame->setMinimumSize(0, 0);
        Frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        Stage->setMinimumSize(0, 0);
        Stage->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        LayOut(ShownFactor);
        Frame->showFullScreen();
        PlaceClient();
    } else {
        ShownFactor = WindowZoom;
        Frame->showNormal();
        Frame->menuBar()->show();
        LayOut(ShownFactor);
        Stage->setFixedSize(ClientArea->size());
        Frame->layout()->setSizeConstraint(QLayout::SetFixedSize);
        PlaceClient();
        // A window manager frames the window anew after full screen and, the size fixed
        // again meanwhile, places it at the screen's corner: put back once framed.
        RestoreTicks = 0;
        RestoreSettled = 0;
        RestoreTimer->start();
        RestoreFrame();
    }
}

void TForm::RestoreFrame() {
    const QRect frame = Frame->frameGeometry();
    const bool framed = frame != Frame->geometry();
    const bool hadFrame = FrameBeforeFull.Right - FrameBeforeFull.Left != Frame->width() ||
                          FrameBeforeFull.Bottom - FrameBeforeFull.Top != Frame->height();
    const QPoint before(FrameBeforeFull.Left, FrameBeforeFull.Top);
    if (Full || !hadFrame) {
        RestoreTimer->stop();
        if (!Full && frame.topLeft() != before)
            Frame->move(before);
        return;
    }
    // Before the manager frames the window its margins are unknown, and a move would
    // place the client area where the frame stood. Once framed, the manager may still
    // place it anew a moment later: put back until it has stood there a while.
    if (!framed)
        return;
    if (frame.topLeft() == before) {
        if (++RestoreSettled >= 20)
            RestoreTimer->stop();
        return;
    }
    RestoreSettled = 0;
    Frame->move(before);
}

void TForm::ShowNote(const std::string& utf8) {
    Trace("message " + utf8);
    if (const TErrorHandler messages = DriverHooks().Messages) {
        messages(utf8);
        return;
    }
    if (!Frame->isVisible())
        return;
    PlaceNote(utf8);
    NoteTimer->start(5000);
}

void TForm::ShowStatus(const std::string& utf8) {
    if (!Frame->isVisible())
        return;
    NoteTimer->stop();
    PlaceNote(utf8);
}

void TForm::HideStatus() {
    if (!NoteTimer->isActive())
        Note->hide();
}

void TForm::PlaceNote(const std::string& utf8) {
    // Over the bottom of the client area, where the seek strip lies, in the tooltips'
    // font at the window's factor.
    Note->setFont(TipFontAt(ShownFactor));
    Note->setMargin(2 * ShownFactor);
    Note->setText(Q(utf8));
    // Named as it reads, for whoever lists the screen's windows.
    Note->setWindowTitle(Q(utf8));
    Note->adjustSize();
    const QPoint bottom = ClientArea->mapToGlobal(QPoint(8 * ShownFactor, ClientArea->height()));
    Note->move(bottom.x(), bottom.y() - Note->height() - 2 * ShownFactor);
    Note->show();
    Note->raise();
}

TForm::TAtOne::TAtOne(const TForm& form) : Form(form) {
    if (Form.ShownFactor != 1)
        Form.LayOut(1, false);
}

TForm::TAtOne::~TAtOne() {
    if (Form.ShownFactor != 1)
        Form.LayOut(Form.ShownFactor, false);
}
