// The Qt objects behind the components: for the GUI layer itself, and for tests and tools
// that look at pixels, press keys or grab the window. The program never includes this.
#pragma once

#include "gui/Controls.h"

#include <QAction>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QWidget>

struct TQtAccess {
    static QWidget* Widget(const TControl& control) { return control.Widget(); }
    static const QImage& Picture(const TImage& image) { return image.Picture(); }
    static QAction* Action(const TMenuItem& item) { return item.Act; }
    static QMainWindow* Window(const TForm& form) { return form.Frame; }
    static QWidget* Client(const TForm& form) { return form.ClientArea; }
    static QMenu* Menu(const TPopupMenu& menu) { return menu.Menu; }
};

inline QWidget* WidgetOf(const TControl& control) { return TQtAccess::Widget(control); }
inline const QImage& PictureOf(const TImage& image) { return TQtAccess::Picture(image); }
inline QAction* ActionOf(const TMenuItem& item) { return TQtAccess::Action(item); }
inline QMainWindow* WindowOf(const TForm& form) { return TQtAccess::Window(form); }
inline QWidget* ClientOf(const TForm& form) { return TQtAccess::Client(form); }
inline QMenu* MenuOf(const TPopupMenu& menu) { return TQtAccess::Menu(menu); }
