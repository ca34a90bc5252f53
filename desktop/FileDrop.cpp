#include "desktop/FileDrop.h"

#include "gui/Application.h"
#include "gui/QtAccess.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QMimeData>
#include <QObject>
#include <QUrl>
#include <QWidget>

std::optional<std::string> DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1)
        return std::nullopt;
    const QUrl& url = urls.front();
    if (!url.isLocalFile() || (!url.host().isEmpty() && url.host() != "localhost"))
        return std::nullopt;
    // The path's own bytes, from its percent-encoded form: a file name need not be
    // valid text.
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.isEmpty() || path.contains('\0'))
        return std::nullopt;
    const QFileInfo info(QFile::decodeName(path));
    if (!info.isFile())
        return std::nullopt;
    return path.toStdString();
}

namespace {

// The file is read, never moved: a source that honoured a move would delete it.
bool TakeAsCopy(QDropEvent* event) {
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    event->accept();
    return true;
}

class TFileDrop : public QObject {
  public:
    TFileDrop(QWidget* window, std::function<void(const std::string& path)> open)
        : QObject(window), Open(std::move(open)) {
        window->setAcceptDrops(true);
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::optional<std::string> path = DroppedFile(drop->mimeData());
            if (!path || !TakeAsCopy(drop)) {
                drop->ignore();
                return true;
            }
            if (event->type() == QEvent::Drop)
                RunGuarded([this, &path] { Open(*path); });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

  private:
    std::function<void(const std::string& path)> Open;
};

} // namespace

void AcceptDroppedFiles(TForm& form, std::function<void(const std::string& path)> open) {
    // Only the window's events: its labels need not be laid out for it.
    new TFileDrop(TQtAccess::FrameAsIs(form), std::move(open));
}
