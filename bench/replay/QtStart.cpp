// The start-up benchmark's baseline: a label shown on the offscreen platform, the event
// loop left at once.
#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLabel label("Tallowmere");
    label.show();
    QTimer::singleShot(0, &application, &QApplication::quit);
    return application.exec();
}
