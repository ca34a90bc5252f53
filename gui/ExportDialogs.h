// The dialogs of saving and exporting: where to save, which steps to export and how fast,
// and the progress of a long export, which the user can cancel.
#pragma once

#include "gui/Controls.h"

#include <functional>
#include <optional>
#include <string>

class TSaveDialog : public TComponent {
  public:
    using TComponent::TComponent;

    std::string Caption;
    // "description|pattern" pairs joined by "|"; the first pattern's extension is added
    // to a name typed without one.
    std::string Filter;
    std::string InitialDir; // empty: the platform default
    std::string FileName;   // the name offered first; the one chosen after Execute

    // Shows the dialog (it asks before replacing a file); true when the user chose a name.
    bool Execute();

    // Replaces the dialog for drivers without a user: the chosen path, or nothing for a
    // cancel.
    static std::function<std::optional<std::string>(const TSaveDialog&)> Answer;
};

// Which steps to export and the time each frame shows.
struct TExportChoice {
    int First = 0, Last = 0;
    int FrameMs = 500;
};

class TExportDialog : public TComponent {
  public:
    using TComponent::TComponent;

    std::string Caption;
    int LastStep = 0;     // the range offered is 0 to this
    TExportChoice Choice; // offered first; the user's after Execute

    static constexpr int MinFrameMs = 20;
    static constexpr int MaxFrameMs = 60000;

    // Shows the dialog; true when the user chose (Choice holds it, First <= Last).
    bool Execute();

    static std::function<std::optional<TExportChoice>(const TExportDialog&)> Answer;
};

// The progress of a long piece of work, in a dialog with a cancel button shown once it
// takes a moment. The window stays responsive meanwhile; its own input waits until the
// work ends.
class TProgress {
  public:
    TProgress(const TForm& owner, const std::string& caption, const std::string& text, int total);
    ~TProgress();
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    // Shows how far the work is and handles the window's events now and then; false
    // once the user cancelled (or the window was closed).
    bool Advance(int done);

    // Replaces the dialog for drivers without a user: told each step as (done, total),
    // false cancels. The window's events are handled as with the dialog.
    static std::function<bool(int done, int total)> Answer;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};
