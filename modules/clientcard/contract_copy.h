#pragma once
// The dialog in which the user chooses where a contract (to a client) or a service group (into a
// contract) is copied and how: closing of the source's services, resources and group at a date,
// moving of resources and their traffic, the web users and which closed or locked items come
// along. It writes nothing itself; the callers run the copy with its choices.

#include "ui/data_form_dialog.h"

#include "clientcard/data/service_choice_routines.h"

#include <QDate>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;


// The clients (with their contracts in the contract mode) to choose a copy's target from; one
// item may be checked.
class TframeSelectCopyTarget : public QWidget
{
    Q_OBJECT
public:
    explicit TframeSelectCopyTarget(QWidget *AParent);
    void SetMode(TClientSelectObject M) { FMode = M; }
    // Lists the clients whose code or name matches the search text, with their contracts.
    void Search();
    // Shows the object's client and checks it.
    void CheckId(qint64 Id);
    QList<qint64> CheckedIds() const;

    QLineEdit *edSearch = nullptr;
    QTreeWidget *tvTargets = nullptr;

private:
    void AddClient(qint64 ClientId, const QString &Text);
    void ItemChanged(QTreeWidgetItem *Item);

    TClientSelectObject FMode = smClient;
    bool FChanging = false;
};

class TfrmCopySrvGroup : public TswDataFormDialogPC
{
    Q_OBJECT
    Q_PROPERTY(QString Mode READ ModeName WRITE SetModeName)
    Q_PROPERTY(qlonglong SelectedID READ SelectedID WRITE SetSelectedID)
    Q_PROPERTY(bool CloseServices READ CloseServices)
    Q_PROPERTY(bool MoveResources READ MoveResources)
    Q_PROPERTY(QDate CloseDate READ CloseDate)
    Q_PROPERTY(bool MoveCDRS READ MoveCDRS)
    Q_PROPERTY(bool OnlyActiveSrv READ OnlyActiveSrv)
    Q_PROPERTY(bool CheckExists READ CheckExists)
    Q_PROPERTY(QString SrvGroupSuffix READ SrvGroupSuffix)
    Q_PROPERTY(qlonglong Options READ Options)
    Q_PROPERTY(QString LoginSuffix READ LoginSuffix)
    Q_PROPERTY(QString LoginSuffixW READ LoginSuffixW)
public:
    explicit TfrmCopySrvGroup(QWidget *AOwner = nullptr);
    ~TfrmCopySrvGroup() override;

    TClientSelectObject Mode() const { return FMode; }
    void SetMode(TClientSelectObject V);
    QString ModeName() const { return FMode == smContract ? u"smContract"_qs : u"smClient"_qs; }
    void SetModeName(const QString &V) { SetMode(V == u"smContract"_qs ? smContract : smClient); }
    qlonglong SelectedID() const { return FSelectedID; }
    void SetSelectedID(qlonglong V) { FSelectedID = V; }
    // The option bits as the controls give them.
    qlonglong Options() const;
    bool CloseServices() const;
    bool MoveResources() const;
    QDate CloseDate() const;
    bool MoveCDRS() const;
    bool OnlyActiveSrv() const;
    bool CheckExists() const;
    QString SrvGroupSuffix() const;
    QString LoginSuffix() const;
    QString LoginSuffixW() const;

    // The rules that enable the controls and set the close date's hint.
    void ApplyControlRules();
    void chbCloseSrvGroupClick();
    // Checks on OK: raises the dialog's messages.
    void CheckOk();

    TframeSelectCopyTarget *frameSelectServiceSP1 = nullptr;
    QWidget *TntTabSheet1 = nullptr;
    QLabel *lblCloseDate = nullptr, *lblSrvGroupSuf = nullptr, *lblWWWUsersSG = nullptr, *lblLoginSuffSG = nullptr,
           *lblWWWUsersW = nullptr, *lblLoginSuffW = nullptr;
    QDateEdit *edCloseDate = nullptr;
    QLineEdit *edSrvGroupSuf = nullptr, *edLoginSuffixSG = nullptr, *edLoginSuffixW = nullptr;
    QGroupBox *gbServiceGroup = nullptr, *gbServices = nullptr, *gbWires = nullptr, *gbCopyOptions = nullptr;
    QCheckBox *chbCheckExists = nullptr, *chbCloseSrvGroup = nullptr, *chbCopyClosedSrvGroupParams = nullptr,
              *chbCloseServices = nullptr, *chbOnlyActiveSrv = nullptr, *chbCloseWires = nullptr,
              *chbMoveResources = nullptr, *chbMoveCdrs = nullptr, *chbCopyClosedWires = nullptr,
              *chbCopyLockedServices = nullptr;
    QComboBox *cbWWWUsersActionSG = nullptr, *cbWWWUsersActionW = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildUi();
    void LoadSavedState();
    void SaveState();
    bool CloseDateEmpty() const;

    qint64 FSelectedID = 0;
    TClientSelectObject FMode = smClient;
    qlonglong FOptions = 0;
    bool FSaveWWWUsersCopyOptions = false, FSaveOtherCopyOptions = false;
    bool FShownOnce = false;
};

void RegisterContractCopyClasses();
