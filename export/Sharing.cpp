/*
 * Turns what the window shows, or a range of the replay's steps, into text, a picture, a GIF, a
 * terminal recording or a video. The menu entries built by Commands call the Click methods. An
 * export's Click method asks for the steps and the file with AskExport, passes them to ExportGif,
 * ExportCast or ExportVideo, and ends in Exported, which tells the user. Those three can also be
 * called without the dialogs, so they check and clamp the range themselves. LastSaveDir and
 * LastFrameMs carry one answer over to the next dialog, and Exporting is set while steps are
 * written, so that CanExport refuses a second export.
 */
#include "export/Sharing.h"

#include "base/OutputFile.h"
#include "base/Paths.h"
#include "export/Animation.h"
#include "export/Asciicast.h"
#include "export/Picture.h"
#include "playback/Steps.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>

namespace {

// The name of a path without its folder and extension.
std::string Stem(const std::string& path) {
    std::string name = BaseOf(path);
    const std::size_t dot = name.find_last_of('.');
    // A dot in first place is part of the name and stays: ".rep" is kept whole, while "a.b.rep"
    // becomes "a.b".
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    // The callers append a step number and an extension, so an empty name would offer a file such
    // as "-12.png".
    return name.empty() ? std::string("tallowmere") : name;
}

// The folder the next save dialog starts in: the file's, none for a bare name.
std::string SaveFolderOf(const std::string& path) {
    return path.find('/') == std::string::npos ? std::string() : FolderOf(path);
}

// While it lives, an export is running.
struct TBusy {
    // The caller's own flag, which must outlive this object.
    bool& Flag;
    explicit TBusy(bool& flag) : Flag(flag) { Flag = true; }
    // Runs on each way out of the export, a cancel or a thrown error included, so the menu entries
    // come back.
    ~TBusy() { Flag = false; }
};

// A file's name as the user reads it: its bytes as the system decodes file names.
std::string DisplayName(const std::string& path) {
    // Goes through a QString, so the note gets UTF-8 whatever encoding the file system's names are
    // in.
    return QFile::decodeName(QByteArray::fromStdString(path)).toStdString();
}

std::string ProgressText(int first, int last) {
    return "ステップ " + std::to_string(first) + " 〜 " + std::to_string(last) +
           " を書き出しています…";
}

} // namespace

// self is captured here but not followed, which is what lets a null one be passed to read the
// names. Run, Enabled and LiveHint follow it when they are called, so the TSharing must outlive
// the list.
TCommandList TSharing::Commands(TSharing* self) {
    // One menu entry as constant data. Member pointers instead of closures keep the table free of
    // self, so one static table serves each call.
    struct TRow {
        const char* Name;
        const char* Item;
        const char* Caption;
        const char* Key;
        void (TSharing::*Handler)();
        bool (TSharing::*Enabled)() const;     // always when not given
        std::string TSharing::*Hint = nullptr; // none when not given
    };
    static const TRow rows[] = {
        {"copytext", "CopyText1", "テキストでコピー(&C)", "Ctrl+C", &TSharing::CopyTextClick,
         nullptr},
        {"copypicture", "CopyPicture1", "画像でコピー(&I)", "Ctrl+Shift+C",
         &TSharing::CopyPictureClick, nullptr},
        {"savepicture", "SavePicture1", "画像を保存...(&S)", "Ctrl+Shift+S",
         &TSharing::SavePictureClick, &TSharing::CanSave},
        {"exportgif", "ExportGif1", "GIF アニメで書き出す...(&M)", "Ctrl+E",
         &TSharing::ExportGifClick, &TSharing::CanExport},
        {"exportcast", "ExportCast1", "asciicast で書き出す…(&W)", "Ctrl+Shift+E",
         &TSharing::ExportCastClick, &TSharing::CanExport},
        {"exportvideo", "ExportVideo1", "動画で書き出す…(&J)", "Ctrl+Alt+E",
         &TSharing::ExportVideoClick, &TSharing::CanExportVideo, &TSharing::VideoMissing},
    };
    TCommandList list;
    // The menu itself comes first, with an item and a caption but nothing to run; the rows below
    // name it as their Menu.
    TCommand menu;
    menu.Item = "Share1";
    menu.Caption = "共有(&S)";
    list.push_back(menu);
    for (const TRow& row : rows) {
        TCommand command;
        command.Name = row.Name;
        command.Item = row.Item;
        command.Menu = "Share1";
        command.Caption = row.Caption;
        command.Keys = {row.Key};
        command.Run = Does([self, handler = row.Handler] { (self->*handler)(); });
        if (row.Enabled)
            command.Enabled = [self, enabled = row.Enabled] { return (self->*enabled)(); };
        // The text is read through self when the hint is wanted, not copied while the list is
        // built.
        if (row.Hint)
            command.LiveHint = [self, hint = row.Hint] { return self->*hint; };
        list.push_back(std::move(command));
    }
    return list;
}

// The dialogs are made once and used again by each export. ReplayName stays a reference to the
// caller's string, so that string must outlive this object, and the names offered follow it when
// it changes.
TSharing::TSharing(TForm& form, TPlayback& playback, const TSharedParts& parts,
                   const std::string& replayName)
    : Form(form), Playback(playback), Parts(parts), ReplayName(replayName) {
    SaveDialog = form.Create<TSaveDialog>("SaveDialog1");
    GifDialog = form.Create<TExportDialog>("ExportDialog1");
    GifDialog->Caption = "GIF アニメで書き出す";
    CastDialog = form.Create<TExportDialog>("ExportDialog2");
    CastDialog->Caption = "asciicast で書き出す";
    CastDialog->AsksMarkers = true;
    VideoDialog = form.Create<TExportDialog>("ExportDialog3");
    VideoDialog->Caption = "動画で書き出す";
    VideoDialog->AsksVideo = true;
    // A format the system's FFmpeg cannot make is not offered; none, and the entry is off.
    for (TVideoFormat format : VideoFormats)
        if (std::optional<std::string> why = VideoUnavailable(format))
            VideoMissing += (VideoMissing.empty() ? "" : "\n") + *why;
        else {
            // The name offered ends as the first format that can be made.
            if (VideoFilter.empty())
                VideoExtension = VideoExtensionOf(format);
            // Must come after the test for an empty filter above, which picks the extension of the
            // first format found. The entries are joined by bars, as in "MP4 動画
            // (H.264)(*.mp4)|*.mp4|WebM 動画 (VP9)(*.webm)|*.webm".
            VideoFilter += std::string(VideoFilter.empty() ? "" : "|") + VideoFilterOf(format);
        }
}

// A picture saved needs a replay shown; an export needs its steps, and the window
// standing still: not while Auto plays, nor while another export runs.
bool TSharing::CanSave() const { return Playback.CanJump(); }

bool TSharing::CanExport() const {
    return !Exporting && Playback.CanJump() && !Playback.AutoRunning();
}

// The filter is empty when the constructor found no format that can be made.
bool TSharing::CanExportVideo() const { return !VideoFilter.empty() && CanExport(); }

TTextScreen TSharing::TextScreen() const {
    return BuildTextScreen(Parts.Map.Cells(), Parts.Side.Cells(), Parts.Message.Cells(),
                           Parts.Time.Caption());
}

// The stamps stand in the order of the cells, map, side and message, because Build pairs them by
// place. The reference is what Build returned, so the next Build on the same builder may change
// what it shows.
const TTextScreen& TSharing::TextScreen(TTextScreenBuilder& frames) const {
    return frames.Build(
        Parts.Map.Cells(), Parts.Side.Cells(), Parts.Message.Cells(), Parts.Time.Caption(),
        {&Parts.Map.CellStamps(), &Parts.Side.CellStamps(), &Parts.Message.CellStamps()});
}

// The leading :: is needed: inside the class the plain name finds this member, not the free
// function.
std::string TSharing::ScreenText() const { return ::ScreenText(TextScreen()); }

void TSharing::CopyTextClick() { CopyTextToClipboard(ScreenText()); }

void TSharing::CopyPictureClick() { TClientPicture(Form).CopyToClipboard(); }

void TSharing::SavePictureClick() {
    // Taken before the dialog opens: the picture is what the window showed when asked.
    const TClientPicture picture(Form);
    // Read before the dialog as well, so that the step in the file name is the one in the picture.
    const TPlayback::TPosition position = Playback.Position();
    SaveDialog->Caption = "画像を保存";
    SaveDialog->Filter = "PNG 画像(*.png)|*.png";
    SaveDialog->InitialDir = LastSaveDir;
    // "runs/a.rep" at step 12 offers "a-12.png"; with a negative step, before the first one, it
    // offers "a.png".
    SaveDialog->FileName =
        Stem(ReplayName) + (position.Step >= 0 ? "-" + std::to_string(position.Step) : "") + ".png";
    if (!SaveDialog->Execute())
        return;
    // The folder is remembered and the note shown after the save, so an error thrown here skips
    // both.
    picture.SavePng(SaveDialog->FileName);
    LastSaveDir = SaveFolderOf(SaveDialog->FileName);
    Form.ShowNote("画像を保存しました: " + DisplayName(SaveDialog->FileName));
}

// Asks twice, first for the steps and the frame time, then for the file; leaving either dialog
// gives nullopt. The frame time is kept once the first dialog is accepted, even if the second is
// then cancelled.
std::optional<TSharing::TExportTarget> TSharing::AskExport(TExportDialog& dialog,
                                                           const std::string& filter,
                                                           const std::string& extension) {
    if (!CanExport())
        return std::nullopt;
    const TPlayback::TPosition position = Playback.Position();
    if (position.Last < 0)
        return std::nullopt;
    // Frames as long as the last export's in this run; at first as long as Auto's steps
    // at its pace, half a second when it runs flat out.
    const int rate = Playback.PaceRate();
    dialog.LastStep = position.Last;
    // The range offered runs from the step shown to the end; a position before the first step
    // counts as step 0.
    dialog.Choice.First = std::max(position.Step, 0);
    dialog.Choice.Last = position.Last;
    // A pace of 8 steps a second gives 1000 / 8 = 125 ms, and a pace too fast for the dialog gives
    // MinFrameMs. Rate 0 is dealt with before the division.
    dialog.Choice.FrameMs = LastFrameMs ? *LastFrameMs
                            : rate == 0 ? 500
                                        : std::max(TExportDialog::MinFrameMs, 1000 / rate);
    // HasChapters may be unset, and calling an empty std::function throws, so it is tested before
    // the call.
    dialog.HasChapters = HasChapters && HasChapters();
    if (!dialog.Execute())
        return std::nullopt;
    const TExportChoice choice = dialog.Choice;
    LastFrameMs = choice.FrameMs;
    SaveDialog->Caption = dialog.Caption;
    SaveDialog->Filter = filter;
    SaveDialog->InitialDir = LastSaveDir;
    // Steps 10 to 50 of "a.rep" as a GIF are offered as "a-10-50.gif".
    SaveDialog->FileName = Stem(ReplayName) + "-" + std::to_string(choice.First) + "-" +
                           std::to_string(choice.Last) + extension;
    if (!SaveDialog->Execute())
        return std::nullopt;
    return TExportTarget{choice, SaveDialog->FileName};
}

// first and last are written only when this returns true.
bool TSharing::ExportRange(const TExportChoice& choice, int& first, int& last) {
    if (!CanExport())
        return false;
    TSteps& steps = Playback.Steps();
    // last is settled before first because it is the upper bound for first. The inner max keeps
    // the bounds in order, as std::clamp requires, even if steps.Last() is negative.
    last = std::clamp(choice.Last, 0, std::max(steps.Last(), 0));
    first = std::clamp(choice.First, 0, last);
    return true;
}

// The count in the note takes in both ends: steps 10 to 50 are 41 frames.
void TSharing::Exported(const std::string& what, const TExportTarget& target) {
    LastSaveDir = SaveFolderOf(target.Path);
    Form.ShowNote(what + "を書き出しました: " + DisplayName(target.Path) + " (" +
                  std::to_string(std::abs(target.Choice.Last - target.Choice.First) + 1) +
                  " コマ)");
}

void TSharing::ExportGifClick() {
    const std::optional<TExportTarget> target =
        AskExport(*GifDialog, "GIF アニメ(*.gif)|*.gif", ".gif");
    // The note needs a target and a finished export, so a cancel in a dialog or during the
    // progress ends without a word.
    if (target && ExportGif(target->Choice, target->Path))
        Exported("GIF アニメ", *target);
}

void TSharing::ExportCastClick() {
    const std::optional<TExportTarget> target =
        AskExport(*CastDialog, "asciicast(*.cast)|*.cast", ".cast");
    if (target && ExportCast(target->Choice, target->Path))
        Exported("asciicast ", *target);
}

void TSharing::ExportVideoClick() {
    const std::optional<TExportTarget> target =
        AskExport(*VideoDialog, VideoFilter, VideoExtension);
    // The video's options come from the same choice; this dialog asks for them because the
    // constructor set AsksVideo.
    if (target && ExportVideo(target->Choice, target->Path, target->Choice.Video()))
        Exported("動画", *target);
}

bool TSharing::ExportGif(const TExportChoice& choice, const std::string& path) {
    // The null pointer is what selects the GIF.
    return ExportAnimation(choice, path, nullptr);
}

bool TSharing::ExportVideo(const TExportChoice& choice, const std::string& path,
                           const TVideoOptions& video) {
    return ExportAnimation(choice, path, &video);
}

bool TSharing::ExportAnimation(const TExportChoice& choice, const std::string& path,
                               const TVideoOptions* video) {
    int first = 0, last = 0;
    if (!ExportRange(choice, first, last))
        return false;
    // Set after ExportRange, whose CanExport would refuse the export if the flag were already up.
    TBusy busy(Exporting);
    // The last pair is the begin and end of the button array, so the 4 must follow that array's
    // size.
    const TFrameLayout layout{&Form,
                              {&Parts.Map, &Parts.Side, &Parts.Message},
                              &Parts.Time,
                              {Parts.Buttons, Parts.Buttons + 4}};
    TStepAnimation animation = video ? TStepAnimation(layout, path, choice.FrameMs, *video)
                                     : TStepAnimation(layout, path, choice.FrameMs);
    // The total counts both ends, matching the number of steps done that AddSteps reports.
    TProgress progress(Form, (video ? VideoDialog : GifDialog)->Caption, ProgressText(first, last),
                       last - first + 1);
    // A cancel returns before Commit, so the animation is dropped uncommitted.
    if (!AddSteps(animation, Playback.Steps(), first, last,
                  [&](int done) { return progress.Advance(done); }))
        return false;
    animation.Commit();
    return true;
}

// Chapters may have to be waited for, so it is called last, once markers were asked for and both
// callbacks are known to be set. Otherwise a null pointer goes to the writer.
bool TSharing::ExportCast(const TExportChoice& choice, const std::string& path) {
    int first = 0, last = 0;
    if (!ExportRange(choice, first, last))
        return false;
    // Chapters asked for when none can be had (the row no longer watched): the time's.
    const TTextLog* chapters =
        choice.ChapterMarkers && HasChapters && HasChapters() && Chapters ? &Chapters() : nullptr;
    TBusy busy(Exporting);
    // Made after the range check, so a refused export does nothing with the path.
    TOutputFile file(path);
    TProgress progress(Form, CastDialog->Caption, ProgressText(first, last), last - first + 1);
    return WriteCastOfSteps(
        file, CastTitle(ReplayName), Playback.Steps(), first, last, choice.FrameMs,
        [&](int done) { return progress.Advance(done); }, chapters);
}
