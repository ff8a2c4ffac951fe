#pragma once
// The cards of a zone and of a destination code. Each saves through the database's routines in
// one transaction with the re-rating marks it makes; a refusal is shown and the card stays open.
// A child's scheme and call type (and, for a code, grid and resource type) are its parent's and
// are not edited here; its source only when the parent has none.

#include "zones/data/zone_routines.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TbuDBConnection;
class TframeChangeInfo;

// Hands for the tests: answer a dialog or a question instead of the user, and take the refusal
// instead of the error box.
struct TZoneCardHands
{
    std::function<bool(QDialog *)> OnDialog;
    std::function<bool(const QString &Question)> OnQuestion;
    std::function<void(const QString &Message)> OnError;
};

class TfrmZone : public QDialog
{
    Q_OBJECT
public:
    // AZoneId 0: a new zone of AScheme under AParentId (0: a root).
    TfrmZone(TbuDBConnection *ADB, qint64 AZoneId, qint64 ASchemeId, qint64 AParentId, QWidget *AParent = nullptr);

    // Saves; false when refused (the refusal is shown) and the card stays open.
    bool Save();
    void MakeRoot();
    void ChangeParent();
    const TZoneCard &Card() const { return FCard; }
    qint64 Marked() const { return FMarked; }

    QComboBox *cmbZoneGroup = nullptr, *cmbCallType = nullptr, *cmbSource = nullptr;
    QLineEdit *edName = nullptr, *edNum = nullptr;
    QDateEdit *edBeginDt = nullptr, *edEndDt = nullptr;
    QListWidget *lbParents = nullptr;
    QPushButton *lbChangeParent = nullptr, *lbRootParent = nullptr, *btnOk = nullptr;
    TZoneCardHands Hands;

private:
    void FillParents();
    void UpdateParentControls();
    void accept() override;

    TbuDBConnection *FDB;
    TZoneCard FCard;
    QString FServiceClass;
    qint64 FMarked = 0;
    QList<TParentLine> FChain;
};

class TfrmPhoneCode : public QDialog
{
    Q_OBJECT
public:
    // ACodeId 0: a new code under AParentId (0: a root). A new root code takes the service class,
    // call type and zone scheme of ANewRoot where they are given.
    TfrmPhoneCode(TbuDBConnection *ADB, qint64 ACodeId, qint64 AParentId, QWidget *AParent = nullptr,
                  const TCodeCard &ANewRoot = {});

    bool Save();
    void MakeRoot();
    void ChangeParent();
    const TCodeCard &Card() const { return FCard; }
    qint64 Marked() const { return FMarked; }
    // After a "no" to a duplicate: the codes of the duplicate group, to be shown by the caller.
    QList<qint64> DupPhoneCodeIDs() const { return FDupIds; }

    QComboBox *cmbGrid = nullptr, *cmbZoneGroup = nullptr, *cmbCallType = nullptr, *cmbWireType = nullptr,
              *cmbSource = nullptr, *cmbCodeType = nullptr, *cbCountry = nullptr, *cbRegion = nullptr, *edCity = nullptr;
    QCheckBox *chkCanChangeCallType = nullptr;
    QLineEdit *edName = nullptr, *edCode = nullptr;
    QLabel *lblParentCode = nullptr;
    QDateEdit *edBeginDt = nullptr, *edEndDt = nullptr;
    QSpinBox *edMinLen = nullptr, *edMaxLen = nullptr, *edGMT = nullptr;
    QListWidget *lbParents = nullptr;
    QPushButton *lbChangeParent = nullptr, *lbRootParent = nullptr, *btnOk = nullptr;
    // The main page, the additional one and, for a saved code, its change history.
    QTabWidget *Pages = nullptr;
    TframeChangeInfo *History() const { return FHistory; }
    TZoneCardHands Hands;

private:
    void FillParents();
    void UpdateParentControls();
    void UpdateParentPrefix();
    void done(int AResult) override;
    bool AcceptDuplicates(const TCodeCard &Saved, const QList<TCodeDuplicate> &Dups);
    void accept() override;

    TbuDBConnection *FDB;
    TCodeCard FCard;
    QString FServiceClass;
    qint64 FMarked = 0;
    QList<TParentLine> FChain;
    QList<qint64> FDupIds;
    TframeChangeInfo *FHistory = nullptr;
};

// The question when a saved code's subtree has duplicates: empty when none is to be asked. Own:
// the code's own full code is duplicated.
QString CodeDuplicateQuestion(const TCodeCard &Card, const QList<TCodeDuplicate> &Dups, bool &Own);
