#include "gui/Controls.h"

#include "gui/Application.h"
#include "gui/Fonts.h"
#include "gui/Glyphs.h"
#include "gui/Trace.h"

#include <QAction>
#include <QFileDialog>
#include <QImage>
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
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

QColor ToQColor(TColor c) { return QColor(int(RedOf(c)), int(GreenOf(c)), int(BlueOf(c))); }

QRgb ToQRgb(TColor c) { return qRgb(int(RedOf(c)), int(GreenOf(c)), int(BlueOf(c))); }

long long Clamp(long long value, long long low, long long high) {
    return std::min(std::max(value, low), high);
}

} // namespace

TComponent::TComponent(TForm* owner, std::string name) : Name(std::move(name)), Owner(owner) {}

void TControl::SetBounds(int left, int top, int width, int height) {
    Widget()->setGeometry(left, top, width, height);
}

TRect TControl::BoundsRect() const {
    QRect r = Widget()->geometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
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

namespace {

class TImageCanvas : public TCanvas {
  public:
    TImageCanvas(const std::string& name, QImage& picture,
                 std::function<void(const QRect&)> changed)
        : Name(name), Picture(picture), Changed(std::move(changed)) {}

    TRect ClipRect() const override { return {0, 0, Picture.width(), Picture.height()}; }

    void FillRect(const TRect& rect) override {
        if (Tracing())
            Trace("fill " + Name + " " + std::to_string(rect.Left) + " " +
                  std::to_string(rect.Top) + " " + std::to_string(rect.Right) + " " +
                  std::to_string(rect.Bottom) + " " + ColorToHex(Brush.Color));
        int left = std::max(rect.Left, 0), right = std::min(rect.Right, Picture.width());
        int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, Picture.height());
        if (left >= right || top >= bottom)
            return;
        QRgb colour = ToQRgb(Brush.Color);
        for (int y = top; y < bottom; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(Picture.scanLine(y));
            std::fill(line + left, line + right, colour);
        }
        Changed(QRect(left, top, right - left, bottom - top));
    }

    void TextOut(int x, int y, std::string_view text) override {
        if (Tracing())
            Trace("text " + Name + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                  ColorToHex(Font.Color) + " " + ColorToHex(Brush.Color) + " " + HexBytes(text));
        const long long width = Picture.width(), height = Picture.height();
        const long long top = Clamp(y, 0, height), bottom = Clamp(y + 16LL, 0, height);
        if (top >= bottom || text.empty() || x >= width)
            return;
        const long long extentRight = x + static_cast<long long>(text.size()) * CellWidth;
        if (extentRight <= 0)
            return;
        TGlyphSet& glyphs = Glyphs();
        PrepareColors();
        // Every byte has its fixed place, x + 8 * index; characters left of the picture
        // are only decoded, for where the visible ones begin.
        std::size_t at = 0;
        if (x < 0) {
            std::size_t firstVisible =
                static_cast<std::size_t>((-static_cast<long long>(x)) / CellWidth);
            while (at + 2 <= firstVisible) {
                int bytes = 1;
                glyphs.At(text, at, bytes);
                at += static_cast<std::size_t>(bytes);
            }
        }
        // The visible characters first, then the pixels scanline by scanline.
        Visible.clear();
        while (at < text.size()) {
            const long long cellLeft = x + static_cast<long long>(at) * CellWidth;
            if (cellLeft >= width)
                break;
            int bytes = 1;
            const TGlyph& glyph = glyphs.At(text, at, bytes);
            Visible.push_back({&glyph, cellLeft, bytes});
            at += static_cast<std::size_t>(bytes);
        }
        for (long long row = top; row < bottom; ++row) {
            QRgb* line = reinterpret_cast<QRgb*>(Picture.scanLine(int(row)));
            const std::size_t glyphRow = static_cast<std::size_t>(row - y);
            for (const Cell& cell : Visible) {
                const unsigned bits = cell.Glyph->Rows[glyphRow];
                const long long cellRight = cell.Left + cell.Bytes * CellWidth;
                if (cell.Left >= 0 && cellRight <= width) {
                    // Whole cells: four pixels per nibble of the glyph row.
                    QRgb* out = line + cell.Left;
                    for (int nibble = 0; nibble < cell.Bytes * 2; ++nibble)
                        std::memcpy(out + 4 * nibble, Nibbles[(bits >> (4 * nibble)) & 0xFu],
                                    sizeof Nibbles[0]);
                } else {
                    const long long from = std::max(cell.Left, 0LL);
                    const long long to = std::min(cellRight, width);
                    for (long long px = from; px < to; ++px)
                        line[px] = (bits >> (px - cell.Left)) & 1u ? NibbleFore : NibbleBack;
                }
            }
        }
        const long long left = std::max(static_cast<long long>(x), 0LL);
        const long long right = std::min(extentRight, width);
        Changed(QRect(int(left), int(top), int(right - left), int(bottom - top)));
    }

  private:
    struct Cell {
        const TGlyph* Glyph;
        long long Left;
        int Bytes;
    };

    // The glyph set of the current font, looked up again only when the font changes.
    TGlyphSet& Glyphs() {
        const int pixels = PointsToPixels(Font.Size);
        if (!GlyphCache || GlyphFontName != Font.Name || GlyphPixels != pixels) {
            GlyphCache = &GlyphSetFor(Font.Name, pixels);
            GlyphFontName = Font.Name;
            GlyphPixels = pixels;
        }
        return *GlyphCache;
    }

    // The sixteen four-pixel patterns of a nibble in the current colours, rebuilt only
    // when the colours change.
    void PrepareColors() {
        const QRgb fore = ToQRgb(Font.Color), back = ToQRgb(Brush.Color);
        if (NibblesReady && fore == NibbleFore && back == NibbleBack)
            return;
        for (unsigned nibble = 0; nibble < 16; ++nibble)
            for (unsigned px = 0; px < 4; ++px)
                Nibbles[nibble][px] = (nibble >> px) & 1u ? fore : back;
        NibbleFore = fore;
        NibbleBack = back;
        NibblesReady = true;
    }

    const std::string& Name;
    QImage& Picture;
    std::function<void(const QRect&)> Changed;
    TGlyphSet* GlyphCache = nullptr;
    std::string GlyphFontName;
    int GlyphPixels = 0;
    QRgb Nibbles[16][4] = {};
    QRgb NibbleFore = 0, NibbleBack = 0;
    bool NibblesReady = false;
    std::vector<Cell> Visible;
};

} // namespace

TImage::TImage(TForm* owner, std::string name, int left, int top, int width, int height)
    : TControl(owner, std::move(name)), View(new Pane(owner->Client(), width, height)),
      PaneCanvas(std::make_unique<TImageCanvas>(
          Name, View->Picture, [view = View](const QRect& area) { view->Changed(area); })),
      Canvas(PaneCanvas.get()) {
    View->setObjectName(Q(Name));
    SetBounds(left, top, width, height);
}

TImage::~TImage() = default;

const QImage& TImage::Picture() const { return View->Picture; }

QWidget* TImage::Widget() const { return View; }

// ---- label -----------------------------------------------------------------------

TLabel::TLabel(TForm* owner, std::string name, int left, int top)
    : TControl(owner, std::move(name)), View(new QLabel(owner->Client())) {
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
    : TControl(owner, std::move(name)), View(new Face(owner->Client())) {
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

void TButton::SetFont(const std::string& name, int points) {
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
    : TComponent(owner, std::move(name)), Act(new QAction(Q(caption), owner->Window())),
      Text(caption) {
    Act->setObjectName(Q(Name));
    Act->setSeparator(caption == "-");
    QObject::connect(Act, &QAction::triggered, [this] {
        if (OnClick)
            RunGuarded(OnClick);
    });
}

void TMenuItem::Add(TMenuItem* item) {
    if (!SubMenu) {
        SubMenu = new QMenu(Q(Text), Owner->Window());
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

void TMainMenu::Add(TMenuItem* item) {
    Items.push_back(item);
    Owner->Window()->menuBar()->addAction(item->Action());
}

// ---- open dialog -------------------------------------------------------------------

std::function<std::optional<std::string>(const TOpenDialog&)> TOpenDialog::Answer;

bool TOpenDialog::Execute() {
    std::optional<std::string> chosen;
    if (Answer) {
        chosen = Answer(*this);
    } else {
        // "description|pattern|..." becomes Qt's "description (pattern);;...".
        QStringList parts = Q(Filter).split('|');
        QStringList filters;
        for (int i = 0; i + 1 < parts.size(); i += 2)
            filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
        QFileDialog dialog(Owner->Window(), QString(), QFile::decodeName(InitialDir.c_str()));
        dialog.setNameFilters(filters);
        // Show each filter's description alone, as the filter string gives it, not with
        // Qt's pattern list appended a second time.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(Options.count(ofFileMustExist) ? QFileDialog::ExistingFile
                                                          : QFileDialog::AnyFile);
        dialog.setSizeGripEnabled(Options.count(ofEnableSizing) > 0);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = QFile::encodeName(dialog.selectedFiles().first()).toStdString();
    }
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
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
    Frame->move(left, top);
    // The frame the window system adds is unknown until shown; this asks for the outer
    // size on the usual frame of 4 pixels a side and a 19-pixel title bar.
    const int menu = Frame->menuBar()->sizeHint().height();
    SetClientSize(outerWidth - 8, outerHeight - 8 - 19 - menu);
}

void TForm::SetClientSize(int width, int height) { ClientArea->setFixedSize(width, height); }

void TForm::SetColor(TColor color) {
    QPalette palette = ClientArea->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    ClientArea->setPalette(palette);
}

void TForm::SetFont(const std::string& name, int pixelHeight) {
    ClientArea->setFont(ResolveFont(name, pixelHeight));
}

void TForm::SetMenu(TMainMenu*) { Frame->menuBar()->setNativeMenuBar(false); }

void TForm::SetTabOrder(const std::vector<TControl*>& controls) {
    for (std::size_t i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1]->Widget(), controls[i]->Widget());
}

void TForm::Show() { Frame->show(); }

void TForm::Close() { Frame->close(); }
