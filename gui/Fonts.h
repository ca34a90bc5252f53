// The one place that turns the program's font names into fonts this system has.
#pragma once

#include <QFont>
#include <string>

// Uses the named font when installed; the Gothic names fall back to a fixed-pitch
// Japanese font (IPAGothic, then Unifont), the proportional one to IPAPGothic. A
// leading "@" (the vertical-writing variant) names the same glyphs.
QFont ResolveFont(const std::string& name, int pixelSize);

// Points at the window's 96 pixels per inch.
int PointsToPixels(int points);
