#include "gui/OpenDialogLook.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace {

// Escape on the file name's completion list closes the dialog too: without this the
// first press only hides the list, and the user has to press it again.
class TEscapeCloses : public QObject {
  public:
    TEscapeCloses(QFileDialog& dialog, QObject* list) : QObject(list), Dialog(dialog) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                if (auto* list = qobject_cast<QWidget*>(watched))
                    list->hide();
                Dialog.reject();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QFileDialog& Dialog;
};

// The sizes, kinds and dates of the list in the program's language: Qt's file model writes
// sizes and dates in the system's, whatever the translation loaded, and names a folder,
// a drive, a link or an unknown kind in words its translation holds only under the
// dialog's own name. A file's kind, its MIME type's comment, is in the default locale's
// language already.
class TJapaneseFileTexts : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 2) {
            const QString kind = QIdentityProxyModel::data(index, role).toString();
            return files->fileInfo(source).isFile()
                       ? kind
                       : QCoreApplication::translate("QFileDialog", kind.toUtf8().constData());
        }
        if (index.column() == 1)
            return files->isDir(source)
                       ? QIdentityProxyModel::data(index, role)
                       : QVariant(Japanese().formattedDataSize(files->size(source)));
        return Japanese().toString(files->lastModified(source), QLocale::ShortFormat);
    }

    static QLocale Japanese() { return QLocale(QLocale::Japanese, QLocale::Japan); }
};

// No column after the name is made wider than this.
constexpr int MaxColumn = 240;

// Size, type and date as wide as what they show, up to a limit; the name takes the
// rest. Fitted again whenever a folder's listing is complete, as the texts (the kinds of
// file, the date format) are known only then.
void FitColumns(QFileDialog& dialog, QTreeView& details) {
    QHeaderView* header = details.header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    auto fit = [&details, header] {
        const QAbstractItemModel* model = details.model();
        const QFontMetrics metrics(details.font());
        // The margins either side of a cell's text, as the style draws them.
        const int margins =
            2 * (details.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 8;
        const int rows = model ? model->rowCount(details.rootIndex()) : 0;
        for (int column = 1; column < header->count(); ++column) {
            int width = header->sectionSizeHint(column);
            for (int row = 0; row < rows && width < MaxColumn; ++row) {
                const QString text =
                    model->index(row, column, details.rootIndex()).data().toString();
                width = std::max(width, metrics.horizontalAdvance(text) + margins);
            }
            header->resizeSection(column, std::min(width, MaxColumn));
        }
    };
    fit();
    if (auto* files = dialog.findChild<QFileSystemModel*>())
        QObject::connect(files, &QFileSystemModel::directoryLoaded, &details, fit);
}

// The places beside the list as wide as their names, up to the same limit.
void FitPlaces(QFileDialog& dialog) {
    auto* splitter = dialog.findChild<QSplitter*>("splitter");
    auto* places = dialog.findChild<QListView*>("sidebar");
    if (!splitter || !places || !places->model() || splitter->count() != 2)
        return;
    const QFontMetrics metrics(places->font());
    int width = 0;
    for (int row = 0; row < places->model()->rowCount(); ++row)
        width = std::max(
            width, metrics.horizontalAdvance(places->model()->index(row, 0).data().toString()));
    const int icon = places->iconSize().isValid()
                         ? places->iconSize().width()
                         : places->style()->pixelMetric(QStyle::PM_SmallIconSize);
    width = std::min(width + icon + 32, MaxColumn);
    const QList<int> sizes = splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total > width)
        splitter->setSizes({width, total - width});
}

} // namespace

void FitOpenDialog(QFileDialog& dialog) {
    // The platform's dialog would follow the desktop's language, size and keys instead.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLocale(TJapaneseFileTexts::Japanese());
    dialog.setProxyModel(new TJapaneseFileTexts(&dialog));
    dialog.resize(OpenDialogWidth, OpenDialogHeight);
    if (auto* details = dialog.findChild<QTreeView*>("treeView"))
        FitColumns(dialog, *details);
    // Once shown: only then has the divider its room to share.
    QTimer::singleShot(0, &dialog, [&dialog] { FitPlaces(dialog); });
    if (auto* name = dialog.findChild<QLineEdit*>("fileNameEdit")) {
        if (QCompleter* completer = name->completer())
            completer->popup()->installEventFilter(new TEscapeCloses(dialog, completer->popup()));
    }
}
