// The Qt objects behind the components, and components by name: for the GUI layer itself
// and the tests and tools that look at pixels, press keys or grab the window. The rooms
// above gui/ never include it (the layers test fails if one does).
#pragma once

#include "gui/ClientPicture.h"
#include "gui/Controls.h"

#include <QAction>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QWidget>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct TQtAccess {
    static QWidget* Widget(const TControl& control) { return control.Widget(); }
    static const QImage& Picture(const TImage& image) { return image.Picture(); }
    static QRegion TakeDrawn(const TImage& image) { return image.TakeDrawn(); }
    static QAction* Action(const TMenuItem& item) { return item.Act; }
    // The window as it shows now, nothing held back for a display frame.
    static QMainWindow* Window(const TForm& form) {
        form.ShowPending();
        return form.Frame;
    }
    static QWidget* Client(const TForm& form) {
        form.ShowPending();
        return form.ClientArea;
    }
    static QWidget* Stage(const TForm& form) {
        form.ShowPending();
        return form.Stage;
    }
    // The same as they stand, for the components as they are made and placed: none of
    // that needs what is held back shown first, and a flush at each of them would lay
    // out every label again and again while the form is built.
    static QMainWindow* FrameAsIs(const TForm& form) { return form.Frame; }
    static QWidget* ClientAsIs(const TForm& form) { return form.ClientArea; }
    static QWidget* StageAsIs(const TForm& form) { return form.Stage; }
    static QMenu* Menu(const TPopupMenu& menu) { return menu.Menu; }
    static const std::vector<std::unique_ptr<TComponent>>& Components(const TForm& form) {
        return form.Components;
    }
};

inline QWidget* WidgetOf(const TControl& control) { return TQtAccess::Widget(control); }
inline const QImage& PictureOf(const TImage& image) { return TQtAccess::Picture(image); }
inline QAction* ActionOf(const TMenuItem& item) { return TQtAccess::Action(item); }
inline QMainWindow* WindowOf(const TForm& form) { return TQtAccess::Window(form); }
inline QWidget* ClientOf(const TForm& form) { return TQtAccess::Client(form); }
// What the window shows under its menu bar: the client area, with what lies over it (the
// seek strip), and in full screen the black round it.
inline QWidget* StageOf(const TForm& form) { return TQtAccess::Stage(form); }

// The client area as a picture at ×1, whatever the zoom, one pixel a point whatever the
// display's own scale: what pictures and the snapshot tool show.
inline QImage ClientPictureOf(const TForm& form) { return ClientPicture(form); }
inline QMenu* MenuOf(const TPopupMenu& menu) { return TQtAccess::Menu(menu); }

// The form's component of the name and kind, as the window's command sets made it;
// nullptr when it has none.
template <class T> T* ComponentOf(const TForm& form, const std::string& name) {
    for (const std::unique_ptr<TComponent>& component : TQtAccess::Components(form))
        if (component->Name == name)
            return dynamic_cast<T*>(component.get());
    return nullptr;
}

// The same for a menu item that must be there.
inline TMenuItem* MenuItemOf(const TForm& form, const std::string& name) {
    if (TMenuItem* item = ComponentOf<TMenuItem>(form, name))
        return item;
    throw std::logic_error("no menu item " + name);
}
