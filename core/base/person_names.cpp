/*
 * Builds display names for people from their separate parts, either in full or as last name plus
 * initials.
 */
#include "base/person_names.h"

#include "base/str_utils.h"

QString MakeFullName(const QString &lastName, const QString &firstName, const QString &secondName)
{
    QString result;
    AddNotEmpty(result, u' ', lastName);
    AddNotEmpty(result, u' ', firstName);
    AddNotEmpty(result, u' ', secondName);
    return result;
}

QString MakeShortName(const QString &lastName, const QString &firstName, const QString &secondName)
{
    QString initials;
    if (!firstName.isEmpty())
        initials += firstName.at(0) + QStringLiteral(".");
    if (!secondName.isEmpty())
        initials += secondName.at(0) + QStringLiteral(".");
    // Single parts come back alone, without a stray space; "Smith", "John" and an empty second
    // name give "Smith J.".
    if (initials.isEmpty())
        return lastName;
    if (lastName.isEmpty())
        return initials;
    return lastName + u' ' + initials;
}
