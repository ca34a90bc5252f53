#include "support/TestSupport.h"

#include "gui/Application.h"
#include "gui/Trace.h"

#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <grp.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

TForm1* MakeForm() {
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    Application->Initialize(argc, argv);
    Application->DestroyForms();
    Form1 = nullptr;
    Application->CreateForm(Form1);
    return Form1;
}

const std::vector<std::string> StartUpTrace = {
    "enable Button1 0",
    "enable Button2 0",
    "enable Button3 0",
    "enable Button4 0",
    "fill Image1 0 0 321 320 #000000",
    "fill Image3 0 0 305 337 #000000",
    "fill Image4 0 0 633 33 #000000",
    "label Label1 TIME: 0",
    "fill Image2 0 0 80 9 #ff00ff",
    "fill Image2 81 0 113 9 #00ff00",
    "fill Image2 113 0 137 9 #00ffff",
    "fill Image2 137 0 153 9 #ffff00",
    "fill Image2 153 0 161 9 #ffffff",
    "label Label2 HP Min--      50%          --Max",
    "label Label3 Tallowmere Ver0.50",
};

void TRecordingCanvas::FillRect(const TRect& r) {
    Calls.push_back("fill " + Name + " " + std::to_string(r.Left) + " " + std::to_string(r.Top) +
                    " " + std::to_string(r.Right) + " " + std::to_string(r.Bottom) + " " +
                    ColorToHex(Brush.Color));
}

void TRecordingCanvas::TextOut(int x, int y, std::string_view text) {
    Calls.push_back("text " + Name + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                    ColorToHex(Font.Color) + " " + ColorToHex(Brush.Color) + " " + HexBytes(text));
}

TTraceLog::TTraceLog() {
    SetTraceSink([this](const std::string& line) { Lines.push_back(line); });
}

TTraceLog::~TTraceLog() { SetTraceSink({}); }

std::vector<std::string> TTraceLog::With(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : Lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

TErrorLog::TErrorLog() {
    Application->OnException = [this](const std::string& message) { Messages.push_back(message); };
}

TErrorLog::~TErrorLog() { Application->OnException = nullptr; }

std::vector<QRgb> ColorsIn(const QImage& image, const QRect& rect) {
    std::vector<QRgb> colors;
    QRect clipped = rect.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            QRgb c = image.pixel(x, y) | 0xFF000000u;
            if (std::find(colors.begin(), colors.end(), c) == colors.end())
                colors.push_back(c);
        }
    std::sort(colors.begin(), colors.end());
    return colors;
}

bool AllPixels(const QImage& image, const QRect& rect, QRgb color) {
    std::vector<QRgb> colors = ColorsIn(image, rect);
    return colors.size() == 1 && colors[0] == (color | 0xFF000000u);
}

std::string TempDir() {
    static std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    return dir->path().toStdString();
}

std::string TempFile(const std::string& name, const std::string& bytes) {
    std::string path = TempDir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::optional<bool> AsUnprivileged(const std::string& path, const std::function<bool()>& check) {
    if (::geteuid() != 0)
        return check();
    pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        // 65534: the usual unprivileged "nobody".
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        // Make sure the file is really closed to this user before trusting the result.
        if (::access(path.c_str(), R_OK) == 0)
            ::_exit(4);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return false;
    if (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}
