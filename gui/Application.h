// The application object: start, event loop, pending events on request, the error box.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QApplication;
class TForm;

class TApplication {
  public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Creates the Qt application unless one exists already (as in a test).
    void Initialize(int& argc, char** argv);

    // Creates a form; the first one becomes the main form. The application owns it.
    template <class T> void CreateForm(T*& form) {
        auto created = std::make_unique<T>();
        form = created.get();
        AddForm(std::move(created));
    }

    // Shows the main form and runs the event loop until it is closed.
    int Run();
    void ProcessMessages();
    // Handles events as they come until the deadline, or until stop says so after one.
    void ProcessMessagesUntil(std::chrono::steady_clock::time_point deadline,
                              const std::function<bool()>& stop);
    // Handles events as they come until done says so, asked after each: work elsewhere
    // that done waits for calls Wake when it may be done.
    void ProcessMessagesUntil(const std::function<bool()>& done);
    // From any thread: the loop waiting in ProcessMessagesUntil looks again.
    void Wake();
    // The error box: the message, the application's title as caption, modal.
    void ShowException(const std::exception& error);
    void ShowException(const std::string& message);
    // A note to the user in a box of its own, modal.
    void ShowMessage(const std::string& message);
    // The same for a table: rows one a line, their cells split by tabs (drivers that
    // catch notes get the text as it is).
    void ShowTable(const std::string& rows);
    // A question the user answers yes or no, modal; a driver that answers none but
    // catches notes gets it as a note, answered no.
    bool Ask(const std::string& question);

    // Deletes the forms (between tests), and with them the Qt application it made.
    void DestroyForms();
    void Shutdown();

    std::string Title = "Tallowmere";
    TForm* MainForm() const { return Forms.empty() ? nullptr : Forms.front().get(); }

  private:
    void AddForm(std::unique_ptr<TForm> form);
    std::unique_ptr<QApplication> OwnApp;
    // Loads the image format plugins while the program starts; done before the event
    // loop runs, and before the Qt application it made goes.
    std::thread ImagePlugins;
    void AwaitImagePlugins();
    std::vector<std::unique_ptr<TForm>> Forms;
};

extern TApplication* Application;

// While it lives, the pointer shows that the program is busy over all its windows,
// which still take input.
class TBusyCursor {
  public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The one boundary between the event loop and the program: runs an event handler and
// hands anything that escapes it to the error box.
void RunGuarded(const std::function<void()>& handler);
