// The main window as the program starts: the panes' pixels, the legend, the layout, the
// captions, fonts, menu, dialog, the window's frame, and Exit.
#include "support/TestSupport.h"

#include "gui/Application.h"
#include "gui/Controls.h"
#include "gui/Fonts.h"
#include "screen/Panes.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <optional>

Q_DECLARE_METATYPE(std::string)

namespace {

// A current folder without a settings file, for the test's span.
class TBareFolder {
  public:
    TBareFolder() : Old(QDir::currentPath()) {
        const QString path = QString::fromStdString(TempDir()) + "/bare";
        QDir().mkpath(path);
        QFile::remove(path + "/tlm.ini");
        QDir::setCurrent(path);
    }
    ~TBareFolder() { QDir::setCurrent(Old); }
    TBareFolder(const TBareFolder&) = delete;
    TBareFolder& operator=(const TBareFolder&) = delete;
    const QString Old;
};

QString Joined(const std::vector<std::string>& lines) {
    QString out;
    for (const std::string& line : lines)
        out += QString::fromStdString(line) + "\n";
    return out;
}

// A window on the screen inside its frame: where each stands.
struct TFramed {
    QPoint Frame, Client;
};

// The window with this title and the frame around it, from xwininfo's tree of the whole
// screen: its top-level ancestor, whose lines are the least indented. Nothing while the
// window stands alone (not yet taken in by the manager, or there is none) or is not there.
std::optional<TFramed> FindFramed(const QString& tree, const QString& title) {
    // "   0x200006 "Tallowmere": ("tallowmere" "tallowmere")  650x412+1+20  +196+125"
    const QRegularExpression window(
        R"(^( *)0x[0-9a-f]+ (.*)  \d+x\d+\+-?\d+\+-?\d+  \+(-?\d+)\+(-?\d+)\s*$)");
    int topIndent = -1;
    QPoint top;
    for (const QString& line : tree.split('\n')) {
        const QRegularExpressionMatch match = window.match(line);
        if (!match.hasMatch())
            continue;
        const int indent = int(match.capturedLength(1));
        const QPoint at(match.captured(3).toInt(), match.captured(4).toInt());
        // The first window listed is one of the root's own.
        if (topIndent < 0)
            topIndent = indent;
        if (indent == topIndent)
            top = at;
        if (match.captured(2).startsWith('"' + title + "\":"))
            return indent == topIndent ? std::nullopt : std::optional<TFramed>(TFramed{top, at});
    }
    return std::nullopt;
}

TControl* ControlNamed(TForm1* form, const std::string& name) {
    for (TControl* c : std::initializer_list<TControl*>{
             form->Image1, form->Label1, form->Image2, form->Label2, form->Image3, form->Label3,
             form->Image4, form->Button1, form->Button2, form->Button3, form->Button4})
        if (c->Name == name)
            return c;
    return nullptr;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        Folder = std::make_unique<TBareFolder>();
        Form = MakeForm();
    }
    void cleanup() { Folder.reset(); }

    // Every pixel black, the spare column and row beyond the last full cell included,
    // and each pane set to white Gothic text on black.
    void textPanesAreBlack_data() {
        QTest::addColumn<std::string>("pane");
        QTest::addColumn<QSize>("size");
        QTest::newRow("map") << std::string("Image1") << QSize(321, 320);
        QTest::newRow("side") << std::string("Image3") << QSize(305, 337);
        QTest::newRow("message") << std::string("Image4") << QSize(633, 33);
    }
    void textPanesAreBlack() {
        QFETCH(std::string, pane);
        QFETCH(QSize, size);
        auto* image = static_cast<TImage*>(ControlNamed(Form, pane));
        const QImage& picture = PictureOf(*image);
        QCOMPARE(picture.size(), size);
        QVERIFY(AllPixels(picture, picture.rect(), qRgb(0, 0, 0)));
        QVERIFY(AllPixels(picture, QRect(size.width() - 1, 0, 1, size.height()), qRgb(0, 0, 0)));
        QVERIFY(AllPixels(picture, QRect(0, size.height() - 1, size.width(), 1), qRgb(0, 0, 0)));
        QCOMPARE(image->Canvas->ClipRect(), (TRect{0, 0, size.width(), size.height()}));
        QCOMPARE(image->Canvas->Font.Name, std::string("ＭＳ ゴシック"));
        QCOMPARE(image->Canvas->Font.Size, 12);
        QCOMPARE(image->Canvas->Font.Color, clWhite);
        QCOMPARE(image->Canvas->Brush.Color, clBlack);
        // What the pane widget shows is that picture.
        QImage shown = WidgetOf(*image)->grab().toImage();
        QCOMPARE(shown.size(), size);
        QVERIFY(AllPixels(shown, shown.rect(), qRgb(0, 0, 0)));
    }

    void legendBands_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right"); // inclusive
        QTest::addColumn<QRgb>("color");
        QTest::newRow("magenta, 50%") << 0 << 79 << qRgb(255, 0, 255);
        QTest::newRow("green, 20%") << 81 << 112 << qRgb(0, 255, 0);
        QTest::newRow("cyan, 15%") << 113 << 136 << qRgb(0, 255, 255);
        QTest::newRow("yellow, 10%") << 137 << 152 << qRgb(255, 255, 0);
        QTest::newRow("white, 5%") << 153 << 160 << qRgb(255, 255, 255);
    }
    void legendBands() {
        QFETCH(int, left);
        QFETCH(int, right);
        QFETCH(QRgb, color);
        const QImage& legend = PictureOf(*Form->Image2);
        QCOMPARE(legend.size(), QSize(161, 9));
        QVERIFY(AllPixels(legend, QRect(QPoint(left, 0), QPoint(right, 8)), color));
        // The band stops at its extent: its neighbours' edge pixels are another colour.
        if (left > 0)
            QVERIFY((legend.pixel(left - 1, 4) | 0xFF000000u) != (color | 0xFF000000u));
        if (right < 160)
            QVERIFY((legend.pixel(right + 1, 4) | 0xFF000000u) != (color | 0xFF000000u));
    }

    // The one-pixel gap at x 80 keeps the pane's own ground: neither magenta nor green.
    void legendGap() {
        const QImage& legend = PictureOf(*Form->Image2);
        QVERIFY(AllPixels(legend, QRect(80, 0, 1, 9), qRgb(255, 255, 255)));
        QCOMPARE(ColorsIn(legend, legend.rect()).size(), std::size_t(5));
        QCOMPARE(Form->Label2->Caption(), std::string("HP Min--      50%          --Max"));
    }

    // Position and size in the client area under the menu bar.
    void layout_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<QRect>("geometry"); // labels: size from their text
        QTest::newRow("Image1") << std::string("Image1") << QRect(8, 1, 321, 320);
        QTest::newRow("Label1") << std::string("Label1") << QRect(8, 328, 0, 0);
        QTest::newRow("Image2") << std::string("Image2") << QRect(64, 328, 161, 9);
        QTest::newRow("Label2") << std::string("Label2") << QRect(64, 336, 0, 0);
        QTest::newRow("Image3") << std::string("Image3") << QRect(336, 0, 305, 337);
        QTest::newRow("Label3") << std::string("Label3") << QRect(484, 340, 0, 0);
        QTest::newRow("Image4") << std::string("Image4") << QRect(8, 352, 633, 33);
        QTest::newRow("Button1") << std::string("Button1") << QRect(232, 328, 25, 25);
        QTest::newRow("Button2") << std::string("Button2") << QRect(256, 328, 25, 25);
        QTest::newRow("Button3") << std::string("Button3") << QRect(280, 328, 25, 25);
        QTest::newRow("Button4") << std::string("Button4") << QRect(304, 328, 25, 25);
    }
    void layout() {
        QFETCH(std::string, name);
        QFETCH(QRect, geometry);
        Form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*Form)));
        TControl* control = ControlNamed(Form, name);
        QVERIFY(control);
        QWidget* widget = WidgetOf(*control);
        QCOMPARE(widget->parentWidget(), ClientOf(*Form));
        QCOMPARE(widget->objectName().toStdString(), name);
        QVERIFY(widget->isVisible());
        QRect shown = widget->geometry();
        if (geometry.isEmpty()) {
            QCOMPARE(shown.topLeft(), geometry.topLeft());
            QCOMPARE(shown.size(), widget->sizeHint()); // sized to its text
            QVERIFY(shown.width() > 0 && shown.height() > 0);
        } else {
            QCOMPARE(shown, geometry);
            TRect bounds = control->BoundsRect();
            QCOMPARE(bounds,
                     (TRect{geometry.left(), geometry.top(), geometry.left() + geometry.width(),
                            geometry.top() + geometry.height()}));
        }
        // Within the client area, which lies under the menu bar.
        QVERIFY(ClientOf(*Form)->rect().contains(shown));
        QMenuBar* menu = WindowOf(*Form)->menuBar();
        QCOMPARE(widget->mapTo(WindowOf(*Form), QPoint(0, 0)).y(),
                 menu->geometry().bottom() + 1 + shown.top());
    }

    void creationOrder() {
        QStringList order;
        for (QObject* child : ClientOf(*Form)->children())
            if (child->isWidgetType())
                order << child->objectName();
        QCOMPARE(order, (QStringList{"Image1", "Label1", "Image2", "Label2", "Image3", "Label3",
                                     "Image4", "Button1", "Button2", "Button3", "Button4"}));
        QStringList menu;
        for (QAction* action :
             WindowOf(*Form)->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
            if (!action->objectName().isEmpty())
                menu << action->objectName();
        QCOMPARE(menu, (QStringList{"File1", "R1", "Save1", "N1", "Exit1"}));
    }

    // The buttons are the window's only tab stops, in the order 0 to 3.
    void tabOrder() {
        QList<QWidget*> stops;
        QWidget* start = WidgetOf(*Form->Button1);
        QWidget* w = start;
        do {
            if ((w->focusPolicy() & Qt::TabFocus) && w->window() == WindowOf(*Form) &&
                w != WindowOf(*Form))
                stops << w;
            w = w->nextInFocusChain();
        } while (w != start && stops.size() < 100);
        QCOMPARE(stops, (QList<QWidget*>{WidgetOf(*Form->Button1), WidgetOf(*Form->Button2),
                                         WidgetOf(*Form->Button3), WidgetOf(*Form->Button4)}));

        // With the buttons enabled (as after Open), Tab walks them in that order.
        for (TButton* b : {Form->Button1, Form->Button2, Form->Button3, Form->Button4})
            b->SetEnabled(true);
        QVERIFY(ShowActive(Form));
        WidgetOf(*Form->Button1)->setFocus(Qt::TabFocusReason);
        for (TButton* next : {Form->Button2, Form->Button3, Form->Button4, Form->Button1}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), WidgetOf(*next));
        }
    }

    void captionsAndFonts() {
        QCOMPARE(Form->Label1->Caption(), std::string("TIME: 0"));
        QCOMPARE(Form->Label2->Caption(), std::string("HP Min--      50%          --Max"));
        QCOMPARE(Form->Label3->Caption(), std::string("Tallowmere Ver0.50"));
        for (TLabel* label : {Form->Label1, Form->Label2, Form->Label3}) {
            auto* view = static_cast<QLabel*>(WidgetOf(*label));
            QCOMPARE(view->text().toStdString(), label->Caption());
            QCOMPARE(view->textFormat(), Qt::PlainText);
            // The form's font, 12 pixels high.
            QCOMPARE(view->font().pixelSize(), 12);
        }
        QCOMPARE(ClientOf(*Form)->font().pixelSize(), 12);

        const char* captions[] = {"▼", "〓", "■", "▲"};
        int i = 0;
        for (TButton* button : {Form->Button1, Form->Button2, Form->Button3, Form->Button4}) {
            QCOMPARE(button->Caption(), std::string(captions[i]));
            QCOMPARE(static_cast<QPushButton*>(WidgetOf(*button))->text().toStdString(),
                     std::string(captions[i]));
            QVERIFY(!button->Enabled());
            QVERIFY(!WidgetOf(*button)->isEnabled());
            QCOMPARE(button->Font().Name, std::string("@ＭＳ ゴシック"));
            QCOMPARE(button->Font().Size, 12); // points: 16 pixels at 96 per inch
            QCOMPARE(WidgetOf(*button)->font().pixelSize(), 16);
            ++i;
        }
    }

    // The fonts the names resolve to: the panes' Gothic is fixed-pitch Japanese with
    // 8-pixel half-width and 16-pixel full-width glyphs, the form's is proportional.
    void fontsResolve() {
        QFont pane = ResolveFont("ＭＳ ゴシック", PointsToPixels(12));
        QFontMetrics metrics(pane);
        QCOMPARE(PointsToPixels(12), 16);
        QCOMPARE(metrics.horizontalAdvance(QChar('A')), 8);
        QCOMPARE(metrics.horizontalAdvance(QChar('i')), 8);
        QCOMPARE(metrics.horizontalAdvance(QString("あ")), 16);
        QCOMPARE(metrics.horizontalAdvance(QString("　")), 16);
        QVERIFY(QFontInfo(pane).fixedPitch() || metrics.horizontalAdvance(QChar('W')) == 8);
        QVERIFY(metrics.height() <= 17);

        // The fonts the text panes draw from first: the half-width one for single bytes,
        // the full-width one for double-byte characters. The screen font's bitmaps fill
        // the rows exactly.
        const TTextFonts text = ResolveTextFonts("ＭＳ ゴシック", PointsToPixels(12));
        QVERIFY(!text.Half.empty() && !text.Full.empty());
        QFontMetrics half(text.Half.front()), full(text.Full.front());
        for (const char* character : {"A", "i", "W", "ｱ", "ﾟ"})
            QCOMPARE(half.horizontalAdvance(QString::fromUtf8(character)), 8);
        for (const char* character : {"あ", "　", "剣", "Ａ", "ア"})
            QCOMPARE(full.horizontalAdvance(QString::fromUtf8(character)), 16);
        QVERIFY(QFontInfo(text.Half.front()).fixedPitch() ||
                half.horizontalAdvance(QChar('W')) == 8);
#ifdef TLM_SCREEN_FONT_BUILT
        QCOMPARE(QFontInfo(text.Half.front()).family(), QString("Tallowmere Shinonome 8x16"));
        QCOMPARE(QFontInfo(text.Full.front()).family(), QString("Tallowmere Shinonome 16x16"));
        for (const QFontMetrics* screen : {&half, &full}) {
            QCOMPARE(screen->height(), 16);
            QVERIFY(screen->ascent() <= 16);
        }
#else
        QVERIFY(half.height() <= 17 && full.height() <= 17);
#endif

        QFont form = ClientOf(*Form)->font();
        QFontMetrics formMetrics(form);
        QVERIFY(formMetrics.horizontalAdvance(QChar('i')) <
                formMetrics.horizontalAdvance(QChar('W')));
        QVERIFY(QFontInfo(form).family() != QFontInfo(pane).family());
    }

    // "@" draws the captions turned a quarter counter-clockwise, as on a vertical line:
    // the four symbols read as step, pause, stop and back.
    void buttonCaptionsAreTurned_data() {
        QTest::addColumn<std::string>("button");
        QTest::addColumn<QString>("shape");
        QTest::newRow("Button1 \u25bc points right") << std::string("Button1") << "right";
        QTest::newRow("Button2 \u3013 stands upright") << std::string("Button2") << "tall";
        QTest::newRow("Button3 \u25a0 stays square") << std::string("Button3") << "square";
        QTest::newRow("Button4 \u25b2 points left") << std::string("Button4") << "left";
    }
    void buttonCaptionsAreTurned() {
        QFETCH(std::string, button);
        QFETCH(QString, shape);
        auto* control = static_cast<TButton*>(ControlNamed(Form, button));
        control->SetEnabled(true);
        Form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*Form)));
        QImage face = WidgetOf(*control)->grab().toImage();
        // The caption's ink, inside the button's border.
        QRect ink;
        std::vector<int> columns(std::size_t(face.width()), 0);
        for (int y = 3; y < face.height() - 3; ++y)
            for (int x = 3; x < face.width() - 3; ++x)
                if (qGray(face.pixel(x, y)) < 96) {
                    ink |= QRect(x, y, 1, 1);
                    ++columns[std::size_t(x)];
                }
        QVERIFY2(ink.width() >= 4 && ink.height() >= 4, "no caption drawn");
        const int third = ink.width() / 3;
        int left = 0, right = 0;
        for (int i = 0; i < third; ++i) {
            left += columns[std::size_t(ink.left() + i)];
            right += columns[std::size_t(ink.right() - i)];
        }
        if (shape == "right")
            QVERIFY2(left > 2 * right, qPrintable(QString("%1 %2").arg(left).arg(right)));
        else if (shape == "left")
            QVERIFY2(right > 2 * left, qPrintable(QString("%1 %2").arg(left).arg(right)));
        else if (shape == "tall")
            QVERIFY2(ink.height() > ink.width() + 2,
                     qPrintable(QString("%1x%2").arg(ink.width()).arg(ink.height())));
        else
            QVERIFY2(qAbs(ink.width() - ink.height()) <= 2 && qAbs(left - right) * 4 <= left,
                     qPrintable(QString("%1x%2 %3 %4")
                                    .arg(ink.width())
                                    .arg(ink.height())
                                    .arg(left)
                                    .arg(right)));
    }

    // Before the form sets them, components read their own names.
    void componentsStartWithTheirNames() {
        TForm bare;
        auto* label = bare.Create<TLabel>("Label1", 8, 328);
        auto* button = bare.Create<TButton>("Button3", 280, 328, 25, 25);
        QCOMPARE(label->Caption(), std::string("Label1"));
        QCOMPARE(static_cast<QLabel*>(WidgetOf(*label))->text(), QString("Label1"));
        QCOMPARE(button->Caption(), std::string("Button3"));
        QCOMPARE(static_cast<QPushButton*>(WidgetOf(*button))->text(), QString("Button3"));
    }

    // The construction steps in their order, as the trace sees them: the buttons come
    // disabled from the layout, then the reset, the legend and the captions.
    void constructionSequence() {
        TTraceLog trace;
        MakeForm();
        QCOMPARE(Joined(trace.Lines), Joined(StartUpTrace));
    }

    // Disabled buttons ignore clicks, whether from the program or the mouse.
    void disabledButtonsIgnoreClicks() {
        int clicks = 0;
        for (TButton* button : {Form->Button1, Form->Button2, Form->Button3, Form->Button4})
            button->OnClick = [&clicks] { ++clicks; };
        Form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*Form)));
        for (TButton* button : {Form->Button1, Form->Button2, Form->Button3, Form->Button4}) {
            button->Click();
            QTest::mouseClick(WidgetOf(*button), Qt::LeftButton);
        }
        QCOMPARE(clicks, 0);
        Form->Button2->SetEnabled(true);
        QTest::mouseClick(WidgetOf(*Form->Button2), Qt::LeftButton);
        Form->Button2->Click();
        QCOMPARE(clicks, 2);
    }

    // The File menu first, as the form has it; the menus of the other commands after it.
    void menu() {
        QCOMPARE(Form->MainMenu1->Count(), 6);
        QCOMPARE(Form->MainMenu1->Item(0), Form->File1);
        QCOMPARE(Form->File1->Caption(), std::string("ファイル(&F)"));
        QCOMPARE(Form->File1->Count(), 4);
        struct Item {
            TMenuItem* item;
            const char* caption;
            bool enabled;
            bool separator;
        };
        const Item items[] = {{Form->R1, "開く(&O)", true, false},
                              {Form->Save1, "保存(&S)", false, false},
                              {Form->N1, "-", true, true},
                              {Form->Exit1, "終了(&X)", true, false}};
        QMenuBar* bar = WindowOf(*Form)->menuBar();
        QCOMPARE(bar->actions().size(), 6);
        QCOMPARE(bar->actions()[0]->text(), QString("ファイル(&F)"));
        QMenu* file = bar->actions()[0]->menu();
        QVERIFY(file);
        QCOMPARE(file->actions().size(), 4);
        for (int i = 0; i < 4; ++i) {
            const Item& expected = items[i];
            QCOMPARE(Form->File1->Item(i), expected.item);
            QCOMPARE(file->actions()[i], ActionOf(*expected.item));
            QCOMPARE(expected.item->Caption(), std::string(expected.caption));
            QCOMPARE(ActionOf(*expected.item)->isSeparator(), expected.separator);
            if (!expected.separator)
                QCOMPARE(ActionOf(*expected.item)->text(), QString(expected.caption));
            QCOMPARE(expected.item->Enabled(), expected.enabled);
            QVERIFY(expected.item->Visible());
        }
    }

    // The separator is a line only: drawn exactly as a plain separator of the same menu.
    void separatorIsALineOnly() {
        QMenu* file = WindowOf(*Form)->menuBar()->actions()[0]->menu();
        QMenu reference;
        reference.setFont(file->font());
        for (QAction* action : file->actions()) {
            if (action->isSeparator())
                reference.addSeparator();
            else {
                QAction* copy = reference.addAction(action->text());
                copy->setEnabled(action->isEnabled());
                copy->setShortcut(action->shortcut());
            }
        }
        QCOMPARE(ActionOf(*Form->N1)->text(), QString());
        for (QMenu* menu : {file, &reference}) {
            menu->popup(QPoint(0, 0));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
        }
        const QRect line = file->actionGeometry(ActionOf(*Form->N1));
        QCOMPARE(reference.actionGeometry(reference.actions()[2]), line);
        QCOMPARE(file->grab(line).toImage(), reference.grab(line).toImage());
        file->hide();
    }

    // A focused button is pressed by Space, Enter and keypad Enter; Tab only moves on.
    void focusedButtonPressedByKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("clicks");
        QTest::newRow("Space") << int(Qt::Key_Space) << 1;
        QTest::newRow("Enter") << int(Qt::Key_Return) << 1;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0;
    }
    void focusedButtonPressedByKeys() {
        QFETCH(int, key);
        int clicks = 0;
        Form->Button2->SetEnabled(true);
        Form->Button3->SetEnabled(true);
        Form->Button2->OnClick = [&clicks] { ++clicks; };
        QVERIFY(ShowActive(Form));
        WidgetOf(*Form->Button2)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(WidgetOf(*Form->Button2), Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTEST(clicks, "clicks");
    }

    // Save can be seen but never chosen.
    void saveCannotBeChosen() {
        bool chosen = false;
        Form->Save1->OnClick = [&chosen] { chosen = true; };
        Form->Save1->Click();
        ActionOf(*Form->Save1)->trigger();
        QVERIFY(!chosen);
        QVERIFY(Form->Save1->Visible());
        QVERIFY(!Form->Save1->Enabled());
    }

    void openDialogSettings() {
        QCOMPARE(Form->OpenDialog1->Filter, std::string("KDRXバッチファイル(*.bat)|*.bat"));
        QCOMPARE(Form->OpenDialog1->Options,
                 (std::set<TOpenOption>{ofHideReadOnly, ofPathMustExist, ofFileMustExist,
                                        ofEnableSizing}));
        // No settings file: the platform default.
        QCOMPARE(Form->OpenDialog1->InitialDir, std::string());
    }

    // The real dialog: one filter for *.bat, existing files only, in the current folder.
    void realOpenDialog() {
        Form->Show();
        QStringList filters;
        QString directory;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        QString shownFilter;
        bool seen = WithModal<QFileDialog>(
            [this] { Form->R1->Click(); },
            [&](QFileDialog* dialog) {
                filters = dialog->nameFilters();
                directory = dialog->directory().absolutePath();
                mode = dialog->fileMode();
                if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo"))
                    shownFilter = types->currentText();
            });
        QVERIFY(seen);
        QCOMPARE(filters.size(), 1);
        QVERIFY2(filters[0].startsWith("KDRXバッチファイル(*.bat)"), qPrintable(filters[0]));
        QVERIFY(filters[0].endsWith("(*.bat)"));
        // The user reads the filter's own description, as the filter string gives it.
        QCOMPARE(shownFilter, QString("KDRXバッチファイル(*.bat)"));
        QCOMPARE(mode, QFileDialog::ExistingFile);
        QCOMPARE(directory, QDir::current().absolutePath());
        // Cancelled: nothing changed.
        QVERIFY(Form->BatchFileName.empty());
        QVERIFY(!Form->Button1->Enabled());
    }

    void window() {
        QCOMPARE(Form->Caption(), std::string("Tallowmere"));
        QCOMPARE(WindowOf(*Form)->windowTitle(), QString("Tallowmere"));
        const Qt::WindowFlags flags = WindowOf(*Form)->windowFlags();
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::CustomizeWindowHint);

        Form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*Form)));
        QMainWindow* frame = WindowOf(*Form);
        QCOMPARE(frame->pos(), QPoint(195, 105));
        // A fixed size: the window cannot be resized.
        const QSize size = frame->size();
        QCOMPARE(frame->minimumSize(), size);
        QCOMPARE(frame->maximumSize(), size);
        frame->resize(size + QSize(100, 80));
        QApplication::processEvents();
        QCOMPARE(frame->size(), size);
        // The client area is as wide as the 658-pixel frame allows and holds every pane.
        QCOMPARE(ClientOf(*Form)->width(), 650);
        QVERIFY(ClientOf(*Form)->height() >= 385);

        // Button-face background where no component lies.
        QCOMPARE(ClientOf(*Form)->palette().color(QPalette::Window), QColor(0xF0, 0xF0, 0xF0));
        QImage client = ClientOf(*Form)->grab().toImage();
        for (QPoint p : {QPoint(2, 2), QPoint(3, 200), QPoint(645, 360), QPoint(400, 345)})
            QCOMPARE(client.pixel(p) | 0xFF000000u, qRgb(0xF0, 0xF0, 0xF0));
    }

    // Exit closes the main window, and with it the event loop ends.
    void exitEndsTheEventLoop() {
        QTimer::singleShot(0, [this] { Form->Exit1->Click(); });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(7); });
        guard.start(GuardMs);
        QCOMPARE(Application->Run(), 0);
        QVERIFY(!WindowOf(*Form)->isVisible());
    }

    // Under a real window manager the outer frame, title bar included, stands at
    // (195, 105); the client area lies inside it. Needs Xvfb, a window manager, xprop
    // and xwininfo; skipped without them.
    void frameStandsAtItsPosition() {
        TManagedDisplay display(QSize(1024, 768));
        if (display.Missing)
            QSKIP(qPrintable(display.Why));
        QVERIFY2(!display.Display.isEmpty(), qPrintable(display.Why));
        const QProcessEnvironment& environment = display.Environment;
        const QString& info = display.WindowInfo;
        QProcess viewer;
        auto stop = qScopeGuard([&] { EndProgram(viewer); });
        viewer.setProcessEnvironment(environment);
        viewer.setWorkingDirectory(QString::fromStdString(TempDir()));
        viewer.start(TLM_VIEWER, {});
        // The frame stands where it will once the manager has taken the window in and
        // placed it; before, the window stands alone or in a frame not yet moved.
        std::optional<TFramed> framed;
        const bool placed = QTest::qWaitFor(
            [&] {
                framed = FindFramed(Output(info, {"-root", "-tree"}, environment), "Tallowmere");
                return framed && framed->Frame == QPoint(195, 105);
            },
            PatienceMs);
        QVERIFY2(framed, "the viewer's window never appeared framed");
        QCOMPARE(framed->Frame, QPoint(195, 105)); // where it stood when the wait ran out
        QVERIFY(placed);
        QVERIFY(framed->Client.y() > framed->Frame.y()); // the title bar above the client area
    }

  private:
    std::unique_ptr<TBareFolder> Folder;
    TForm1* Form = nullptr;
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
