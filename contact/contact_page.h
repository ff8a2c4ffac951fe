#pragma once
// The page "Контактная информация": how to reach a client, as HTML. Every value from the
// database is escaped; the only links are mail links, built as URLs.

#include "data/contact_data.h"

#include <QString>

struct TContactPageOptions
{
    bool PrintVersion = false;
    // What the user may see; a section not allowed is left out.
    bool ShowContacts = true;
    bool ShowPersons = true;
    bool ShowAddresses = true;
    QString Contacts1 = QStringLiteral("#FFFFF0");
    QString Contacts2 = QStringLiteral("#FFFFE0");
    QString Address = QStringLiteral("#FFFFF0");
    QString Border = QStringLiteral("lightgrey");
    QString Band = QStringLiteral("rgb(222,233,243)");
};

// Empty for client 0.
QString BuildContactPage(const TContactClient &Client, const TContactPageOptions &Options);
// A contact value as HTML: text escaped; an e-mail value as mail links, separators kept.
QString ContactValueHtml(const TContactLine &Line);
