// The form and its components: image panes, labels, push buttons, the main menu and the
// file-open dialog. Each is a thin owner of one Qt object; the program sees only these.
#pragma once

#include "base/Canvas.h"
#include "base/Types.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QObject;
class TPopupMenu;
class TCellGrid;
class TRowStamps;
class TImageCanvas;
class QImage;
class QLabel;
class QMainWindow;
class QMenu;
class QRegion;
class QTimer;
class QWidget;
class TForm;

using TNotifyEvent = std::function<void()>;

// A point of the pointer in a control, in the control's own pixels at ×1 whatever the
// form's zoom (so a fraction of a pixel at ×2 and more).
struct TPointer {
    double X = 0, Y = 0;
};

// A tooltip: its text, and a picture under it when one is given.
struct THint {
    std::string Text;
    std::shared_ptr<const QImage> Picture;
};

// The Qt objects behind the components, for the GUI layer itself and for tests and tools
// (gui/QtAccess.h); the program sees only the components.
struct TQtAccess;

class TComponent {
  public:
    TComponent(TForm* owner, std::string name);
    virtual ~TComponent() = default;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string Name;

  protected:
    friend class TForm;
    // What the form's zoom changes in the component (its place, its fonts).
    virtual void Zoomed(int) {}
    TForm* const Owner;
};

class TControl : public TComponent {
  public:
    using TComponent::TComponent;
    ~TControl() override;
    // Position and size in the owner's client area, at ×1 whatever the zoom.
    void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const;
    void SetVisible(bool visible);
    bool Visible() const;
    // The tooltip: a fixed text, or one made when it is about to show (OnHint wins), or
    // one for the point under the pointer, with a picture, following the pointer while
    // it shows (OnHintAt wins).
    void SetHint(const std::string& utf8);
    std::function<std::string()> OnHint;
    std::function<THint(const TPointer& at)> OnHintAt;
    // While the OnHintAt tooltip shows, asks it again for the point it shows for, and
    // the OnHint one for its text: what it says has changed though the pointer has not
    // moved.
    void RefreshHint();
    // The menu a right click opens over the control.
    void SetPopupMenu(TPopupMenu* menu);
    // What a screen reader says of the control: its name and what it does.
    virtual void SetAccessible(const std::string& name, const std::string& description);
    // Told where a right click opens that menu, before it opens.
    std::function<void(const TPointer&)> OnPopup;

    // The pointer with its left button: pressed, moved while held (and while not, for
    // OnHintAt), released. The wheel in notches: positive towards the user.
    std::function<void(const TPointer&)> OnMouseDown, OnMouseMove, OnMouseUp;
    std::function<void(int notches)> OnMouseWheel;
    // A double click with the left button; without it, its second press is a press.
    TNotifyEvent OnDoubleClick;

  protected:
    friend struct TQtAccess;
    friend class TForm;
    virtual QWidget* Widget() const = 0;
    // The widget as it stands, for what does not show what waits for its display frame
    // (its place, tooltip, menu, events): a label is not laid out for them.
    virtual QWidget* WidgetAsIs() const { return Widget(); }
    // Starts handing the widget's events to the handlers above.
    void Observe();
    // Lays the widget out at the factor; controls with more to scale (fonts, pixels)
    // add to it.
    void Zoomed(int factor) override;
    // Over the client area, not in it: pictures of the client area leave it out.
    bool Overlay = false;
    // Puts on the widget what waits for its display frame.
    virtual void ShowPending() const {}

  private:
    class Events;
    Events* Filter = nullptr;
    TRect Bounds;
    bool Placed = false;
};

class TImage : public TControl {
    class Pane;
    Pane* const View;
    std::unique_ptr<TImageCanvas> PaneCanvas;

  public:
    TImage(TForm* owner, std::string name, int left, int top, int width, int height);
    ~TImage() override;

    // Draws into the retained picture; the pane repaints from it.
    TCanvas* const Canvas;
    // The pane's text for a screen reader, asked whenever it reads it.
    void SetAccessibleText(std::function<std::string()> text);
    // Tells a screen reader each new text as the pane shows it (at most once a display
    // frame): for a pane whose changes are news, not one that changes at every step.
    void TellTextChanges();
    // What each cell of the pane shows; showing other cells repaints those that differ.
    const TCellGrid& Cells() const;
    // The rows of the cells each draw changed.
    const TRowStamps& CellStamps() const;
    void ShowCells(const TCellGrid& cells);

  private:
    friend struct TQtAccess;
    const QImage& Picture() const;
    // Where the picture was drawn since the last call, at ×1; all of it at the first.
    QRegion TakeDrawn() const;
    QWidget* Widget() const override;
    void Zoomed(int factor) override;
    void ShowPending() const override;
};

// A control the program paints itself, in its own pixels at ×1: the zoom makes each a
// block of factor × factor. Laid over the client area, where no other control lies, so
// pictures of the client area leave it out (a player's controls, not what it shows).
class TPaintBox : public TControl {
    class Box;
    Box* const View;

  public:
    TPaintBox(TForm* owner, std::string name, int left, int top, int width, int height);
    ~TPaintBox() override;

    // Paints the whole box: FillRect in the box's pixels (text is not drawn).
    std::function<void(TCanvas& canvas)> OnPaint;
    // Paints it again soon, once however often asked before, and at most once a display
    // frame (Auto asks at every step).
    void Invalidate();

  private:
    QWidget* Widget() const override;
    void Zoomed(int factor) override;
};

class TFrameGate;

class TLabel : public TControl {
  public:
    TLabel(TForm* owner, std::string name, int left, int top);
    // The label sizes itself to its text, shown at most once a display frame.
    void SetCaption(const std::string& utf8);
    // Named by the name given and its caption, so a screen reader is told each change.
    void SetAccessible(const std::string& name, const std::string& description) override;
    const std::string& Caption() const { return Text; }

  private:
    QWidget* Widget() const override;
    QWidget* WidgetAsIs() const override;
    void Zoomed(int factor) override;
    void ShowPending() const override;
    // Puts the caption on the widget and sizes it, unless it is there already.
    void Lay() const;
    QLabel* const View;
    TFrameGate* const Gate;
    std::string Text;
    int Left, Top;
    mutable std::string Shown;
    std::string AccessibleName;
};

class TButton : public TControl {
  public:
    TButton(TForm* owner, std::string name, int left, int top, int width, int height);
    void SetCaption(const std::string& utf8);
    const std::string& Caption() const { return Text; }
    void SetEnabled(bool enabled);
    bool Enabled() const;
    // Caption font, its size in points; a name starting with "@" draws the caption
    // turned as on a vertical line.
    void SetFontSize(const std::string& name, int points);
    const TFont& Font() const { return CaptionFont; }
    // A click as the user makes it: a disabled button ignores it.
    void Click();

    TNotifyEvent OnClick;

  private:
    QWidget* Widget() const override;
    void Zoomed(int factor) override;
    class Face;
    Face* const View;
    std::string Text;
    TFont CaptionFont;
};

class TMenuItem : public TComponent {
  public:
    // Caption "-" makes a separator.
    TMenuItem(TForm* owner, std::string name, const std::string& caption);
    void Add(TMenuItem* item);
    void SetEnabled(bool enabled);
    bool Enabled() const;
    bool Visible() const;
    const std::string& Caption() const { return Text; }
    void SetCaption(const std::string& caption);
    // The tooltip the menu shows over the item (why it is off, say); empty: none.
    void SetHint(const std::string& hint);
    const std::string& Hint() const { return HintText; }
    // A check mark beside the caption; a choice as the user makes it turns it over.
    void SetChecked(bool checked);
    bool Checked() const;
    // Items of which one is checked at a time, drawn as such (radio items).
    static void MakeChoice(const std::vector<TMenuItem*>& items);
    int Count() const { return static_cast<int>(Items.size()); }
    TMenuItem* Item(int index) const { return Items.at(static_cast<std::size_t>(index)); }
    // A choice as the user makes it: a disabled item ignores it.
    void Click();
    // Keys that choose the item from anywhere in its window, in Qt's portable key
    // names ("Right", "Ctrl+G", "Shift+F3", "."); the menu shows the first.
    void SetShortCut(const std::vector<std::string>& keys);
    // The keys as the user reads them.
    std::vector<std::string> ShortCutTexts() const;

    TNotifyEvent OnClick;

  private:
    std::string HintText;
    friend class TMainMenu;
    friend class TPopupMenu;
    friend class TForm;
    friend struct TQtAccess;
    // The submenu's font at the form's zoom.
    void Zoomed(int factor) override;
    QAction* const Act;
    QMenu* SubMenu = nullptr;
    std::string Text;
    std::vector<TMenuItem*> Items;
    // In a menu of the form's own, as its designer made it: the window's item wherever
    // else it shows.
    bool Designed = false;
};

// The form's menu bar; its items' keys work anywhere in the window, also while the bar
// is hidden (full screen). The menus added before the form is given the bar are the
// form's own, as its designer made them, their items the window's; a menu added later
// is a command set's, made whole before it is added, its items the bar's.
class TMainMenu : public TComponent {
  public:
    using TComponent::TComponent;
    void Add(TMenuItem* item);
    int Count() const { return static_cast<int>(Items.size()); }
    TMenuItem* Item(int index) const { return Items.at(static_cast<std::size_t>(index)); }

  private:
    friend class TForm;
    void Zoomed(int factor) override;
    std::vector<TMenuItem*> Items;
    bool Given = false;
};

// A menu that a right click opens; its items' keys work anywhere in the window.
class TPopupMenu : public TComponent {
  public:
    TPopupMenu(TForm* owner, std::string name);
    void Add(TMenuItem* item);
    int Count() const { return static_cast<int>(Items.size()); }
    TMenuItem* Item(int index) const { return Items.at(static_cast<std::size_t>(index)); }

  private:
    friend struct TQtAccess;
    void Zoomed(int factor) override;
    QMenu* const Menu;
    std::vector<TMenuItem*> Items;
};

class TForm {
  public:
    TForm();
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    void SetCaption(const std::string& utf8);
    std::string Caption() const;
    // Outer frame position and size; the client area is what lies under the menu.
    void SetBounds(int left, int top, int outerWidth, int outerHeight);
    void SetClientSize(int width, int height);
    void SetColor(TColor color);
    // The form's font, by its height in pixels.
    void SetFontHeight(const std::string& name, int pixels);
    void SetMenu(TMainMenu* menu);
    // Tab order of the given controls, first to last.
    void SetTabOrder(const std::vector<TControl*>& controls);
    void Show();
    void Close();
    bool Visible() const;

    // The whole window at an integer factor (1 to MaxZoom): every control's place and
    // size, the fonts of the labels, buttons and menus, and each pixel of the image
    // panes as a block of factor × factor, never smoothed. Qt's own screen scaling
    // multiplies with it.
    static constexpr int MaxZoom = 4;
    void SetZoom(int factor);
    int Zoom() const { return WindowZoom; }
    // Whether the window at the factor, its frame and menu bar included, fits the
    // screen it is on (the screen's room for windows). Every factor fits where no user
    // looks at a screen (the offscreen platform).
    bool FitsScreen(int factor) const;
    // The largest factor that fits, 1 when none does.
    int LargestFittingZoom() const;
    // The factor the window shows now: the zoom, or full screen's.
    int Factor() const { return ShownFactor; }
    // Full screen: the client area at the largest factor that fits the screen, centred
    // on black, without the menu bar; Escape returns to the window as well.
    void SetFullScreen(bool on);
    bool FullScreen() const { return Full; }
    // Told when full screen ends by Escape.
    TNotifyEvent OnFullScreenEnded;
    // Told once the window is shown and whenever it moves to another screen: what fits
    // the screen may have changed.
    TNotifyEvent OnScreenChanged;
    // Told when the window closes, whichever way: Close(), its frame's close button or
    // the window manager's key. Whatever waits on the window's loop should stop then.
    TNotifyEvent OnClose;
    // The key that ends full screen, as the menus name keys.
    std::string LeaveFullScreenKey() const;
    // A short note near the bottom of the client area that goes by itself (no box):
    // drivers that catch notes get it instead.
    void ShowNote(const std::string& utf8);
    // The same note as a status that stays until hidden, told to no driver: what the window
    // is waiting for, say. Shown only while the window is.
    void ShowStatus(const std::string& utf8);
    void HideStatus();

    // While it lives, the client area and its controls lie out at ×1, for a picture of
    // the client area as it stands unzoomed, whatever the zoom. Nothing is repainted
    // meanwhile: it must end before events are handled again.
    class TAtOne {
      public:
        explicit TAtOne(const TForm& form);
        ~TAtOne();
        TAtOne(const TAtOne&) = delete;
        TAtOne& operator=(const TAtOne&) = delete;

      private:
        const TForm& Form;
    };

    // Components live as long as the form.
    template <class T, class... Args> T* Create(Args&&... args) {
        auto component = std::make_unique<T>(this, std::forward<Args>(args)...);
        T* raw = component.get();
        Components.push_back(std::move(component));
        return raw;
    }

  private:
    friend struct TQtAccess;
    friend class TControl;
    class StageEvents;
    class FrameEvents;
    // The client area and every control laid out at the factor, and the menus' fonts
    // with them when asked.
    void LayOut(int factor, bool menus = true) const;
    // Where the client area's top-left lies on the stage.
    void PlaceClient() const;
    // What its controls hold back for their display frame, shown now: for whoever looks
    // at the window's pixels.
    void ShowPending() const;
    // Puts the note's text on it and shows it over the bottom of the client area.
    void PlaceNote(const std::string& utf8);
    QMainWindow* Frame;
    // The frame's central widget: the client area alone in the window, the black round
    // it in full screen.
    QWidget* Stage;
    QWidget* ClientArea;
    QAction* LeaveFullScreen;
    // The note: a window of its own that only its timer hides, as a tooltip would be
    // hidden by the activation a closing dialog hands back.
    QLabel* Note;
    QTimer* NoteTimer;
    // Where the frame stood before full screen, to stand there again after it, once the
    // window manager has framed the window anew (the timer runs till then).
    TRect FrameBeforeFull;
    QTimer* RestoreTimer;
    int RestoreTicks = 0, RestoreSettled = 0;
    bool ScreenWatched = false;
    // Puts the frame back where it stood, once its frame is known again.
    void RestoreFrame();
    // Moves the frame as little as it takes to stand whole on its screen.
    void KeepFrameOnScreen() const;
    std::vector<std::unique_ptr<TComponent>> Components;
    int ClientWidth = 0, ClientHeight = 0;
    std::string FontName;
    int FontPixels = 12;
    int WindowZoom = 1;
    int ShownFactor = 1;
    bool Full = false;
};
