#include "export/Sharing.h"

#include "export/Animation.h"
#include "export/Picture.h"
#include "export/ScreenText.h"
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

TSharing::TSharing(TForm& form, TPlayback& playback, const TSharedParts& parts, TPopupMenu& menu,
                   const std::string& replayName)
    : Form(form), Playback(playback), Parts(parts), ReplayName(replayName) {
    struct TCommandItem {
        TMenuItem*& Item;
        const char* Name;
        const char* Caption;
        const char* Key;
        TNotifyEvent Handler;
    };
    const TCommandItem commands[] = {
        {N5, "N5", "-", nullptr, nullptr},
        {CopyText1, "CopyText1", "テキストでコピー(&C)", "Ctrl+C", [this] { CopyText1Click(); }},
        {CopyPicture1, "CopyPicture1", "画像でコピー(&I)", "Ctrl+Shift+C",
         [this] { CopyPicture1Click(); }},
        {SavePicture1, "SavePicture1", "画像を保存...(&S)", "Ctrl+Shift+S",
         [this] { SavePicture1Click(); }},
        {ExportGif1, "ExportGif1", "GIF アニメで書き出す...(&M)", "Ctrl+E",
         [this] { ExportGif1Click(); }},
    };
    for (const TCommandItem& command : commands) {
        command.Item = form.Create<TMenuItem>(command.Name, command.Caption);
        if (command.Key)
            command.Item->SetShortCut({command.Key});
        command.Item->OnClick = command.Handler;
        menu.Add(command.Item);
    }
    SaveDialog1 = form.Create<TSaveDialog>("SaveDialog1");
    ExportDialog1 = form.Create<TExportDialog>("ExportDialog1");
    ExportDialog1->Caption = "GIF アニメで書き出す";
}

std::string TSharing::ScreenText() const {
    TScreenState screen;
    screen.Map.Cells = Parts.Map.Cells();
    screen.Side.Cells = Parts.Side.Cells();
    screen.Message.Cells = Parts.Message.Cells();
    return ::ScreenText(screen, Parts.Time.Caption());
}

void TSharing::CopyText1Click() { CopyTextToClipboard(ScreenText()); }

void TSharing::CopyPicture1Click() { TClientPicture(Form).CopyToClipboard(); }

void TSharing::SavePicture1Click() {
    // Taken before the dialog opens: the picture is what the window showed when asked.
    const TClientPicture picture(Form);
    const TPlayback::TPosition position = Playback.Position();
    SaveDialog1->Caption = "画像を保存";
    SaveDialog1->Filter = "PNG 画像(*.png)|*.png";
    SaveDialog1->InitialDir = LastSaveDir;
    SaveDialog1->FileName =
        Stem(ReplayName) + (position.Step >= 0 ? "-" + std::to_string(position.Step) : "") + ".png";
    if (!SaveDialog1->Execute())
        return;
    picture.SavePng(SaveDialog1->FileName);
    LastSaveDir = FolderOf(SaveDialog1->FileName);
}

void TSharing::ExportGif1Click() {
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
    SaveDialog1->FileName = Stem(ReplayName) + "-" + std::to_string(choice.First) + "-" +
                            std::to_string(choice.Last) + ".gif";
    if (!SaveDialog1->Execute())
        return;
    if (ExportGif(choice, SaveDialog1->FileName))
        LastSaveDir = FolderOf(SaveDialog1->FileName);
}

bool TSharing::ExportGif(const TExportChoice& choice, const std::string& path) {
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
    TStepAnimation animation({&Form,
                              {&Parts.Map, &Parts.Side, &Parts.Message},
                              &Parts.Time,
                              {Parts.Buttons, Parts.Buttons + 4}},
                             path, choice.FrameMs);
    TProgress progress(Form, ExportDialog1->Caption,
                       "ステップ " + std::to_string(first) + " 〜 " + std::to_string(last) +
                           " を書き出しています…",
                       last - first + 1);
    if (!AddSteps(animation, steps, first, last, [&](int done) { return progress.Advance(done); }))
        return false;
    animation.Commit();
    return true;
}
