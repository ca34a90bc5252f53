// Between the program's UTF-8 strings and colours and Qt's own, for gui/ alone: the
// rooms above it see only the components.
#pragma once

#include "base/Color.h"

#include <QColor>
#include <QString>
#include <string>

inline QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

inline QColor ToQColor(TColor c) { return QColor(int(RedOf(c)), int(GreenOf(c)), int(BlueOf(c))); }
