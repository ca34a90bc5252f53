/*
 * Passes text or a picture to Qt's application-wide clipboard, which needs an existing
 * QGuiApplication.
 */
#include "gui/Clipboard.h"

#include "gui/QtText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

void CopyTextToClipboard(const std::string& utf8) {
    QGuiApplication::clipboard()->setText(Q(utf8));
}

void CopyPictureToClipboard(const QImage& picture) {
    QGuiApplication::clipboard()->setImage(picture);
}
