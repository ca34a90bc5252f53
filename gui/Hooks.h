// What drivers without a user (tests, the snapshot tool, benchmarks, fuzz targets) put in
// the user's place: the open dialog's answer, the error box, a hook inside every
// ProcessMessages and the trace sink. One scope holds them and puts back what was there
// when it ends, however it ends.
#pragma once

#include "gui/Trace.h"

#include <functional>
#include <optional>
#include <string>

class TOpenDialog;
class TGoToDialog;
struct TGoToChoice;
class TSaveDialog;
class TExportDialog;
struct TExportChoice;

using TDialogAnswer = std::function<std::optional<std::string>(const TOpenDialog&)>;
using TErrorHandler = std::function<void(const std::string& message)>;
using TPauseHook = std::function<void()>;
using TInputAnswer = std::function<std::optional<std::string>(const std::string& caption,
                                                              const std::string& prompt)>;
using TGoToAnswer = std::function<std::optional<TGoToChoice>(const TGoToDialog&)>;
using TSaveAnswer = std::function<std::optional<std::string>(const TSaveDialog&)>;
using TExportAnswer = std::function<std::optional<TExportChoice>(const TExportDialog&)>;
using TProgressHook = std::function<bool(int done, int total)>;

class THookScope {
  public:
    THookScope();
    ~THookScope();
    THookScope(const THookScope&) = delete;
    THookScope& operator=(const THookScope&) = delete;

    // The open dialog answers with this instead of asking (nothing: a cancel).
    void AnswerOpenDialog(TDialogAnswer answer);
    // The same answer every time.
    void AnswerOpenDialog(std::optional<std::string> path);
    // Errors go here instead of the modal box.
    void CatchErrors(TErrorHandler handler);
    // Runs inside every ProcessMessages, after the pending events.
    void OnPause(TPauseHook hook);
    // Every trace line goes here, whole or in pieces as it is formatted.
    void TraceTo(TTraceSink sink);
    void TraceTo(TTraceStream stream);
    // Notes to the user go here instead of their box.
    void CatchMessages(TErrorHandler handler);
    // The text and go-to dialogs answer with these instead of asking.
    void AnswerInput(TInputAnswer answer);
    void AnswerGoTo(TGoToAnswer answer);
    // The save and export dialogs answer with these instead of asking; the progress of
    // a long export is told here instead of its dialog (false cancels).
    void AnswerSaveDialog(TSaveAnswer answer);
    void AnswerExport(TExportAnswer answer);
    void OnProgress(TProgressHook hook);

  private:
    TDialogAnswer SavedAnswer;
    TErrorHandler SavedErrors;
    TPauseHook SavedPause;
    TTraceStream SavedStream;
    TErrorHandler SavedMessages;
    TInputAnswer SavedInput;
    TGoToAnswer SavedGoTo;
    TSaveAnswer SavedSave;
    TExportAnswer SavedExport;
    TProgressHook SavedProgress;
};
