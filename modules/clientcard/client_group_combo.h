#pragma once
// A combo box turned into a client group chooser: its list is a pop-up tree of the groups and the
// box shows the chosen group's name (or the caption of no group); and its binding to an integer
// group field of a record.

#include "ui/data_wrappers.h"
#include "clientcard/client_groups_tree.h"

#include <QObject>
#include <QPointer>

#include <functional>

#include <QComboBox>
class QFrame;
class QPushButton;

class TClientGroupSelectorCombo : public QObject
{
    Q_OBJECT
public:
    TClientGroupSelectorCombo(QComboBox *AOwner, const QString &ANullCaption);
    ~TClientGroupSelectorCombo() override;

    QComboBox *Combo() const { return FCombo; }
    qint64 ClientGroupId() const { return FClientGroupId; }
    void SetClientGroupId(qint64 Value);
    TbuRecord SelRecord() const;
    void SetSelRecord(TbuRecord Value);
    QString NullCaption() const { return FNullCaption; }
    void SetNullCaption(const QString &V);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool Required() const { return FRequired; }
    void SetRequired(bool V) { FRequired = V; }
    std::function<void(TClientGroupSelectorCombo *Sender)> OnChange;

    // Widths in inches; the widest group name decides between them.
    void AdjustComboboxWidth(double MaxWidth, double MinWidth);

    void ShowPopup();
    // The pop-up and its frame once shown (tests, pictures).
    QFrame *Popup() const { return FPopup; }
    TframeClientGroups *Frame() const { return FClientGroupsFrame; }
    QPushButton *NullRow() const { return FNullRow; }
    bool PopupVisible() const;
    // Closes the pop-up; Confirmed takes the frame's current group (none from the no-group row).
    void ClosePopup(bool Confirmed, bool NoGroup = false);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void TextStep();
    void ChangeStep();
    int RowsHeight() const;

    QPointer<QComboBox> FCombo;
    qint64 FClientGroupId = 0;
    QString FNullCaption;
    bool FRequired = false;
    bool FReadOnly = false;
    bool FClosing = false;
    // Children of the combo box: gone with it, whichever goes first.
    QPointer<QFrame> FPopup;
    // The popup as the filter sees it: its events while it is being destroyed are told apart
    // without casting a half-destroyed widget to QFrame.
    QPointer<QObject> FPopupObject;
    QPointer<TframeClientGroups> FClientGroupsFrame;
    QPointer<QPushButton> FNullRow;
};

class TClientGroupWrapper : public TDataWrapper
{
public:
    TClientGroupWrapper(TWrapperList *AList, const QString &AField, QComboBox *AControl, QLabel *AFieldCaptionLabel,
                        const QString &ANullCaption);
    TClientGroupWrapper(TWrapperList *AList, TbuField *AField, QComboBox *AControl, QLabel *AFieldCaptionLabel,
                        const QString &ANullCaption);
    ~TClientGroupWrapper() override;

    QComboBox *Control() const;
    TClientGroupSelectorCombo *Selector() const { return FprClientGroup; }
    TbuField *IdField() const { return FIdField; }
    bool IsReadOnly() const override;
    void SetIsReadOnly(bool Value) override;
    void SetIsRequired(bool Value) override;
    void LoadValue(TbuRecord ARecord) override;
    void SaveValue(TbuRecord ARecord) override;
    bool IsNull() override;

private:
    QPointer<TClientGroupSelectorCombo> FprClientGroup;
    TbuField *FIdField = nullptr;
};
