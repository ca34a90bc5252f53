// The dialogs the platform offers: the base every modal dialog of the program is built
// on, choosing a file to open or a name to save under, a line of text, a dialog of
// fields, and the progress of long work.
#pragma once

#include "gui/Controls.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

// A modal dialog: Execute asks the user and tells whether they chose; the dialog's
// fields hold the choice then. Drivers without a user (gui/Hooks.h) may answer in the
// user's place, through the same fields.
class TCommonDialog : public TComponent {
  public:
    using TComponent::TComponent;
    bool Execute();

  protected:
    // Shows the dialog and waits; true when the user chose.
    virtual bool ShowModal() = 0;
    // Settles the choice however it was made; false refuses it as a cancel.
    virtual bool Accept() { return true; }
};

enum TOpenOption { ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing };

class TOpenDialog : public TCommonDialog {
  public:
    using TCommonDialog::TCommonDialog;

    // "description|pattern" pairs joined by "|".
    std::string Filter;
    std::set<TOpenOption> Options;
    std::string InitialDir; // empty: the platform default
    std::string FileName;   // the chosen file, as bytes

  protected:
    bool ShowModal() override;
};

class TSaveDialog : public TCommonDialog {
  public:
    using TCommonDialog::TCommonDialog;

    std::string Caption;
    // "description|pattern" pairs joined by "|"; the first pattern's extension is added
    // to a name typed without one.
    std::string Filter;
    std::string InitialDir; // empty: the platform default
    std::string FileName;   // the name offered first; the one chosen after Execute

  protected:
    // Asks before replacing a file.
    bool ShowModal() override;
    bool Accept() override { return !FileName.empty(); }
};

// One line of text.
class TInputDialog : public TCommonDialog {
  public:
    using TCommonDialog::TCommonDialog;

    std::string Caption;
    std::string Prompt;
    std::string Value; // the text shown first; the user's after Execute

  protected:
    bool ShowModal() override;
};

// Asks for one line of text, value holding the text shown first; true when the user
// accepted, with value the text.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// A modal dialog of fields over the owner's window, with OK and Cancel, for the dialogs
// the rooms above make (in their ShowModal): notes, choices of which one holds, check
// boxes, lines of text, numbers in a range. A caption or label marks its access key with
// "&".
class TFieldDialog {
  public:
    // A field, as its Add gave it.
    using TField = int;

    TFieldDialog(const TForm* owner, const std::string& caption);
    ~TFieldDialog();
    TFieldDialog(const TFieldDialog&) = delete;
    TFieldDialog& operator=(const TFieldDialog&) = delete;

    // A line of plain text; after labelled fields, under them and aligned with them.
    void AddNote(const std::string& text);
    // One of the dialog's choices, of which one holds. Its access key chooses it at once,
    // the focus left where it is: what is typed right after goes to the field. One not
    // enabled is shown greyed and cannot be chosen.
    TField AddChoice(const std::string& caption, bool chosen, bool enabled = true);
    // A check box, on a line of its own. Its access key ticks or clears it at once, the
    // focus left where it is, as a choice's does.
    TField AddCheck(const std::string& caption, bool checked);
    // A line of text that takes only what can still become a whole match of the pattern
    // (a Perl-style regular expression; empty: any text); with no label, on a line of its
    // own.
    TField AddLine(const std::string& name, const std::string& label, const std::string& text,
                   const std::string& pattern);
    // A whole number from low to high, the suffix shown after it. It takes any number
    // typed and, once the editing ends, shows it moved into the range, rather than
    // refusing the keys or going back to the old value unseen.
    TField AddNumber(const std::string& name, const std::string& label, int low, int high,
                     int value, const std::string& suffix = {});

    // Told the field the user (or a Set) changed: a number once its editing ends, a
    // choice when it comes to hold, a check box when it is ticked or cleared.
    std::function<void(TField)> OnChange;

    void SetText(TField field, const std::string& text);
    void SetNumber(TField field, int value);
    // The focus on the field, its text selected to be typed over.
    void Focus(TField field);

    // Shows the dialog and waits; true when the user chose OK. A number still being
    // typed then counts as typed.
    bool Run();

    std::string Text(TField field) const;
    int Number(TField field) const;
    // Whether the choice holds, or the check box is ticked.
    bool Chosen(TField field) const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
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

  private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};
