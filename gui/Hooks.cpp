#include "gui/Hooks.h"

#include "gui/Application.h"
#include "gui/Controls.h"
#include "gui/Dialogs.h"

THookScope::THookScope()
    : SavedAnswer(TOpenDialog::Answer), SavedErrors(Application->OnException),
      SavedPause(Application->OnProcessMessages), SavedStream(CurrentTraceStream()),
      SavedMessages(Application->OnMessage), SavedInput(InputQueryAnswer),
      SavedGoTo(TGoToDialog::Answer) {}

THookScope::~THookScope() {
    TOpenDialog::Answer = std::move(SavedAnswer);
    Application->OnException = std::move(SavedErrors);
    Application->OnProcessMessages = std::move(SavedPause);
    SetTraceStream(std::move(SavedStream));
    Application->OnMessage = std::move(SavedMessages);
    InputQueryAnswer = std::move(SavedInput);
    TGoToDialog::Answer = std::move(SavedGoTo);
}

void THookScope::CatchMessages(TErrorHandler handler) {
    Application->OnMessage = std::move(handler);
}

void THookScope::AnswerInput(TInputAnswer answer) { InputQueryAnswer = std::move(answer); }

void THookScope::AnswerGoTo(TGoToAnswer answer) { TGoToDialog::Answer = std::move(answer); }

void THookScope::AnswerOpenDialog(TDialogAnswer answer) { TOpenDialog::Answer = std::move(answer); }

void THookScope::AnswerOpenDialog(std::optional<std::string> path) {
    TOpenDialog::Answer = [path = std::move(path)](const TOpenDialog&) { return path; };
}

void THookScope::CatchErrors(TErrorHandler handler) {
    Application->OnException = std::move(handler);
}

void THookScope::OnPause(TPauseHook hook) { Application->OnProcessMessages = std::move(hook); }

void THookScope::TraceTo(TTraceSink sink) { SetTraceSink(std::move(sink)); }

void THookScope::TraceTo(TTraceStream stream) { SetTraceStream(std::move(stream)); }
