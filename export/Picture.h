// What the window shows, as text and as a picture, on the clipboard or in a file.
#pragma once

#include "gui/Clipboard.h"
#include "gui/Controls.h"

#include <memory>
#include <string>

class QImage;

// The form's client area exactly as the window shows it at the time it is taken, at ×1
// whatever the zoom, and without what lies over it (the seek strip).
class TClientPicture {
  public:
    explicit TClientPicture(const TForm& form);
    ~TClientPicture();
    TClientPicture(const TClientPicture&) = delete;
    TClientPicture& operator=(const TClientPicture&) = delete;

    void CopyToClipboard() const;
    // Written whole or not at all; throws Exception when it cannot be.
    void SavePng(const std::string& path) const;

  private:
    std::unique_ptr<QImage> Picture;
};
