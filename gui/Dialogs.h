// The small dialogs the commands ask through: a line of text, and where to go.
#pragma once

#include "gui/Controls.h"

#include <functional>
#include <optional>
#include <string>

// Asks for one line of text, value holding the text shown first; true when the user
// accepted, with value the text.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
// Replaces the dialog for drivers without a user: the answer, or nothing for a cancel.
extern std::function<std::optional<std::string>(const std::string& caption,
                                                const std::string& prompt)>
    InputQueryAnswer;

// Where to go: a step number, or a time as the label shows it.
struct TGoToChoice {
    bool ByTime = false;
    long long Value = 0;
};

class TGoToDialog : public TComponent {
  public:
    using TComponent::TComponent;

    std::string Caption;
    std::string Info;   // what the viewer shows now, above the choice
    long long Step = 0; // the values offered first
    long long Time = 0;
    long long LastStep = 0;
    TGoToChoice Choice;

    // Shows the dialog; true when the user chose (Choice holds it).
    bool Execute();

    static std::function<std::optional<TGoToChoice>(const TGoToDialog&)> Answer;
};
