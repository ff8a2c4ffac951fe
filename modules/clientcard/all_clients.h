#pragma once
// The flat list of all clients with its own search line and filters (group, legal form, type,
// state, base), and the modal client choosers built on it: ChooseClient (one client),
// ChooseClients (several) and TSelectClientWrapper, the edit binding of a client id.

#include "clientcard/data/all_clients_routines.h"

#include "ui/button_edit_wrappers.h"
#include "ui/grid_frames.h"

#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QToolBar;
class TbuBindVariables;
class TChildFieldsHelper;
class TClientGroupSelectorCombo;

class TframeClients : public TswDataFrameWrapper
{
    Q_OBJECT
    // Set by name by the main window's menu rule, as the frame opens.
    Q_PROPERTY(bool CanGoToClient READ CanGoToClient WRITE SetCanGoToClient)
public:
    explicit TframeClients(QObject *AOwner = nullptr);
    ~TframeClients() override;

    // The list then holds exactly these clients (text of comma-separated ids) after a refresh.
    void SelectFirst(const QString &IDs);
    bool CanGoToClient() const { return FCanGoToClient; }
    void SetCanGoToClient(bool Value);
    int GetFilterID(QComboBox *Combo) const;
    void SetFilterByID(QComboBox *Combo, int ID);
    TClientGroupSelectorCombo *ClientGroupSelector() const { return FprClientGroup; }
    // The filter the next refresh uses, as the controls give it.
    TClientsFilter CurrentFilter();
    // The search history, newest first.
    QStringList History() const;
    // The extra columns of the clients' parameters and classifiers chosen through acAddColumns.
    TChildFieldsHelper *ChildFields() const { return FChildFields; }

    QToolBar *tbData2 = nullptr, *tbClientsFilter = nullptr, *tbSearch = nullptr;
    QComboBox *cmbClientGroup = nullptr, *cmbClientForm = nullptr, *cmbClientType = nullptr,
              *cmbClientState = nullptr, *cmbClientApp = nullptr, *cmbSearchString = nullptr;
    QLabel *lblClientGroup = nullptr, *lblSearchString = nullptr;
    QAction *spiSearch1 = nullptr;
    TbvxAction *acGoToClient, *acFind, *acAutoSearch, *acDontClearResults, *acClearSearchString, *acShowHierarchy,
        *acAddColumns, *acRestore, *acArchive;
    // The name-filter items (tag 1 client, 2 contract), created at state load.
    QList<QAction *> NameFilterItems() const;

    bool event(QEvent *E) override;

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;
    void DoRefresh() override;
    void DoDone() override;

private:
    void BuildUi();
    void FillFilterCombos();
    void FilterChanged();
    void PostRefresh();
    void ApplyHierarchy();
    void MoveToHistory(const QString &Text);
    void CreateNameFilterItems(const QString &Ticked);
    void acGoToClientExecute();
    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();
    QString ListedIDs();
    void ReloadListed();

    // Freed with the frame's other objects at Done, before its container.
    TChildFieldsHelper *FChildFields = nullptr;
    // The clients listed and the current one when the columns' choice began.
    QString FListedIDs;
    qint64 FCurrentBeforeChoice = 0;
    bool FReloadingListed = false;
    bool FCanGoToClient = false;
    TbuField *FflClientID = nullptr;
    TbuField *FflClientName = nullptr;
    QString FSelectFirst;
    TClientGroupSelectorCombo *FprClientGroup = nullptr;
    QList<QAction *> FNameFilterItems;
    bool FLoadingState = false;
};

// One client; ClientID and ClientName are the chosen one on OK.
bool ChooseClient(QWidget *AOwner, qint64 &ClientID, QString &ClientName, qint64 ClientGroupID, bool AReadOnly);
// Several clients: the number chosen, 0 when cancelled. ClientsIDs in: those to list first.
int ChooseClients(QWidget *AOwner, QString &ClientsIDs, QString &ClientsNames, qint64 ClientGroupID);

// A client id of a record chosen through ChooseClient and shown by name.
class TSelectClientWrapper : public TIdNameEditButtonWrapper
{
public:
    TSelectClientWrapper(TWrapperList *AList, const QString &AIDField, const QString &ANameField, QWidget *ATextEdit,
                         QLabel *AFieldCaptionLabel, QWidget *AButton,
                         const QString &ANullCaption = DefaultNullCaption);
    qint64 ClientID() const { return IntID(); }
    void SetClientID(qint64 V) { SetIDValue(V > 0 ? QVariant(V) : QVariant()); }
    bool ChooseValue(QWidget *AOwner) override;
    QString LookupName() override;
    // The chooser used; ChooseClient unless replaced (tests).
    std::function<bool(QWidget *, qint64 &, QString &, qint64, bool)> Chooser;
};

// The "Все клиенты" window of the main window (one, brought to the front when open): Enter goes
// to the client in the main window.
void ShowAllClients(QWidget *AOwner);

void RegisterAllClientsClasses();
// The client choosers of report scripts (SelectClient, SelectClients): every program that shows
// reports installs them at start.
void InstallClientChoosers();
