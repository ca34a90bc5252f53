#include "gui/Hooks.h"

#include "gui/Dialogs.h"

namespace {

// A file dialog's answer: the path given becomes its file name; none cancels it.
template <class TDialog>
std::function<bool(TDialog&)>
FileAnswer(std::function<std::optional<std::string>(const TDialog&)> answer) {
    return [answer = std::move(answer)](TDialog& dialog) {
        const std::optional<std::string> path = answer(dialog);
        if (path)
            dialog.FileName = *path;
        return path.has_value();
    };
}

} // namespace

TDriverHooks& DriverHooks() {
    static TDriverHooks hooks;
    return hooks;
}

std::optional<bool> AnswerInUsersPlace(TCommonDialog& dialog) {
    const auto& answers = DriverHooks().Answers;
    auto answerOf = [&](std::type_index type) {
        const auto found = answers.find(type);
        return found != answers.end() ? found->second : TDialogHook();
    };
    // A copy: the answer may put another in its place while it runs.
    TDialogHook answer = answerOf(typeid(dialog));
    // A dialog built on the line of text answers as one unless told otherwise.
    if (!answer && dynamic_cast<TInputDialog*>(&dialog))
        answer = answerOf(typeid(TInputDialog));
    if (!answer)
        answer = DriverHooks().AnyDialog;
    if (!answer)
        return std::nullopt;
    return answer(dialog);
}

THookScope::THookScope()
    : SavedAnyDialog(DriverHooks().AnyDialog), SavedErrors(DriverHooks().Errors),
      SavedMessages(DriverHooks().Messages), SavedQuestions(DriverHooks().Questions),
      SavedPause(DriverHooks().Pause), SavedProgress(DriverHooks().Progress),
      SavedStream(CurrentTraceStream()) {}

THookScope::~THookScope() {
    TDriverHooks& hooks = DriverHooks();
    for (auto& [type, answer] : SavedAnswers)
        hooks.Answers[type] = std::move(answer);
    hooks.AnyDialog = std::move(SavedAnyDialog);
    hooks.Errors = std::move(SavedErrors);
    hooks.Messages = std::move(SavedMessages);
    hooks.Questions = std::move(SavedQuestions);
    hooks.Pause = std::move(SavedPause);
    hooks.Progress = std::move(SavedProgress);
    SetTraceStream(std::move(SavedStream));
}

void THookScope::SetAnswer(std::type_index type, TDialogHook answer) {
    TDialogHook& current = DriverHooks().Answers[type];
    // The first change in this scope keeps what was there before it.
    SavedAnswers.try_emplace(type, current);
    current = std::move(answer);
}

void THookScope::AnswerAnyDialog(TDialogHook answer) {
    DriverHooks().AnyDialog = std::move(answer);
}

void THookScope::AnswerOpenDialog(std::optional<std::string> path) {
    AnswerOpenDialog([path = std::move(path)](const TOpenDialog&) { return path; });
}

void THookScope::AnswerOpenDialog(
    std::function<std::optional<std::string>(const TOpenDialog&)> answer) {
    Answer<TOpenDialog>(FileAnswer(std::move(answer)));
}

void THookScope::AnswerSaveDialog(
    std::function<std::optional<std::string>(const TSaveDialog&)> answer) {
    Answer<TSaveDialog>(FileAnswer(std::move(answer)));
}

void THookScope::AnswerInput(
    std::function<std::optional<std::string>(const std::string&, const std::string&)> answer) {
    Answer<TInputDialog>([answer = std::move(answer)](TInputDialog& dialog) {
        const std::optional<std::string> text = answer(dialog.Caption, dialog.Prompt);
        if (text)
            dialog.Value = *text;
        return text.has_value();
    });
}

void THookScope::CatchErrors(TErrorHandler handler) { DriverHooks().Errors = std::move(handler); }

void THookScope::CatchMessages(TErrorHandler handler) {
    DriverHooks().Messages = std::move(handler);
}

void THookScope::AnswerQuestions(TQuestionHook answer) {
    DriverHooks().Questions = std::move(answer);
}

void THookScope::OnPause(TPauseHook hook) { DriverHooks().Pause = std::move(hook); }

void THookScope::OnProgress(TProgressHook hook) { DriverHooks().Progress = std::move(hook); }

void THookScope::TraceTo(TTraceSink sink) { SetTraceSink(std::move(sink)); }

void THookScope::TraceTo(TTraceStream stream) { SetTraceStream(std::move(stream)); }
