#pragma once
// Value-calculation methods and their operators in the database. Bounds and arguments travel as
// exact decimal text ("" = none). Writes go through the bvx_tariff routines, each one committed
// on success (a savepoint inside the caller's transaction).

#include <QList>
#include <QString>

class TbuDBConnection;

struct TDiscMethod
{
    qint64 Id = 0;
    QString Name;
    QChar Type = u'V';
    QString UFuncName;      // "" for a method made of operators
    QChar ServiceClass;     // null = every class
    QChar ValueType;        // null = none
    QString ServiceClassName, ValueTypeName, ValueTypeShortName;
};

struct TDiscDetail
{
    qint64 Id = 0, MethodId = 0;
    QChar Func;
    QString FuncName, FuncRemark;
    QString From, To, BValue;
    qint64 Priority = 0;
    QString Expression;
    bool FromExclusive = false, ToExclusive = false;
};

struct TDiscChoice
{
    QString Code, Name;
};

class TDiscountMethodRoutines
{
public:
    static QList<TDiscMethod> Methods(TbuDBConnection *DB);
    static QList<TDiscDetail> Details(TbuDBConnection *DB);
    static QList<TDiscChoice> Funcs(TbuDBConnection *DB);
    // The service classes with a row of service_classes_usage for the table ("CHARGE_PLANS",
    // "TARIFF_PLANS"), by name.
    static QList<TDiscChoice> ServiceClassesUsing(TbuDBConnection *DB, const QString &Table);
    // Units of the class and those without class; all units for no class. Name, code, short name.
    static QList<QStringList> ValueTypes(TbuDBConnection *DB, QChar ServiceClass);
    static qint64 SaveMethod(TbuDBConnection *DB, const TDiscMethod &M);
    static void DeleteMethod(TbuDBConnection *DB, qint64 Id);
    static qint64 SaveDetail(TbuDBConnection *DB, const TDiscDetail &D);
    // What the database finds wrong with an operator's formula for its method (a formula that is
    // not one, a parameter the method has not, b without B), or ""; nothing is written.
    static QString CheckFormula(TbuDBConnection *DB, qint64 MethodId, const QString &Expression, const QString &BValue);
    // What is wrong with a saved method about to get the type: its user function not among the
    // allowed ones, its parameters' numbers, its operators' formulas; or "".
    static QString CheckMethod(TbuDBConnection *DB, qint64 MethodId, QChar Type);
    static void DeleteDetail(TbuDBConnection *DB, qint64 Id);
};
