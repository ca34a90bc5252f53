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

using TDialogAnswer = std::function<std::optional<std::string>(const TOpenDialog&)>;
using TErrorHandler = std::function<void(const std::string& message)>;
using TPauseHook = std::function<void()>;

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

  private:
    TDialogAnswer SavedAnswer;
    TErrorHandler SavedErrors;
    TPauseHook SavedPause;
    TTraceStream SavedStream;
};
