#pragma once
// The recalculation of periodic charges (TfrmRPeriodicServices): a period, an operation type
// (create, delete or re-issue) and optionally the service groups or the one service, queued as
// rows of jt_rperiodic_services for the server job RPERIODIC_SRV. Where the feature
// "CHECK_TARIFF_INFO_BF_REBILL" is on, the services whose charges are linked to bills are shown
// for confirmation first. OK commits the rows; a declined check rolls them back and the dialog
// closes with Cancel.

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QDateEdit;
class QLabel;
class TbuDBConnection;

class TfrmRPeriodicServices : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRPeriodicServices(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB);
    // Opened on a service row: its group and service, operation C, the previous month of AWorkDate.
    void SetParentService(qint64 AServiceGroupId, qint64 AServiceId, const QDate &AWorkDate);
    // Opened on an operation of the journal: with a bill its period, else a month from the
    // operation's day; operation R.
    void SetParentOper(qint64 AServiceGroupId, qint64 AServiceId, qint64 ABillId, const QDate &ABillBegin,
                       const QDate &ABillEnd, const QDate &AOperDt);

    QList<qint64> SrvGroupsIDs, SrvIDs;
    QString FFilter;
    QString TableName() const { return FTableName; }
    void SetTableName(const QString &AValue);
    QString OperTypeCode() const;
    QDate DateFrom() const;
    QDate DateTo() const;
    void SetPeriod(const QDate &AFrom, const QDate &ATo);
    // Whether the tariffing-information check ran at the last Save.
    bool Checked = false;
    // The OK: false when the dialog stays open (no type, a database error); sets Done to whether
    // the rows were committed (not when the check was declined: the dialog then closes with Cancel).
    bool Save();
    bool Done = false;
    void accept() override;

    QDateEdit *edDateFrom = nullptr, *edDateEnd = nullptr;
    QComboBox *cbOperType = nullptr;
    QLabel *lbServices = nullptr;

private:
    void UpdateServicesLabel();
    TbuDBConnection *FDB = nullptr;
    QString FTableName = QStringLiteral("CHARGE_PLANS");
    bool FHasParent = false;
};

// Runs the queued recalculation now in this session (the server job's routine); raises when the
// job cannot run.
void RunRPeriodicJob(TbuDBConnection *ADB);

// Registers the dialog and the marked services list by class name, and gives the contracts'
// services pane its recalculation.
void RegisterRecalcChargesClasses();
