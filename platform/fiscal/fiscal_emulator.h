#pragma once
// A fiscal register in the process: it keeps the driver's property table, walks through the
// register's modes as a slip document is formed and printed, and writes each step into a journal
// file, one line per step ("FISCAL" lines are the fiscal documents). Tests can make any call
// fail in each way a real register does.

#include "fiscal/fiscal_driver.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class TFiscalEmulator : public IFiscalDriver
{
public:
    enum TFaultKind {
        fkRefuse,     // the register refuses: nothing done, an error code
        fkLoseAnswer, // done, but the answer is lost: the driver reports no connection
        fkThrow,      // the driver breaks down before the command: an exception
    };
    struct TFault
    {
        QString Method;
        int Occurrence = 1; // the n-th call of the method (counted from 1) ...
        int Times = 1;      // ... and the calls after it, Times in all
        TFaultKind Kind = fkRefuse;
    };

    // AJournalFile empty: the journal stays in memory only.
    explicit TFiscalEmulator(const QString &AJournalFile = QString());

    QList<TPropertyInfo> Properties() const override;
    QStringList Methods() const override;
    QVariant Get(const QString &AName) const override;
    void Set(const QString &AName, const QVariant &AValue) override;
    int Call(const QString &AMethod) override;

    // The register's operator password (configuration, never written to the journal).
    void SetOperatorPassword(int APassword) { m_operatorPassword = APassword; }
    // The cashier puts a sheet into the slip printer (present and moving) or takes it out.
    void InsertSheet(bool APresent = true, bool AMoving = true);
    // With auto insert (the default) a sheet is inserted whenever a document waits for one.
    void SetAutoInsert(bool AValue) { m_autoInsert = AValue; }
    // Status reads in mode 14 before printing ends.
    void SetPrintingPolls(int APolls) { m_printingPolls = APolls; }
    // Holds the register in a mode (e.g. 3: the daily report is due) until released with -1.
    void ForceMode(int AMode) { m_forcedMode = AMode; }

    void AddFault(const TFault &AFault) { m_faults.append(AFault); }
    void ClearFaults() { m_faults.clear(); }
    // Called after every call with the method's name and its result.
    std::function<void(const QString &AMethod, int AResult)> AfterCall;

    int Mode() const;
    int FiscalDocuments() const { return m_fiscalCount; }
    int ClosedShifts() const { return m_shiftNo; }
    int PrintedDocuments() const { return m_printedCount; }
    int CallCount(const QString &AMethod) const { return m_calls.value(AMethod.toLower()); }
    const QStringList &Journal() const { return m_journal; }

private:
    struct TProp
    {
        QString Name;
        QVariant Value;
        bool Writable = true;
    };
    void AddProp(const QString &AName, const QVariant &AValue, bool AWritable = true);
    TProp *Find(const QString &AName);
    const TProp *Find(const QString &AName) const;
    void Put(const QString &AName, const QVariant &AValue); // also read-only ones
    int Result(int ACode, const QString &ADescription);
    int Execute(const QString &AMethod);
    void Write(const QString &ALine);
    void FillStatus();

    QList<TProp> m_props;
    QHash<QString, int> m_index;
    QStringList m_methods;
    QHash<QString, int> m_calls;
    QList<TFault> m_faults;
    QString m_journalFile;
    QStringList m_journal;
    int m_operatorPassword = 1;
    int m_mode = 2;
    int m_forcedMode = -1;
    bool m_present = false;
    bool m_moving = false;
    bool m_autoInsert = true;
    int m_printingPolls = 1;
    int m_pollsLeft = 0;
    int m_docNo = 0;
    int m_fiscalCount = 0;
    int m_printedCount = 0;
    qint64 m_docTotal = 0; // ten-thousandths
    qint64 m_shiftTotal = 0; // the fiscal documents of the open shift, ten-thousandths
    int m_shiftNo = 0;       // shifts closed
};
