#pragma once
// The note editor (a pending user insert or edit of the notes container, posted with commit on
// OK) and the read-only panel of one note that the "Показать" window and the reminders stack.

#include "ui/framer_dialog.h"

#include "containers/data_container.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmNote : public TfrmTNTDialog
{
    Q_OBJECT
public:
    explicit TfrmNote(QWidget *AOwner = nullptr);

    // The container and the record of the pending user operation the editor shows.
    void Preload(TbuDataContainer *AContainer, TbuRecord ARecord);
    // Shows the record modally; true when the note was posted.
    bool Execute();

    QComboBox *cbCategory = nullptr, *cbAlertTarget = nullptr, *cbCompany = nullptr, *cbCompanyInfo = nullptr;
    QLabel *edCreateDt = nullptr, *edOwner = nullptr, *edObjName = nullptr, *edAlertEvaluatedDt = nullptr;
    QPlainTextEdit *mBody = nullptr;
    QCheckBox *cbIsPublic = nullptr;
    QDateTimeEdit *deAlertDt = nullptr;
    QPushButton *bReAlert = nullptr;
    QGroupBox *gbAlert = nullptr;

    // The reminder time proposed for a note without one: the start of the next full hour.
    static QDateTime NextFullHour(const QDateTime &Now);
    // The company chosen in the company combo (0: none); the branches follow it.
    qint64 FCompanyId = 0;
    void cbCompanyChange();

protected:
    void btOKClick() override;

private:
    void LoadRecord();
    void UpdateAlertState();
    void bReAlertClick();
    void FillBranches();
    QVariant Value(const char *Field);

    TbuDataContainer *FContainer = nullptr;
    TbuRecord FRecord = nullptr;
    bool FEvaluatedCleared = false;
};

// One note read-only in a group box 94 pixels high (more for a body of several lines). The name of
// a client or contract is a link that goes there and closes the window holding the panel.
QGroupBox *CreateNotePanel(TbuRecord ARecord, QWidget *AOwner, TbuDataContainer *AContainer);
// Where the panel's links send their request (default: the main window); tests replace it.
struct TGoToRec;
extern std::function<void(const TGoToRec &)> NotePanelGoTo;
