#pragma once
// Staff lists: the staff list frame (TframePersonal), the picker that offers everybody but the
// staff already chosen (TframeSelectPersonal), and the fillers of combo boxes and lists with
// staff and staff groups, which draw dismissed staff greyed.

#include "ui/grid_frames.h"

#include <QList>
#include <functional>
#include <QString>

class QComboBox;

// The staff list over `personal`: dismissed staff are shown only with "Показывать уволенных".
// A host may take over the refresh through OnRefresh (the frame then only rebuilds its nodes).
class TframePersonal : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframePersonal(QObject *AOwner = nullptr);

    TbvxAction *acShowFired = nullptr, *acSendEmail = nullptr;
    bool FShowFired = false;
    // The staff ids of the rows listed (after the dismissed-staff filter).
    QList<qint64> ListedIDs();
    // The staff ids of the selected rows (the focused one when none is selected).
    QList<qint64> SelectedIDs();
    // The focused staff member's e-mail address; empty when none is on file.
    QString CurrentEmail();
    // "Отправить E-mail...": the mail dialog to the address, modally (tests replace it).
    static std::function<void(QWidget *AOwner, const QString &AAddress)> &SendEmailShow();

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override;
};

class TframeSelectPersonal : public TframePersonal
{
    Q_OBJECT
public:
    explicit TframeSelectPersonal(QObject *AOwner = nullptr);

    QList<qint64> FIgnoredIDs;
    // The picker works inside its host's unit of work (a card): its list of staff to leave
    // out is written there and not committed.
    bool FInHostTransaction = false;
    // The ids chosen when the dialog closed with OK.
    QList<qint64> FChosenIDs;

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override;
    void DoSaveData() override;
};

// Shows the picker modally without the staff of AIDs; on OK AIDs becomes the chosen staff,
// otherwise it is emptied. Returns the modal result. Tests replace the show through
// PersonalPickerShow.
int SelectPersonal(QWidget *AOwner, QList<qint64> &AIDs, bool AInHostTransaction = false);
extern std::function<int(QWidget *AOwner, QList<qint64> &AIDs, bool AInHostTransaction)> PersonalPickerShow;

// One entry of a staff or group list: its text and its id.
struct TPersonalItem
{
    QString Name;
    qint64 Id = 0;
    bool operator==(const TPersonalItem &O) const { return Name == O.Name && Id == O.Id; }
};

// Staff in the container's order: the given staff member and the active staff passing the
// filters, then (with AWithFired) the dismissed staff passing them. A group or department of 0
// does not filter. Returns the index of AStaffId (-1 when absent).
int FillPersonalStrings(QList<TPersonalItem> &AStrings, qint64 AStaffId, qint64 AGroupId, qint64 ADepartmentId,
                        bool AWithFired);
int FillPersonalCombo(QComboBox *ACombo, qint64 AStaffId, qint64 AGroupId, qint64 ADepartmentId, bool AWithFired);
// Staff groups that have members, and the given group in any case.
int FillPersonalGroupStrings(QList<TPersonalItem> &AStrings, qint64 AGroupId);
int FillPersonalGroupCombo(QComboBox *ACombo, qint64 AGroupId);
// The combo's items (their data are staff ids) are drawn disabled for dismissed staff; they
// can still be chosen.
void InitPersonalComboDraw(QComboBox *ACombo);
// Whether an item whose data is AData is drawn disabled: a staff id of a dismissed member.
bool PersonalItemDisabled(const QVariant &AData);
