#pragma once

#include <QString>

// url("path") for a style sheet, with the path's quotes and backslashes
// escaped: a file name is text, and must not end the url or the rule early.
QString styleSheetUrl(const QString& path);
