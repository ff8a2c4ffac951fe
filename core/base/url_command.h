#pragma once
// URL commands of the programs: a command, then optionally "?" and name=value pairs separated
// by "&"; "?", "&" and "=" inside double quotes separate nothing, and the quotes stay.

#include <QString>
#include <QStringList>

struct TURLCommand
{
    QString URL;
    QString Command;
    // Names and values of the pairs in order; always of equal length.
    QStringList Params;
    QStringList Values;
};

void ParseURLCommand(const QString &s, TURLCommand &cmd);
