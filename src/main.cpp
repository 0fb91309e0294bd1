/*
 * Starts the Qt application and runs the main window until the event loop ends. The names are set
 * before the first QSettings is made, because a default-constructed QSettings finds its storage
 * through them.
 */
#include "MainWindow.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QSettings>
#include <QStyleFactory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velkoro"));
    QApplication::setApplicationVersion(QStringLiteral("2.0"));
    QApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QSettings settings;
    if (!settings.contains(QStringLiteral("theme")))
        settings.setValue(QStringLiteral("theme"), QStringLiteral("light"));

    // A logout or Ctrl+C ends the program as Quit does, saying QUIT first.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app,
                     &QCoreApplication::quit);

    int exitCode = 0;
    {
        // The inner scope destroys the window while app still exists, as widgets need.
        MainWindow window;
        window.show();
        exitCode = app.exec();
    }
    return exitCode;
}
