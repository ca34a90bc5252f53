// The one place that turns the program's font names into fonts this system has.
#pragma once

#include <QFont>
#include <optional>
#include <string>
#include <vector>

// Uses the named font when installed; the Gothic names fall back to a fixed-pitch
// Japanese font (IPAGothic, then Unifont), the proportional one to IPAPGothic. A
// leading "@" (the vertical-writing variant) names the same glyphs.
QFont ResolveFont(const std::string& name, int pixelSize);

// The fonts a text pane draws its characters with.
struct TTextFonts {
    // Tried in turn for a character, the first that holds it draws it: Half for
    // single-byte characters (8 pixels wide), Full for double-byte ones (16 pixels).
    std::vector<QFont> Half;
    std::vector<QFont> Full;
    // Draws a character none of them holds, with what the system substitutes.
    QFont Other;
};

// The named font alone when installed. Otherwise the fixed-pitch fallback: at 16 pixels
// the screen font first (the 16-dot bitmaps of Shinonome Gothic, 8x16 for half-width
// and 16x16 for full-width characters), then IPAGothic and Unifont, each character from
// the first that holds it; at other sizes IPAGothic and Unifont. The proportional name
// keeps its fallback of ResolveFont.
TTextFonts ResolveTextFonts(const std::string& name, int pixelSize);

// The folders the screen font files are looked for in, first to last: "fonts" beside
// the program; the build tree's, for a program run from inside it; the install prefix's
// share/tallowmere/fonts, found from the program's folder and as configured.
std::vector<std::string> ScreenFontFolders();
// Looks in these folders instead (nullopt: the default ones again), for the fonts
// resolved from then on.
void SetScreenFontFolders(std::optional<std::vector<std::string>> folders);

// Reads the system's font configuration on a thread of its own, once, while the program
// goes on building its window; the first font looked up waits for it instead of reading
// it again (Qt would read it then). Where it is not read ahead, Qt reads it as before.
void ReadFontConfigurationAhead();
// Waits until the configuration read ahead is there: before a font is looked up, and
// before the program ends.
void AwaitFontConfiguration();

// Points at the window's 96 pixels per inch.
int PointsToPixels(int points);
