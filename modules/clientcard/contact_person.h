#pragma once
// Contact persons of a client: the list of a client, contract or service group
// (TframeClientPersons), the person editor (TfrmContactPerson) and the in-place grid in which a
// client creation collects persons before the client exists (TframeContactPersonsTemp).
//
// Inside a card (the host says so) every write is a savepoint of the card's unit of work and
// nothing commits: the card's OK commits it all, its Cancel leaves nothing. Alone, each write is
// a transaction of its own, committed at once.

#include "ui/data_form_dialog.h"
#include "ui/grid_frames.h"

#include "clientcard/data/people_routines.h"
#include "clientcard/data/people_work.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TbuDBConnection;
class TframeNotes;
class TEntityParamsEditor;
class TframeChangeInfo;
class TWrapperList;

enum TContactPersonsMode { cpmByClient, cpmByContract, cpmByServiceGroup };

class TframeClientPersons : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeClientPersons(QObject *AOwner = nullptr);

    void Preload(qint64 AClientId);

    TContactPersonsMode FMode = cpmByClient;
    qint64 FClientID = 0, FContractId = 0, FServiceGroupId = 0;
    // Asked for a client id when the frame has none (the card of a client being created).
    std::function<void(TframeClientPersons *Sender)> FOnGetClientId;
    // The frame works inside its host's unit of work (a card): no write of it commits.
    bool FInHostTransaction = false;
    // The editor's show, replaced by tests; returns the modal result.
    std::function<int(TbuDataContainer *, bool InHost)> ShowEditor;

    bool CanEdit(TbuRecord ARecord) override;
    bool CanDelete(TbuRecord ARecord) override;

    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override;

private:
    bool CourierAllowed(TbuRecord ARecord);
    bool FFormatAdded = false;
};

class TfrmContactPerson : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    // Shows the pending user insert or edit of AContainer (contact_persons).
    TfrmContactPerson(QWidget *AOwner, TbuDataContainer *AContainer, bool AInHostTransaction = false);
    ~TfrmContactPerson() override;

    QLineEdit *edLast = nullptr, *edFirst = nullptr, *edSecond = nullptr, *edDepartment = nullptr, *edStuff = nullptr,
              *edDuty = nullptr;
    QComboBox *cbContactType = nullptr;
    QLabel *lblContactType = nullptr;
    QCheckBox *chkSendspam = nullptr, *chkCourierList = nullptr;
    QPlainTextEdit *memRemark = nullptr;
    QDateEdit *edBeginDt = nullptr, *edEndDt = nullptr;
    QPushButton *btnDelete = nullptr;
    QWidget *tsNotes = nullptr, *tsEntityParams = nullptr;
    TframeNotes *frameNotes = nullptr;
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }
    TframeChangeInfo *HistoryFrame() const { return FHistory; }
    QString ContactParamName;

    bool IsInserting() const { return FInserting; }
    void cbContactTypeChange();
    void btnDeleteClick();
    // Stores the bindings and posts the person (savepoint inside a card); raises when refused.
    void SaveData();

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void BuildUi();
    void FillContactTypes();
    void PageControlChange();

    TbuDataContainer *FContainer;
    TbuRecord FRecord = nullptr;
    TbuRecord FEditSource = nullptr;
    bool FInserting = false;
    bool FInHost = false;
    bool FShown = false;
    bool FNotesOpened = false;
    std::unique_ptr<TWrapperList> FWrappers;
    QHash<qint64, QString> FPositions; // the job title proposed per contact type
    TEntityParamsEditor *FEntityParams = nullptr;
    TframeChangeInfo *FHistory = nullptr;
};

// The editable grid of persons collected before their client exists: a container given by the
// host before Init, else `_contact_persons` (made here when the metadata has none).
class TframeContactPersonsTemp : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeContactPersonsTemp(QObject *AOwner = nullptr);
    // Adds an empty row for the user to fill (the grid edits it in place).
    TbuRecord AddPerson();

protected:
    void DoInit() override;
    void DoLoadData() override;
};

void RegisterPeopleClasses();
