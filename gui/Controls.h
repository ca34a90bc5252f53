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
class TImageCanvas;
class QImage;
class QLabel;
class QMainWindow;
class QMenu;
class QWidget;
class TForm;

using TNotifyEvent = std::function<void()>;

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
    TForm* const Owner;
};

class TControl : public TComponent {
  public:
    using TComponent::TComponent;
    ~TControl() override;
    // Position and size in the owner's client area.
    void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const;
    // The tooltip: a fixed text, or one made when it is about to show (OnHint wins).
    void SetHint(const std::string& utf8);
    std::function<std::string()> OnHint;
    // The menu a right click opens over the control.
    void SetPopupMenu(TPopupMenu* menu);

  protected:
    friend struct TQtAccess;
    virtual QWidget* Widget() const = 0;

  private:
    class HintFilter;
    HintFilter* Hints = nullptr;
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
    // What each cell of the pane shows; showing other cells repaints those that differ.
    const TCellGrid& Cells() const;
    void ShowCells(const TCellGrid& cells);

  private:
    friend struct TQtAccess;
    const QImage& Picture() const;
    QWidget* Widget() const override;
};

class TLabel : public TControl {
  public:
    TLabel(TForm* owner, std::string name, int left, int top);
    // The label sizes itself to its text.
    void SetCaption(const std::string& utf8);
    const std::string& Caption() const { return Text; }

  private:
    QWidget* Widget() const override;
    QLabel* const View;
    std::string Text;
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
    friend class TMainMenu;
    friend class TPopupMenu;
    friend struct TQtAccess;
    QAction* const Act;
    QMenu* SubMenu = nullptr;
    std::string Text;
    std::vector<TMenuItem*> Items;
};

class TMainMenu : public TComponent {
  public:
    using TComponent::TComponent;
    void Add(TMenuItem* item);
    int Count() const { return static_cast<int>(Items.size()); }
    TMenuItem* Item(int index) const { return Items.at(static_cast<std::size_t>(index)); }

  private:
    std::vector<TMenuItem*> Items;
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

    // Components live as long as the form.
    template <class T, class... Args> T* Create(Args&&... args) {
        auto component = std::make_unique<T>(this, std::forward<Args>(args)...);
        T* raw = component.get();
        Components.push_back(std::move(component));
        return raw;
    }

  private:
    friend struct TQtAccess;
    QMainWindow* Frame;
    QWidget* ClientArea;
    std::vector<std::unique_ptr<TComponent>> Components;
};
