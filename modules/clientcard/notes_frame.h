#pragma once
// The notes of a client (with those of its contact persons and contracts), of one contact person
// or contract, or every note ("ALL"), with their editor; a client tab of the main window.

#include "shell/client_frame.h"

#include "ui/data_form.h"
#include "ui/grid_frames.h"

class QComboBox;
class QToolBar;
class TswTBPeriod;

class TframeNotes : public TswDataFrameWrapper, public IClientFrame
{
    Q_OBJECT
public:
    explicit TframeNotes(QObject *AOwner = nullptr);

    qint64 FObjectPK = 0;
    QString FObjectType = QStringLiteral("CLIENTS");
    // The category chosen in the filter (0: every category) and "Только опубликованные".
    qint64 FCategoryFilter = 0;
    bool FPublicOnly = false;
    // The editor's show, replaced by tests; true when the note was posted.
    std::function<bool(TbuDataContainer *, TbuRecord)> ShowEditor;
    // The "Показать" window's show; tests replace it (default: modal).
    std::function<void(QWidget *)> ViewWindowShown;

    TswTBPeriod *FswPeriod = nullptr;
    QComboBox *cmbPeriod = nullptr, *cmbCategory = nullptr;
    QToolBar *tbFilter = nullptr;
    TbvxAction *tbiPublicOnly = nullptr;

    // The condition of the object's notes ("" for every note).
    static QString ObjectCondition(const QString &AType, qint64 AId);
    void ApplyFilter();
    bool CanRefresh() override;

    // IClientFrame
    void AfterInit() override {}
    void UpdateClient(qint64 ClientID) override;
    void ConfigChanged() override {}

    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acViewExecute();

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override;

private:
    bool FFormatsAdded = false;
};

// Reloads a notes container with the notes of one object (a client's with those of its contact
// persons and contracts).
void LoadObjectNotes(TbuDataContainer *AContainer, qint64 AId, const QString &ALinkName);

// The window "Все заметки" with every note (one at a time; a second call brings it forward).
QPointer<TswDataForm> ShowNotes(QWidget *AOwner);

void RegisterNotesClasses();
