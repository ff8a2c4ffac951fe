#pragma once
// The dialog in which one classifier element is created or edited: name, code, position, remark,
// parent, single-choice and required flags, the entity kinds it applies to, its induction paths,
// its custom parameters and the elements it is incompatible with. The caller starts a user insert
// or edit on the classifier container and shows the dialog; the dialog posts (OK) or cancels it.

#include "ui/data_form_dialog.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QDoubleSpinBox;
class TbuDataContainer;
class TbuRecordSet;
class TClassifierLinksEditor;
class TEntityParamsEditor;
class TWrapperList;

class TfrmClassifier : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    // AContainer: the classifier container under a user insert or edit.
    explicit TfrmClassifier(QWidget *AOwner, TbuDataContainer *AContainer);
    ~TfrmClassifier() override;

    // ---- design
    QLineEdit *edName = nullptr, *edCode = nullptr;
    QLabel *lblName = nullptr, *lblCode = nullptr, *lblPosition = nullptr, *lblRemark = nullptr;
    QLabel *lblChangeParent = nullptr, *lblRootParent = nullptr;
    QListWidget *lbParents = nullptr;
    QDoubleSpinBox *edPosition = nullptr;
    QCheckBox *chkDisjoint = nullptr, *chkRequired = nullptr;
    QLabel *pnlBindingEdit = nullptr, *pnlInductionEdit = nullptr;
    QWidget *pnlInduction = nullptr;
    QPlainTextEdit *edRemark = nullptr;
    QWidget *tsEntityParams = nullptr, *tsIncomp = nullptr;

    TbuRecord Record() const { return FRecord; }
    // The link shortcuts of the kinds the element applies to.
    QStringList SelectedBinding() const;
    // Stores the exclusions of the accessible kinds not in ASelected and refreshes the display.
    void SetBinding(const QStringList &ASelected);
    void SetInduction(const std::vector<qint64> &APathIds);
    const std::vector<qint64> &Induction() const { return FInduction; }
    void RefreshParents();
    void RefreshBinding();
    void RefreshInduction();
    void lblRootParentClick();
    // Picks the parent: the chosen id, or nothing on Cancel (the parent picker by default).
    std::function<bool(TfrmClassifier *Sender, QVariant &ParentId)> AskParent;
    void lblChangeParentClick();
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }
    TClassifierLinksEditor *Incompatibility() const { return FIncompatibility.get(); }

protected:
    void DoClose(TCloseAction &Action) override;

private:
    void SaveData();
    void SaveInduction(qint64 AId);

    TbuDataContainer *FContainer;
    TbuRecord FRecord = nullptr;
    std::unique_ptr<TWrapperList> FWrappers;
    std::unique_ptr<TbuRecordSet> FAccessibleClassifiers;
    std::vector<qint64> FInduction, FInductionLoaded;
    TEntityParamsEditor *FEntityParams = nullptr;
    std::unique_ptr<TClassifierLinksEditor> FIncompatibility;
};
