#include <QApplication>
#include <QMainWindow>
#include <QSettings>
#include <QStyleFactory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velkoro");
    QApplication::setApplicationVersion("2.0");
    QApplication::setOrganizationName("Velkoro");
    QApplication::setStyle(QStyleFactory::create("Fusion"));

    {
        QSettings settings;
        if (!settings.contains("theme"))
            settings.setValue("theme", "light");
    }

    QMainWindow window;
    window.setWindowTitle("Velkoro");
    window.resize(1280, 720);
    window.show();
    return app.exec();
}
