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
    {{"zoom",
      "N",
      "The window at N times its size, 1 to 4, as View > xN (Ctrl+N).",
      {"1", "2", "3", "4"}}},
};

static_assert(TForm::MaxZoom == 4, "--zoom takes the form's factors");

// The zoom asked for (the parser has checked it is one of the factors); 1 when none is.
int ZoomOf(const TCommandLine& line) {
    const auto given = line.Values.find("zoom");
    return given == line.Values.end() ? 1 : std::stoi(given->second);
}

} // namespace

int TallowmereMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
    const TCommandLine line = ParseCommandLine(argc, argv, ViewerCommandLine);
    if (!line.Ok) {
        err << "tallowmere: " << line.Error << '\n' << line.HelpText;
        return 2;
    }
    if (line.Help || line.Version) {
        if (line.Help)
            out << line.HelpText;
        else
            out << "tallowmere " << TLM_VERSION << '\n';
        if (out.flush())
            return 0;
        err << "tallowmere: cannot write to standard output\n";
        return 1;
    }
    const int zoom = ZoomOf(line);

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
        // A factor too large for the screen starts at the largest that fits, and says so.
        const int fits = zoom > 1 && !Form1->FitsScreen(zoom) ? Form1->LargestFittingZoom() : zoom;
        if (fits != 1)
            Form1->SetWindowZoom(fits);
        if (fits != zoom)
            WhenRunning([zoom, fits] {
                if (Form1)
                    Form1->ShowNote("×" + std::to_string(zoom) + " の窓は画面に収まらないため ×" +
                                    std::to_string(fits) + " で開きました");
            });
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
