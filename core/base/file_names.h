#pragma once
// File names and paths ("/" paths).

#include <QString>

QString AddPathDelimiter(const QString &path);
QString MakeFileNameValid(const QString &name);
QString GetTempDir();
