// What a desktop program needs of the platform beyond its window: starting only where a
// window system answers, Qt's own dialogs in the program's language, the name and icon
// the desktop knows it by, and work queued for when the event loop runs.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QLocale;
class QTranslator;

// Initialize (gui/Application.h), except that where no window system can be reached the
// message goes to standard error and the process ends with status 1, in place of Qt's
// abort: alone where no display is named, after Qt's report where one is named but
// could not be used. Qt's other messages while it starts are held back until then.
void InitializeOnDisplay(int& argc, char** argv, const std::string& noDisplayMessage);

// While it lives, Qt's own texts (buttons, the open dialog) are in its translation for
// the language, such as "ja", from Qt's translations folder, whatever the system's
// language, and the language is the default locale's, so that the names Qt takes from
// the system in it (the kinds of file the MIME database names) speak it too. Loaded()
// is false when that is not installed: the texts and the locale stay as they were.
class TQtTranslation {
  public:
    explicit TQtTranslation(const std::string& language);
    ~TQtTranslation();
    TQtTranslation(const TQtTranslation&) = delete;
    TQtTranslation& operator=(const TQtTranslation&) = delete;
    bool Loaded() const { return Translator != nullptr; }

  private:
    std::unique_ptr<QTranslator> Translator;
    std::unique_ptr<QLocale> Previous; // the default locale before
};

// The desktop entry's name (without ".desktop") and the icon of the same name in the
// icon theme, when there is one.
void SetDesktopIdentity(const std::string& name);

// Runs the handler through RunGuarded once the event loop runs (after Run has shown
// the main form).
void WhenRunning(std::function<void()> handler);
