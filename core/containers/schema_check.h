#pragma once
// The schema check of containers: which tables, views and columns of the metadata the connected
// schema lacks. What is missing is marked ignored (the container or the field) instead of failing,
// once per connection; TbuDataContainer::SQLCheckIgnoredFields runs it.

#include <QString>

class TbuDBConnection;
class TbuDataContainer;

// The connection the check of AContainer works through: its database's connection when that is
// connected, else null (the check then marks nothing and runs again on the next use).
TbuDBConnection *SchemaCheckConnection(const TbuDataContainer *AContainer);

// True when AWord occurs in AText as a whole word: the characters next to it (where there are
// any) are no identifier characters. Letters compare without ASCII case.
bool ContainsSQLWord(const QString &AText, const QString &AWord);
