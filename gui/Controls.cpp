#include "gui/Controls.h"

#include "base/Trace.h"
#include "gui/Application.h"
#include "gui/Fonts.h"
#include "gui/ImageCanvas.h"
#include "gui/QtAccess.h"

#include <QAction>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolTip>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

QColor ToQColor(TColor c) { return QColor(int(RedOf(c)), int(GreenOf(c)), int(BlueOf(c))); }

} // namespace

TComponent::TComponent(TForm* owner, std::string name) : Name(std::move(name)), Owner(owner) {}

void TControl::SetBounds(int left, int top, int width, int height) {
    Widget()->setGeometry(left, top, width, height);
}

TRect TControl::BoundsRect() const {
    QRect r = Widget()->geometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Asks the control for its tooltip's text each time one is about to show.
class TControl::HintFilter : public QObject {
  public:
    HintFilter(TControl* control, QWidget* widget) : QObject(widget), Control(control) {
        widget->installEventFilter(this);
    }
    TControl* Control;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || !Control || !Control->OnHint)
            return false;
        std::string text;
        RunGuarded([&] { text = Control->OnHint(); });
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), Q(text), static_cast<QWidget*>(watched));
        return true;
    }
};

TControl::~TControl() {
    if (Hints)
        Hints->Control = nullptr;
}

void TControl::SetHint(const std::string& utf8) {
    Widget()->setToolTip(Q(utf8));
    if (!Hints)
        Hints = new HintFilter(this, Widget());
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
    QWidget* widget = Widget();
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget,
                     [menu, widget](const QPoint& at) {
                         TQtAccess::Menu(*menu)->popup(widget->mapToGlobal(at));
                     });
}

// ---- image pane ------------------------------------------------------------------

class TImage::Pane : public QWidget {
  public:
    Pane(QWidget* parent, int width, int height)
        : QWidget(parent), Picture(width, height, QImage::Format_RGB32) {
        Picture.fill(Qt::white);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // The draws between two repaints widen one rectangle, and only that is repainted:
    // a step mostly changes a few cells, and Auto repaints at every pause.
    void Changed(const QRect& area) {
        if (Dirty.contains(area))
            return;
        Dirty |= area;
        update(Dirty);
    }

    QImage Picture;

  protected:
    void paintEvent(QPaintEvent* event) override {
        Dirty = QRect();
        QPainter painter(this);
        for (const QRect& area : event->region())
            painter.drawImage(area.topLeft(), Picture, area);
    }

  private:
    QRect Dirty;
};

TImage::TImage(TForm* owner, std::string name, int left, int top, int width, int height)
    : TControl(owner, std::move(name)), View(new Pane(ClientOf(*owner), width, height)),
      PaneCanvas(std::make_unique<TImageCanvas>(
          Name, View->Picture, [view = View](const QRect& area) { view->Changed(area); })),
      Canvas(PaneCanvas.get()) {
    View->setObjectName(Q(Name));
    SetBounds(left, top, width, height);
}

TImage::~TImage() = default;

const TCellGrid& TImage::Cells() const { return PaneCanvas->Cells(); }

void TImage::ShowCells(const TCellGrid& cells) { PaneCanvas->SetCells(cells); }

const QImage& TImage::Picture() const { return View->Picture; }

QWidget* TImage::Widget() const { return View; }

// ---- label -----------------------------------------------------------------------

TLabel::TLabel(TForm* owner, std::string name, int left, int top)
    : TControl(owner, std::move(name)), View(new QLabel(ClientOf(*owner))) {
    View->setObjectName(Q(Name));
    View->setTextFormat(Qt::PlainText);
    View->move(left, top);
    Text = Name;
    View->setText(Q(Text));
    View->adjustSize();
}

void TLabel::SetCaption(const std::string& utf8) {
    Text = utf8;
    if (Tracing())
        Trace("label " + Name + " " + Text);
    View->setText(Q(Text));
    View->adjustSize();
}

QWidget* TLabel::Widget() const { return View; }

// ---- push button -------------------------------------------------------------------

class TButton::Face : public QPushButton {
  public:
    using QPushButton::QPushButton;
    bool Turned = false; // caption glyphs turned 90 degrees counter-clockwise

  protected:
    // Enter and keypad Enter press a focused button as Space does.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!event->isAutoRepeat())
                click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override {
        if (!Turned) {
            QPushButton::paintEvent(event);
            return;
        }
        // Auto repaints the buttons at every pause, as the message pane beneath touches
        // their last row: each look of the face is drawn once, then copied.
        QStyleOptionButton option;
        initStyleOption(&option);
        const TLook look{int(option.state),    int(option.features), size(), text(), font(),
                         palette().cacheKey(), devicePixelRatioF()};
        if (Cache.isNull() || !(look == CachedLook)) {
            Cache = QPixmap(size() * look.Ratio);
            Cache.setDevicePixelRatio(look.Ratio);
            Cache.fill(Qt::transparent);
            DrawFace(option);
            CachedLook = look;
        }
        QPainter painter(this);
        painter.drawPixmap(0, 0, Cache);
    }

  private:
    struct TLook {
        int State, Features;
        QSize Size;
        QString Text;
        QFont Font;
        qint64 Palette;
        qreal Ratio;
        bool operator==(const TLook& o) const {
            return State == o.State && Features == o.Features && Size == o.Size && Text == o.Text &&
                   Font == o.Font && Palette == o.Palette && Ratio == o.Ratio;
        }
    };

    void DrawFace(QStyleOptionButton option) {
        QStylePainter painter(&Cache, this);
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        painter.setFont(font());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::ButtonText));
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(-90);
        QRectF box(-height() / 2.0, -width() / 2.0, height(), width());
        painter.drawText(box, Qt::AlignCenter, text());
    }

    QPixmap Cache;
    TLook CachedLook{};
};

TButton::TButton(TForm* owner, std::string name, int left, int top, int width, int height)
    : TControl(owner, std::move(name)), View(new Face(ClientOf(*owner))) {
    View->setObjectName(Q(Name));
    Text = Name;
    View->setText(Q(Text));
    SetBounds(left, top, width, height);
    QObject::connect(View, &QPushButton::clicked, [this] {
        if (OnClick)
            RunGuarded(OnClick);
    });
}

void TButton::SetCaption(const std::string& utf8) {
    Text = utf8;
    View->setText(Q(Text));
}

void TButton::SetEnabled(bool enabled) {
    if (View->isEnabled() == enabled)
        return;
    View->setEnabled(enabled);
    if (Tracing())
        Trace("enable " + Name + (enabled ? " 1" : " 0"));
}

bool TButton::Enabled() const { return View->isEnabled(); }

void TButton::SetFontSize(const std::string& name, int points) {
    CaptionFont.Name = name;
    CaptionFont.Size = points;
    View->setFont(ResolveFont(name, PointsToPixels(points)));
    View->Turned = !name.empty() && name[0] == '@';
    View->update();
}

void TButton::Click() { View->click(); }

QWidget* TButton::Widget() const { return View; }

// ---- menu ------------------------------------------------------------------------

TMenuItem::TMenuItem(TForm* owner, std::string name, const std::string& caption)
    : TComponent(owner, std::move(name)), Act(new QAction(WindowOf(*owner))), Text(caption) {
    Act->setObjectName(Q(Name));
    // A separator is a line only: given a text, some styles draw it beside the line.
    if (caption == "-")
        Act->setSeparator(true);
    else
        Act->setText(Q(caption));
    QObject::connect(Act, &QAction::triggered, [this] {
        if (OnClick)
            RunGuarded(OnClick);
    });
}

void TMenuItem::Add(TMenuItem* item) {
    if (!SubMenu) {
        SubMenu = new QMenu(Q(Text), WindowOf(*Owner));
        Act->setMenu(SubMenu);
    }
    SubMenu->addAction(item->Act);
    Items.push_back(item);
}

void TMenuItem::SetEnabled(bool enabled) { Act->setEnabled(enabled); }

bool TMenuItem::Enabled() const { return Act->isEnabled(); }

bool TMenuItem::Visible() const { return Act->isVisible(); }

void TMenuItem::Click() {
    if (Act->isEnabled() && !Act->isSeparator())
        Act->trigger();
}

void TMenuItem::SetShortCut(const std::vector<std::string>& keys) {
    QList<QKeySequence> sequences;
    for (const std::string& key : keys)
        sequences << QKeySequence::fromString(Q(key), QKeySequence::PortableText);
    Act->setShortcuts(sequences);
    Act->setShortcutContext(Qt::WindowShortcut);
}

std::vector<std::string> TMenuItem::ShortCutTexts() const {
    std::vector<std::string> texts;
    for (const QKeySequence& sequence : Act->shortcuts())
        texts.push_back(sequence.toString(QKeySequence::NativeText).toStdString());
    return texts;
}

TPopupMenu::TPopupMenu(TForm* owner, std::string name)
    : TComponent(owner, std::move(name)), Menu(new QMenu(WindowOf(*owner))) {
    Menu->setObjectName(Q(Name));
}

void TPopupMenu::Add(TMenuItem* item) {
    Menu->addAction(item->Act);
    // Its keys, and those of its own items, work anywhere in the window, not only
    // while the menu is open.
    std::function<void(TMenuItem*)> reach = [&](TMenuItem* each) {
        each->Act->setParent(Menu);
        WindowOf(*Owner)->addAction(each->Act);
        for (TMenuItem* inner : each->Items)
            reach(inner);
    };
    reach(item);
    Items.push_back(item);
}

void TMainMenu::Add(TMenuItem* item) {
    Items.push_back(item);
    WindowOf(*Owner)->menuBar()->addAction(item->Act);
}

// ---- form ------------------------------------------------------------------------

TForm::TForm() : Frame(new QMainWindow), ClientArea(new QWidget) {
    Frame->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    Frame->setCentralWidget(ClientArea);
    ClientArea->setAutoFillBackground(true);
    Frame->layout()->setSizeConstraint(QLayout::SetFixedSize);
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

void TForm::SetClientSize(int width, int height) { ClientArea->setFixedSize(width, height); }

void TForm::SetColor(TColor color) {
    QPalette palette = ClientArea->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    ClientArea->setPalette(palette);
}

void TForm::SetFontHeight(const std::string& name, int pixels) {
    ClientArea->setFont(ResolveFont(name, pixels));
}

void TForm::SetMenu(TMainMenu*) { Frame->menuBar()->setNativeMenuBar(false); }

void TForm::SetTabOrder(const std::vector<TControl*>& controls) {
    for (std::size_t i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(WidgetOf(*controls[i - 1]), WidgetOf(*controls[i]));
}

void TForm::Show() { Frame->show(); }

void TForm::Close() { Frame->close(); }

bool TForm::Visible() const { return Frame->isVisible(); }
