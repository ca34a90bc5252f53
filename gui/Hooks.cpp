#include "gui/Hooks.h"

#include "gui/Application.h"
#include "gui/Controls.h"
#include "gui/Dialogs.h"
#include "gui/ExportDialogs.h"

THookScope::THookScope()
    : SavedAnswer(TOpenDialog::Answer), SavedErrors(Application->OnException),
      SavedPause(Application->OnProcessMessages), SavedStream(CurrentTraceStream()),
      SavedMessages(Application->OnMessage), SavedInput(InputQueryAnswer),
      SavedGoTo(TGoToDialog::Answer), SavedSave(TSaveDialog::Answer),
      SavedExport(TExportDialog::Answer), SavedProgress(TProgress::Answer) {}

THookScope::~THookScope() {
    TOpenDialog::Answer = std::move(SavedAnswer);
    Application->OnException = std::move(SavedErrors);
    Application->OnProcessMessages = std::move(SavedPause);
    SetTraceStream(std::move(SavedStream));
    Application->OnMessage = std::move(SavedMessages);
    InputQueryAnswer = std::move(SavedInput);
    TGoToDialog::Answer = std::move(SavedGoTo);
    TSaveDialog::Answer = std::move(SavedSave);
    TExportDialog::Answer = std::move(SavedExport);
    TProgress::Answer = std::move(SavedProgress);
}

void THookScope::CatchMessages(TErrorHandler handler) {
    Application->OnMessage = std::move(handler);
}

void THookScope::AnswerInput(TInputAnswer answer) { InputQueryAnswer = std::move(answer); }

void THookScope::AnswerGoTo(TGoToAnswer answer) { TGoToDialog::Answer = std::move(answer); }

void THookScope::AnswerSaveDialog(TSaveAnswer answer) { TSaveDialog::Answer = std::move(answer); }

void THookScope::AnswerExport(TExportAnswer answer) { TExportDialog::Answer = std::move(answer); }

void THookScope::OnProgress(TProgressHook hook) { TProgress::Answer = std::move(hook); }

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
