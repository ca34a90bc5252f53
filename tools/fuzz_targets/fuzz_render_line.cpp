// RenderLine on any lines, drawn into the real image panes of the main form. The input
// is cut at line feeds and the lines rendered in a row, so cursor, colours and the side
// column carry from one to the next as in a step.
#include "FuzzSupport.h"
#include "gui/QtAccess.h"

#include <QImage>

namespace {

__attribute__((no_sanitize("coverage"))) bool OfEight(QRgb pixel) {
    const QRgb rgb = pixel & 0xFFFFFFu;
    const unsigned r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
    return (r == 0 || r == 255) && (g == 0 || g == 255) && (b == 0 || b == 255);
}

// Every pixel drawn so far is one of the eight screen colours; the message pane only
// ever shows white on black. Left out of the coverage: its branches are the checker's,
// not the viewer's, and would cost most of each run.
__attribute__((no_sanitize("coverage"))) void CheckPanes(const TForm1& form) {
    for (const TImage* pane : {form.Image1, form.Image3, form.Image4}) {
        const QImage& picture = PictureOf(*pane);
        for (int y = 0; y < picture.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                FUZZ_CHECK(OfEight(line[x]));
                if (pane == form.Image4)
                    FUZZ_CHECK((line[x] & 0xFFFFFFu) == 0 || (line[x] & 0xFFFFFFu) == 0xFFFFFFu);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TForm1& form = FuzzForm();
    form.ResetScreen();
    form.Renderer.State.CursorX = 0;
    form.Renderer.State.CursorY = 0;
    form.SideColumn = 0;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (int lines = 0; lines < 64 && !rest.empty(); ++lines) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        form.RenderLine(line);
    }
    CheckPanes(form);
    return 0;
}
