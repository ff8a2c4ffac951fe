#pragma once
// The program's wrapper around the register's driver: the three passwords it presents, the
// driver's property list found at run time (so that a property is written by its name), and the
// six tables of slip-document layout settings written into the driver before each command.

#include "fiscal/fiscal_driver.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// One layout setting: the driver property that receives it, its default and its range.
class TField
{
public:
    QString Caption;
    QString PropertyName;
    QString DefaultValue;
    int MinValue = 0;
    int MaxValue = 0;
    int TableNumber = 0;
    int RowNumber = 1;
    int FieldNumber = 0;

    const QString &AsString() const { return m_value; }
    // An integer within MinValue..MaxValue, else an exception naming the caption and the range;
    // a rejected value leaves the held one unchanged.
    void SetAsString(const QString &AValue);
    int AsInteger() const { return m_value.toInt(); }

private:
    QString m_value;
};

class TFields
{
public:
    TField &Add();
    void Clear() { m_fields.clear(); }
    int Count() const { return int(m_fields.size()); }
    TField &Fields(int AIndex) { return *m_fields[AIndex]; }
    const TField &Fields(int AIndex) const { return *m_fields[AIndex]; }
    TField *FindByProperty(const QString &AName);
    void SetDefaults();

private:
    QList<std::shared_ptr<TField>> m_fields;
};

// One property of the driver, as its own table lists it.
struct TProp
{
    TProp();
    QString Name;
    bool IsWritable = false;
    QVariant Value;
    int ItemID = 0; // from one process-wide counter: the first item made gets 1
};

// The passwords the program presents to the register; configuration, never logged.
struct TFiscalPasswords
{
    int Operator = 0;
    int Admin = 0;
    int TaxInspector = 0;
};

class TDriver
{
public:
    // The wrapper does not own the driver. A driver that cannot be reached raises here.
    TDriver(IFiscalDriver *ADriver, const TFiscalPasswords &APasswords);

    IFiscalDriver *Driver() const { return m_driver; }
    const QList<TProp> &Props() const { return m_props; }
    const TProp *PropByName(const QString &AName) const;

    void SetOperatorPassword();
    void SetAdminPassword();
    void SetNIPassword();

    // Writes a table into the driver: rows by property name (unknown names skipped), the line
    // intervals as one text, also empty for a table without them.
    void SetFields(const TFields &AFields);
    // Reads a table back from the register; a failing read raises "(code) description".
    void ReadFields(TFields &AFields);
    int ReadTableDef(int ATableNumber, int ARowNumber, int AFieldNumber, int ADefValue);
    void CheckDriverResult(int AResult) const;

    // Shortcuts over the driver.
    QVariant Get(const QString &AName) const { return m_driver->Get(AName); }
    void Set(const QString &AName, const QVariant &AValue) { m_driver->Set(AName, AValue); }
    int Call(const QString &AMethod) { return m_driver->Call(AMethod); }
    int GetInt(const QString &AName) const { return m_driver->Get(AName).toInt(); }

    TFields SlipOpen, SlipClose, SlipCharge, SlipDiscount, SlipConfigure, SlipRegistration;

private:
    void BuildProps();
    IFiscalDriver *m_driver;
    TFiscalPasswords m_passwords;
    QList<TProp> m_props;
};

// Builders of the six layout tables with their defaults ("Смещение" rows not yet raised).
void FillSlipOpen(TFields &AFields);
void FillSlipClose(TFields &AFields);
void FillSlipConfigure(TFields &AFields);
void FillSlipRegistration(TFields &AFields);
void FillSlipChargeDiscount(TFields &AFields);
// Every property name the layout tables write.
QStringList FiscalLayoutPropertyNames();

// The one driver of the process: the cash desk and the report scripts share it, so that one
// register port is never opened twice.
// The first call makes it through the factory; a factory that raises leaves it unset, so that
// the next call tries again. The factory is set once at start-up.
using TFiscalDriverFactory = std::function<std::unique_ptr<IFiscalDriver>()>;
void SetSharedFiscalDriverFactory(TFiscalDriverFactory AFactory, const TFiscalPasswords &APasswords);
bool HasSharedFiscalDriverFactory();
TDriver *ECRDriver();
// Drops the shared driver (tests, program end).
void ResetSharedFiscalDriver();
