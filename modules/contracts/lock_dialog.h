#pragma once
// The lock dialog (TfrmLockService): creates, deletes or ends the locks of a list of services,
// resources or service groups through bvx_lock_srv_wires.lock_srv_wires, or edits one lock row
// of a service or resource. After the change it offers the re-billing check of periodic charges
// and, with AutoCommit, commits (or rolls back when the check is cancelled).

#include "containers/container_types.h"
#include "contracts/data/lock_routines.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TbuDBConnection;
class TbuDataContainer;


struct TLockObject
{
    qint64 Id = 0;
    QString Name;
};

// A lock type row is offered when manual locks are on or it is not automatic, and its object
// type (0 all, 1 services, 2 resources) suits the target; groups take every type.
bool LockTypeOffered(int AObjectType, bool AIsAuto, int AManLock, TLockTarget ATarget);
// trunc(end) - trunc(begin) + 1; an empty end counts as AWorkDate.
qint64 LockDaysCount(const QDateTime &ABegin, const QDateTime &AEnd, const QDate &AWorkDate);
// The display format of the period editors for a lock type code.
QString LockPeriodFormat(const QString &ALockType);
// The work date of the session (today when none is set).
QDate LockWorkDay();
// The re-billing check of periodic charges after a lock change: false when the user cancelled.
bool CheckLockRebill(QObject *AOwner);

class TfrmLockService : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLockService(QWidget *Parent = nullptr);

    // List mode over the chosen objects of a target.
    void Setup(TbuDBConnection *ADB, TLockTarget ATarget, const QList<TLockObject> &ARecordList);
    // Edit mode: one lock row of a service (ltServices) or resource (ltWires); an invalid
    // AOldBegin makes a new row.
    void SetupEdit(TbuDBConnection *ADB, TLockTarget ATarget, const TLockObject &AEntity, const QDateTime &AOldBegin);

    TLockAction LockAction() const;
    void SetLockAction(TLockAction AValue);
    bool EditMode() const { return FEditMode; }
    bool AutoCommit = true;
    int FManLock = 0;
    QList<TLockObject> RecordList;
    TLockTarget Target() const { return FTarget; }
    QString Caption() const;
    // The lock type codes offered, in order.
    QStringList OfferedLockTypes() const;
    // Runs the OK; false (the dialog stays open) on a missing value or a database error.
    bool Save();
    // The objects the procedure refused at the last Save, with their reasons.
    QStringList Refused;
    void accept() override;

    QComboBox *cbxAction = nullptr, *edLockTypeName = nullptr;
    QDateTimeEdit *edBeginDt = nullptr, *edEndDt = nullptr;
    QLineEdit *edDaysCnt = nullptr, *edRemark = nullptr;
    QLabel *lblPeriod = nullptr, *lblBegin = nullptr, *lblEnd = nullptr, *lblLockTypeName = nullptr;
    QCheckBox *cbxIsCharge = nullptr;
    QWidget *pnlParams = nullptr, *pnlRecordListBg = nullptr;
    QPushButton *pnlRecordList = nullptr;

    // An empty editor value.
    static QDateTime EmptyDt();
    static QDateTime DateOf(QDateTimeEdit *E);
    static void SetDate(QDateTimeEdit *E, const QDateTime &V);

private:
    void LoadLockTypes(const QString &ACurrent);
    void LockTypeChanged();
    void ActionChanged();
    void UpdateDays();
    bool SaveList();
    bool SaveEdit();
    TbuDBConnection *FDB = nullptr;
    TLockTarget FTarget = ltNone;
    bool FEditMode = false;
    QDateTime FOldBegin;
};

// Opens the dialog in list mode for the records of a pane's container: the target by the
// container's key fields, the ids and names from the records. True when the operation ran.
bool ShowLockService(QWidget *AOwner, TbuDataContainer *AContainer, const QList<TbuRecord> &ARecords,
                     TLockAction AAction);

// Registers the lock dialog, the lock history and the unlock conditions by class name.
void RegisterLockClasses();
