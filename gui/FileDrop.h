// Files dropped on a window: one local file is taken, anything else is refused while it
// is dragged, so the cursor shows that it cannot be dropped.
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>

class QMimeData;
class QWidget;

// The one local file the data names, as bytes: nothing when it names several, none, a
// folder, something other than a plain file, or anything not on this machine.
std::optional<std::string> DroppedFile(const QMimeData* data);

// Makes the window take drops (drags over its children end up here) and hands each
// dropped file to open, when wanted() says a handler is there.
class TFileDrop : public QObject {
  public:
    TFileDrop(QWidget* window, std::function<bool()> wanted,
              std::function<void(const std::string& path)> open);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<bool()> Wanted;
    std::function<void(const std::string& path)> Open;
};
