// What drivers without a user (tests, the snapshot tool, benchmarks, fuzz targets) put in
// the user's place: the answers of the dialogs and questions, the error and note boxes, a
// hook inside every ProcessMessages, the progress of long work and the trace sink. One scope holds
// them and puts back what was there when it ends, however it ends. The program itself
// sets none of them.
#pragma once

#include "base/Trace.h"

#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>

class TCommonDialog;
class TOpenDialog;
class TSaveDialog;

using TDialogHook = std::function<bool(TCommonDialog& dialog)>;
using TErrorHandler = std::function<void(const std::string& message)>;
using TPauseHook = std::function<void()>;
using TQuestionHook = std::function<bool(const std::string& question)>;
using TProgressHook = std::function<bool(int done, int total)>;

class THookScope {
  public:
    THookScope();
    ~THookScope();
    THookScope(const THookScope&) = delete;
    THookScope& operator=(const THookScope&) = delete;

    // Every dialog of the type answers with this instead of asking: it fills in the
    // dialog's choice and says whether the user chose (false: a cancel).
    template <class TDialog> void Answer(std::function<bool(TDialog& dialog)> answer) {
        SetAnswer(typeid(TDialog), answer ? TDialogHook([answer](TCommonDialog& dialog) {
                      return answer(static_cast<TDialog&>(dialog));
                  })
                                          : TDialogHook());
    }
    // Every dialog of a type no answer of its own is set for answers with this, so that
    // a driver is never left waiting on a dialog it did not expect.
    void AnswerAnyDialog(TDialogHook answer);
    // The open dialog with this path (nothing: a cancel), each time or as a function says.
    void AnswerOpenDialog(std::optional<std::string> path);
    void AnswerOpenDialog(std::function<std::optional<std::string>(const TOpenDialog&)> answer);
    // The save dialog with the name the function gives (nothing: a cancel).
    void AnswerSaveDialog(std::function<std::optional<std::string>(const TSaveDialog&)> answer);
    // InputQuery with the text the function gives for the caption and the prompt; so too
    // every dialog built on the line of text (one with options besides) that has no
    // answer of its own, its options left as the program set them.
    void AnswerInput(std::function<std::optional<std::string>(const std::string& caption,
                                                              const std::string& prompt)>
                         answer);
    // Errors go here instead of the modal box.
    void CatchErrors(TErrorHandler handler);
    // Notes to the user go here instead of their box.
    void CatchMessages(TErrorHandler handler);
    // Questions to the user are answered here (true: yes) instead of in their box.
    void AnswerQuestions(TQuestionHook answer);
    // Runs inside every ProcessMessages, after the pending events.
    void OnPause(TPauseHook hook);
    // The progress of long work is told here instead of its dialog (false cancels).
    void OnProgress(TProgressHook hook);
    // Every trace line goes here, whole or in pieces as it is formatted.
    void TraceTo(TTraceSink sink);
    void TraceTo(TTraceStream stream);

  private:
    void SetAnswer(std::type_index type, TDialogHook answer);
    std::unordered_map<std::type_index, TDialogHook> SavedAnswers;
    TDialogHook SavedAnyDialog;
    TErrorHandler SavedErrors;
    TErrorHandler SavedMessages;
    TQuestionHook SavedQuestions;
    TPauseHook SavedPause;
    TProgressHook SavedProgress;
    TTraceStream SavedStream;
};

// ---- for the GUI layer: the hooks in force, each empty while no scope set it ----------

struct TDriverHooks {
    std::unordered_map<std::type_index, TDialogHook> Answers;
    TDialogHook AnyDialog;
    TErrorHandler Errors;
    TErrorHandler Messages;
    TQuestionHook Questions;
    TPauseHook Pause;
    TProgressHook Progress;
};
TDriverHooks& DriverHooks();

// Whether the user chose, as a driver answered the dialog; nothing when none answers.
std::optional<bool> AnswerInUsersPlace(TCommonDialog& dialog);
