// What stands apart from the window (tooltips, dialogs, boxes, the note) at the window's
// factor, as the window's own labels and menus are.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;
class TForm;

// The factor of the window a dialog or tooltip stands for: the form's, else the main
// form's; 1 without either.
int FactorFor(const TForm* form);
// The font at the factor.
QFont AtFactor(QFont font, int factor);
// The tooltips' font at the factor; Qt's tooltips are set to it as well.
QFont TipFontAt(int factor);
// The window (a dialog, a box) and what it holds in their fonts at the form's factor.
void FollowZoom(QWidget& window, const TForm* form);

// The room for windows of the screen the window is on, where a user looks at one;
// nothing offscreen.
std::optional<QRect> ScreenRoomOf(const QWidget& window);
// What the window manager's frame adds to the window's size; before it has framed the
// window, the usual frame of 4 pixels a side and a 19-pixel title bar.
QSize FrameMargins(const QWidget& window);
// Moves the window's frame as little as it takes to stand whole on its screen, at the
// size the window has now.
void KeepFrameOnScreen(QWidget& window);
