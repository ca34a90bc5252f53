/*
 * Shows lists in a window of its own, one tab a list. AddList builds a page, and the number it
 * returns names the list in the other calls and in the handlers. Cells are not stored: the model
 * asks the source for them, within the row count read at the last Refresh, so a changed source
 * needs a Refresh. FitColumns and a zoom both end in Fit, which measures the tables and sizes the
 * window. Show ties the main window's menu letters to the panel, except for keys AddWindowKeys has
 * taken.
 */
#include "gui/Panel.h"

#include "gui/Application.h"
#include "gui/Clipboard.h"
#include "gui/QtAccess.h"
#include "gui/QtText.h"
#include "gui/Zoomed.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <memory>

namespace {

// Rows asked for as the view shows them; the count is read again at each refresh only.
class TListModel : public QAbstractTableModel {
  public:
    TListModel(TListSource source, std::vector<std::string> columns)
        : Source(std::move(source)), Columns(std::move(columns)) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Rows; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(Columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Rows)
            return {};
        std::string text;
        RunGuarded(
            [&] { text = Source.Cell(static_cast<std::size_t>(index.row()), index.column()); });
        return Q(text);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
            section >= static_cast<int>(Columns.size()))
            return {};
        return Q(Columns[static_cast<std::size_t>(section)]);
    }
    // The count is read before the reset begins, so the source's code does not run while the view
    // is between two states. The reset drops the view's current row and selection, which is why
    // TPanel::Refresh notes the current row first.
    void Refresh() {
        std::size_t count = 0;
        RunGuarded([&] { count = Source.Count(); });
        beginResetModel();
        Rows = static_cast<int>(std::min<std::size_t>(count, INT_MAX));
        endResetModel();
    }
    std::string Cell(int row, int column) const {
        std::string text;
        RunGuarded([&] { text = Source.Cell(static_cast<std::size_t>(row), column); });
        return text;
    }

  private:
    TListSource Source;
    std::vector<std::string> Columns;
    int Rows = 0;
};

// The table: the selection's rows copied as tab-separated lines.
class TTable : public QTableView {
  public:
    using QTableView::QTableView;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            Copy();
            return;
        }
        QTableView::keyPressEvent(event);
    }

    // The rows are the list's items: Home and End go to the first and last row, not to
    // a column of the row.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        if (action == MoveHome || action == MoveEnd)
            modifiers |= Qt::ControlModifier;
        return QTableView::moveCursor(action, modifiers);
    }

  private:
    // Selected rows come in no promised order, so they are sorted into the list's. A row of cells
    // a and b becomes a, tab, b, newline. The cast holds because AddList gives the table a
    // TListModel. With no row selected the clipboard is left as it was.
    void Copy() const {
        auto* list = static_cast<TListModel*>(model());
        QModelIndexList rows = selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end());
        std::string text;
        for (const QModelIndex& row : rows) {
            for (int column = 0; column < list->columnCount({}); ++column)
                text += (column ? "\t" : "") + list->Cell(row.row(), column);
            text += '\n';
        }
        if (!text.empty())
            CopyTextToClipboard(text);
    }
};

} // namespace

// The panel's window. A tab's number is its index in Pages. An entry owns its model, while the
// table, note and menu belong to their Qt parents. The model is held by pointer so that its
// address, which the table keeps, stays the same when the vector grows.
class TPanel::Lists : public QWidget {
  public:
    explicit Lists(QWidget* parent) : QWidget(parent, Qt::Window), Tabs(new QTabWidget(this)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(Tabs);
        resize(560, DefaultHeight);
    }
    static constexpr int DefaultHeight = 360; // at ×1; the zoom scales it

    struct TTab {
        std::unique_ptr<TListModel> Model;
        TTable* Table;
        QLabel* Note;
        QMenu* Menu = nullptr;
        std::vector<std::string> Widest; // the texts the columns are fitted to, if any
    };
    QTabWidget* Tabs;
    std::vector<TTab> Pages;
    std::vector<QKeySequence> WindowKeys; // the main window's keys, as AddWindowKeys took them
    std::vector<QShortcut*> MenuKeys;     // Alt and a letter of the main window's menu bar
    int BaseFontPixels = 12;
    int Factor = 1; // the zoom the window's height was last set for
};

TPanel::TPanel(TForm* owner, std::string name, const std::string& caption)
    : TComponent(owner, std::move(name)), View(new Lists(TQtAccess::Window(*owner))) {
    View->setObjectName(Q(Name));
    View->setWindowTitle(Q(caption));
    // Qt gives -1 for the pixel size of a font set in points; such a font, or one below 12, counts
    // as 12 at ×1.
    View->BaseFontPixels = std::max(View->font().pixelSize(), 12);
    Zoomed(owner->Factor());
}

TPanel::~TPanel() { delete View; }

// Builds the page from the top down and returns its number. The handlers capture that number,
// which stays right because new pages go at the end and none is taken out.
int TPanel::AddList(const std::string& caption, const std::vector<std::string>& columns,
                    TListSource source, bool filter) {
    const int tab = static_cast<int>(View->Pages.size());
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    if (filter) {
        auto* field = new QLineEdit(page);
        field->setObjectName(Q(Name + "Filter" + std::to_string(tab)));
        field->setPlaceholderText(Q("絞り込み"));
        field->setClearButtonEnabled(true);
        QObject::connect(field, &QLineEdit::textChanged, page, [this, tab](const QString& text) {
            if (OnFilter)
                RunGuarded([&] { OnFilter(tab, text.toStdString()); });
        });
        layout->addWidget(field);
    }
    auto* table = new TTable(page);
    table->setObjectName(Q(Name + "List" + std::to_string(tab)));
    auto model = std::make_unique<TListModel>(std::move(source), columns);
    table->setModel(model.get());
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // Rows of one height: the view finds a row without asking the ones above it.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setStretchLastSection(true);
    QObject::connect(table, &QAbstractItemView::activated, page, [this, tab](const QModelIndex& i) {
        if (OnActivate && i.isValid())
            RunGuarded([&] { OnActivate(tab, static_cast<std::size_t>(i.row())); });
    });
    QObject::connect(table, &QAbstractItemView::clicked, page, [this, tab](const QModelIndex& i) {
        if (OnActivate && i.isValid())
            RunGuarded([&] { OnActivate(tab, static_cast<std::size_t>(i.row())); });
    });
    layout->addWidget(table);
    auto* note = new QLabel(page);
    note->setObjectName(Q(Name + "Note" + std::to_string(tab)));
    layout->addWidget(note);
    View->Tabs->addTab(page, Q(caption));
    View->Pages.push_back({std::move(model), table, note, nullptr, {}});
    View->Pages.back().Model->Refresh();
    return tab;
}

// Takes one entry a column; lines within an entry are separate candidates, the widest deciding.
// Columns without an entry go by their header, and an empty vector leaves the list out of the
// fitting. An unknown tab throws, from at().
void TPanel::FitColumns(int tab, const std::vector<std::string>& widest) {
    View->Pages.at(static_cast<std::size_t>(tab)).Widest = widest;
    Fit();
}

// Sizes the window to the widest need among the fitted lists, keeping its height where the screen
// allows: needs of 420 and 510 make it 510 wide. Each fitted table is for a moment given the
// minimum width its columns want, so that Qt's layouts work out what the page, tabs and margins
// add.
void TPanel::Fit() {
    // The window's minimum as its parts need now: their layout requests handled at
    // once, up to the window, or a window of a wider minimum holds its width.
    const auto settle = [this] {
        for (Lists::TTab& page : View->Pages)
            page.Table->parentWidget()->updateGeometry();
        View->Tabs->updateGeometry();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        View->layout()->invalidate();
        View->layout()->activate();
    };
    int wanted = 0;
    for (Lists::TTab& page : View->Pages) {
        if (page.Widest.empty())
            continue;
        QTableView* table = page.Table;
        QHeaderView* header = table->horizontalHeader();
        const QFontMetrics metrics(table->font());
        // As the item delegate pads a cell's text, with the grid line.
        const int padding =
            2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) +
            (table->showGrid() ? 1 : 0);
        int sections = 0;
        for (int column = 0; column < header->count(); ++column) {
            int width = header->sectionSizeHint(column);
            if (static_cast<std::size_t>(column) < page.Widest.size())
                for (const QString& text :
                     Q(page.Widest[static_cast<std::size_t>(column)]).split('\n'))
                    width = std::max(width, metrics.horizontalAdvance(text) + padding);
            // The last width is counted but not set, as that column stretches over what is left.
            // Widths of 80, 120 and 200 add up to 400, and the first two are set.
            if (column + 1 < header->count())
                header->resizeSection(column, width);
            sections += width;
        }
        // The table at that width, its frame and scroll bar; the page and the tabs around.
        table->setMinimumWidth(sections + 2 * table->frameWidth() +
                               table->verticalScrollBar()->sizeHint().width());
        // Measured while the minimum is in force; it is then lifted, so that it neither counts
        // towards the next list nor keeps the user from narrowing the window.
        settle();
        wanted = std::max(wanted, View->minimumSizeHint().width());
        table->setMinimumWidth(0);
    }
    // The last minimum lifted has to reach the layouts as well, or the resize below could be held
    // at the old width.
    if (wanted > 0)
        settle();
    QSize size(wanted > 0 ? wanted : View->width(), View->height());
    if (const QScreen* screen = View->screen()) {
        // The frame, not only the window, within the screen's room.
        const QSize margins = ScreenRoomOf(*View) ? FrameMargins(*View) : QSize(0, 0);
        size = size.boundedTo(screen->availableGeometry().size() - margins);
    }
    View->resize(size);
    KeepFrameOnScreen(*View);
}

// The menu is made with the tab's first action and shared by the later ones. It carries the row it
// was opened on as a property, because popup returns at once and an entry is triggered later.
void TPanel::AddRowAction(int tab, const std::string& caption,
                          std::function<void(std::size_t row)> action) {
    Lists::TTab& page = View->Pages.at(static_cast<std::size_t>(tab));
    if (!page.Menu) {
        page.Menu = new QMenu(page.Table);
        page.Table->setContextMenuPolicy(Qt::CustomContextMenu);
        QTableView* table = page.Table;
        QMenu* menu = page.Menu;
        QObject::connect(table, &QWidget::customContextMenuRequested, table,
                         [table, menu](const QPoint& at) {
                             const QModelIndex index = table->indexAt(at);
                             if (!index.isValid())
                                 return;
                             table->selectRow(index.row());
                             menu->setProperty("row", index.row());
                             menu->popup(table->viewport()->mapToGlobal(at));
                         });
    }
    QMenu* menu = page.Menu;
    QAction* entry = menu->addAction(Q(caption));
    QObject::connect(entry, &QAction::triggered, menu, [menu, action = std::move(action)] {
        const int row = menu->property("row").toInt();
        if (row >= 0)
            RunGuarded([&] { action(static_cast<std::size_t>(row)); });
    });
}

// The current row and the scroll position are read first, as the model's reset loses them. The row
// is matched by number, not by content: with row 40 current and 30 rows left, none is made
// current.
void TPanel::Refresh(int tab) {
    Lists::TTab& page = View->Pages.at(static_cast<std::size_t>(tab));
    const QModelIndex current = page.Table->currentIndex();
    const int top = page.Table->verticalScrollBar() ? page.Table->verticalScrollBar()->value() : 0;
    page.Model->Refresh();
    // Where the user stood stays where it was.
    if (current.isValid() && current.row() < page.Model->rowCount({}))
        page.Table->setCurrentIndex(page.Model->index(current.row(), 0));
    // After the current row, since making a row current can itself scroll the table.
    if (page.Table->verticalScrollBar())
        page.Table->verticalScrollBar()->setValue(top);
}

void TPanel::SetNote(int tab, const std::string& utf8) {
    View->Pages.at(static_cast<std::size_t>(tab)).Note->setText(Q(utf8));
}

// The row is checked against the count of the last Refresh, so one the source has gained since is
// ignored until the list is refreshed.
void TPanel::SelectRow(int tab, std::size_t row) {
    Lists::TTab& page = View->Pages.at(static_cast<std::size_t>(tab));
    if (row >= static_cast<std::size_t>(page.Model->rowCount({})))
        return;
    const QModelIndex index = page.Model->index(static_cast<int>(row), 0);
    page.Table->setCurrentIndex(index);
    page.Table->scrollTo(index);
}

void TPanel::ShowTab(int tab) { View->Tabs->setCurrentIndex(tab); }

int TPanel::CurrentTab() const { return View->Tabs->currentIndex(); }

namespace {

// Runs open once the window is active: a popup opened before the window manager hands
// the activation over keeps it where it was. The next change of the active window
// decides; one to another window opens nothing.
void OpenOnceActive(QWidget* window, std::function<void()> open) {
    if (window->isActiveWindow()) {
        open();
        return;
    }
    // The handler has to disconnect itself, but its connection is known only once connect has
    // returned, so both share this holder. The handler is in place before the activation is asked
    // for below, or the change could be missed.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, window,
                                   [window, connection, open = std::move(open)](QWindow* focused) {
                                       QObject::disconnect(*connection);
                                       if (focused && focused == window->windowHandle())
                                           RunGuarded(open);
                                   });
    window->raise();
    window->activateWindow();
}

} // namespace

// Gives the panel Alt and the letters of the main window's menus. It runs at each Show and makes
// the shortcuts anew from the captions of that moment. The old ones go first, since Qt does not
// send activated for a key that two shortcuts claim.
void TPanel::FollowMenuKeys() {
    auto* owner = qobject_cast<QMainWindow*>(View->parentWidget());
    if (!owner)
        return;
    for (QShortcut* shortcut : View->MenuKeys)
        delete shortcut;
    View->MenuKeys.clear();
    QMenuBar* bar = owner->menuBar();
    for (QAction* action : bar->actions()) {
        // A caption such as "&File" gives Alt+F; one without a marked letter gives an empty
        // sequence and is passed over, as is a letter AddWindowKeys has already bound.
        const QKeySequence letter = QKeySequence::mnemonic(action->text());
        if (!action->menu() || letter.isEmpty() ||
            std::find(View->WindowKeys.begin(), View->WindowKeys.end(), letter) !=
                View->WindowKeys.end())
            continue;
        // The menu opens in the main window, which becomes the active one: its entries
        // act on that window, as they would from there.
        auto* shortcut = new QShortcut(letter, View);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(
            shortcut, &QShortcut::activated, View, [owner, bar, menu = QPointer<QAction>(action)] {
                // The menu may have been deleted, disabled or hidden since the shortcut was made.
                // Its pointer is looked at again inside, as the opening may wait for the
                // activation.
                if (!menu || !menu->isEnabled() || !menu->isVisible() || !bar->isVisible())
                    return;
                OpenOnceActive(owner, [bar, menu] {
                    if (menu)
                        bar->setActiveAction(menu);
                });
            });
        View->MenuKeys.push_back(shortcut);
    }
}

void TPanel::Show() {
    FollowMenuKeys();
    View->show();
    View->raise();
    KeepFrameOnScreen(*View);
}

// Makes the keys given work in the panel, all running the one function. Call it before Show, as
// FollowMenuKeys leaves out just the keys recorded by then.
void TPanel::AddWindowKeys(const std::vector<std::string>& keys, std::function<void()> run) {
    auto shared = std::make_shared<std::function<void()>>(std::move(run));
    for (const std::string& key : keys) {
        const QKeySequence sequence = QKeySequence::fromString(Q(key), QKeySequence::PortableText);
        if (sequence.count() != 1)
            continue;
        const QKeyCombination combination = sequence[0];
        const bool function = combination.key() >= Qt::Key_F1 && combination.key() <= Qt::Key_F35;
        const bool modified =
            combination.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier);
        // Keys that typing or moving in a list may need stay with the widgets: F5 and Ctrl+G pass;
        // A, Shift+A and Enter do not, nor does the platform's Copy, which the table handles.
        // Sequences of two strokes were dropped above.
        if ((!function && !modified) || sequence == QKeySequence(QKeySequence::Copy))
            continue;
        auto* shortcut = new QShortcut(sequence, View);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, View, [shared, view = View] {
            // A dialog the key opened hands the activation to the main window as it
            // closes: back to the panel, where the key was pressed.
            const bool active = view->isActiveWindow();
            RunGuarded([&] { (*shared)(); });
            // The activation is taken back only if the panel had it, lost it and is still shown,
            // and no dialog or popup is open that would lose it in turn.
            if (active && view->isVisible() && !view->isActiveWindow() &&
                !QApplication::activeModalWidget() && !QApplication::activePopupWidget()) {
                view->raise();
                view->activateWindow();
            }
        });
        View->WindowKeys.push_back(sequence);
    }
}

void TPanel::Hide() { View->hide(); }

bool TPanel::Visible() const { return View->isVisible(); }

QWidget* TPanel::Window() const { return View; }

// The font comes first, as the tables inherit it and Fit measures with it. A row is the font's
// pixels and 8 more: 12 at ×2 gives a font of 24 and rows of 32.
void TPanel::Zoomed(int factor) {
    QFont font = View->font();
    font.setPixelSize(View->BaseFontPixels * factor);
    View->setFont(font);
    for (Lists::TTab& page : View->Pages)
        page.Table->verticalHeader()->setDefaultSectionSize(View->BaseFontPixels * factor + 8);
    // The default height at the new zoom, as the width follows it; Fit keeps it on the screen.
    if (factor != View->Factor) {
        // Set only on a change of zoom, so a height the user has chosen outlives a call with the
        // same factor.
        View->Factor = factor;
        View->resize(View->width(), Lists::DefaultHeight * factor);
    }
    Fit();
}
