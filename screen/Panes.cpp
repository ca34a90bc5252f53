#include "screen/Panes.h"

#include "screen/Geometry.h"

const char* const PaneFontName = "ＭＳ ゴシック";

std::string FullWidthBlanks(int n) {
    std::string blanks;
    for (int i = 0; i < n; ++i)
        blanks += "\x81\x40";
    return blanks;
}

void ResetPanes(TCanvas& map, TCanvas& side, TCanvas& message) {
    for (TCanvas* pane : {&map, &side, &message}) {
        pane->Font.Name = PaneFontName;
        pane->Font.Size = PaneFontSize;
        pane->Brush.Color = clBlack;
        pane->Font.Color = clWhite;
        pane->FillRect(pane->ClipRect());
    }
}

void ClearMessageArea(TCanvas& message) {
    // Each message row blanked across the whole screen's width.
    static const std::string row = FullWidthBlanks(ScreenColumns / 2);
    for (int y = 0; y < MessagePane.Rows; ++y)
        message.TextOut(0, y * CellHeight, row);
}

void PaintLegend(TCanvas& legend) {
    // Laid out for a 4-pixel blank: 50, 20, 15, 10 and 5 per cent of a 160-pixel scale,
    // with a one-pixel gap at x 80. Painted as the bands themselves, since this canvas
    // puts every byte on an 8-pixel cell.
    struct Band {
        TColor Color;
        int X;
        int Blanks;
    };
    const Band bands[] = {{clFuchsia, 0, 20},
                          {clLime, 81, 8},
                          {clAqua, 113, 6},
                          {clYellow, 137, 4},
                          {clWhite, 153, 2}};
    const int height = legend.ClipRect().Bottom;
    for (const Band& band : bands) {
        legend.Brush.Color = band.Color;
        legend.FillRect({band.X, 0, band.X + band.Blanks * 4, height});
    }
}
