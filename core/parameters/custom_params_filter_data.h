#pragma once
// What the custom-parameter filter panel reads and how its values read: the tree of the custom
// parameters of the client entities (kinds, categories, parameters) from the database, the
// texts shown for a value, the chosen-list values kept as record ids and the text of the
// parameters ticked in its select mode.

#include "session/entity_selector_query.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

class TbuDBConnection;

// One row of the tree, as the database gives it.
struct TClientEntityParamRow
{
    QString Id, ParentId;
    QChar ParamEntity; // 'T' kind, 'C' category, 'P' parameter
    QChar CategoryType;
    QString Name;
    QChar ValueType;
    QString ValueTypeCode;
};

// The category type of each kind with custom parameters ('C', 'T', 'D', 'S', 'W', 'a'); a null
// character for client groups.
QChar CategoryTypeOfEntity(TSelectClientEntity E);
// The place of a category type in the order of the kinds (a type of no kind comes first, as 0).
int CategoryTypeOrder(QChar CategoryType);
// The image of a kind row in the common image list; -1 for none.
int CategoryTypeImage(QChar CategoryType);
// The category types of the kinds in the set, in kind order, one letter each.
QString CategoryTypesOf(TSelectClientEntities Entities);

// The rows of the given category types; ServiceClasses (letters) keeps the parameter types of
// those classes and those of no class.
std::vector<TClientEntityParamRow> LoadClientEntityParams(TbuDBConnection *Conn, const QString &CategoryTypes,
                                                          const QString &ServiceClasses);

// The text of a chosen list: one name; several: "( 5 записей )"; none: "( все )".
QString ListValueText(int Count, const QString &OneName);
// The text of a date range "from|to" (each side in DateFormat or empty): "C from", "До to",
// "C from по to"; empty for no dates.
QString DateRangeText(const QString &Value);
// Splits and joins the ids (or values) of a chosen list: "," between items, an item holding ","
// or "'" written in single quotes with the quote doubled.
QStringList SplitListValue(const QString &Value);
QString JoinListValue(const QStringList &Items);

// The ticked parameter rows as "category type:value type:list code:parameter code" entries
// joined by ";"; and the parameter codes of such a text (entries of fewer than four parts are
// skipped).
struct TCheckedParam
{
    QChar CategoryType, ValueType;
    QString ValueTypeCode, ParamCode;
};
QString CheckedParamsToText(const std::vector<TCheckedParam> &Params);
QStringList CheckedParamCodes(const QString &Text);
