#pragma once
// The connection string the programs pass to each other and keep in their settings:
// mode "://" user [":" password] "@" database.

#include <QString>
#include <QStringList>

// Splits Source. An out value whose part is missing keeps its previous value, so callers clear
// them first. Always returns true.
bool ParseConnectionString(const QString &source, QString &mode, QString &database, QString &user,
                           QString &password);

// Builds the string; Params is accepted for the callers' sake and never written into it.
QString MakeConnectionString(const QString &mode, const QString &database, const QString &user,
                             const QString &password, const QStringList &params = {},
                             bool hidePassword = false);
