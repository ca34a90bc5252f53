// Sharing a moment of a replay: the screen as text, the client area as a picture on the
// clipboard or in a PNG file, and an animated GIF of any steps, made beside the window
// from the steps' cells so that the window stays where it is.
#include "app/Unit1.h"

#include "gui/Export.h"
#include "gui/ExportDialogs.h"
#include "playback/ScreenText.h"
#include "playback/Steps.h"

#include <algorithm>

namespace {

// The name of a path without its folder and extension.
std::string Stem(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name.empty() ? std::string("tallowmere") : name;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

void TForm1::CreateExportCommands() {
    N5 = Create<TMenuItem>("N5", "-");
    CopyText1 = Create<TMenuItem>("CopyText1", "テキストでコピー(&C)");
    CopyText1->SetShortCut({"Ctrl+C"});
    CopyText1->OnClick = [this] { CopyText1Click(); };
    CopyPicture1 = Create<TMenuItem>("CopyPicture1", "画像でコピー(&I)");
    CopyPicture1->SetShortCut({"Ctrl+Shift+C"});
    CopyPicture1->OnClick = [this] { CopyPicture1Click(); };
    SavePicture1 = Create<TMenuItem>("SavePicture1", "画像を保存...(&S)");
    SavePicture1->SetShortCut({"Ctrl+Shift+S"});
    SavePicture1->OnClick = [this] { SavePicture1Click(); };
    ExportGif1 = Create<TMenuItem>("ExportGif1", "GIF アニメで書き出す...(&M)");
    ExportGif1->SetShortCut({"Ctrl+E"});
    ExportGif1->OnClick = [this] { ExportGif1Click(); };
    for (TMenuItem* item : {N5, CopyText1, CopyPicture1, SavePicture1, ExportGif1})
        PopupMenu1->Add(item);
    SaveDialog1 = Create<TSaveDialog>("SaveDialog1");
    ExportDialog1 = Create<TExportDialog>("ExportDialog1");
    ExportDialog1->Caption = "GIF アニメで書き出す";
}

std::string TForm1::ScreenText() { return ::ScreenText(CaptureScreen(), Label1->Caption()); }

void TForm1::CopyText1Click() { CopyTextToClipboard(ScreenText()); }

void TForm1::CopyPicture1Click() { TClientPicture(*this).CopyToClipboard(); }

void TForm1::SavePicture1Click() {
    // Taken before the dialog opens: the picture is what the window showed when asked.
    const TClientPicture picture(*this);
    const TPlayback::TPosition position = Playback.Position();
    SaveDialog1->Caption = "画像を保存";
    SaveDialog1->Filter = "PNG 画像(*.png)|*.png";
    SaveDialog1->InitialDir = LastSaveDir;
    SaveDialog1->FileName = Stem(BatchFileName) +
                            (position.Step >= 0 ? "-" + std::to_string(position.Step) : "") +
                            ".png";
    if (!SaveDialog1->Execute())
        return;
    picture.SavePng(SaveDialog1->FileName);
    LastSaveDir = FolderOf(SaveDialog1->FileName);
}

void TForm1::ExportGif1Click() {
    if (Exporting || !Playback.CanJump())
        return;
    const TPlayback::TPosition position = Playback.Position();
    if (position.Last < 0)
        return;
    // Frames as long as Auto's steps at its pace; half a second when it runs flat out.
    const int rate = Playback.PaceRate();
    ExportDialog1->LastStep = position.Last;
    ExportDialog1->Choice.First = std::max(position.Step, 0);
    ExportDialog1->Choice.Last = position.Last;
    ExportDialog1->Choice.FrameMs =
        rate == 0 ? 500 : std::max(TExportDialog::MinFrameMs, 1000 / rate);
    if (!ExportDialog1->Execute())
        return;
    const TExportChoice choice = ExportDialog1->Choice;
    SaveDialog1->Caption = ExportDialog1->Caption;
    SaveDialog1->Filter = "GIF アニメ(*.gif)|*.gif";
    SaveDialog1->InitialDir = LastSaveDir;
    SaveDialog1->FileName = Stem(BatchFileName) + "-" + std::to_string(choice.First) + "-" +
                            std::to_string(choice.Last) + ".gif";
    if (!SaveDialog1->Execute())
        return;
    if (ExportGif(choice, SaveDialog1->FileName))
        LastSaveDir = FolderOf(SaveDialog1->FileName);
}

bool TForm1::ExportGif(const TExportChoice& choice, const std::string& path) {
    if (Exporting || !Playback.CanJump())
        return false;
    TSteps& steps = Playback.Steps();
    const int last = std::clamp(choice.Last, 0, std::max(steps.Last(), 0));
    const int first = std::clamp(choice.First, 0, last);
    struct TBusy {
        bool& Flag;
        explicit TBusy(bool& flag) : Flag(flag) { Flag = true; }
        ~TBusy() { Flag = false; }
    } busy(Exporting);
    TStepAnimation animation(
        {this, {Image1, Image3, Image4}, Label1, {Button1, Button2, Button3, Button4}}, path,
        choice.FrameMs);
    // A player of its own from the first step: the window's position is never touched.
    TStepPlayer player(steps.StateOf(first), steps.List());
    TProgress progress(*this, ExportDialog1->Caption,
                       "ステップ " + std::to_string(first) + " 〜 " + std::to_string(last) +
                           " を書き出しています…",
                       last - first + 1);
    for (int step = first; step <= last; ++step) {
        if (step > first)
            player.Step();
        const TStepState shown = player.Shown();
        animation.Add(
            {&shown.Screen.Map.Cells, &shown.Screen.Side.Cells, &shown.Screen.Message.Cells},
            shown.TimeCaption);
        if (!progress.Advance(step - first + 1))
            return false;
    }
    animation.Commit();
    return true;
}
