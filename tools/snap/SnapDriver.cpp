#include "tools/snap/SnapDriver.h"

#include "app/Unit1.h"
#include "base/Trace.h"
#include "base/Types.h"
#include "export/Asciicast.h"
#include "export/ExportDialog.h"
#include "export/Gif.h"
#include "gui/Application.h"
#include "gui/Dialogs.h"
#include "gui/Hooks.h"
#include "gui/QtAccess.h"
#include "playback/Steps.h"
#include "tools/snap/SnapCast.h"
#include "tools/snap/SnapFrames.h"
#include "tools/snap/SnapOutputs.h"
#include "tools/snap/SnapStory.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <strings.h>

namespace {

// The window's commands as they are before any window exists: their names, arguments
// and keys, for reading a command line.
const TCommandList& KnownCommands() {
    static const TCommandList commands = TForm1::MakeCommands(nullptr);
    return commands;
}

} // namespace

std::string SnapUsage() {
    // The commands' names, wrapped as the rest; a family's once, by its first value.
    std::string names, line = "         ";
    auto word = [&names, &line](const std::string& text) {
        if (line.size() + text.size() + 3 > 88) {
            names += line + "\n";
            line = "         ";
        }
        line += " " + text + " |";
    };
    // A family's members by their value: "zoom=1,2,3,4".
    std::vector<std::pair<std::string, std::string>> families;
    for (const TCommand& command : KnownCommands()) {
        if (command.Name.empty())
            continue;
        if (command.Family.empty()) {
            word(command.Name);
            continue;
        }
        auto family = std::find_if(families.begin(), families.end(),
                                   [&command](const auto& f) { return f.first == command.Family; });
        if (family == families.end())
            families.emplace_back(command.Family, command.Value);
        else
            family->second += "," + command.Value;
    }
    for (const auto& [family, values] : families)
        word(family + "=" + values);
    return "usage: tallowmere-snap [--png FILE] [--trace FILE] ACTION...\n"
           "       tallowmere-snap --commands | --help | --version\n"
           "  further outputs: [--text FILE] [--gif FILE] [--cast FILE] [--frame-ms MS]\n"
           "    [--cast-markers time|chapters]\n"
           "    [--video FILE] [--video-scale N] [--video-quality Q]\n"
           "    [--matches FILE] [--messages FILE] [--chapters FILE]\n"
           "  the window: [--zoom N] [--png-zoomed]\n"
           "  ACTION: a command of the window by its name, as a click on its entry or its\n"
           "          button (--commands lists them, each with its keys and menu; a family's\n"
           "          as zoom2 for zoom=2):\n" +
           names + line +
           "\n"
           "          open=PATH | open= | goto=STEP (past the last: the last step)\n"
           "          | time=TIME (the first step at TIME or later; past every time: the last)\n"
           "          | find=TEXT | findregex=PATTERN (ICU's regular expression)\n"
           "          | bookmark=NOTE | savemarks=FILE\n"
           "          | loop=A,B,N (Auto from step A to B and back to A, N times, then it stops)\n"
           "          | key=KEY (a key press in Qt's form, such as key=Left or key=Shift+F3)\n"
           "          | seek=FRACTION (a click on the seek strip, 0 its left end to 1 its "
           "right)\n"
           "          | watch=ROW (the screen row whose changes are chapters, 1 to 25)\n"
           "          | marks=FILE (bookmarks and the watched row from a .marks file);\n"
           "  a leading ^ starts it inside the previous action's next pause\n";
}

std::string SnapCommandList() { return CommandListing(KnownCommands()); }

// A modifier key pressed alone ("Ctrl", "Shift+Alt"): Qt's names read it as a modifier of
// a key that is missing, or as a key only for some of them, so all are taken here alike.
std::optional<QKeyCombination> ModifierKeyOf(const std::string& name) {
    static const std::pair<const char*, Qt::Key> keys[] = {{"ctrl", Qt::Key_Control},
                                                           {"control", Qt::Key_Control},
                                                           {"shift", Qt::Key_Shift},
                                                           {"alt", Qt::Key_Alt},
                                                           {"meta", Qt::Key_Meta}};
    const std::size_t plus = name.rfind('+');
    const std::string last = plus == std::string::npos ? name : name.substr(plus + 1);
    for (const auto& [word, key] : keys) {
        if (::strcasecmp(last.c_str(), word) != 0)
            continue;
        if (plus == std::string::npos)
            return QKeyCombination(key);
        const QKeySequence held = QKeySequence::fromString(
            QString::fromStdString(name.substr(0, plus) + "+A"), QKeySequence::PortableText);
        if (held.count() != 1 || held[0].key() != Qt::Key_A)
            return std::nullopt;
        return QKeyCombination(held[0].keyboardModifiers(), key);
    }
    return std::nullopt;
}

std::optional<QKeyCombination> KeyOf(const std::string& name) {
    if (std::optional<QKeyCombination> modifier = ModifierKeyOf(name))
        return modifier;
    const QKeySequence sequence =
        QKeySequence::fromString(QString::fromStdString(name), QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown ||
        sequence[0].key() == Qt::Key(0))
        return std::nullopt;
    return sequence[0];
}

namespace {

// A whole decimal number, at most 18 digits.
std::optional<long long> Number(const std::string& text) {
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

// A fraction from 0 to 1 written with digits and at most one point ("0.25", "1", ".5").
std::optional<double> Fraction(const std::string& text) {
    if (text.empty() || text.size() > 20 || text == "." ||
        text.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(text.begin(), text.end(), '.') > 1)
        return std::nullopt;
    const double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value) || value < 0 || value > 1)
        return std::nullopt;
    return value;
}

// A zoom factor, 1 to the form's largest.
std::optional<int> ZoomFactor(const std::string& text) {
    const std::optional<long long> value = Number(text);
    if (!value || *value < 1 || *value > TForm::MaxZoom)
        return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace

TVideoFormat SnapVideoFormat(const TSnapOptions& options) {
    return VideoFormatOf(options.VideoFile).value_or(TVideoFormat::Mp4);
}

std::optional<TSnapOptions> ParseSnapArguments(const std::vector<std::string>& arguments,
                                               std::string& error) {
    // A reason left from an earlier parse is none of this one's.
    error.clear();
    TSnapOptions options;
    if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()) {
        options.Help = true;
        return options;
    }
    if (std::find(arguments.begin(), arguments.end(), "--version") != arguments.end()) {
        options.Version = true;
        return options;
    }
    if (std::find(arguments.begin(), arguments.end(), "--commands") != arguments.end()) {
        options.Commands = true;
        return options;
    }
    const TCommand* const exitCommand = FindCommand(KnownCommands(), "exit");
    std::string exitSeen; // the action that closed the window
    bool frameMsGiven = false;
    bool zoomGiven = false;
    bool castMarkersGiven = false;
    bool videoScaleGiven = false, videoQualityGiven = false;
    int nestedRun = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (ParseOutputOption(arguments, i, options, error)) {
            if (!error.empty())
                return std::nullopt;
            continue;
        }
        if ((argument == "--zoom" && zoomGiven) || (argument == "--frame-ms" && frameMsGiven)) {
            error = argument + " given twice";
            return std::nullopt;
        }
        if (argument == "--zoom") {
            zoomGiven = true;
            const std::optional<int> zoom =
                i + 1 < arguments.size() ? ZoomFactor(arguments[i + 1]) : std::nullopt;
            if (!zoom) {
                error = "--zoom needs a factor from 1 to " + std::to_string(TForm::MaxZoom);
                return std::nullopt;
            }
            options.Zoom = *zoom;
            ++i;
            continue;
        }
        if (argument == "--video-scale" || argument == "--video-quality") {
            const bool scale = argument == "--video-scale";
            const int low = scale ? 1 : TVideoOptions::MinQuality;
            const int high = scale ? TVideoOptions::MaxScale : TVideoOptions::MaxQuality;
            const long long value =
                i + 1 < arguments.size() ? Number(arguments[i + 1]).value_or(-1) : -1;
            bool& given = scale ? videoScaleGiven : videoQualityGiven;
            if (given || value < low || value > high) {
                error = given ? argument + " given twice"
                              : argument + " needs a number from " + std::to_string(low) + " to " +
                                    std::to_string(high);
                return std::nullopt;
            }
            given = true;
            (scale ? options.Video.Scale : options.Video.Quality) = static_cast<int>(value);
            ++i;
            continue;
        }
        if (argument == "--cast-markers") {
            const std::string what = i + 1 < arguments.size() ? arguments[i + 1] : "";
            if (castMarkersGiven || (what != "time" && what != "chapters")) {
                error = castMarkersGiven ? argument + " given twice"
                                         : "--cast-markers takes time or chapters";
                return std::nullopt;
            }
            castMarkersGiven = true;
            options.CastChapters = what == "chapters";
            ++i;
            continue;
        }
        if (argument == "--png-zoomed") {
            options.PngZoomed = true;
            continue;
        }
        if (argument == "--frame-ms") {
            const std::optional<long long> ms =
                i + 1 < arguments.size() ? Number(arguments[i + 1]) : std::nullopt;
            if (!ms || *ms < TExportDialog::MinFrameMs || *ms > TExportDialog::MaxFrameMs) {
                error = "--frame-ms needs a number of milliseconds from " +
                        std::to_string(TExportDialog::MinFrameMs) + " to " +
                        std::to_string(TExportDialog::MaxFrameMs);
                return std::nullopt;
            }
            options.FrameMs = static_cast<int>(*ms);
            frameMsGiven = true;
            ++i;
            continue;
        }
        if (argument.compare(0, 2, "--") == 0) {
            error = "unknown option " + argument;
            return std::nullopt;
        }
        TSnapAction action;
        std::string word = argument;
        if (!word.empty() && word[0] == '^') {
            action.Nested = true;
            word.erase(0, 1);
        }
        action.Word = word;
        if (word.compare(0, 5, "seek=") == 0) {
            const std::optional<double> fraction = Fraction(word.substr(5));
            if (!fraction) {
                error = "seek= takes a fraction from 0 to 1: " + argument;
                return std::nullopt;
            }
            action.Kind = akSeek;
            action.Fraction = *fraction;
        } else if (word.compare(0, 4, "key=") == 0 && word.size() > 4) {
            if (!KeyOf(word.substr(4))) {
                error = "no such key: " + argument;
                return std::nullopt;
            }
            action.Kind = akKey;
            action.Text = word.substr(4);
        } else {
            const std::optional<TCommandCall> call = ParseCommandCall(KnownCommands(), word, error);
            if (!call)
                return std::nullopt;
            action.Command = call->Command->Name;
            action.Argument = call->Argument;
            if (call->Command->Argument == TArgumentKind::Answer && call->Argument) {
                action.Kind = akOpen;
                action.Path = *call->Argument;
            }
            // A step or a time as a number reads it, leading zeros and all.
            if (call->Command->Argument == TArgumentKind::Number && call->Argument)
                action.Word = action.Command + "=" + std::to_string(std::stoll(*call->Argument));
        }
        if (action.Nested && options.Actions.empty()) {
            error = "the first action cannot start inside another: " + argument;
            return std::nullopt;
        }
        // Each nested action runs a level deeper on the one stack.
        nestedRun = action.Nested ? nestedRun + 1 : 0;
        if (nestedRun > MaxNestedActions) {
            error = "more than " + std::to_string(MaxNestedActions) + " nested actions in a row";
            return std::nullopt;
        }
        // Once the window is closed there is nothing left to click, whether File > Exit
        // was chosen or its key pressed.
        if (!exitSeen.empty()) {
            error = "no action can follow " + exitSeen + ": " + argument;
            return std::nullopt;
        }
        if (action.Kind == akCommand && action.Command == exitCommand->Name)
            exitSeen = action.Command;
        else if (action.Kind == akKey)
            for (const std::string& key : exitCommand->Keys)
                if (QKeySequence(*KeyOf(action.Text)) == QKeySequence(*KeyOf(key)))
                    exitSeen = argument + " (" + MenuPath(KnownCommands(), *exitCommand) + ")";
        options.Actions.push_back(action);
    }
    if (options.Actions.empty()) {
        error = "no action given";
        return std::nullopt;
    }
    if (frameMsGiven && options.GifFile.empty() && options.CastFile.empty() &&
        options.VideoFile.empty()) {
        error = "--frame-ms is for --gif, --cast and --video";
        return std::nullopt;
    }
    if (castMarkersGiven && options.CastFile.empty()) {
        error = "--cast-markers is for --cast";
        return std::nullopt;
    }
    if (options.CastChapters && !WatchesARow(options)) {
        error = "--cast-markers chapters needs the row to watch: watch=ROW";
        return std::nullopt;
    }
    if ((videoScaleGiven || videoQualityGiven) && options.VideoFile.empty()) {
        error =
            std::string(videoScaleGiven ? "--video-scale" : "--video-quality") + " is for --video";
        return std::nullopt;
    }
    if (!options.VideoFile.empty())
        if (std::optional<std::string> missing = VideoUnavailable(SnapVideoFormat(options))) {
            error = "--video " + options.VideoFile + ": " + *missing;
            return std::nullopt;
        }
    if (options.PngZoomed && options.PngFile.empty()) {
        error = "--png-zoomed is for --png";
        return std::nullopt;
    }
    if (std::optional<std::string> refused = StoryOptionsRefused(options)) {
        error = *refused;
        return std::nullopt;
    }
    return options;
}

namespace {

// Runs the actions, each from the event loop or from inside the action before it.
class TSnapSession {
  public:
    TSnapSession(const TSnapOptions& options, std::function<void()> frame)
        : Options(options), Started(options.Actions.size(), false), Frame(std::move(frame)) {}

    // From the event loop: every action not started inside another, in order.
    void Drive() {
        for (std::size_t i = 0; i < Options.Actions.size(); ++i)
            if (!Started[i])
                Start(i);
    }

    // Application->OnProcessMessages: a "^" action waiting on the action that is
    // pumping the events starts now.
    void Pump() {
        Frame();
        if (!Running.empty())
            StartChained(Running.back());
    }

    // The open dialog's answer: the path of the open= action that opened it (nothing for
    // open= alone); a dialog a key opened is cancelled.
    std::optional<std::string> Answer() {
        std::optional<std::string> path = std::move(OpenAnswer);
        OpenAnswer.reset();
        if (path && path->empty())
            path.reset();
        return path;
    }
    // A find searched the replay and found no further match.
    bool NotFound() const { return FindFailed; }
    // The replay the last open= named, which the viewer's errors are about.
    const std::string& Replay() const { return LastOpened; }

  private:
    void Start(std::size_t index) {
        Started[index] = true;
        Running.push_back(index);
        const TSnapAction& action = Options.Actions[index];
        Trace("action " + action.Name());
        Perform(action);
        Running.pop_back();
        Frame();
        // Reached no ProcessMessages: the "^" action starts as soon as this returned.
        StartChained(index);
    }

    void StartChained(std::size_t index) {
        const std::size_t next = index + 1;
        if (next < Options.Actions.size() && Options.Actions[next].Nested && !Started[next])
            Start(next);
    }

    // A command as its entry runs it, so that one that cannot run now does nothing and
    // errors reach the application's handler; a key or a click as the user makes it.
    void Perform(const TSnapAction& action) {
        switch (action.Kind) {
        case akOpen:
            // The dialog this command opens takes the path; any other is cancelled.
            OpenAnswer = action.Path;
            if (!action.Path.empty())
                LastOpened = action.Path;
            Form1->Commands().Run(action.Command);
            OpenAnswer.reset();
            break;
        case akCommand:
            if (Form1->Commands().Run(action.Command, action.Argument) == TOutcome::NoMatch)
                FindFailed = true;
            break;
        case akKey:
            PressKey(action.Text);
            break;
        case akSeek:
            ClickStrip(action.Fraction);
            break;
        }
        Settle();
    }

    // The window system gives the window its new size when it gets to it: the actions
    // after full screen, and the picture, see the window once it has that size.
    static void Settle() {
        QMainWindow* window = WindowOf(*Form1);
        const QScreen* screen = window->screen();
        if (!Form1->FullScreen() || !screen)
            return;
        QElapsedTimer waited;
        waited.start();
        while (StageOf(*Form1)->size() != screen->geometry().size() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
    }

    // A click on the seek strip as the user makes it, at the fraction of its width: the
    // press and the release at that point. A hidden strip takes no click.
    static void ClickStrip(double fraction) {
        QWidget* strip = WidgetOf(*Form1->SeekStrip1);
        if (strip->isHidden())
            return;
        const double factor = Form1->Factor();
        const TRect bounds = Form1->SeekStrip1->BoundsRect();
        const QPointF at(fraction * (bounds.Right - bounds.Left - 1) * factor,
                         (bounds.Bottom - bounds.Top) * factor / 2.0);
        const QPointF global = strip->mapToGlobal(at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, global, Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(strip, &event);
        }
    }

    // A key press on the window as the user makes it, through Qt's own events: the
    // widget with the focus is asked first whether it takes the key itself (a shortcut
    // override, as Qt asks it); if not, the window's command with that key is chosen, as
    // its shortcut would; otherwise the key goes to the widget, pressed and released.
    static void PressKey(const std::string& name) {
        const std::optional<QKeyCombination> key = KeyOf(name);
        if (!key)
            return;
        // Keys of the whole window reach it while it is the active one, as for a user.
        QMainWindow* window = WindowOf(*Form1);
        if (!window->isActiveWindow()) {
            window->activateWindow();
            QApplication::setActiveWindow(window);
        }
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != window)
            target = window;
        const QString text = KeyText(*key);
        QKeyEvent override(QEvent::ShortcutOverride, key->key(), key->keyboardModifiers(), text);
        override.ignore();
        QCoreApplication::sendEvent(target, &override);
        if (!override.isAccepted()) {
            if (QAction* command = CommandFor(*window, QKeySequence(*key))) {
                command->trigger();
                return;
            }
        }
        QPointer<QWidget> receiver = target;
        QKeyEvent press(QEvent::KeyPress, key->key(), key->keyboardModifiers(), text);
        QCoreApplication::sendEvent(receiver, &press);
        if (receiver) {
            QKeyEvent release(QEvent::KeyRelease, key->key(), key->keyboardModifiers(), text);
            QCoreApplication::sendEvent(receiver, &release);
        }
    }

    // The text a key types: its character without Ctrl or Alt, none for a named key.
    static QString KeyText(QKeyCombination key) {
        if (key.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return QString();
        const int code = int(key.key());
        if (code < 0x20 || code > 0xFFFF || (code >= 0x7F && code < 0xA0))
            return QString();
        const QChar character(code);
        return key.keyboardModifiers() & Qt::ShiftModifier ? QString(character)
                                                           : QString(character.toLower());
    }

    // The enabled command of the window with the key, as the window's shortcuts find it:
    // its own actions and those of its menu bar's menus, shown or not.
    static QAction* CommandFor(QMainWindow& window, const QKeySequence& key) {
        QList<QAction*> actions = window.actions();
        std::function<void(QMenu*)> menu = [&](QMenu* each) {
            for (QAction* action : each->actions()) {
                actions << action;
                if (action->menu())
                    menu(action->menu());
            }
        };
        for (QAction* action : window.menuBar()->actions())
            if (action->menu())
                menu(action->menu());
        for (QAction* action : actions)
            if (action->isEnabled() && action->isVisible() && action->shortcuts().contains(key))
                return action;
        return nullptr;
    }

    const TSnapOptions& Options;
    bool FindFailed = false;
    std::vector<bool> Started;
    std::vector<std::size_t> Running;      // innermost last
    std::optional<std::string> OpenAnswer; // while an open= action's click runs
    std::string LastOpened;
    // A frame of the animation, when one is written.
    std::function<void()> Frame;
};

} // namespace

int RunSnapSession(const TSnapOptions& options, std::vector<std::string>* traceLines) {
    if (!QApplication::instance()) {
        SnapError("tallowmere-snap: no application");
        return 1;
    }
    TSnapOutputs outputs(options);
    if (std::optional<std::string> reason = outputs.Refused()) {
        SnapError("tallowmere-snap: " + *reason);
        return 2;
    }
    std::string failed;
    if (!outputs.Create(failed)) {
        SnapError("tallowmere-snap: " + failed);
        return 1;
    }

    THookScope hooks;
    int status = 0;
    // The animation: the client area as the window shows it, a frame at a time; the
    // recording: the screen, its events written as they are made.
    TOutputFile* const gifFile = outputs.File(&TSnapOptions::GifFile);
    std::unique_ptr<TGifWriter> gif;
    TOutputFile* const castFile = outputs.File(&TSnapOptions::CastFile);
    std::optional<TSnapCast> cast;
    if (castFile)
        cast.emplace(*castFile, options);
    TOutputFile* const videoFile = outputs.File(&TSnapOptions::VideoFile);
    std::unique_ptr<TVideoWriter> video;
    std::unique_ptr<TSnapFrames> frames;
    auto frame = [&] {
        if (status != 0 || !Form1)
            return;
        if (castFile) {
            try {
                cast->Add(Form1->Sharing, Form1->Label1->Caption(), Form1->Playback,
                          Form1->Story.WatchRow());
            } catch (const std::exception& error) {
                SnapError("tallowmere-snap: " + CannotWrite(*castFile, error.what()));
                status = 1;
                return;
            }
        }
        if (!gifFile && !videoFile)
            return;
        // One picture for both: it tells what changed since the one before.
        TOutputFile* writing = videoFile ? videoFile : gifFile;
        try {
            if (!frames)
                frames = std::make_unique<TSnapFrames>();
            QRegion changed;
            const QImage& picture = frames->Take(*Form1, changed);
            if (videoFile) {
                writing = videoFile;
                if (!video)
                    video = std::make_unique<TVideoWriter>(*videoFile, SnapVideoFormat(options),
                                                           picture.width(), picture.height(),
                                                           options.FrameMs, options.Video);
                video->Add(reinterpret_cast<const std::uint32_t*>(picture.constBits()),
                           picture.width(), picture.height(), picture.bytesPerLine());
            }
            if (gifFile) {
                writing = gifFile;
                if (!gif)
                    gif = std::make_unique<TGifWriter>(
                        [gifFile](const unsigned char* bytes, std::size_t size) {
                            return gifFile->Write(bytes, size);
                        },
                        picture.size());
                gif->Add(picture, changed, options.FrameMs);
            }
        } catch (const EOutputError& error) {
            SnapError("tallowmere-snap: cannot write " + writing->Path() + ": " + error.Reason());
            status = 1;
        } catch (const std::exception& error) {
            SnapError("tallowmere-snap: " + CannotWrite(*writing, error.what()));
            status = 1;
        }
    };
    TSnapSession session(options, frame);
    // Installed before the form is made, so the trace starts with start-up. Each event
    // goes to the file piece by piece as it is formatted; one written into as it is (a
    // FIFO, a terminal) gets each line as it ends.
    TOutputFile* const traceFile = outputs.File(&TSnapOptions::TraceFile);
    if (traceFile || traceLines) {
        auto line = std::make_shared<std::string>();
        hooks.TraceTo(TTraceStream{[traceFile, traceLines, line](std::string_view piece) {
                                       if (traceFile)
                                           traceFile->Write(piece.data(), piece.size());
                                       if (traceLines)
                                           line->append(piece);
                                   },
                                   [traceFile, traceLines, line] {
                                       if (traceFile) {
                                           traceFile->Write("\n", 1);
                                           if (traceFile->InPlace())
                                               traceFile->Flush();
                                       }
                                       if (traceLines) {
                                           traceLines->push_back(std::move(*line));
                                           line->clear();
                                       }
                                   }});
    }
    // Errors go to the trace (written by the handler itself) and to standard error
    // instead of a modal box, and the session goes on as the viewer does; the exit
    // status tells that one was shown.
    bool errorShown = false;
    // Out of memory, the run fails as a whole: what it would write may be short.
    bool ranOut = false;
    // Each is told as the tool's, about the replay it concerns, so that a run among many
    // says which replay failed.
    hooks.CatchErrors([&errorShown, &ranOut, &session](const std::string& message) {
        errorShown = true;
        ranOut = ranOut || message == EOutOfMemory().what();
        const std::string& replay = session.Replay();
        SnapError("tallowmere-snap: " + (replay.empty() ? "" : replay + ": ") + message);
    });
    // Notes the viewer would show in a box (a text not found) go to the trace and to
    // standard output, or to standard error when an output is written there.
    std::ostream& notes = outputs.OnStandardOutput() ? std::cerr : std::cout;
    hooks.CatchMessages([&notes](const std::string& message) {
        notes << TerminalText(message) << '\n' << std::flush;
    });
    hooks.OnPause([&session] { session.Pump(); });
    hooks.AnswerOpenDialog([&session](const TOpenDialog&) { return session.Answer(); });
    // Every other dialog a key opens (Go to, Find, the exports, a save) is cancelled:
    // goto=, time= and find= do what the first ones ask, and nothing waits for a user.
    hooks.AnswerAnyDialog([](TCommonDialog&) { return false; });
    // Questions (go on from the first step after the last match?) are told on standard
    // output and answered no: a find goes no further than asked.
    hooks.AnswerQuestions([&notes](const std::string& question) {
        notes << TerminalText(question) << '\n' << std::flush;
        return false;
    });

    Application->DestroyForms();
    Form1 = nullptr;
    Application->CreateForm(Form1);
    // No user waits on a window here: the steps are counted on every core.
    Form1->Playback.Steps().ShareWithWindow(false);
    if (options.Zoom != 1)
        Form1->SetWindowZoom(options.Zoom);

    QTimer::singleShot(0, [&] {
        frame();
        try {
            session.Drive();
        } catch (const std::exception& error) {
            SnapError(std::string("tallowmere-snap: ") + error.what());
            status = 1;
        }
        // A list that cannot be whole fails the run, as memory run short does: no regular
        // file is written, since a part would pass for the whole.
        RunGuarded([&] {
            TOutputFile* const matchesFile = outputs.File(&TSnapOptions::MatchesFile);
            const std::string cut =
                WriteStoryOutputs(*Form1, matchesFile, outputs.File(&TSnapOptions::MessagesFile),
                                  outputs.File(&TSnapOptions::ChaptersFile));
            if (!cut.empty()) {
                SnapError("tallowmere-snap: " + CannotWrite(*matchesFile, cut));
                status = 1;
            }
        });
        if (TOutputFile* textFile = outputs.File(&TSnapOptions::TextFile)) {
            const std::string text = Form1->Sharing.ScreenText();
            textFile->Write(text.data(), text.size());
        }
        if (gif && status == 0) {
            try {
                gif->Finish();
            } catch (const std::exception& error) {
                SnapError("tallowmere-snap: " + CannotWrite(*gifFile, error.what()));
                status = 1;
            }
        }
        if (video && status == 0) {
            try {
                video->Finish();
            } catch (const EOutputError& error) {
                SnapError("tallowmere-snap: cannot write " + videoFile->Path() + ": " +
                          error.Reason());
                status = 1;
            } catch (const std::exception& error) {
                SnapError("tallowmere-snap: " + CannotWrite(*videoFile, error.what()));
                status = 1;
            }
        }
        if (cast && status == 0)
            cast->Finish(CastTitle(Form1->LoadedFileName));
        if (TOutputFile* pngFile = outputs.File(&TSnapOptions::PngFile)) {
            const QImage picture =
                options.PngZoomed ? StageOf(*Form1)->grab().toImage() : ClientPictureOf(*Form1);
            if (!WritePicture(picture, *pngFile)) {
                SnapError("tallowmere-snap: " + CannotWrite(*pngFile, "no picture of the window"));
                status = 1;
            }
        }
        // The session ends as the user ends it: by closing the window. After an exit
        // action it is closed already, and the event loop ends by itself once the
        // commands running at that time have returned.
        if (WindowOf(*Form1)->isVisible())
            Form1->Close();
    });
    Application->Run();
    Application->DestroyForms();
    Form1 = nullptr;
    // Nothing more goes to the files once they are being completed.
    hooks.TraceTo(TTraceStream{});

    if (ranOut)
        status = 1;
    // Regular files appear whole or not at all: a failed run leaves their names as they
    // were. A write that failed on the way (a full disk, a reader gone) is told here.
    if (status == 0 && !outputs.Commit(failed)) {
        SnapError("tallowmere-snap: " + failed);
        status = 1;
    }
    if (status != 0)
        return status;
    return errorShown ? 3 : session.NotFound() ? 4 : 0;
}

namespace {

// Standard error carries the errors the viewer would show: Qt's notes about the
// offscreen platform would only bury them.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        SnapError(message.toLocal8Bit().constData());
}

} // namespace

int SnapMain(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string error;
    std::optional<TSnapOptions> options = ParseSnapArguments(arguments, error);
    if (!options) {
        SnapError("tallowmere-snap: " + error);
        std::cerr << SnapUsage();
        return 2;
    }
    if (options->Help || options->Version || options->Commands) {
        if (options->Help)
            std::cout << SnapUsage() << SnapOutputsHelp();
        else if (options->Commands)
            std::cout << SnapCommandList();
        else
            std::cout << "tallowmere-snap " << TLM_VERSION << '\n';
        if (std::cout.flush())
            return 0;
        SnapError("tallowmere-snap: cannot write to standard output");
        return 1;
    }
    // Before any thread starts: an interrupted run leaves no temporary file behind. A
    // write to a pipe whose reader has gone fails with its reason instead of ending the
    // tool.
    if (!RemoveTemporariesOnSignals()) {
        SnapError("tallowmere-snap: " + CannotStartThread(errno));
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // No display needed, unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    int status = 1;
    try {
        Application->Initialize(argc, argv);
        status = RunSnapSession(*options);
    } catch (const std::exception& failure) {
        SnapError("tallowmere-snap: " + FailureText(failure));
        status = 1;
    }
    Application->Shutdown();
    return status;
}
