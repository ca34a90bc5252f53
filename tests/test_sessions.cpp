// Whole sessions through the snapshot tool: its arguments, the trace from start-up on,
// nested actions inside auto-play, exit, errors, the picture, and the demo replay.
#include "support/TestSupport.h"

#include "base/ShiftJis.h"
#include "base/StringList.h"
#include "base/Trace.h"
#include "gui/Application.h"
#include "playback/Replay.h"
#include "screen/Sequence.h"
#include "tools/demo/DemoReplay.h"
#include "tools/snap/SnapDriver.h"
#include "tools/snap/SnapOutputs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Fixture(const std::string& name) { return FixturePath("playback/" + name); }

const std::string Demo = std::string(TLM_SOURCE_DIR) + "/examples/demo.bat";

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t stop = text.find(separator, start);
        if (stop == std::string::npos)
            stop = text.size();
        parts.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return parts;
}

// Runs a session in this process and returns its trace.
std::vector<std::string> Session(const std::vector<std::string>& arguments) {
    std::string error;
    std::optional<TSnapOptions> options = ParseSnapArguments(arguments, error);
    if (!options) {
        qWarning("bad arguments: %s", error.c_str());
        return {};
    }
    std::vector<std::string> trace;
    if (RunSnapSession(*options, &trace) != 0)
        qWarning("the session failed");
    return trace;
}

// The trace after the n-th action line (counted from 1), that line included.
std::vector<std::string> FromAction(const std::vector<std::string>& trace, int n) {
    auto at = trace.begin();
    for (int seen = 0; at != trace.end(); ++at)
        if (at->rfind("action ", 0) == 0 && ++seen == n)
            break;
    return std::vector<std::string>(at, trace.end());
}

std::string Text(const std::string& image, int x, int y, const std::string& bytes,
                 const std::string& fore = "#ffffff") {
    return "text " + image + " " + std::to_string(x) + " " + std::to_string(y) + " " + fore +
           " #000000 " + HexBytes(bytes);
}

const std::vector<std::string>& MessageClear() {
    static const std::vector<std::string> clear = [] {
        std::string blanks;
        for (int i = 0; i < 40; ++i)
            blanks += "\x81\x40";
        return std::vector<std::string>{Text("Image4", 0, 0, blanks),
                                        Text("Image4", 0, 16, blanks)};
    }();
    return clear;
}

const std::vector<std::string> PaneReset = {
    "fill Image1 0 0 321 320 #000000", "fill Image3 0 0 305 337 #000000",
    "fill Image4 0 0 633 33 #000000", "label Label1 TIME: 0"};

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct TRun {
    int Status = -1;
    std::string Out, Err, Trace;
    bool Finished = false;
};

// The tool as a program, in a fresh folder, with a bounded wait.
TRun RunTool(const QStringList& arguments, const QString& traceFile = QString(),
             const std::string& folder = TempDir()) {
    QStringList all = arguments;
    if (!traceFile.isEmpty())
        all = QStringList{"--trace", traceFile} + all;
    const TProgramRun program = RunProgram(QStringLiteral(TLM_SNAP), all, folder, {}, 30000);
    TRun run;
    run.Finished = program.Finished;
    if (!run.Finished)
        return run;
    run.Status = program.Status;
    run.Out = program.Out;
    run.Err = program.Err;
    if (!traceFile.isEmpty())
        run.Trace = ReadFile(traceFile.toStdString());
    return run;
}

QString TracePath(const char* name) { return QString::fromStdString(TempDir() + "/" + name); }

// A replay of a few steps, each drawing on the map and the message rows, "FOO" drawn by
// steps 2 and 4 only.
std::string SmallReplay() {
    std::string text;
    for (int i = 0; i < 25; ++i)
        text += "REM\r\n";
    text += "ECHO \x1b[2;2Hopening\r\n";
    for (int step = 1; step <= 6; ++step)
        text += "PAUSE\r\nECHO \x1b[" + std::to_string(2 + step) + ";3H\x1b[3" +
                std::to_string(step) + "m" + (step % 2 == 0 && step < 6 ? "FOO" : "bar") +
                "\r\nECHO \x1b[23;1H\x1b[Kstep " + std::to_string(step) +
                "\r\nECHO \x1b[22;31HTIME: " + std::to_string(step) + "\r\n";
    return text + "ECHO \x1b[23;1H\r\n";
}

// The picture a session in this process writes with these arguments before its actions.
QImage SessionPicture(const std::vector<std::string>& arguments) {
    const std::string png = TempDir() + "/session.png";
    ::unlink(png.c_str());
    std::vector<std::string> all{"--png", png};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::string error;
    const std::optional<TSnapOptions> options = ParseSnapArguments(all, error);
    if (!options || RunSnapSession(*options) != 0)
        return QImage();
    return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
}

// The lines of the kinds that show what is drawn, after the first line that is the one
// given.
std::vector<std::string> DrawnAfter(const std::vector<std::string>& trace,
                                    const std::string& line) {
    std::vector<std::string> drawn;
    auto at = std::find(trace.begin(), trace.end(), line);
    if (at == trace.end())
        return drawn;
    for (++at; at != trace.end(); ++at)
        if (at->rfind("text ", 0) == 0 || at->rfind("fill ", 0) == 0)
            drawn.push_back(*at);
    return drawn;
}

} // namespace

class SessionsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        MakeForm(); // the application object, as at start-up
        Application->DestroyForms();
        Form1 = nullptr;
    }

    void arguments_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("actions"); // names, "^" marking nested ones
        QTest::addColumn<QString>("png");
        QTest::addColumn<QString>("trace");
        QTest::newRow("plain") << "open=a.bat step skip auto restart exit" << true
                               << "open=a.bat step skip auto restart exit"
                               << ""
                               << "";
        QTest::newRow("outputs") << "--png p.png --trace t.txt auto ^auto" << true << "auto ^auto"
                                 << "p.png"
                                 << "t.txt";
        QTest::newRow("picture name in upper case") << "--png P.PNG step" << true << "step"
                                                    << "P.PNG"
                                                    << "";
        QTest::newRow("outputs after actions") << "step --png p.png" << true << "step"
                                               << "p.png"
                                               << "";
        QTest::newRow("cancel") << "open= ^step" << true << "open= ^step"
                                << ""
                                << "";
        QTest::newRow("= in a path") << "open=a=b.bat" << true << "open=a=b.bat"
                                     << ""
                                     << "";
        QTest::newRow("exit nested last") << "auto ^exit" << true << "auto ^exit"
                                          << ""
                                          << "";
        const QString hundred = "auto" + QString(" ^auto").repeated(MaxNestedActions);
        QTest::newRow("nested as deep as allowed") << hundred << true << hundred << ""
                                                   << "";
        QTest::newRow("nested too deep") << hundred + " ^auto" << false << ""
                                         << ""
                                         << "";
        QTest::newRow("no action") << "--png p.png" << false << ""
                                   << ""
                                   << "";
        QTest::newRow("nothing") << "" << false << ""
                                 << ""
                                 << "";
        QTest::newRow("nested first") << "^step" << false << ""
                                      << ""
                                      << "";
        QTest::newRow("unknown") << "stepp" << false << ""
                                 << ""
                                 << "";
        QTest::newRow("argument to step") << "step=1" << false << ""
                                          << ""
                                          << "";
        QTest::newRow("open without =, its dialog cancelled") << "open" << true << "open"
                                                              << ""
                                                              << "";
        QTest::newRow("png without file") << "step --png" << false << ""
                                          << ""
                                          << "";
        QTest::newRow("png twice") << "--png a --png b step" << false << ""
                                   << ""
                                   << "";
        QTest::newRow("zoom") << "--zoom 2 step" << true << "step"
                              << ""
                              << "";
        QTest::newRow("zoom twice") << "--zoom 2 --zoom 3 step" << false << ""
                                    << ""
                                    << "";
        QTest::newRow("zoom twice, alike") << "--zoom 2 step --zoom 2" << false << ""
                                           << ""
                                           << "";
        QTest::newRow("frame time twice")
            << "--gif a.gif --frame-ms 100 --frame-ms 200 step" << false << ""
            << ""
            << "";
        QTest::newRow("unknown option") << "--zoom step" << false << ""
                                        << ""
                                        << "";
        QTest::newRow("after exit") << "exit step" << false << ""
                                    << ""
                                    << "";
        QTest::newRow("nested after exit") << "exit ^step" << false << ""
                                           << ""
                                           << "";
        QTest::newRow("Exit's key last") << "step key=Ctrl+Q" << true << "step key=Ctrl+Q"
                                         << ""
                                         << "";
        QTest::newRow("after Exit's key") << "key=Ctrl+Q step" << false << ""
                                          << ""
                                          << "";
        QTest::newRow("modifier keys alone, each alike")
            << "key=Ctrl key=Shift key=alt key=Control key=Shift+Ctrl key=Ctrl+Alt" << true
            << "key=Ctrl key=Shift key=alt key=Control key=Shift+Ctrl key=Ctrl+Alt"
            << ""
            << "";
        QTest::newRow("a modifier key after no modifier") << "key=Foo+Ctrl" << false << ""
                                                          << ""
                                                          << "";
        QTest::newRow("after Exit's key in lower case") << "auto ^key=ctrl+q ^step" << false << ""
                                                        << ""
                                                        << "";
    }
    void arguments() {
        QFETCH(QString, line);
        QFETCH(bool, valid);
        QFETCH(QString, actions);
        QFETCH(QString, png);
        QFETCH(QString, trace);
        std::vector<std::string> words;
        for (const QString& word : line.split(' ', Qt::SkipEmptyParts))
            words.push_back(word.toStdString());
        std::string error;
        std::optional<TSnapOptions> options = ParseSnapArguments(words, error);
        QCOMPARE(options.has_value(), valid);
        if (!valid) {
            QVERIFY(!error.empty());
            return;
        }
        QStringList names;
        for (const TSnapAction& action : options->Actions)
            names << QString::fromStdString((action.Nested ? "^" : "") + action.Name());
        QCOMPARE(names.join(' '), actions);
        QCOMPARE(QString::fromStdString(options->PngFile), png);
        QCOMPARE(QString::fromStdString(options->TraceFile), trace);
    }

    // The trace starts with the form's construction; a disabled button ignores the
    // click, so nothing follows its action line.
    void traceFromStartUp() {
        QCOMPARE(Session({"step", "skip", "auto", "restart", "open="}),
                 Joined({StartUpTrace,
                         {"action step", "action skip", "action auto", "action restart",
                          "action open="}}));
    }

    // Every line in the documented form, hex and colours in lower case.
    void traceFormat() {
        const QRegularExpression form(
            "^(action \\S.*|text Image[1-4] -?\\d+ -?\\d+ #[0-9a-f]{6} #[0-9a-f]{6} "
            "(?:[0-9a-f]{2})*"
            "|fill Image[1-4] -?\\d+ -?\\d+ -?\\d+ -?\\d+ #[0-9a-f]{6}|label Label[1-3] .*"
            "|enable Button[1-4] [01]|error .+)$");
        const std::vector<std::string> trace = Session({"open=" + Demo, "step", "skip", "auto"});
        QVERIFY(trace.size() > 400);
        for (const std::string& line : trace)
            QVERIFY2(form.match(QString::fromStdString(line)).hasMatch(), line.c_str());
    }

    // A second press during auto-play plays exactly one more step, then both stop.
    void autoPressedTwice() {
        const std::vector<std::string> trace =
            Session({"open=" + Fixture("auto.bat"), "auto", "^auto"});
        QCOMPARE(FromAction(trace, 2),
                 Joined({{"action auto"},
                         MessageClear(),
                         {"enable Button1 0", "enable Button2 0", "enable Button4 0",
                          Text("Image1", 0, 16, "B"), "action auto"},
                         MessageClear(),
                         {"enable Button1 1", "enable Button2 1", "enable Button4 1",
                          Text("Image1", 0, 32, "C")}}));
    }

    // Open inside auto-play: the new replay's opening, and the old auto-play stops.
    void openDuringAutoPlay() {
        const std::vector<std::string> trace =
            Session({"open=" + Fixture("auto.bat"), "auto", "^open=" + Fixture("other.bat")});
        QCOMPARE(FromAction(trace, 3),
                 Joined({{"action open=" + Fixture("other.bat")},
                         PaneReset,
                         {"enable Button1 1", "enable Button2 1", "enable Button4 1",
                          Text("Image1", 144, 128, "OTHER")}}));
    }

    // "auto ^auto ^open=B": B is opened inside the second press's pause.
    void openInsideTheSecondPress() {
        const std::vector<std::string> trace = Session(
            {"open=" + Fixture("auto.bat"), "auto", "^auto", "^open=" + Fixture("other.bat")});
        QCOMPARE(FromAction(trace, 3),
                 Joined({{"action auto"},
                         MessageClear(),
                         {"enable Button1 1", "enable Button2 1", "enable Button4 1",
                          Text("Image1", 0, 32, "C"), "action open=" + Fixture("other.bat")},
                         PaneReset,
                         {Text("Image1", 144, 128, "OTHER")}}));
    }

    // Restart, enabled again by the second press, replaces the line list inside both
    // presses' pauses; neither reads the old list after that.
    void restartInsideTheSecondPress() {
        const std::vector<std::string> trace =
            Session({"open=" + Fixture("auto.bat"), "auto", "^auto", "^restart"});
        QCOMPARE(FromAction(trace, 4),
                 Joined({{"action restart"}, PaneReset, {Text("Image1", 0, 0, "A")}}));
    }

    // A third press inside the second one's pause starts auto-play again: the second
    // press plays on to the end line, and each press then returning only moves past it
    // and blanks the message pane.
    void autoPressedThreeTimes() {
        const std::vector<std::string> trace =
            Session({"open=" + Fixture("auto.bat"), "auto", "^auto", "^auto"});
        QCOMPARE(FromAction(trace, 4), Joined({{"action auto"},
                                               MessageClear(),
                                               {"enable Button1 0", "enable Button2 0",
                                                "enable Button4 0", Text("Image1", 0, 48, "D")},
                                               MessageClear(),
                                               {Text("Image1", 0, 64, "E")},
                                               MessageClear(),
                                               {Text("Image1", 0, 80, "F")},
                                               MessageClear(),
                                               MessageClear(),
                                               MessageClear()}));
    }

    // A nested action that reaches no pause hands on to the next nested one at once,
    // still inside the same pause: a cancelled Open between two Auto presses.
    void nestedChainThroughACancel() {
        std::vector<std::string> trace =
            Session({"open=" + Fixture("auto.bat"), "auto", "^open=", "^auto"});
        trace.erase(std::find(trace.begin(), trace.end(), "action open="));
        QCOMPARE(trace, Session({"open=" + Fixture("auto.bat"), "auto", "^auto"}));
    }

    // A nested action whose predecessor reaches no pause starts as soon as it returns.
    void nestedAfterAnActionWithoutPause() {
        const std::string open = "open=" + Fixture("two_pauses.bat");
        QCOMPARE(Session({open, "^step", "^step"}), Session({open, "step", "step"}));
    }

    // Exit during auto-play: the running command returns at the pause Exit came in and
    // the program ends there, nothing drawn after it.
    void exitDuringAutoPlay() {
        const TRun run =
            RunTool({QString::fromStdString("open=" + Fixture("auto.bat")), "auto", "^exit"},
                    TracePath("exit.txt"));
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, 0);
        QCOMPARE(run.Err, std::string());
        const std::vector<std::string> lines = Split(run.Trace, '\n');
        QCOMPARE(FromAction(std::vector<std::string>(lines.begin(), lines.end() - 1), 3),
                 std::vector<std::string>{"action exit"});
    }

    // A replay without end line: auto-play never gets to the index error it would meet.
    void exitDuringAutoPlayBeforeAnError() {
        std::string bytes = ReadFile(Fixture("auto.bat"));
        bytes.erase(bytes.rfind("ECHO "));
        const std::string path = TempFile("no_end_auto.bat", bytes);
        const TRun run = RunTool({QString::fromStdString("open=" + path), "auto", "^exit"},
                                 TracePath("exit_error.txt"));
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, 0);
        QCOMPARE(run.Err, std::string());
        QVERIFY(run.Trace.find("\nerror ") == std::string::npos);
    }

    void exitAlone() {
        const TRun run = RunTool({"exit"}, TracePath("exit_alone.txt"));
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, 0);
        const std::vector<std::string> lines = Split(run.Trace, '\n');
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines[lines.size() - 2], std::string("action exit"));
    }

    // Errors the viewer would show go to the trace and to standard error, and the run
    // goes on.
    void errorsShownAndRunGoesOn() {
        const std::string missing = TempDir() + "/missing.bat";
        const TRun run = RunTool({QString::fromStdString("open=" + missing),
                                  QString::fromStdString("open=" + Fixture("short.bat")), "step"},
                                 TracePath("errors.txt"));
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, 3); // the run went on, and tells an error was shown
        // Each as the tool's, naming the replay it is about.
        const std::string shortReplay = "tallowmere-snap: " + Fixture("short.bat") + ": ";
        QCOMPARE(run.Err, "tallowmere-snap: " + missing + ": ファイル " + missing +
                              " は開けません\n" + shortReplay +
                              "リストのインデックスが範囲を超えています (25)\n" + shortReplay +
                              "リストのインデックスが範囲を超えています (26)\n");
        std::vector<std::string> errors;
        for (const std::string& line : Split(run.Trace, '\n'))
            if (line.rfind("error ", 0) == 0 || line.rfind("action ", 0) == 0)
                errors.push_back(line);
        QCOMPARE(errors,
                 (std::vector<std::string>{
                     "action open=" + missing, "error ファイル " + missing + " は開けません",
                     "action open=" + Fixture("short.bat"),
                     "error リストのインデックスが範囲を超えています (25)", "action step",
                     "error リストのインデックスが範囲を超えています (26)"}));
    }

    // Standard error carries file names with their control bytes escaped, so a name
    // cannot drive the terminal; the trace writes them the same way.
    void namesEscapedOnStandardError() {
        const std::string name = TempDir() + "/\x1b]0;title\x07\x1b[31mred\tq.bat";
        const TRun run =
            RunTool({QString::fromStdString("open=" + name)}, TracePath("escaped.txt"));
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, 3);
        const std::string escaped = TempDir() + "/\\x1b]0;title\\x07\\x1b[31mred\\x09q.bat";
        QCOMPARE(run.Err,
                 "tallowmere-snap: " + escaped + ": ファイル " + escaped + " は開けません\n");
        QVERIFY(run.Trace.find("\nerror ファイル " + TempDir() +
                               "/\\x1b]0;title\\x07\\x1b[31mred\\x09q.bat は開けません\n") !=
                std::string::npos);
    }

    // Every control byte of a text or a name is written the same way in the trace as on
    // standard output, the escape byte among them: the note about a text not found, and
    // the action that looked for it.
    void controlBytesEscapedAlike() {
        const std::string text = "\x1b[31mred\x07\x7f\n\xc2\x9b";
        const std::string shown = "\\x1b[31mred\\x07\\x7f\\x0a\\xc2\\x9b";
        const TRun run = RunTool(
            {QString::fromStdString("open=" + Demo), QString::fromStdString("find=" + text)},
            TracePath("find-escape.txt"));
        QVERIFY(run.Finished);
        const std::vector<std::string> out = Split(run.Out, '\n');
        QCOMPARE(out.size(), std::size_t(2));
        QVERIFY2(out[0].find(shown) != std::string::npos, out[0].c_str());
        QVERIFY(run.Trace.find("\nmessage " + out[0] + "\n") != std::string::npos);
        QVERIFY(run.Trace.find("\naction find=" + shown + "\n") != std::string::npos);
        QVERIFY(run.Trace.find('\x1b') == std::string::npos);
    }

    void terminalText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("plain") << QByteArray("a b/c.bat") << QByteArray("a b/c.bat");
        QTest::newRow("Japanese UTF-8")
            << QByteArray("ファイル 開く") << QByteArray("ファイル 開く");
        QTest::newRow("escape, bell, tab, DEL")
            << QByteArray("\x1b[2J\x07\t\x7f") << QByteArray("\\x1b[2J\\x07\\x09\\x7f");
        QTest::newRow("line breaks") << QByteArray("a\nb\rc") << QByteArray("a\\x0ab\\x0dc");
        QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("a\\x00b");
        QTest::newRow("C1 control in UTF-8 (CSI)") << QByteArray("\xc2\x9b"
                                                                 "31m")
                                                   << QByteArray("\\xc2\\x9b31m");
        QTest::newRow("C1 control as a raw byte") << QByteArray("\x9b"
                                                                "31m")
                                                  << QByteArray("\\x9b31m");
        QTest::newRow("Shift-JIS name")
            << QByteArray("\x83\x8a\x83\x76.bat") << QByteArray("\\x83\\x8a\\x83v.bat");
        QTest::newRow("overlong slash and a surrogate")
            << QByteArray("\xc0\xaf\xed\xa0\x80") << QByteArray("\\xc0\\xaf\\xed\\xa0\\x80");
        QTest::newRow("cut sequence at the end")
            << QByteArray("a\xe3\x83") << QByteArray("a\\xe3\\x83");
        QTest::newRow("four-byte character")
            << QByteArray("\xf0\x9f\x98\x80") << QByteArray("\xf0\x9f\x98\x80");
    }
    void terminalText() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, shown);
        QCOMPARE(QByteArray::fromStdString(TerminalText(text.toStdString())), shown);
    }

    void help() {
        for (const QStringList& arguments :
             {QStringList{"--help"}, QStringList{"step", "--help"}}) {
            const TRun run = RunTool(arguments);
            QVERIFY(run.Finished);
            QCOMPARE(run.Status, 0);
            QCOMPARE(run.Err, std::string());
            QVERIFY(run.Out.rfind("usage: tallowmere-snap [--png FILE] [--trace FILE] ACTION...",
                                  0) == 0);
            QVERIFY(run.Out.find("exit status") != std::string::npos);
        }
    }

    // The view's actions: a click on the seek strip at a fraction lands on the step that
    // fraction of the steps names; zoom and full screen leave the picture at ×1 unless
    // --png-zoomed asks for the window as it shows.
    void viewActions() {
        const std::string replay = "open=" + TempFile("view.bat", SmallReplay());
        for (const auto& [fraction, step] :
             std::vector<std::pair<std::string, int>>{{"0", 0}, {"0.3", 2}, {".5", 3}, {"1", 6}})
            QCOMPARE(SessionPicture({replay, "seek=" + fraction}),
                     SessionPicture({replay, "goto=" + std::to_string(step)}));
        const QImage atOne = SessionPicture({replay, "step", "step"});
        QCOMPARE(atOne.size(), QSize(650, 393));
        QCOMPARE(SessionPicture({replay, "zoom=2", "step", "step"}), atOne);
        QCOMPARE(SessionPicture({"--zoom", "3", replay, "step", "step", "fullscreen"}), atOne);
        const QImage zoomed =
            SessionPicture({"--png-zoomed", "--zoom", "2", replay, "step", "step"});
        QCOMPARE(zoomed.size(), QSize(1300, 786));
        // The map's pixels as 2 × 2 blocks.
        const QImage map = atOne.copy(8, 1, 321, 320);
        const QImage doubled = zoomed.copy(16, 2, 642, 640);
        for (int y = 0; y < doubled.height(); ++y)
            for (int x = 0; x < doubled.width(); ++x)
                QCOMPARE(doubled.pixel(x, y), map.pixel(x / 2, y / 2));
        // The strip is in the window's picture, not in the client area's.
        QVERIFY(!AllPixels(zoomed, QRect(16, 770, 1266, 16), qRgb(0xf0, 0xf0, 0xf0)));
        QVERIFY(AllPixels(atOne, QRect(0, 385, 650, 8), qRgb(0xf0, 0xf0, 0xf0)));
        // Hidden by its key, it is gone from the window too.
        const QImage hidden = SessionPicture({"--png-zoomed", replay, "key=B", "step", "step"});
        QCOMPARE(hidden, atOne);
        // Full screen: the screen, the client area centred on black.
        const QImage full = SessionPicture({"--png-zoomed", replay, "fullscreen"});
        QVERIFY(full.width() >= 650 && full.height() >= 393);
        QCOMPARE(full.pixel(0, 0), qRgb(0, 0, 0));
        // Bad values.
        for (const std::vector<std::string>& bad :
             std::vector<std::vector<std::string>>{{"seek=1.5"},
                                                   {"seek=-0.1"},
                                                   {"seek="},
                                                   {"seek=a"},
                                                   {"seek=0.1.2"},
                                                   {"zoom=0"},
                                                   {"zoom=5"},
                                                   {"--zoom", "9", "step"},
                                                   {"--png-zoomed", "step"}}) {
            std::string error;
            QVERIFY2(!ParseSnapArguments(bad, error), bad.front().c_str());
            QVERIFY(!error.empty());
        }
    }

    // A key press through Qt's own key events reaches the window's command as a user's
    // does; a key the focused widget takes goes to it.
    void keysThroughQtsEvents() {
        const std::string replay = "open=" + TempFile("keys.bat", SmallReplay());
        QCOMPARE(SessionPicture({replay, "key=Right", "key=Right", "key=Left", "key=End"}),
                 SessionPicture({replay, "goto=6"}));
        QCOMPARE(SessionPicture({replay, "key=.", "key=4"}),
                 SessionPicture({replay, "step", "goto=2"}));
        QCOMPARE(SessionPicture({"--png-zoomed", replay, "key=Ctrl+2"}).size(), QSize(1300, 786));
        const std::vector<std::string> trace = Session({replay, "key=Shift+F3"});
        QVERIFY(std::find(trace.begin(), trace.end(), "action key=Shift+F3") != trace.end());
    }

    // Every key of every command of the window (its menus' and the context menu's)
    // returns: a dialog it opens is cancelled, none waits for a user. Open's key opens
    // nothing, whatever open= did before.
    void everyKeyReturns() {
        QStringList keys;
        {
            TForm1* form = MakeForm();
            for (QAction* action : WindowOf(*form)->actions())
                for (const QKeySequence& key : action->shortcuts())
                    keys << key.toString(QKeySequence::PortableText);
            keys.removeDuplicates();
            Application->DestroyForms();
            Form1 = nullptr;
        }
        for (const char* key :
             {"Ctrl+E", "Ctrl+Shift+E", "Ctrl+Shift+S", "Ctrl+G", "Ctrl+F", "Ctrl+O", "F1"})
            QVERIFY2(keys.contains(key), key);
        const std::string replay = "open=" + TempFile("every key.bat", SmallReplay());
        // A dialog left waiting is named and closed, so that the failure is told.
        QStringList waited; // the keys that failed, and how
        QString pressing;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                waited << pressing;
                modal->close();
            }
        });
        poll.start();
        for (const QString& key : keys) {
            pressing = key;
            const std::string action = "key=" + key.toStdString();
            const std::vector<std::string> trace = Session({replay, "step", action});
            if (std::find(trace.begin(), trace.end(), "action " + action) == trace.end())
                waited << key + " (not run)";
            // Open's key opens nothing again: nothing is drawn after it.
            if (key == "Ctrl+O" && !DrawnAfter(trace, "action " + action).empty())
                waited << key + " (opened again)";
        }
        QCOMPARE(waited.join(", "), QString());
    }

    // A find that finds no further match is a status of its own; the question to go on
    // from the first step is printed and answered no.
    void findWithoutAMatch() {
        const QString replay =
            QString::fromStdString("open=" + TempFile("finds.bat", SmallReplay()));
        TRun run = RunTool({replay, "find=FOO", "findnext"});
        QCOMPARE(run.Status, 0);
        run = RunTool({replay, "find=FOO", "findnext", "findnext", "step"});
        QCOMPARE(run.Status, 4);
        QVERIFY2(run.Out.find("「FOO」はこの先には見つかりません。最初のステップから探しますか?") !=
                     std::string::npos,
                 run.Out.c_str());
        run = RunTool({replay, "find=NOWHERE"});
        QCOMPARE(run.Status, 4);
        QVERIFY(run.Out.find("「NOWHERE」は見つかりません。") != std::string::npos);
        // Nothing searched is no failed find: nothing to find again (the dialog, cancelled),
        // a text Shift-JIS cannot hold.
        run = RunTool({replay, "findprev"});
        QCOMPARE(run.Status, 0);
        run = RunTool({replay, "find=😀"});
        QCOMPARE(run.Status, 0);
        // An error shown tells more than a find without a match.
        run = RunTool({QString::fromStdString("open=" + TempDir() + "/none.bat"), "find=FOO"});
        QCOMPARE(run.Status, 3);
        run = RunTool({"--help"});
        QVERIFY(run.Out.find("4 a find") != std::string::npos);
    }

    // A jump while Auto plays lands on its step, and Auto goes on from there: what it
    // draws after the jump is what it draws from that step when started there.
    void jumpDuringAutoGoesOnFromTheStep() {
        const std::string replay = "open=" + TempFile("autojump.bat", SmallReplay());
        for (const std::string jump : {"goto=3", "goto=1", "time=5", "back", "find=FOO"}) {
            const std::vector<std::string> during = Session({replay, "auto", "^" + jump});
            const std::vector<std::string> before = Session({replay, jump, "auto"});
            const std::vector<std::string> drawn = DrawnAfter(during, "action " + jump);
            QVERIFY(!drawn.empty());
            QCOMPARE(drawn, DrawnAfter(before, "action auto"));
            // Auto ran on to the end: the trace ends as it does when started there.
            QCOMPARE(during.back(), before.back());
        }
    }

    void badArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("unknown action") << QStringList{"jump"};
        QTest::newRow("after exit") << QStringList{"exit", "step"};
        QTest::newRow("picture not named .png") << QStringList{"--png", "shot.jpg", "step"};
        QTest::newRow("picture named only .png") << QStringList{"--png", "out/.png", "step"};
    }
    // A mistyped action is told with the names nearest to it; one near none, alone.
    void mistypedActionSuggests_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("told");
        QTest::newRow("swapped") << "stpe"
                                 << "unknown action stpe (did you mean step?)";
        QTest::newRow("one off") << "kip"
                                 << "unknown action kip (did you mean skip?)";
        QTest::newRow("one short") << "las"
                                   << "unknown action las (did you mean last?)";
        QTest::newRow("nowhere near") << "jump"
                                      << "unknown action jump\n";
    }
    void mistypedActionSuggests() {
        QFETCH(QString, action);
        QFETCH(QString, told);
        const TRun run = RunTool({action});
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, 2);
        QVERIFY2(run.Err.rfind("tallowmere-snap: " + told.toStdString(), 0) == 0, run.Err.c_str());
    }

    void badArguments() {
        QFETCH(QStringList, arguments);
        const TRun run = RunTool(arguments);
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, 2);
        QVERIFY2(run.Err.find("usage: tallowmere-snap [--png FILE] [--trace FILE] ACTION...") !=
                     std::string::npos,
                 run.Err.c_str());
    }

    // The picture is the client area, as the window shows it after the last action.
    void pictureOfTheClientArea() {
        const std::string png = TempDir() + "/step.png";
        const TRun run = RunTool({"--png", QString::fromStdString(png),
                                  QString::fromStdString("open=" + Fixture("skip.bat")), "step"});
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, 0);
        QImage picture(QString::fromStdString(png));
        QVERIFY(!picture.isNull());
        TForm1* form = MakeForm();
        QCOMPARE(picture.size(), ClientOf(*form)->size());
        picture = picture.convertToFormat(QImage::Format_RGB32);
        // The map pane at (8, 1): Y in yellow on row 1, row 2 still black.
        const QRect y(8, 1 + 16, 8, 16);
        std::vector<QRgb> colors = ColorsIn(picture, y);
        QVERIFY(std::find(colors.begin(), colors.end(), qRgb(255, 255, 0)) != colors.end());
        QVERIFY(AllPixels(picture, QRect(8, 1 + 32, 8 * 38, 16), qRgb(0, 0, 0)));
        // The form's own colour between the panes; the message "first" in white on the
        // message pane at (8, 352), its second row black.
        QVERIFY(AllPixels(picture, QRect(330, 100, 5, 100), qRgb(0xf0, 0xf0, 0xf0)));
        QCOMPARE(ColorsIn(picture, QRect(8, 352, 40, 16)),
                 (std::vector<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
        QVERIFY(AllPixels(picture, QRect(8, 352 + 16, 633, 17), qRgb(0, 0, 0)));
        Application->DestroyForms();
        Form1 = nullptr;
    }

    // On a display of two pixels a point, the animation's frames and the picture still
    // hold one pixel a point, zoomed and not: every frame of the client area's size at
    // ×1, the last one the picture.
    void animationOnAScaledDisplay() {
        const std::string folder = FreshFolder("scaled");
        const TProgramRun run = RunProgram(
            QStringLiteral(TLM_SNAP),
            {"--gif", "run.gif", "--png", "last.png", QString::fromStdString("open=" + Demo),
             "step", "zoom=2", "step", "zoom=1", "step"},
            folder, [] { ::setenv("QT_SCALE_FACTOR", "2", 1); }, 30000);
        QVERIFY(run.Finished);
        QVERIFY2(run.Status == 0, run.Err.c_str());
        QImageReader reader(QString::fromStdString(folder + "/run.gif"));
        TForm1* form = MakeForm();
        const QSize atOne = ClientOf(*form)->size();
        Application->DestroyForms();
        Form1 = nullptr;
        int frames = 0;
        QImage last;
        for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read(), ++frames) {
            QCOMPARE(frame.size(), atOne);
            last = frame;
        }
        QCOMPARE(frames, 1 + 1 + 5);
        const QImage picture(QString::fromStdString(folder + "/last.png"));
        QCOMPARE(picture.convertToFormat(QImage::Format_RGB32),
                 last.convertToFormat(QImage::Format_RGB32));
    }

    void unwritablePicture() {
        const TRun run = RunTool({"--png", "/nonexistent-folder/x.png", "step"});
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, 1);
        QVERIFY(run.Err.find("/nonexistent-folder/x.png") != std::string::npos);
    }

    // The picture's name is used byte for byte, whether or not it is UTF-8.
    void pictureNameKeepsItsBytes() {
        const std::string folder = FreshFolder("bytes");
        const std::string name = "shot-\xff\xfe\x83\x8a.png";
        std::string error;
        const std::optional<TSnapOptions> options = ParseSnapArguments(
            {"--png", folder + "/" + name, "open=" + Fixture("skip.bat"), "step"}, error);
        QVERIFY(options);
        QCOMPARE(RunSnapSession(*options), 0);
        QCOMPARE(Names(folder), std::vector<std::string>{name});
        QVERIFY(ReadFile(folder + "/" + name).rfind("\x89PNG\r\n", 0) == 0);
    }

    // An output that is a file the run reads is refused before anything runs: the same
    // file by device and inode, whatever name or link leads to it.
    void outputNamingAnInputIsRefused_data() {
        QTest::addColumn<QStringList>("arguments"); // in a folder holding r.bat and r.png
        QTest::addColumn<QString>("links");         // NAME>TARGET symbolic, NAME=TARGET hard
        QTest::addColumn<int>("status");
        QTest::newRow("trace is the replay")
            << QStringList{"--trace", "r.bat", "open=r.bat"} << "" << 2;
        QTest::newRow("picture is the replay")
            << QStringList{"--png", "r.png", "open=r.png", "step"} << "" << 2;
        QTest::newRow("another spelling of the name")
            << QStringList{"--trace", "./r.bat", "open=../inputs/r.bat"} << "" << 2;
        QTest::newRow("trace is a link to the replay")
            << QStringList{"--trace", "t.txt", "open=r.bat"} << "t.txt>r.bat" << 2;
        QTest::newRow("replay opened through a link to the trace")
            << QStringList{"--trace", "r.bat", "open=l.bat"} << "l.bat>r.bat" << 2;
        QTest::newRow("trace is a hard link of the replay")
            << QStringList{"--trace", "t.txt", "open=r.bat"} << "t.txt=r.bat" << 2;
        QTest::newRow("replay opened inside auto-play")
            << QStringList{"--trace", "r.bat",
                           "open=" + QString::fromStdString(Fixture("auto.bat")), "auto",
                           "^open=r.bat"}
            << "" << 2;
        QTest::newRow("marks saved over the replay")
            << QStringList{"open=r.bat", "bookmark=hi", "savemarks=r.bat"} << "" << 2;
        QTest::newRow("trace is the settings file")
            << QStringList{"--trace", "tlm.ini", "step"} << "tlm.ini=r.bat" << 2;
        QTest::newRow("trace beside the replay")
            << QStringList{"--trace", "t.txt", "open=r.bat"} << "" << 3;
    }
    void outputNamingAnInputIsRefused() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, links);
        QFETCH(int, status);
        const std::string folder = FreshFolder("inputs");
        const std::string replay = ReadFile(Fixture("short.bat"));
        WriteFile(folder + "/r.bat", replay);
        WriteFile(folder + "/r.png", replay);
        for (const QString& link : links.split(' ', Qt::SkipEmptyParts)) {
            const bool hard = link.contains('=');
            const QStringList ends = link.split(hard ? '=' : '>');
            const std::string name = folder + "/" + ends[0].toStdString();
            const std::string target = ends[1].toStdString();
            QVERIFY(hard ? ::link((folder + "/" + target).c_str(), name.c_str()) == 0
                         : ::symlink(target.c_str(), name.c_str()) == 0);
        }
        const std::vector<std::string> before = Names(folder);
        struct stat replayBefore {};
        QVERIFY(::stat((folder + "/r.bat").c_str(), &replayBefore) == 0);

        const TRun run = RunTool(arguments, QString(), folder);
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, status);
        if (status == 2) {
            QVERIFY2(run.Err.find("would overwrite") != std::string::npos, run.Err.c_str());
            // Nothing ran: no error of the viewer was shown.
            QVERIFY(run.Err.find("は開けません") == std::string::npos);
            QCOMPARE(Names(folder), before);
        } else {
            QVERIFY(!ReadFile(folder + "/t.txt").empty());
        }
        QCOMPARE(ReadFile(folder + "/r.bat"), replay);
        QCOMPARE(ReadFile(folder + "/r.png"), replay);
        struct stat replayAfter {};
        QVERIFY(::stat((folder + "/r.bat").c_str(), &replayAfter) == 0);
        QCOMPARE(replayAfter.st_mtim.tv_nsec, replayBefore.st_mtim.tv_nsec);
        QCOMPARE(replayAfter.st_mtim.tv_sec, replayBefore.st_mtim.tv_sec);
    }

    // Outputs are written under a temporary name and renamed once complete: one that
    // cannot be written leaves every name as it was and no stray file; a good run
    // replaces each file whole, keeps its mode, and writes through a link.
    void outputsAppearWholeOrNotAtAll() {
        const std::string folder = FreshFolder("whole");
        WriteFile(folder + "/shot.png", "old picture");
        ::chmod((folder + "/shot.png").c_str(), 0640);
        WriteFile(folder + "/real.txt", "old trace");
        QVERIFY(::symlink("real.txt", (folder + "/link.txt").c_str()) == 0);
        QVERIFY(::mkdir((folder + "/taken").c_str(), 0755) == 0);
        const std::vector<std::string> before = Names(folder);
        const QString open = QString::fromStdString("open=" + Fixture("skip.bat"));

        TRun run =
            RunTool({"--png", "shot.png", "--trace", "taken", open, "step"}, QString(), folder);
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, 2); // a folder is refused before anything runs
        QVERIFY(run.Err.find("cannot write taken") != std::string::npos);
        QCOMPARE(Names(folder), before);
        QCOMPARE(ReadFile(folder + "/shot.png"), std::string("old picture"));

        run =
            RunTool({"--png", "shot.png", "--trace", "link.txt", open, "step"}, QString(), folder);
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, 0);
        QCOMPARE(Names(folder), before);
        QVERIFY(!QImage(QString::fromStdString(folder + "/shot.png")).isNull());
        struct stat info {};
        QVERIFY(::stat((folder + "/shot.png").c_str(), &info) == 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0640));
        QVERIFY(::lstat((folder + "/link.txt").c_str(), &info) == 0 && S_ISLNK(info.st_mode));
        QVERIFY(ReadFile(folder + "/real.txt").rfind("enable Button1 0\n", 0) == 0);
    }

    // The trace goes out piece by piece as each event is formatted, never built whole:
    // a drawn line of a megabyte arrives in pieces of a few kilobytes, which join into
    // the line as the whole-line sink has it.
    void traceIsWrittenAsItComes() {
        TForm1* form = MakeForm();
        THookScope hooks;
        std::vector<std::string> pieces;
        int ends = 0;
        hooks.TraceTo(TTraceStream{[&](std::string_view piece) { pieces.emplace_back(piece); },
                                   [&] { ++ends; }});
        const std::string text(1u << 20, 'X');
        TCanvas& canvas = *form->Image1->Canvas;
        canvas.TextOut(0, 16, text);
        QCOMPARE(ends, 1);
        QVERIFY(pieces.size() > 100);
        std::string joined;
        for (const std::string& piece : pieces) {
            QVERIFY(piece.size() <= 16384);
            joined += piece;
        }
        QCOMPARE(joined, std::string(TextEvent("Image1", 0, 16, canvas.Font.Color,
                                               canvas.Brush.Color, text)));
        Application->DestroyForms();
        Form1 = nullptr;
    }

    // The trace file of the tool holds the same lines as a session in this process, a
    // drawn line of 4 MB among them.
    void traceFileAsTheSessionTracesIt() {
        std::string replay;
        for (int i = 0; i < 25; ++i)
            replay += "REM\r\n";
        replay += "ECHO \x1b[5;44H\x1b[K" + std::string(4u << 20, 'X') + "\r\nPAUSE\r\n";
        const std::string path = TempFile("long_trace.bat", replay);
        const std::vector<std::string> arguments = {"open=" + path, "step"};
        std::string expected;
        for (const std::string& line : Session(arguments))
            expected += line + "\n";
        QVERIFY(expected.size() > (8u << 20));
        const TRun run =
            RunTool({QString::fromStdString(arguments[0]), "step"}, TracePath("long_trace.txt"));
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, 3); // Step meets the end of the list
        QVERIFY(run.Trace == expected);
    }

    // The committed demo is what the generator makes now.
    void demoMatchesItsGenerator() {
        const std::string committed = ReadFile(Demo);
        QVERIFY(!committed.empty());
        QVERIFY(committed == MakeDemoReplay());
    }

    // The generator as a program: the demo to standard output or a file, and an option
    // refused or answered, never taken for the name of a file to write.
    void demoGenerator_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("demoOnOutput");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("says");
        QTest::newRow("standard output") << QStringList{} << 0 << true << ""
                                         << "";
        QTest::newRow("dash") << QStringList{"-"} << 0 << true << ""
                              << "";
        QTest::newRow("file") << QStringList{"made.bat"} << 0 << false << "made.bat"
                              << "";
        QTest::newRow("help") << QStringList{"--help"} << 0 << false << ""
                              << "usage:";
        QTest::newRow("short help") << QStringList{"-h"} << 0 << false << ""
                                    << "usage:";
        QTest::newRow("unknown option") << QStringList{"--force"} << 2 << false << ""
                                        << "unknown option --force";
        QTest::newRow("two files") << QStringList{"a.bat", "b.bat"} << 2 << false << ""
                                   << "usage:";
    }

    void demoGenerator() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(bool, demoOnOutput);
        QFETCH(QString, written);
        QFETCH(QString, says);
        const std::string folder = TempDir() + "/generator";
        QVERIFY(QDir(QString::fromStdString(folder)).removeRecursively());
        QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
        const TProgramRun run =
            RunProgram(QStringLiteral(TLM_MAKE_DEMO), arguments, folder, {}, 30000);
        QVERIFY(run.Finished);
        QCOMPARE(run.Status, status);
        QCOMPARE(run.Out == MakeDemoReplay(), demoOnOutput);
        if (!says.isEmpty())
            QVERIFY2((run.Out + run.Err).find(says.toStdString()) != std::string::npos,
                     (run.Out + run.Err).c_str());
        // Only the file named is made: an option names none.
        const QStringList made =
            QDir(QString::fromStdString(folder))
                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
        QCOMPARE(made, written.isEmpty() ? QStringList{} : QStringList{written});
        if (!written.isEmpty())
            QVERIFY(ReadFile(folder + "/" + written.toStdString()) == MakeDemoReplay());
    }

    // The demo exercises every line class and every sequence kind, in Shift-JIS text
    // with DOS line ends.
    void demoCoversEverything() {
        const std::string bytes = ReadFile(Demo);
        for (std::size_t at = 0; at < bytes.size(); ++at)
            if (bytes[at] == '\n' || bytes[at] == '\r')
                QVERIFY(bytes[at] == '\r' && at + 1 < bytes.size() && bytes[++at] == '\n');
        QVERIFY(FromShiftJis(bytes).find("\xEF\xBF\xBD") == std::string::npos); // no U+FFFD
        TStringList lines;
        lines.SetText(bytes);
        QVERIFY(lines.Count() >= 200 && lines.Count() <= 600);
        int pauses = 0, ends = 0, times = 0, boundariesOnly = 0, pausePairs = 0;
        std::set<std::string> timeTexts;
        std::set<int> kinds, colors;
        bool kanjiMessage = false, sideColoured = false;
        for (int i = FirstPlayLine; i < lines.Count(); ++i) {
            const std::string_view line = lines[i];
            pauses += IsPauseLine(line);
            pausePairs += IsPauseLine(line) && IsPauseLine(lines[i - 1]);
            if (IsEndLine(line)) {
                ++ends;
                break;
            }
            if (IsTimeLine(line)) {
                ++times;
                timeTexts.insert(TakeTimeText(line));
            } else if (IsTimeBoundary(line)) {
                ++boundariesOnly;
            }
            std::vector<std::string> pieces = Split(std::string(line), '\x1b');
            bool side = false, sideText = false;
            for (std::size_t p = 1; p < pieces.size(); ++p) {
                const TSequence sequence = ParseSequence(pieces[p]);
                kinds.insert(sequence.Kind);
                if (sequence.Kind == skAttribute || sequence.Kind == skAttributeText)
                    colors.insert(sequence.Param1);
                if (sequence.Kind == skPosition)
                    side = sequence.Param2 == 44;
                // A side row built from erase-with-text and a coloured piece after it.
                sideText = sideText || (side && sequence.Kind == skEraseText);
                sideColoured = sideColoured || (sideText && sequence.Kind == skAttributeText);
            }
            if (line.find("\x1b[23;1H\x1b[K\x83") != std::string_view::npos ||
                line.find("\x1b[24;1H\x1b[K\x83") != std::string_view::npos)
                kanjiMessage = true;
        }
        QCOMPARE(ends, 1);
        QVERIFY(pauses >= 24);
        QVERIFY(pausePairs >= 1);
        QVERIFY(times >= 5 && timeTexts.size() == std::size_t(times));
        QVERIFY(boundariesOnly >= 1);
        QCOMPARE(kinds, (std::set<int>{skInvalid, skPosition, skPositionText, skErase, skEraseText,
                                       skAttribute, skAttributeText}));
        QVERIFY(colors.size() >= 5);
        QVERIFY(kanjiMessage);
        QVERIFY(sideColoured);
    }

    // Played through, the demo meets no error and ends on its last time.
    void demoPlaysToTheEnd_data() {
        QTest::addColumn<QString>("press");
        QTest::newRow("auto") << "auto";
        QTest::newRow("skip") << "skip";
        QTest::newRow("step") << "step";
    }
    void demoPlaysToTheEnd() {
        QFETCH(QString, press);
        std::vector<std::string> arguments{"open=" + Demo};
        arguments.resize(press == "auto" ? 2 : 60, press.toStdString());
        const std::vector<std::string> trace = Session(arguments);
        TStringList lines;
        lines.SetText(ReadFile(Demo));
        std::string lastTime;
        for (int i = FirstPlayLine; i < lines.Count(); ++i)
            if (IsTimeLine(lines[i]))
                lastTime = TakeTimeText(lines[i]);
        std::vector<std::string> labels;
        for (const std::string& line : trace) {
            QVERIFY2(line.rfind("error ", 0) != 0, line.c_str());
            if (line.rfind("label Label1 ", 0) == 0)
                labels.push_back(line);
        }
        QCOMPARE(labels.back(), "label Label1 " + FromShiftJis(lastTime));
        // At the end the playback buttons are off.
        QVERIFY(std::find(trace.begin(), trace.end(), "enable Button1 0") != trace.end());
    }
};

QTEST_MAIN(SessionsTest)
#include "test_sessions.moc"
