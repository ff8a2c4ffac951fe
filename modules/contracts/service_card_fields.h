/*
 * Looks up the session's connection and database afresh on each call, and formats dates so that a
 * zero date gives an empty text.
 */
#pragma once
// The service card's connection, containers and field texts, shared by its files.

#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "packages/plan_info_html.h"
#include "session/session.h"

#include <QString>

namespace service_card_fields {

inline TbuDBConnection *Conn()
{
    return CurrentDBConnection();
}

inline TbuDataContainer *DMContainer(const char *Name)
{
    return CurrentDatabase()->FindContainer(QString::fromLatin1(Name));
}

inline QString DateText(TDateTime D)
{
    return D == 0 ? QString() : DateTimeToQDateTime(D).date().toString(QStringLiteral("dd.MM.yyyy"));
}

// The dash is kept when a side is empty, so a zero end date leaves the text open after it.
inline QString Range(TDateTime B, TDateTime E)
{
    return DateText(B) + QStringLiteral(" - ") + DateText(E);
}

inline QString Caption(TbuField *F)
{
    return PlanColumnCaption(F);
}

} // namespace service_card_fields
