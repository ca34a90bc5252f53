#include "gui/Controls.h"

#include "gui/Application.h"
#include "gui/QtAccess.h"
#include "gui/QtText.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <map>

namespace {

// The font of a kind of menu (a QMenu, the QMenuBar) at a factor, from the one Qt gives
// that kind before any zoom.
QFont MenuFont(int factor, const char* kind = "QMenu") {
    static std::map<std::string, QFont> bases;
    auto found = bases.find(kind);
    if (found == bases.end())
        found = bases.emplace(kind, QApplication::font(kind)).first;
    const QFont& base = found->second;
    QFont font = base;
    if (base.pixelSize() > 0)
        font.setPixelSize(base.pixelSize() * factor);
    else
        font.setPointSizeF(base.pointSizeF() * factor);
    return font;
}

} // namespace

TMenuItem::TMenuItem(TForm* owner, std::string name, const std::string& caption)
    : TComponent(owner, std::move(name)), Act(new QAction(TQtAccess::FrameAsIs(*owner))),
      Text(caption) {
    Act->setObjectName(Q(Name));
    // A separator is a line only: given a text, some styles draw it beside the line.
    if (caption == "-")
        Act->setSeparator(true);
    else
        Act->setText(Q(caption));
    QObject::connect(Act, &QAction::triggered, [this] {
        if (OnClick)
            RunGuarded(OnClick);
    });
}

void TMenuItem::Add(TMenuItem* item) {
    if (!SubMenu) {
        SubMenu = new QMenu(Q(Text), TQtAccess::FrameAsIs(*Owner));
        SubMenu->setObjectName(Q(Name) + "Menu");
        if (Owner->Factor() != 1)
            SubMenu->setFont(MenuFont(Owner->Factor()));
        Act->setMenu(SubMenu);
    }
    SubMenu->addAction(item->Act);
    SubMenu->setToolTipsVisible(SubMenu->toolTipsVisible() || !item->Hint().empty());
    Items.push_back(item);
}

void TMenuItem::SetEnabled(bool enabled) { Act->setEnabled(enabled); }

bool TMenuItem::Enabled() const { return Act->isEnabled(); }

bool TMenuItem::Visible() const { return Act->isVisible(); }

void TMenuItem::SetCaption(const std::string& caption) {
    Text = caption;
    Act->setText(Q(caption));
    if (SubMenu)
        SubMenu->setTitle(Q(caption));
}

void TMenuItem::SetHint(const std::string& hint) {
    HintText = hint;
    Act->setToolTip(Q(hint));
    // A menu shows its items' tooltips only when asked to, and only those set.
    for (QObject* menu : Act->associatedObjects())
        if (auto* shown = qobject_cast<QMenu*>(menu))
            shown->setToolTipsVisible(true);
}

void TMenuItem::SetChecked(bool checked) {
    Act->setCheckable(true);
    Act->setChecked(checked);
}

bool TMenuItem::Checked() const { return Act->isChecked(); }

void TMenuItem::MakeChoice(const std::vector<TMenuItem*>& items) {
    if (items.empty())
        return;
    auto* group = new QActionGroup(items.front()->Act);
    group->setExclusive(true);
    for (TMenuItem* item : items) {
        item->Act->setCheckable(true);
        group->addAction(item->Act);
    }
}

void TMenuItem::Click() {
    if (Act->isEnabled() && !Act->isSeparator())
        Act->trigger();
}

void TMenuItem::SetShortCut(const std::vector<std::string>& keys) {
    QList<QKeySequence> sequences;
    for (const std::string& key : keys)
        sequences << QKeySequence::fromString(Q(key), QKeySequence::PortableText);
    Act->setShortcuts(sequences);
    Act->setShortcutContext(Qt::WindowShortcut);
}

std::vector<std::string> TMenuItem::ShortCutTexts() const {
    std::vector<std::string> texts;
    for (const QKeySequence& sequence : Act->shortcuts())
        texts.push_back(sequence.toString(QKeySequence::NativeText).toStdString());
    return texts;
}

void TMenuItem::Zoomed(int factor) {
    if (SubMenu)
        SubMenu->setFont(MenuFont(factor));
}

namespace {

// The item's action and those of its items, each then reachable by its keys anywhere in
// the window, and each a child of the holder when one is given.
void ReachFromWindow(QWidget* window, QObject* holder, TMenuItem* item) {
    QAction* action = ActionOf(*item);
    if (holder)
        action->setParent(holder);
    window->addAction(action);
    for (int i = 0; i < item->Count(); ++i)
        ReachFromWindow(window, holder, item->Item(i));
}

} // namespace

TPopupMenu::TPopupMenu(TForm* owner, std::string name)
    : TComponent(owner, std::move(name)), Menu(new QMenu(TQtAccess::FrameAsIs(*owner))) {
    Menu->setObjectName(Q(Name));
}

void TPopupMenu::Add(TMenuItem* item) {
    Menu->addAction(item->Act);
    Menu->setToolTipsVisible(Menu->toolTipsVisible() || !item->Hint().empty());
    // Its keys, and those of its own items, work anywhere in the window, not only
    // while the menu is open.
    ReachFromWindow(TQtAccess::FrameAsIs(*Owner), item->Designed ? nullptr : Menu, item);
    Items.push_back(item);
}

void TPopupMenu::Zoomed(int factor) { Menu->setFont(MenuFont(factor)); }

void TMainMenu::Add(TMenuItem* item) {
    const std::function<void(TMenuItem*)> designed = [&designed](TMenuItem* each) {
        each->Designed = true;
        for (TMenuItem* inner : each->Items)
            designed(inner);
    };
    if (!Given)
        designed(item);
    Items.push_back(item);
    QMainWindow* const window = TQtAccess::FrameAsIs(*Owner);
    QMenuBar* bar = window->menuBar();
    bar->addAction(item->Act);
    ReachFromWindow(window, Given ? bar : nullptr, item);
}

void TMainMenu::Zoomed(int factor) {
    QMenuBar* bar = TQtAccess::FrameAsIs(*Owner)->menuBar();
    bar->setFont(MenuFont(factor, "QMenuBar"));
}
