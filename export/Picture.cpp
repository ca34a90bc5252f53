/*
 * Takes a form's client area as an image once, when the object is made, and hands that same image
 * to the clipboard or to a PNG file.
 */
#include "export/Picture.h"

#include "base/OutputFile.h"
#include "base/Types.h"
#include "gui/QtAccess.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>

void CopyTextToClipboard(const std::string& utf8) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(utf8));
}

TClientPicture::TClientPicture(const TForm& form)
    : Picture(std::make_unique<QImage>(ClientPictureOf(form))) {}

// Defaulted here because unique_ptr needs the complete QImage, which the header only declares.
TClientPicture::~TClientPicture() = default;

void TClientPicture::CopyToClipboard() const { QGuiApplication::clipboard()->setImage(*Picture); }

void TClientPicture::SavePng(const std::string& path) const {
    TOutputFile file(path);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !Picture->save(&buffer, "PNG"))
        throw Exception("ファイル " + path + " に書き込めません (PNG)");
    // The PNG is encoded in memory first, so a failed encoding throws before any byte is written.
    file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    file.Commit();
}
