// Sharing a moment of a replay: the screen as text, the client area as a picture on the
// clipboard or in a PNG file, and an animated GIF or a terminal recording (asciicast) of
// any steps, made beside the window from the steps' cells so that the window stays where
// it is.
#pragma once

#include "base/CommandTable.h"
#include "export/ExportDialog.h"
#include "export/ScreenText.h"
#include "export/Video.h"
#include "gui/Controls.h"
#include "gui/Dialogs.h"
#include "playback/Commands.h"
#include "playback/History.h"

#include <functional>
#include <optional>
#include <string>

// The window's parts a shared picture or text is made of.
struct TSharedParts {
    TImage& Map;
    TImage& Side;
    TImage& Message;
    TLabel& Time;
    TButton* Buttons[4]; // Step, Skip, Auto and Restart
};

class TSharing {
  public:
    // replayName: the loaded replay's path, which names the files offered.
    TSharing(TForm& form, TPlayback& playback, const TSharedParts& parts,
             const std::string& replayName);
    TSharing(const TSharing&) = delete;
    TSharing& operator=(const TSharing&) = delete;

    // The commands of the sharing menu ("Share1"), in its order. Without a sharing, only
    // what they are, for a driver that reads their names before any window exists: none
    // of them may then be run.
    static TCommandList Commands(TSharing* sharing);

    void CopyTextClick();
    void CopyPictureClick();
    void SavePictureClick();
    void ExportGifClick();
    void ExportCastClick();
    void ExportVideoClick();
    // The screen as the PC-98 showed it, as text (what Ctrl+C copies), and column by
    // column with its colours.
    std::string ScreenText() const;
    TTextScreen TextScreen() const;
    // The same, built by one that keeps the frame before (a recording's frames).
    const TTextScreen& TextScreen(TTextScreenBuilder& frames) const;
    // Writes the steps chosen as a GIF or as a recording to the path, as the export
    // commands do after their dialogs; false when the user cancelled. Throw when the
    // file cannot be written.
    bool ExportGif(const TExportChoice& choice, const std::string& path);
    bool ExportCast(const TExportChoice& choice, const std::string& path);
    // The same as a video, in the format the path's extension names.
    bool ExportVideo(const TExportChoice& choice, const std::string& path,
                     const TVideoOptions& video);

    // The watched row's chapters, for a recording's markers: whether a row is watched,
    // and its chapters whole (waiting for them). Not set: none.
    std::function<bool()> HasChapters;
    std::function<const TTextLog&()> Chapters;

  private:
    TForm& Form;
    TPlayback& Playback;
    TSharedParts Parts;
    const std::string& ReplayName;
    // The steps, the frame time and the file to export to, asked in the export's dialog
    // and the save dialog; nothing when the export does nothing or the user cancels.
    struct TExportTarget {
        TExportChoice Choice;
        std::string Path;
    };
    std::optional<TExportTarget> AskExport(TExportDialog& dialog, const std::string& filter,
                                           const std::string& extension);
    // A GIF, or a video with its options, of the steps chosen.
    bool ExportAnimation(const TExportChoice& choice, const std::string& path,
                         const TVideoOptions* video);
    bool CanSave() const;
    bool CanExport() const;
    bool CanExportVideo() const;
    // The steps chosen, inside the replay's; false when nothing can be exported now.
    bool ExportRange(const TExportChoice& choice, int& first, int& last);
    // An export written: the next save starts in its folder, and a short note names it.
    void Exported(const std::string& what, const TExportTarget& target);

    TSaveDialog* SaveDialog;
    TExportDialog *GifDialog, *CastDialog, *VideoDialog;
    // The save dialog's filter of the video formats the system can make, and why the
    // others cannot be made.
    std::string VideoFilter, VideoMissing, VideoExtension;
    // The folder of the last file saved, where the next save dialog starts.
    std::string LastSaveDir;
    // The frame time the last export took, offered again while the program runs.
    std::optional<int> LastFrameMs;
    bool Exporting = false;
};
