/*
 * Renders the form once, at construction, and makes both the clipboard copy and the PNG file from
 * that one kept image.
 */
#include "export/Picture.h"

#include "base/OutputFile.h"
#include "base/Types.h"
#include "gui/ClientPicture.h"

#include <QBuffer>
#include <QImage>

TClientPicture::TClientPicture(const TForm& form)
    : Picture(std::make_unique<QImage>(ClientPicture(form))) {}

// Defined here, where QImage is a complete type: the header only declares it, and unique_ptr
// cannot delete an incomplete type.
TClientPicture::~TClientPicture() = default;

void TClientPicture::CopyToClipboard() const { CopyPictureToClipboard(*Picture); }

void TClientPicture::SavePng(const std::string& path) const {
    TOutputFile file(path);
    // Encoded in memory first, so a failed encoding throws before Write or Commit is reached.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !Picture->save(&buffer, "PNG"))
        throw Exception("ファイル " + path + " に書き込めません (PNG)");
    file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    file.Commit();
}
