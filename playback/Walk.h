// The walk over a replay's lines that the playback commands and the step worker share:
// how a command begins, how a line is played, and the loops of the opening, Step, Skip
// and Auto. It works on the viewer state and speaks to the world through the view.
#pragma once

#include "playback/LineKinds.h"
#include "playback/View.h"

#include <functional>
#include <string>
#include <string_view>

class TLineWalk {
  public:
    TLineWalk(TViewerState& state, TPlaybackView& view) : State(state), View(view) {}

    enum class TCommand { Step, Skip, Auto };

    // Panes black, Finished, AttrSet and AutoPlay cleared, the time label at ZeroTimeText.
    void ResetScreen();
    // Renders from LineIndex up to the first pause line.
    void PlayOpening();
    // The four steps every playback command begins with; false when the command stops
    // there (no replay, or the end line was met before).
    bool Begin(TCommand command);
    // Step's loop: up to the next pause line, or the end line.
    void PlayStep();
    // Skip's loop: through pauses up to the next time boundary, or the end line.
    void PlaySkip();
    // Auto's loop: pause after pause to the end. atPause runs at every pause line (the
    // re-entrant part: commands may run inside it) and says whether to go on.
    void PlayAuto(const std::function<bool()>& atPause);
    // The time label's caption, kept in the state and shown.
    void ShowCaption(std::int32_t timeLine, const std::string& caption);

    // False: a time line only sets State.Play.TimeLine, its caption is left for whoever
    // shows the state (the step worker passes far more time lines than it shows).
    bool Captions = true;
    // The kinds of lines found before, for Step to read instead of looking at the lines
    // they hold; null, or a line they do not hold: the line is looked at.
    const TLineKinds* Kinds = nullptr;

  private:
    // The kind of the line the walk stands on, with its bytes where they are used.
    TLineKind Current(std::string_view& line) const;
    bool PlayLine(std::string_view line);
    void ShowTime(std::string_view line);

    TViewerState& State;
    TPlaybackView& View;
};
