#pragma once
// The page "Доступ" of the client card: who may see the client (the settings of its main group,
// or an individual list of staff) and the editing of the individual list. Rows are written at
// once inside the card's unit of work: the card's save commits them, its Cancel leaves none.

#include "containers/data_container.h"

#include <QList>
#include <QObject>

class QLabel;
class QRadioButton;
class QTabWidget;
class QWidget;
class TFieldConditionalFormatting;
class TframePersonal;
class TbvxAction;

class TClientStaffAccess : public QObject
{
    Q_OBJECT
public:
    // Builds the page tsPrivacy on APageControl (hidden until Setup).
    TClientStaffAccess(QWidget *ACard, QTabWidget *APageControl);
    ~TClientStaffAccess() override;

    QWidget *tsPrivacy = nullptr;
    QLabel *lblPrivacy = nullptr, *lblClientGroupPrivacyForAll = nullptr;
    QRadioButton *rbPrivacyClientGroup = nullptr, *rbPrivacyCustom = nullptr;
    TframePersonal *framePersonal1 = nullptr;
    TFieldConditionalFormatting *FPrivacyFCF = nullptr;

    // The card's client (container and record of its pending edit) and its id.
    void Setup(TbuDataContainer *AClients, TbuRecord ARecord, qint64 AClientId);
    void SetRecord(TbuRecord ARecord) { FRecord = ARecord; }
    bool IsSetUp() const { return FSetUp; }
    bool IsCustom() const;
    void SetCustom(bool APrivate);
    bool Loaded() const;
    // The staff now listed (the owner or the group's responsible person included).
    QList<qint64> AccessList() const;
    void Refresh();

    void rbPrivacyClientGroupClick();
    void framePersonal1LoadData();
    void framePersonal1Refresh();
    void framePersonal1acNewExecute();
    void framePersonal1acNewUpdate(TbvxAction *A);
    void framePersonal1acDeleteExecute();
    void framePersonal1acDeleteUpdate(TbvxAction *A);
    // The writes of Add and Remove, for the ids given.
    void AddPersonal(const QList<qint64> &AIds);
    void RemovePersonal(const QList<qint64> &AIds);

private:
    qint64 Value(const char *Field) const;
    bool MayEdit() const;

    QWidget *FCard;
    QTabWidget *FPageControl;
    TbuDataContainer *FClients = nullptr;
    TbuRecord FRecord = nullptr;
    qint64 FClientId = 0;
    bool FSetUp = false;
    bool FLoaded = false;
    qint64 FBoldId = 0;
};
