// The desktop's clipboard.
#pragma once

#include <string>

class QImage;

// Puts UTF-8 text on the clipboard.
void CopyTextToClipboard(const std::string& utf8);
void CopyPictureToClipboard(const QImage& picture);
