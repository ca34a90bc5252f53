/*
 * Builds the export form from Choice and the caller's flags, and brings a Choice into its limits.
 * Both paths work on the same Choice: ShowModal offers its values in the fields and writes it back
 * only when the dialog is confirmed, while Accept needs no window and corrects the values already
 * there. The caller therefore sets LastStep and the flags before either runs.
 */
#include "export/ExportDialog.h"

#include <algorithm>
#include <optional>
#include <string>

bool TExportDialog::ShowModal() {
    TFieldDialog dialog(Owner, Caption);
    dialog.AddNote("ステップ 0 〜 " + std::to_string(LastStep));
    const TFieldDialog::TField first =
        dialog.AddNumber("FirstStep", "最初のステップ(&F):", 0, LastStep, Choice.First);
    const TFieldDialog::TField last =
        dialog.AddNumber("LastStep", "最後のステップ(&L):", 0, LastStep, Choice.Last);
    const TFieldDialog::TField frame = dialog.AddNumber("FrameMs", "1 コマの時間(&T):", MinFrameMs,
                                                        MaxFrameMs, Choice.FrameMs, " ms");
    dialog.AddNote("1 コマは " + std::to_string(MinFrameMs) + " 〜 " + std::to_string(MaxFrameMs) +
                   " ms");
    // Left empty when the video fields are not shown, which is how the final assignment knows to
    // keep the old values.
    std::optional<TFieldDialog::TField> scale, quality;
    if (AsksVideo) {
        scale = dialog.AddNumber("VideoScale", "拡大(&Z):", 1, TVideoOptions::MaxScale,
                                 Choice.VideoScale, " 倍");
        dialog.AddNote("1 ドットを N × N の画素に (2 倍で色の付いた文字がにじみません)");
        quality = dialog.AddNumber("VideoQuality", "画質(&Q):", TVideoOptions::MinQuality,
                                   TVideoOptions::MaxQuality, Choice.VideoQuality);
        dialog.AddNote(std::to_string(TVideoOptions::MinQuality) + " (小さなファイル) 〜 " +
                       std::to_string(TVideoOptions::MaxQuality) + "、標準は " +
                       std::to_string(TVideoOptions::DefaultQuality) +
                       "。.mkv はどの画質でも劣化しません");
    }
    std::optional<TFieldDialog::TField> chapterMarkers;
    if (AsksMarkers) {
        dialog.AddNote("マーカーの見出し:");
        const bool chapters = Choice.ChapterMarkers && HasChapters;
        dialog.AddChoice("時間(&I)", !chapters);
        chapterMarkers = dialog.AddChoice("章 (見張る行の変化)(&C)", chapters, HasChapters);
    }
    // The range stays a range: one end moved past the other takes it along, once its
    // editing has ended (or by its arrows).
    dialog.OnChange = [&](TFieldDialog::TField changed) {
        // With 10 to 20 shown, a first step of 30 makes the range 30 to 30. Both ends are then
        // equal, so neither test would hold if SetNumber raised OnChange again.
        if (changed == first && dialog.Number(last) < dialog.Number(first))
            dialog.SetNumber(last, dialog.Number(first));
        else if (changed == last && dialog.Number(first) > dialog.Number(last))
            dialog.SetNumber(first, dialog.Number(last));
    };
    dialog.Focus(first);
    if (!dialog.Run())
        return false;
    // Questions that were not asked keep their earlier answers.
    Choice = TExportChoice{dialog.Number(first),
                           dialog.Number(last),
                           dialog.Number(frame),
                           scale ? dialog.Number(*scale) : Choice.VideoScale,
                           quality ? dialog.Number(*quality) : Choice.VideoQuality,
                           chapterMarkers ? dialog.Chosen(*chapterMarkers) : Choice.ChapterMarkers};
    return true;
}

bool TExportDialog::Accept() {
    TExportChoice choice = Choice;
    // The upper bound is raised to 0 because std::clamp is undefined when its bounds are reversed,
    // as a negative LastStep would make them.
    choice.First = std::clamp(choice.First, 0, std::max(LastStep, 0));
    choice.Last = std::clamp(choice.Last, 0, std::max(LastStep, 0));
    // Swapped after clamping: with LastStep 30, 40 to 10 becomes 30 to 10, then 10 to 30.
    if (choice.First > choice.Last)
        std::swap(choice.First, choice.Last);
    choice.FrameMs = std::clamp(choice.FrameMs, MinFrameMs, MaxFrameMs);
    choice.VideoScale = std::clamp(choice.VideoScale, 1, TVideoOptions::MaxScale);
    choice.VideoQuality =
        std::clamp(choice.VideoQuality, TVideoOptions::MinQuality, TVideoOptions::MaxQuality);
    // Without a watched row, chapter markers fall back to the time.
    choice.ChapterMarkers = choice.ChapterMarkers && HasChapters;
    Choice = choice;
    return true;
}
