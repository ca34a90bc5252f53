#include "app/Unit1.h"
#include "gui/Application.h"

int main(int argc, char** argv) {
    try {
        Application->Initialize(argc, argv);
        Application->CreateForm(Form1);
        int status = Application->Run();
        Application->Shutdown();
        return status;
    } catch (const std::exception& error) {
        Application->ShowException(error);
    } catch (...) {
        Application->ShowException(std::string("不明なエラーが発生しました"));
    }
    Application->Shutdown();
    return 1;
}
