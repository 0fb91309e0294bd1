/*
 * Redirects the environment first, so that the theme nameApplication() stores lands in the
 * temporary home wherever XDG_CONFIG_HOME decides the settings path.
 */
#include "BenchHome.h"

#include <QCoreApplication>
#include <QSettings>

BenchHome::BenchHome()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
}

void BenchHome::nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QCoreApplication::setApplicationName(QStringLiteral("Velkoro"));
    QSettings().setValue(QStringLiteral("theme"), QStringLiteral("light"));
}
