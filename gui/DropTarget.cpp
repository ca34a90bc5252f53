/*
 * Answers drags over a form's window through an event filter. Each enter, move or drop has its
 * URLs turned into plain values for the handler, whose returned work decides the answer: empty
 * refuses, otherwise the drag is accepted and the work runs on the drop alone. No answer is kept
 * between events.
 */
#include "gui/DropTarget.h"

#include "gui/Application.h"
#include "gui/QtAccess.h"

#include <QDropEvent>
#include <QMimeData>
#include <QObject>
#include <QUrl>

namespace {

std::vector<TDraggedUrl> UrlsOf(const QMimeData* data) {
    std::vector<TDraggedUrl> urls;
    if (!data || !data->hasUrls())
        return urls;
    // The fully encoded path is plain ASCII, so Latin-1 loses nothing; "%FF" then decodes to the
    // single byte FF, which text decoding would spoil.
    for (const QUrl& url : data->urls())
        urls.push_back({url.isLocalFile(), url.host().toStdString(),
                        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())
                            .toStdString()});
    return urls;
}

// A copy where the drag offers one, else a link; false when it offers neither.
bool TakeAsCopy(QDropEvent* event) {
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    return true;
}

class TDropTarget : public QObject {
  public:
    // As the filter's parent, the window deletes it.
    TDropTarget(QWidget* window, TDropHandler handler)
        : QObject(window), Handler(std::move(handler)) {
        window->setAcceptDrops(true);
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // Qt's enter and move events derive from QDropEvent.
            auto* drop = static_cast<QDropEvent*>(event);
            // Stays empty if the handler throws.
            std::function<void()> work;
            RunGuarded([&] { work = Handler(UrlsOf(drop->mimeData())); });
            if (!work || !TakeAsCopy(drop)) {
                drop->ignore();
                return true;
            }
            // Unlike acceptProposedAction(), this keeps the action TakeAsCopy set.
            drop->accept();
            if (event->type() == QEvent::Drop)
                RunGuarded(work);
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

  private:
    TDropHandler Handler;
};

} // namespace

void AcceptDrops(TForm& form, TDropHandler handler) {
    // Only the window's events: its labels need not be laid out for it.
    new TDropTarget(TQtAccess::FrameAsIs(form), std::move(handler));
}
