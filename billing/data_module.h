#pragma once
// The billing program's data module: the start-up steps of TbvxDataModule with the billing
// program's settings key and application name; its main window is the operator's TfrmMain. The
// job dialogs ask it whether a queue may take more work, the resource windows ask it to check
// what closed resources leave to re-rate, and the windows read the virtual operator from it.

#include "ui/data_module.h"

#include <QSet>

class QObject;
class QWidget;

class TDM : public TbvxDataModule
{
    Q_OBJECT
public:
    enum TResourceType { rtService, rtWire, rtSrvGroup };

    explicit TDM(QObject *Parent = nullptr);
    ~TDM() override;
    QString GetRegistryKey() override;
    QString GetAppName() override;
    bool SupportsURLCommands() override { return false; }
    void LoadDictionary() override;

    // The feature "VOPER" is on; the company of the logged-in virtual operator (-1 for none).
    bool UsingVOper() const;
    int VOperCID() const;
    // True when the job's queue holds no unfinished work of the company or the user goes on.
    bool CheckQueue(const QString &AJobCode, const QString &AJobName, qint64 ACompanyId, QWidget *AOwner = nullptr);
    // The re-rating checks of the kinds that changed, then one question over all; false only when
    // the user cancelled. An empty set asks nothing.
    bool CheckClosedResources(QObject *AOwner, const QSet<TResourceType> &AResourceTypes);
    // Duration fields of every container shown as "m:ss" or "h:mm:ss" (or as stored).
    void SetCustomDurationOutput(bool Custom);
    bool CustomDurationOutput() const { return FCustomDurationOutput; }
    static QString DurationText(qint64 Seconds);

private:
    bool FCustomDurationOutput = false;
};

// The data module of the running bxBilling, null before it is made.
TDM *BillingDM();

// The classes the start-up creates by name: the main window and the splash with the login.
void RegisterBillingClasses();
