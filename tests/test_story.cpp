// What happened in a replay, as the snapshot tool lists it: every match of a find in the
// order F3 visits them, on the cells the screen shows it; the message history; the
// chapters of a watched row, from watch= or a marks file.
#include "support/SnapRun.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include "app/Unit1.h"
#include "base/ShiftJis.h"
#include "base/Shortage.h"
#include "export/ScreenText.h"
#include "gui/Hooks.h"
#include "gui/Panel.h"
#include "gui/QtAccess.h"
#include "navigation/Story.h"
#include "playback/History.h"
#include "playback/Marks.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <algorithm>
#include <sstream>

namespace {

const std::string Demo = std::string(TLM_SOURCE_DIR) + "/examples/demo.bat";

// The lines of a file, each cut at its tabs; every line must have the fields given.
std::vector<std::vector<std::string>> Rows(const std::string& path, std::size_t fields) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream text(ReadFile(path));
    for (std::string line; std::getline(text, line);) {
        std::vector<std::string> row;
        std::size_t at = 0;
        for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            row.push_back(line.substr(at, tab - at));
        row.push_back(line.substr(at));
        if (row.size() != fields)
            return {};
        rows.push_back(row);
    }
    return rows;
}

int Step(TForm1* form) { return form->Playback.Position().Step; }

// Five matches of "foo": four in step 1 (two on the map, the message row, the side pane,
// in the order their lines play) and one in step 2.
std::string FourInOneStep() {
    std::string bytes;
    for (int i = 0; i < 25; ++i)
        bytes += "@echo off\r\n";
    for (const char* line :
         {"ECHO \x1b[2;2Hstart", "PAUSE", "ECHO \x1b[3;2Hfoo", "ECHO \x1b[5;2Hfoo",
          "ECHO \x1b[23;1H\x1b[Kfoo msg", "ECHO \x1b[4;44H\x1b[Kfoo side", "PAUSE",
          "ECHO \x1b[6;2Hfoo", "PAUSE", "ECHO \x1b[23;1H"})
        bytes += std::string(line) + "\r\n";
    return TempFile("four.bat", bytes);
}

// The window at a step, as a jump shows it.
TTextScreen ScreenAt(TForm1* form, int step) {
    form->Playback.GoToStep(step);
    return form->Sharing.TextScreen();
}

} // namespace

class StoryTest : public QObject {
    Q_OBJECT

    // The window after a find of the text on the demo, every list made.
    TForm1* Found(const std::string& text) {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        if (form->Navigation.FindText(text) != TFindResult::Found)
            return nullptr;
        form->Story.Settle();
        return form;
    }

  private slots:
    // The outline frames the match's cells over the pane, and only the window shows it:
    // the picture of the client area is the step's as a jump shows it.
    void outlineFramesTheMatchAndNothingElse() {
        TForm1* form = Found("回復の薬");
        QVERIFY(form);
        QVERIFY(form->Story.Marked());
        const TRect cells = form->Story.MarkRect();
        QCOMPARE(cells.Right - cells.Left, 8 * 8); // four double-byte characters
        QCOMPARE(cells.Bottom - cells.Top, 16);
        const QImage marked = ClientPictureOf(*form);
        const QImage window = StageOf(*form)->grab().toImage();
        const QPoint client = ClientOf(*form)->pos();
        const QRgb outline = qRgb(0xFF, 0x80, 0x00);
        for (int x = cells.Left - 1; x <= cells.Right; ++x) {
            QCOMPARE(window.pixel(client + QPoint(x, cells.Top - 1)), outline);
            QCOMPARE(window.pixel(client + QPoint(x, cells.Bottom)), outline);
        }
        for (int y = cells.Top - 1; y <= cells.Bottom; ++y) {
            QCOMPARE(window.pixel(client + QPoint(cells.Left - 1, y)), outline);
            QCOMPARE(window.pixel(client + QPoint(cells.Right, y)), outline);
        }
        // Inside the frame, the pane's own pixels.
        QCOMPARE(window.copy(QRect(client + QPoint(cells.Left, cells.Top),
                                   QSize(cells.Right - cells.Left, 16))),
                 marked.copy(QRect(cells.Left, cells.Top, cells.Right - cells.Left, 16)));
        const std::string text = form->Sharing.ScreenText();
        // The next command takes the mark with it; the same step by a jump looks alike.
        form->Playback.GoToStep(Step(form));
        QVERIFY(!form->Story.Marked());
        QCOMPARE(marked, ClientPictureOf(*form));
        QCOMPARE(text, form->Sharing.ScreenText());
        QCOMPARE(
            StageOf(*form)->grab().toImage().pixel(client + QPoint(cells.Left - 1, cells.Top - 1)),
            marked.pixel(cells.Left - 1, cells.Top - 1));
    }

    // F3 goes along the list, every match of a step in turn, and the list's rows say
    // where each is.
    void f3AlongTheList() {
        TForm1* form = Found("回復の薬");
        QVERIFY(form);
        const TMatchList* list = form->Story.Matches();
        QVERIFY(list && list->Done());
        std::vector<TMatch> visited{list->At(0)};
        THookScope hooks;
        hooks.AnswerQuestions([](const std::string&) { return false; });
        hooks.CatchMessages([](const std::string&) {});
        while (form->Navigation.FindAgain(false) == TFindResult::Found &&
               visited.size() <= list->Count())
            visited.push_back(list->At(visited.size() < list->Count() ? visited.size() : 0));
        QCOMPARE(visited.size(), list->Count());
        // Each press marked its own match: the last one is outlined now.
        QVERIFY(form->Story.Marked());
        // Back along it, to the first.
        for (std::size_t i = 1; i < list->Count(); ++i)
            QVERIFY(form->Navigation.FindAgain(true) == TFindResult::Found);
        QCOMPARE(Step(form), list->At(0).Step);
    }

    // F3 walks the list in its order, each match of a step in turn, and Shift+F3 walks it
    // back, the same whether the list is made yet, made in part or whole; a press past
    // either end that is not taken on from the other leaves the mark where it was.
    void f3WalksTheListMadeOrNot() {
        const std::string replay = FourInOneStep();
        const std::string tool = FreshFolder("walk") + "/m.tsv";
        QCOMPARE(Snap({"--matches", tool, "open=" + replay, "find=foo"}), 0);
        const auto rows = Rows(tool, 6);
        QCOMPARE(rows.size(), std::size_t(5));
        THookScope hooks;
        hooks.AnswerQuestions([](const std::string&) { return false; });
        hooks.CatchMessages([](const std::string&) {});
        for (const std::size_t held : {std::size_t(0), std::size_t(2), SIZE_MAX}) {
            TForm1* form = MakeForm();
            form->Story.HoldMatches(held);
            OpenFile(form, replay);
            QVERIFY(form->Navigation.FindText("foo") == TFindResult::Found);
            if (held == SIZE_MAX)
                form->Story.Settle();
            std::vector<TMatch> visited{*form->Story.Outlined()};
            while (form->Navigation.FindAgain(false) == TFindResult::Found && visited.size() < 9) {
                QVERIFY(form->Story.Outlined());
                QCOMPARE(Step(form), form->Story.Outlined()->Step);
                visited.push_back(*form->Story.Outlined());
            }
            QVERIFY(form->Story.Outlined() && *form->Story.Outlined() == visited.back());
            std::vector<TMatch> back{visited.back()};
            while (form->Navigation.FindAgain(true) == TFindResult::Found && back.size() < 9)
                back.push_back(*form->Story.Outlined());
            // At the first again, F3 goes to the second, in the same step.
            QVERIFY(form->Navigation.FindAgain(false) == TFindResult::Found);
            const TMatch second = *form->Story.Outlined();

            form->Story.HoldMatches(SIZE_MAX);
            form->Story.Settle();
            const TMatchList* list = form->Story.Matches();
            QVERIFY(list && list->Done());
            std::vector<TMatch> listed;
            for (std::size_t i = 0; i < list->Count(); ++i)
                listed.push_back(list->At(i));
            QCOMPARE(visited, listed);
            std::reverse(listed.begin(), listed.end());
            QCOMPARE(back, listed);
            QCOMPARE(second, list->At(1));
            for (std::size_t i = 0; i < rows.size(); ++i) // the tool's rows, in that order
                QCOMPARE(rows[i][0], std::to_string(list->At(i).Step));
        }
    }

    // Every find lists all its matches, wherever it starts and whether it lands or not;
    // the panel shows the latest find's.
    void everyFindListsAllItsMatches() {
        const std::string file = FreshFolder("nofurther") + "/m.tsv";
        QCOMPARE(Snap({"--matches", file, "open=" + Demo, "goto=15", "find=12"}), 4);
        const auto rows = Rows(file, 6);
        QCOMPARE(rows.size(), std::size_t(4));
        QCOMPARE(rows[0][0], std::string("0"));

        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        THookScope hooks;
        hooks.AnswerQuestions([](const std::string&) { return false; });
        hooks.CatchMessages([](const std::string&) {});
        QVERIFY(form->Navigation.FindRegex("ダメージ|経験") == TFindResult::Found);
        form->Story.Settle();
        form->Story.ShowPanel();
        auto* matches = form->Story.Panel().Window()->findChild<QTableView*>("Panel1List0");
        QVERIFY(matches);
        QVERIFY(matches->model()->rowCount() > 4);
        form->Playback.GoToLast();
        QVERIFY(form->Navigation.FindText("12") == TFindResult::NoMatch);
        QVERIFY(!form->Story.Marked());
        form->Story.Settle();
        QCOMPARE(matches->model()->rowCount(), 4);
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(matches->model()->index(row, 0).data().toString().toStdString(), rows[row][0]);
            QVERIFY(matches->model()->index(row, 5).data().toString().contains("12"));
        }
    }

    // The panel: three tabs, rows as the list holds them, a click goes there and marks.
    void panelListsAndJumps() {
        TForm1* form = Found("回復の薬");
        QVERIFY(form);
        form->Story.ShowPanel();
        TPanel& panel = form->Story.Panel();
        QVERIFY(panel.Visible());
        auto* tabs = panel.Window()->findChild<QTabWidget*>();
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QString("検索結果"));
        QCOMPARE(tabs->tabText(1), QString("メッセージ"));
        QCOMPARE(tabs->tabText(2), QString("章としおり"));
        auto* matches = panel.Window()->findChild<QTableView*>("Panel1List0");
        QVERIFY(matches);
        QCOMPARE(static_cast<std::size_t>(matches->model()->rowCount()),
                 form->Story.Matches()->Count());
        const std::size_t last = form->Story.Matches()->Count() - 1;
        panel.OnActivate(0, last);
        QCOMPARE(Step(form), form->Story.Matches()->At(last).Step);
        QVERIFY(form->Story.Marked());
        QVERIFY(matches->model()
                    ->index(static_cast<int>(last), 5)
                    .data()
                    .toString()
                    .contains(QString("回復の薬")));
        // The messages, filtered; a click on one goes to its step. They are the history
        // kept while the steps were counted, not a pass of the panel's own.
        form->Story.Settle();
        QVERIFY(form->Playback.Steps().MessageHistory());
        QCOMPARE(&form->Story.Messages(), form->Playback.Steps().MessageHistory().get());
        auto* messages = panel.Window()->findChild<QTableView*>("Panel1List1");
        QVERIFY(messages->model()->rowCount() > 5);
        auto* filter = panel.Window()->findChild<QLineEdit*>("Panel1Filter1");
        QVERIFY(filter);
        filter->setText("回復");
        QVERIFY(messages->model()->rowCount() >= 1);
        for (int row = 0; row < messages->model()->rowCount(); ++row)
            QVERIFY(messages->model()->index(row, 2).data().toString().contains("回復"));
        const int step = messages->model()->index(0, 0).data().toString().toInt();
        panel.OnActivate(1, 0);
        QCOMPARE(Step(form), step);
        // It follows the zoom.
        const int before = panel.Window()->font().pixelSize();
        form->SetWindowZoom(2);
        QCOMPARE(panel.Window()->font().pixelSize(), 2 * before);
    }

    // With the panel active, the window's keys with Ctrl or Alt and its function keys
    // act there too: F3 after a click on a match goes to the next one. The plain keys
    // stay the panel's (typed into the filter, moving along a list), and Ctrl+C copies
    // the rows selected.
    void windowKeysActFromThePanel() {
        TForm1* form = Found("回復の薬");
        QVERIFY(form);
        const TMatchList& list = *form->Story.Matches();
        QVERIFY(list.Count() >= 3);
        form->Story.ShowPanel();
        TPanel& panel = form->Story.Panel();
        QWidget* window = panel.Window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* matches = window->findChild<QTableView*>("Panel1List0");
        QVERIFY(matches);
        const QModelIndex first = matches->model()->index(0, 0);
        QTest::mouseClick(matches->viewport(), Qt::LeftButton, {},
                          matches->visualRect(first).center());
        QCOMPARE(Step(form), list.At(0).Step);
        QVERIFY(matches->hasFocus());
        QTest::keyClick(matches, Qt::Key_F3);
        QCOMPARE(Step(form), list.At(1).Step);
        QCOMPARE(matches->currentIndex().row(), 1);
        QTest::keyClick(matches, Qt::Key_F3);
        QCOMPARE(matches->currentIndex().row(), 2);
        QTest::keyClick(matches, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(Step(form), list.At(1).Step);
        QCOMPARE(matches->currentIndex().row(), 1);
        // A plain key moves along the list, never the window: End to the last row, Home
        // to the first.
        const int lastRow = matches->model()->rowCount() - 1;
        QTest::keyClick(matches, Qt::Key_Right);
        QTest::keyClick(matches, Qt::Key_End);
        QCOMPARE(Step(form), list.At(1).Step);
        QCOMPARE(matches->currentIndex().row(), lastRow);
        QVERIFY(matches->selectionModel()->isRowSelected(lastRow, {}));
        QTest::keyClick(matches, Qt::Key_Home);
        QCOMPARE(matches->currentIndex().row(), 0);
        QCOMPARE(Step(form), list.At(1).Step);
        matches->selectRow(1);
        // Ctrl+C copies the row selected, not the screen.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(matches, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(copied.startsWith(QString::number(list.At(1).Step) + "\t") &&
                     copied.contains("回復の薬") && copied.count('\n') == 1,
                 qPrintable(copied));
        // Letters go to the filter field: P opens nothing, "." steps nowhere; F3 still acts.
        panel.ShowTab(1);
        auto* filter = window->findChild<QLineEdit*>("Panel1Filter1");
        QVERIFY(filter);
        filter->setFocus();
        QVERIFY(filter->hasFocus());
        QTest::keyClicks(filter, "p.");
        QCOMPARE(filter->text(), QString("p."));
        QCOMPARE(Step(form), list.At(1).Step);
        QTest::keyClick(filter, Qt::Key_F3);
        QCOMPARE(Step(form), list.At(2).Step);
        // Ctrl+2 zooms the window, as there.
        QTest::keyClick(filter, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(form->Zoom(), 2);
    }

    // The panel opens wide enough for a match's text, a line of 80 cells of full-width
    // or half-width characters, without scrolling sideways; at ×2 as well, the screen
    // allowing.
    void matchTextShowsWhole() {
        std::string bytes;
        for (int i = 0; i < 25; ++i)
            bytes += "@echo off\r\n";
        std::string wide = "\x1b[23;1H\x1b[Kfoo";
        for (int i = 0; i < 38; ++i)
            wide += "\x82\xa0"; // あ
        std::string narrow = "\x1b[24;1H\x1b[Kfoo ";
        while (narrow.size() < 15 + 80)
            narrow += "Map 42 sw";
        narrow.resize(15 + 80);
        bytes += "ECHO \x1b[2;2Hstart\r\nPAUSE\r\nECHO " + wide + "x\r\nECHO " + narrow +
                 "\r\nPAUSE\r\n";
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("wide.bat", bytes));
        QVERIFY(form->Navigation.FindText("foo") == TFindResult::Found);
        form->Story.Settle();
        QCOMPARE(form->Story.Matches()->Count(), std::size_t(2));
        form->Show();
        form->Story.ShowPanel();
        QWidget* window = form->Story.Panel().Window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* matches = window->findChild<QTableView*>("Panel1List0");
        QVERIFY(matches);
        const auto wholeText = [&] {
            int needed = 0;
            for (int row = 0; row < 2; ++row)
                needed = std::max(
                    needed, matches->sizeHintForIndex(matches->model()->index(row, 5)).width());
            return matches->horizontalScrollBar()->maximum() == 0 &&
                   matches->columnWidth(5) >= needed;
        };
        for (int row = 0; row < 2; ++row)
            QVERIFY(matches->model()->index(row, 5).data().toString().size() >= 41);
        // The offscreen screen (800 wide) is narrower than the 80 cells need at ×1: there
        // the frame stops at the screen's width.
        const int screen = window->screen()->availableGeometry().width();
        QVERIFY2(
            QTest::qWaitFor([&] { return wholeText() || window->width() == screen; }),
            qPrintable(QString("%1 < %2")
                           .arg(matches->columnWidth(5))
                           .arg(matches->sizeHintForIndex(matches->model()->index(0, 5)).width())));
        const int width = window->width();
        form->SetWindowZoom(2);
        QVERIFY(QTest::qWaitFor([&] { return wholeText() || window->width() == screen; }));
        QVERIFY2(window->width() >= std::min(2 * width - 20, screen),
                 qPrintable(QString("%1 %2").arg(width).arg(window->width())));
    }

    // The panel's height follows the zoom as its width does: its default height times
    // the factor, stopping at the screen's height; back at ×1 it is the default again.
    void panelHeightFollowsTheZoom() {
        TForm1* form = Found("回復の薬");
        QVERIFY(form);
        form->Show();
        form->Story.ShowPanel();
        QWidget* window = form->Story.Panel().Window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const int height = window->height();
        QVERIFY(height > 0);
        const int screen = window->screen()->availableGeometry().height();
        QVERIFY2(2 * height <= screen && 3 * height > screen,
                 qPrintable(QString("%1 %2").arg(height).arg(screen)));
        // ×2 doubles it whole; ×3 would pass the screen's height and stops there.
        for (const int factor : {2, 3, 1}) {
            form->SetWindowZoom(factor);
            const int expected = std::min(factor * height, screen);
            QVERIFY2(
                QTest::qWaitFor([&] { return window->height() == expected; }),
                qPrintable(
                    QString("x%1: %2, not %3").arg(factor).arg(window->height()).arg(expected)));
        }
    }

    // The step and time columns are as wide as the last step's number and time, though
    // the rows shown first have short ones.
    void stepAndTimeColumnsFitTheLastStep() {
        std::string bytes;
        for (int i = 0; i < 200; ++i)
            bytes += "ECHO \x1b[22;31HTIME: " +
                     std::string(i + 1 < 200 ? std::to_string(i) : "4499999999:59:59") +
                     "\r\nECHO \x1b[2;2Hfoo" + std::to_string(i) + "\r\nPAUSE\r\n";
        TForm1* form = MakeForm();
        OpenFile(form, TempFile("long-time.bat", bytes));
        QVERIFY(form->Navigation.FindText("foo") == TFindResult::Found);
        form->Show();
        form->Story.ShowPanel();
        form->Story.Settle();
        const TMatchList& list = *form->Story.Matches();
        QVERIFY(list.Count() >= 100);
        auto* matches = form->Story.Panel().Window()->findChild<QTableView*>("Panel1List0");
        QVERIFY(matches);
        const QModelIndex lastStep = matches->model()->index(int(list.Count()) - 1, 0);
        const QModelIndex lastTime = lastStep.siblingAtColumn(1);
        QCOMPARE(lastTime.data().toString(), QString("TIME: 4499999999:59:59"));
        for (const QModelIndex& cell : {lastStep, lastTime})
            QVERIFY2(matches->columnWidth(cell.column()) >= matches->sizeHintForIndex(cell).width(),
                     qPrintable(QString("%1: %2 < %3")
                                    .arg(cell.column())
                                    .arg(matches->columnWidth(cell.column()))
                                    .arg(matches->sizeHintForIndex(cell).width())));
    }

    // The messages' count follows the filter as it is typed, not the next look at the
    // lists in the background.
    void messageCountFollowsTheFilter() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        form->Story.ShowPanel();
        form->Story.Settle();
        TPanel& panel = form->Story.Panel();
        auto* messages = panel.Window()->findChild<QTableView*>("Panel1List1");
        auto* filter = panel.Window()->findChild<QLineEdit*>("Panel1Filter1");
        auto* note = panel.Window()->findChild<QLabel*>("Panel1Note1");
        QVERIFY(messages && filter && note);
        const int all = messages->model()->rowCount();
        QVERIFY(all > 5);
        QCOMPARE(note->text(), QString("%1 件").arg(all));
        panel.ShowTab(1);
        filter->setFocus();
        for (const QString& typed : {QString("回"), QString("復"), QString("zzz")}) {
            // Typed as a key that carries its text, as an input method hands it over.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
            QApplication::sendEvent(filter, &key);
            const int shown = messages->model()->rowCount();
            QVERIFY(shown < all);
            QCOMPARE(note->text(), QString("%1 件").arg(shown));
        }
        QCOMPARE(messages->model()->rowCount(), 0);
        filter->clear();
        QCOMPARE(note->text(), QString("%1 件").arg(all));
    }

    // Bookmarks saved beside the replay and read back when it is opened again; the
    // watched row's chapters with them, and [ and ] go from one to the next.
    void bookmarksSavedAndReadBack() {
        const std::string folder = FreshFolder("bookmarks");
        const std::string replay = folder + "/demo.bat";
        WriteFile(replay, ReadFile(Demo));
        TForm1* form = MakeForm();
        OpenFile(form, replay);
        form->Story.Settle();
        form->Story.PutBookmark(5, "ボスの手前");
        form->Story.PutBookmark(12, "");
        form->Story.Watch(3);
        form->Story.Settle();
        const std::size_t chapters = form->Story.Chapters().Size();
        QVERIFY(chapters >= 2);
        QVERIFY(Names(folder) == std::vector<std::string>{"demo.bat"}); // nothing unasked
        form->Story.SaveMarksTo(MarksPathFor(replay));
        TForm1* again = MakeForm();
        OpenFile(again, replay);
        again->Story.Settle();
        QCOMPARE(again->Story.Bookmarks().Bookmarks,
                 (std::vector<TBookmark>{{5, "ボスの手前"}, {12, ""}}));
        QCOMPARE(again->Story.WatchRow(), 3);
        QCOMPARE(again->Story.Chapters().Size(), chapters);
        std::vector<int> marks;
        for (std::size_t i = 0; i < again->Story.Chapters().Size(); ++i)
            marks.push_back(again->Story.Chapters().Step(i));
        marks.push_back(5);
        marks.push_back(12);
        std::sort(marks.begin(), marks.end());
        marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
        again->Playback.GoToStep(0);
        std::vector<int> visited;
        while (again->Story.GoToMark(false))
            visited.push_back(Step(again));
        marks.erase(std::remove(marks.begin(), marks.end(), 0), marks.end());
        QCOMPARE(visited, marks);
        // Another replay's marks: a note, and no bookmark taken.
        THookScope hooks;
        std::vector<std::string> notes;
        hooks.CatchMessages([&](const std::string& note) { notes.push_back(note); });
        std::string other = ReadFile(Demo);
        other.insert(other.size() - 20, "ECHO \x1b[2;2HX\r\n");
        WriteFile(replay, other);
        TForm1* third = MakeForm();
        OpenFile(third, replay);
        third->Story.Settle();
        QVERIFY(third->Story.Bookmarks().Bookmarks.empty());
        QVERIFY(!notes.empty());
        QVERIFY(notes.back().find("別のリプレイ") != std::string::npos);
    }

    // A right click on a row of the side pane offers that row's changes as chapters.
    void sidePaneRowOffered() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        form->Story.Settle();
        TMenuItem* watch = MenuItemOf(*form, "Watch1");
        QVERIFY(watch->Caption().find("...") != std::string::npos);
        form->Image3->OnPopup({30, 2 * 16 + 5}); // the third row of the screen
        QCOMPARE(watch->Caption(), std::string("この行 (3 行目) の変化を章にする(&8)"));
        watch->Click();
        QCOMPARE(form->Story.WatchRow(), 3);
        form->Story.Settle();
        QVERIFY(form->Story.Chapters().Size() >= 2);
        QVERIFY(form->Story.Chapters().Text(0).find("レベル") == 0);
        form->Image1->OnPopup({30, 40}); // over the map: the entry asks again
        QVERIFY(watch->Caption().find("...") != std::string::npos);
    }

    // The A-B loop: B at or before A sets nothing; Auto comes back to A again and again.
    void loopComesBackToA() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        form->Story.Settle();
        form->Playback.GoToStep(4);
        form->Story.PressLoop();
        form->Story.PressLoop(); // B at A: nothing
        QCOMPARE(form->Story.Loop(), (TLoop{4, -1}));
        form->Playback.GoToStep(7);
        form->Story.PressLoop();
        QCOMPARE(form->Story.Loop(), (TLoop{4, 7}));
        form->Story.PressLoop();
        QCOMPARE(form->Story.Loop(), TLoop{});
        THookScope hooks;
        int returns = 0, previous = -1;
        hooks.OnPause([&] {
            const int step = Step(form);
            if (previous == 5 && step < previous)
                ++returns;
            QVERIFY(step >= 2 && step <= 5);
            previous = step;
        });
        form->Story.PlayLoop(2, 5, 100);
        QCOMPARE(returns, 100);
        QVERIFY(!form->Playback.AutoRunning());
        QCOMPARE(form->Story.Loop(), TLoop{});
    }

    void matchesAreWhatF3VisitsWhereTheScreenShowsThem() {
        const std::string file = FreshFolder("matches") + "/m.tsv";
        QCOMPARE(Snap({"--matches", file, "open=" + Demo, "find=回復の薬"}), 0);
        const auto rows = Rows(file, 6);
        QVERIFY(rows.size() >= 3);
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        std::vector<int> visited;
        THookScope hooks; // past the last match, no going on from the first
        hooks.AnswerQuestions([](const std::string&) { return false; });
        hooks.CatchMessages([](const std::string&) {});
        QVERIFY(form->Navigation.FindText("回復の薬") == TFindResult::Found);
        do
            visited.push_back(Step(form));
        while (form->Navigation.FindAgain(false) == TFindResult::Found);
        std::vector<int> listed;
        for (const auto& row : rows) {
            const int step = std::stoi(row[0]);
            listed.push_back(step); // F3 visits each match, two of one step in turn
            const TTextScreen screen = ScreenAt(form, step);
            QCOMPARE(row[1], CaptionText(form->Label1->Caption()));
            const int line = std::stoi(row[3]), column = std::stoi(row[4]);
            QCOMPARE(screen.At(line, column).Code, U'回');
            QCOMPARE(screen.At(line, column + 2).Code, U'復');
            QVERIFY(row[5].find("回復の薬") != std::string::npos);
            QVERIFY(row[2] == "map" || row[2] == "side" || row[2] == "message");
        }
        QCOMPARE(listed, visited);
    }

    // The tool's picture is the screen alone; the zoomed one is the window, outline and all.
    void pictureWithoutTheOutlineZoomedWithIt() {
        const std::string folder = FreshFolder("outline");
        QCOMPARE(Snap({"--png", folder + "/found.png", "open=" + Demo, "find=回復の薬"}), 0);
        QCOMPARE(Snap({"--png", folder + "/step.png", "open=" + Demo, "goto=10"}), 0);
        QCOMPARE(Snap({"--png", folder + "/zoomed.png", "--png-zoomed", "open=" + Demo,
                       "find=回復の薬"}),
                 0);
        const QImage found(QString::fromStdString(folder + "/found.png"));
        QVERIFY(!found.isNull());
        QCOMPARE(found, QImage(QString::fromStdString(folder + "/step.png")));
        const QImage zoomed(QString::fromStdString(folder + "/zoomed.png"));
        auto orange = [](const QImage& image) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) == qRgb(0xFF, 0x80, 0x00))
                        return true;
            return false;
        };
        QVERIFY(!orange(found));
        QVERIFY(orange(zoomed));
    }

    // A list of matches the memory ran out for is told as such in the panel, and a driver
    // that waits for the lists whole gets the memory error, never the part as the list.
    void matchesShortOfMemory() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        form->Story.ShowPanel();
        {
            const TShortage shortage(TShortagePoint::MatchSearch);
            QCOMPARE(form->Navigation.FindText("回復の薬"), TFindResult::Found);
            QVERIFY_THROWS_EXCEPTION(EOutOfMemory, form->Story.Settle());
        }
        // The chapters an export marks are whole all the same: no memory error for them.
        form->Story.Watch(3);
        TTextLog chapters(1, true);
        QVERIFY(LogRows(form->Playback.Steps(), nullptr, 3, &chapters));
        const TTextLog& settled = form->Story.SettledChapters();
        QVERIFY(settled.Size() > 0);
        QCOMPARE(settled.Steps(), chapters.Steps());
        auto* note = form->Story.Panel().Window()->findChild<QLabel*>("Panel1Note0");
        QVERIFY(note);
        QVERIFY2(note->text().endsWith("(メモリが足りないため途中までです)"),
                 qPrintable(note->text()));
    }

    // Chapters the memory ran out for are told as failed in the panel, not shown as a
    // watched row that never changed, and are the memory error for a driver; the history
    // kept while the steps were counted is whole all the same.
    void chaptersShortOfMemory() {
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        form->Story.ShowPanel();
        {
            const TShortage shortage(TShortagePoint::RowLog);
            form->Story.Watch(3);
            QVERIFY_THROWS_EXCEPTION(EOutOfMemory, form->Story.Settle());
        }
        QWidget* panel = form->Story.Panel().Window();
        auto* messages = panel->findChild<QLabel*>("Panel1Note1");
        auto* marks = panel->findChild<QLabel*>("Panel1Note2");
        QVERIFY(messages && marks);
        QVERIFY2(marks->text().endsWith("(メモリが足りないため集められませんでした)"),
                 qPrintable(marks->text()));
        QVERIFY2(!messages->text().contains("メモリ"), qPrintable(messages->text()));
        QVERIFY(form->Story.Messages().Size() > 5);
        // Watched again with the memory there: the chapters come, and the note says so.
        form->Story.Watch(3);
        form->Story.Settle();
        QCOMPARE(marks->text(), QString("3 行目の変化が章です"));
        QVERIFY(form->Story.Chapters().Size() >= 2);
    }

    // A count of the steps that ran short of memory before the last step: the history
    // and the chapters, which need every step, are told as failed, and a driver waiting
    // for them gets the memory error rather than waiting for ever.
    void listsOfACountThatRanShort() {
        TForm1* form = nullptr;
        {
            const TShortage noPlay(TShortagePoint::StepPlay);
            const TShortage noJoin(TShortagePoint::StepJoin);
            form = MakeForm();
            OpenFile(form, Demo);
            QTRY_VERIFY_WITH_TIMEOUT(form->Playback.Steps().Complete(), PatienceMs);
        }
        TSteps& steps = form->Playback.Steps();
        QVERIFY(steps.RanShort());
        QVERIFY(steps.Reachable() < steps.Last());
        form->Story.ShowPanel();
        form->Story.Watch(3);
        QVERIFY_THROWS_EXCEPTION(EOutOfMemory, form->Story.Settle());
        QWidget* panel = form->Story.Panel().Window();
        for (const char* name : {"Panel1Note1", "Panel1Note2"}) {
            auto* note = panel->findChild<QLabel*>(name);
            QVERIFY(note);
            QVERIFY2(note->text().endsWith("(メモリが足りないため集められませんでした)"),
                     qPrintable(note->text()));
        }
    }

    // With no thread to be had, the history is made on the window's thread and taken all
    // the same: the same entries as with one.
    void historyWithoutAThread() {
        TForm1* form = Found("回復の薬");
        QVERIFY(form);
        const std::size_t entries = form->Story.Messages().Size();
        QVERIFY(entries > 5);
        const TShortage noThreads(TShortagePoint::ThreadStart);
        TForm1* alone = Found("回復の薬");
        QVERIFY(alone);
        QCOMPARE(alone->Story.Messages().Size(), entries);
    }

    void messagesAreEachTextTheMessageRowsShowed() {
        const std::string file = FreshFolder("messages") + "/h.tsv";
        QCOMPARE(Snap({"--messages", file, "open=" + Demo}), 0);
        const auto rows = Rows(file, 3);
        QVERIFY(rows.size() > 5);
        TForm1* form = MakeForm();
        OpenFile(form, Demo);
        // Each entry is on a message row at its step, and was not there the step before.
        for (const auto& row : rows) {
            const int step = std::stoi(row[0]);
            auto rowText = [&](const TTextScreen& screen, int line) {
                std::string text = ScreenText(screen);
                std::istringstream lines(text);
                for (int i = 1; std::getline(lines, text) && i < line; ++i)
                    ;
                const std::size_t first = text.find_first_not_of(' ');
                return first == std::string::npos ? std::string() : text.substr(first);
            };
            const TTextScreen now = ScreenAt(form, step);
            QCOMPARE(row[1], CaptionText(form->Label1->Caption()));
            const int line = rowText(now, 23) == row[2] ? 23 : 24;
            QCOMPARE(rowText(now, line), row[2]);
            if (step > 0)
                QVERIFY(rowText(ScreenAt(form, step - 1), line) != row[2]);
        }
    }

    void chaptersOfAWatchedRowFromTheMarksFileToo() {
        const std::string folder = FreshFolder("chapters");
        QCOMPARE(Snap({"--chapters", folder + "/w.tsv", "open=" + Demo, "watch=3"}), 0);
        const auto rows = Rows(folder + "/w.tsv", 3);
        QVERIFY(rows.size() >= 2);
        QCOMPARE(rows[0][0], std::string("0"));
        QVERIFY(rows[0][2].find("レベル") == 0);
        // The same row named by a marks file, beside a bookmark and a line it cannot read.
        const std::string marks = TempFile("demo-watch.marks", "watch\t3\n5\tnote\nnonsense\n");
        QCOMPARE(Snap({"--chapters", folder + "/m.tsv", "--trace", folder + "/t.txt",
                       "open=" + Demo, "marks=" + marks}),
                 0);
        QCOMPARE(ReadFile(folder + "/m.tsv"), ReadFile(folder + "/w.tsv"));
        QVERIFY(ReadFile(folder + "/t.txt").find("3 行目") != std::string::npos);
    }

    void refusedWithoutWhatTheyList() {
        const std::string folder = FreshFolder("refused");
        QCOMPARE(Snap({"--matches", folder + "/m.tsv", "open=" + Demo}), 2);
        QCOMPARE(Snap({"--chapters", folder + "/c.tsv", "open=" + Demo}), 2);
        // A row off the screen is the viewer's error, told as such; the run goes on.
        QCOMPARE(Snap({"open=" + Demo, "watch=0"}), 3);
        QCOMPARE(Snap({"open=" + Demo, "watch=26"}), 3);
        QCOMPARE(Snap({"open=" + Demo, "watch=x"}), 2);
        // A marks file is a file the run reads: never an output.
        const std::string marks = TempFile("read.marks", "1\ta\n");
        QCOMPARE(Snap({"--messages", marks, "open=" + Demo, "marks=" + marks}), 2);
        QCOMPARE(ReadFile(marks), std::string("1\ta\n"));
        QVERIFY(Names(folder).empty());
    }

    // A list that cannot be whole is the tool's failure and no file, never a part of it
    // passed as the list: a regular expression stopped by its time limit, a find that
    // could not search (nor an older find's list in its place), a list cut at its most.
    void matchesThatCannotBeWholeAreNoFile() {
        std::string bytes;
        for (int i = 0; i < 25; ++i)
            bytes += "REM\r\n";
        for (int i = 1; i <= 50; ++i)
            bytes += "ECHO \x1b[5;2H\x1b[37m" + std::string(38, 'a') +
                     "!\r\nECHO \x1b[23;1H\x1b[Kmsg " + std::to_string(i) + "\r\nPAUSE\r\n";
        const std::string slow = TempFile("bt.bat", bytes);
        // More matches of "a" than a list keeps, in steps of a hundred lines.
        std::string many;
        for (int i = 0; i < 25; ++i)
            many += "REM\r\n";
        const std::string line = "ECHO \x1b[5;2H" + std::string(38, 'a') + "\r\n";
        for (std::size_t found = 0; found <= TMatchList::MostMatches; found += 38 * 100) {
            for (int i = 0; i < 100; ++i)
                many += line;
            many += "PAUSE\r\n";
        }
        const std::string crowded = TempFile("many.bat", many);
        const std::string folder = FreshFolder("notwhole");
        QCOMPARE(Snap({"--matches", folder + "/msg.tsv", "open=" + slow, "findregex=msg"}), 0);
        QCOMPARE(Rows(folder + "/msg.tsv", 6).size(), std::size_t(50));
        QCOMPARE(Snap({"--matches", folder + "/k.tsv", "open=" + Demo, "find=コボルド"}), 0);
        QVERIFY(!Rows(folder + "/k.tsv", 6).empty());
        const std::vector<std::vector<std::string>> cases = {
            {"open=" + slow, "findregex=msg|(a|aa)+$x"},
            {"open=" + Demo, "findregex=("},
            {"open=" + Demo, "find=コボルド", "findregex=("},
            {"open=" + Demo, "find=コボルド", "find=\xF0\x9F\x98\x80"}, // no Shift-JIS for it
            {"open=" + crowded, "find=a"},
        };
        for (const auto& actions : cases) {
            std::vector<std::string> arguments{"--matches", folder + "/m.tsv", "--messages",
                                               folder + "/h.tsv"};
            arguments.insert(arguments.end(), actions.begin(), actions.end());
            QCOMPARE(Snap(arguments), 1);
            QCOMPARE(Names(folder), (std::vector<std::string>{"k.tsv", "msg.tsv"}));
        }
    }
};

QTEST_MAIN(StoryTest)
#include "test_story.moc"
