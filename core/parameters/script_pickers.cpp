/*
 * Offers the picker functions to scripts in two steps that meet only through names and argument
 * positions. The declaration list tells a script what it can call, and the handler finds the
 * branch for the upper-cased name, runs the picker on local copies of the arguments and copies
 * them back on success. A new picker therefore needs an entry in the list and a branch in the
 * handler, with the parameters in the same order as the Args indexes.
 */
#include "parameters/script_pickers.h"

#include "parameters/tree_picker.h"

#include "base/phisical_fields.h"

#include <QDateTime>

std::vector<TPickerFunctionDecl> PickerFunctionDeclarations()
{
    const QString C = QStringLiteral("Brovix");
    return {
        {QStringLiteral("function SelectOperator(var OperatorID: Integer; var OperatorName: string): Boolean"), C,
         QStringLiteral("Позволяет выбрать конкретного оператора")},
        {QStringLiteral("function SelectCallType(var CallType: string; var CallTypeName: string): Boolean"), C,
         QStringLiteral("Позволяет выбрать тип звонка")},
        {QStringLiteral("function SelectSource(var Source: string; var SourceName: string): Boolean"), C,
         QStringLiteral("Позволяет выбрать тип источника")},
        {QStringLiteral("function SelectOperators(var Operator: string; var OperatorName: string): Boolean"), C,
         QStringLiteral("Позволяет выбрать конкретного оператора связи")},
        {QStringLiteral("function SelectClientGroups(var ClientGroupID: integer; var ClientGroupName: string): boolean;"),
         C, QStringLiteral("Позволяет выбрать группу клиентов")},
        {QStringLiteral("function SelectWire(var WireID: Integer; var WireName: string): Boolean"), C,
         QStringLiteral("Позволяет выбрать ресурс")},
        {QStringLiteral("function SelectContract(const ClientID: string; var ContractName: string; var ContractDate: "
                        "TDateTime): boolean;"),
         C, QStringLiteral("Позволяет выбрать контракт клиента")},
    };
}

bool CallPickerFunction(const QString &UpperName, QVariantList &Args, QVariant &Result)
{
    // Padding lets the branches read up to Args[2] without a bounds check. Added values are null
    // and read as 0 or an empty string; the caller's list stays longer afterwards.
    while (Args.size() < 3)
        Args << QVariant();
    bool Ok = false;
    if (UpperName == QLatin1String("SELECTOPERATOR")) {
        qint64 Id = Args[0].toLongLong();
        QString Name = Args[1].toString();
        // The assignment inside the condition is meant: Ok decides the write-back here and becomes
        // Result at the end.
        if ((Ok = SelectOperator(Id, Name))) {
            Args[0] = Id;
            Args[1] = Name;
        }
    } else if (UpperName == QLatin1String("SELECTCALLTYPE")) {
        // The lists start empty, so the incoming arguments play no part in this choice. Codes A
        // and B come back as "A,B".
        QStringList Codes, Names;
        if ((Ok = SelectCallType(Codes, Names))) {
            Args[0] = Codes.join(u',');
            Args[1] = Names.join(u',');
        }
    } else if (UpperName == QLatin1String("SELECTSOURCE") || UpperName == QLatin1String("SELECTOPERATORS")) {
        QString Code = Args[0].toString(), Name = Args[1].toString();
        Ok = UpperName == QLatin1String("SELECTSOURCE") ? SelectSource(Code, Name) : SelectOperators(Code, Name);
        if (Ok) {
            Args[0] = Code;
            Args[1] = Name;
        }
    } else if (UpperName == QLatin1String("SELECTCLIENTGROUPS") || UpperName == QLatin1String("SELECTWIRE")) {
        qint64 Id = Args[0].toLongLong();
        QString Name = Args[1].toString();
        Ok = UpperName == QLatin1String("SELECTWIRE") ? SelectWire(Id, Name) : SelectClientGroups(Id, Name);
        if (Ok) {
            Args[0] = Id;
            Args[1] = Name;
        }
    } else if (UpperName == QLatin1String("SELECTCONTRACT")) {
        QString Name = Args[1].toString();
        // Zero stands for no date, so a contract without one gives the script a null instead of
        // the zero day of TDateTime. Args[0] is const in the declaration and is never written.
        TDateTime Date = 0;
        if ((Ok = SelectContract(Args[0].toString(), Name, Date))) {
            Args[1] = Name;
            Args[2] = Date == 0 ? QVariant() : QVariant(DateTimeToQDateTime(Date));
        }
    } else {
        // Result stays untouched for an unknown name. A cancelled picker is different: it returns
        // true with Result false.
        return false;
    }
    Result = Ok;
    return true;
}
