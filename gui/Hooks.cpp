#include "gui/Hooks.h"

#include "gui/Application.h"
#include "gui/Controls.h"

THookScope::THookScope()
    : SavedAnswer(TOpenDialog::Answer), SavedErrors(Application->OnException),
      SavedPause(Application->OnProcessMessages), SavedStream(CurrentTraceStream()) {}

THookScope::~THookScope() {
    TOpenDialog::Answer = std::move(SavedAnswer);
    Application->OnException = std::move(SavedErrors);
    Application->OnProcessMessages = std::move(SavedPause);
    SetTraceStream(std::move(SavedStream));
}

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
