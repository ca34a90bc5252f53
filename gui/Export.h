// Sharing what the window shows: text and pictures on the clipboard or in files, and
// an animated GIF of steps made beside the window from the cells each step shows.
#pragma once

#include "gui/Cells.h"
#include "gui/Controls.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class QImage;

// Puts UTF-8 text on the clipboard.
void CopyTextToClipboard(const std::string& utf8);

// The form's client area exactly as the window shows it at the time it is taken.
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

// The window's parts a frame shows: the text panes, the time label and the buttons; the
// rest of the client area stays as the window shows it.
struct TFrameLayout {
    const TForm* Form = nullptr;
    std::vector<const TImage*> Panes;
    const TLabel* Caption = nullptr;
    std::vector<const TButton*> Buttons;
};

// An animated GIF of the client area at the steps given, each frame the window as that
// step shows it (the panes drawn from its cells, the label with its caption, every button
// on), composed on a picture of its own so the window is left as it is. Written to a
// temporary file beside the target, renamed over it by Commit; dropped unless committed.
class TStepAnimation {
  public:
    // Throws Exception when the file cannot be created.
    TStepAnimation(const TFrameLayout& layout, const std::string& path, int frameMs,
                   bool wholeFrames = false);
    ~TStepAnimation();
    TStepAnimation(const TStepAnimation&) = delete;
    TStepAnimation& operator=(const TStepAnimation&) = delete;

    // The next frame: each pane's cells, in the layout's order, and the label's caption.
    void Add(const std::vector<const TCellGrid*>& panes, const std::string& caption);
    void Commit();

    int Frames() const;
    // The size of the file written once committed.
    std::size_t Bytes() const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};
