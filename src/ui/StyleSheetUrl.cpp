#include "StyleSheetUrl.h"

namespace {

// Characters that end a quoted string of a sheet unless a backslash comes first.
bool needsBackslash(QChar ch)
{
    switch (ch.unicode()) {
    case u'\\':
    case u'"':
    case u'\n':
    case u'\r':
    case u'\f':
        return true;
    default:
        return false;
    }
}

} // namespace

QString styleSheetUrl(const QString& path)
{
    QString escaped;
    escaped.reserve(path.size() + 8);
    for (const QChar ch : path) {
        if (needsBackslash(ch))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return QStringLiteral("url(\"") + escaped + QStringLiteral("\")");
}
