#include "app/Program.h"

#include "app/Unit1.h"
#include "desktop/CommandLine.h"
#include "desktop/Desktop.h"
#include "gui/Application.h"

#include <optional>
#include <ostream>

const char* const NoDisplayMessage =
    "tallowmere: cannot open its window without a graphical display (DISPLAY or "
    "WAYLAND_DISPLAY); tallowmere-snap draws replays without one";

namespace {

const TCommandLineSpec ViewerCommandLine{
    "Tallowmere: a viewer for KDRX replay files.",
    "FILE",
    "A replay to open at start, as File > Open would.",
    "[FILE]",
    1,
    {{"zoom", "N", "The window at N times its size, 1 to 4, as View > xN (Ctrl+N)."}},
};

// The zoom asked for: 1 when none is, nothing when the value is not a factor.
std::optional<int> ZoomOf(const TCommandLine& line) {
    const auto given = line.Values.find("zoom");
    if (given == line.Values.end())
        return 1;
    const std::string& value = given->second;
    if (value.size() != 1 || value[0] < '1' || value[0] > char('0' + TForm::MaxZoom))
        return std::nullopt;
    return value[0] - '0';
}

} // namespace

int TallowmereMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
    const TCommandLine line = ParseCommandLine(argc, argv, ViewerCommandLine);
    if (!line.Ok) {
        err << "tallowmere: " << line.Error << '\n' << line.HelpText;
        return 2;
    }
    if (line.Help) {
        out << line.HelpText;
        return 0;
    }
    if (line.Version) {
        out << "tallowmere " << TLM_VERSION << '\n';
        return 0;
    }
    const std::optional<int> zoom = ZoomOf(line);
    if (!zoom) {
        err << "tallowmere: --zoom takes a factor from 1 to " << TForm::MaxZoom << '\n';
        return 2;
    }

    // Qt sees none of the arguments: they are the viewer's alone, so a file name that
    // looks like one of Qt's options is still a file name.
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    // The error box of an error that escapes speaks Japanese as well.
    std::optional<TQtTranslation> japanese;
    try {
        InitializeOnDisplay(qtArgc, qtArgv, NoDisplayMessage);
        japanese.emplace("ja");
        SetDesktopIdentity("tallowmere");
        Application->CreateForm(Form1);
        if (*zoom != 1)
            Form1->SetWindowZoom(*zoom);
        if (!line.Arguments.empty()) {
            const std::string path = line.Arguments.front();
            WhenRunning([path] {
                if (Form1)
                    Form1->OpenFile(path);
            });
        }
        const int status = Application->Run();
        Application->Shutdown();
        return status;
    } catch (const std::exception& error) {
        Application->ShowException(error);
    } catch (...) {
        Application->ShowException(std::string("不明なエラーが発生しました"));
    }
    Application->Shutdown();
    return 1;
}
