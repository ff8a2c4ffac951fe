#pragma once
// Full and short names of persons.

#include <QString>

QString MakeFullName(const QString &lastName, const QString &firstName, const QString &secondName);
QString MakeShortName(const QString &lastName, const QString &firstName, const QString &secondName);
