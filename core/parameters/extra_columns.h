#pragma once
// Extra columns of an entity list: the value of a chosen custom parameter or the elements of a
// chosen classifier group, computed by the database. Each column is a field of the list's
// container whose reference name is an SQL expression, so the list's select returns it with the
// row. A list frame owns one TChildFieldsHelper:
//   - in Init: FHelper = AutoFree(std::make_unique<TChildFieldsHelper>(this, Container(), acAddColumns));
//   - at the start of loading its data, before the first select: FHelper->LoadState(SectionName());
//   - when saving its state: FHelper->SaveState(SectionName());
//   - after a reconnect: FHelper->AfterReconnect().
// The action opens the choice dialog; OnRefresh replaces the frame's own refresh after a change.

#include "ui/data_form_dialog.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QAction;
class QObject;
class TbuDataContainer;
class TbuField;
class TswDataFrameWrapper;

// A chosen column as an item of a select that a list builds itself: the expression names the
// parameter code or classifier group as a bind variable, never as text in the statement.
struct TChildFieldSelectItem
{
    TbuField *Field = nullptr; // the column's field (caption, hint, alignment)
    QString Expression;        // e.g. "bvx_fmt.wire_param(cw.wire_id, cast(:xc0 as varchar))"
    QList<QPair<QString, QVariant>> Binds; // bind names (without ':') and values, in order
};

class TChildFieldsHelper
{
public:
    TChildFieldsHelper(QObject *AOwner, TbuDataContainer *AEntityContainer, QAction *AAction = nullptr);
    ~TChildFieldsHelper();
    TChildFieldsHelper(const TChildFieldsHelper &) = delete;
    TChildFieldsHelper &operator=(const TChildFieldsHelper &) = delete;

    void LoadState(const QString &SectionName);
    void SaveState(const QString &SectionName);
    void AfterReconnect();
    // The choice dialog; true when the choice changed.
    bool ShowChoices(bool AutoRefresh);
    // Adds every parameter column of one parameter category; true when the choice changed.
    bool ForceSelectChoices(const QString &AParamCategoryCode);
    bool IsChildField(TbuField *AField) const;
    // Applies the two comma-separated lists of column names; true when they changed.
    bool ApplyChoices(const QString &ACustomParams, const QString &AClassifiers, bool ARefresh, bool AForce);

    QString SelectedCustomParams() const { return FSelectedCustomParams; }
    QString SelectedClassifiers() const { return FSelectedClassifiers; }
    TbuDataContainer *CustomParamsChoices();
    TbuDataContainer *ClassifiersChoices();
    // Called instead of the owner's refresh after a change.
    std::function<void(TChildFieldsHelper *Sender)> OnRefresh;
    // The chosen columns that are fields of the container, parameters first, as items of the
    // list's own select: AKeyExpression stands for the entity's key there, the bind names begin
    // with ABindPrefix.
    QList<TChildFieldSelectItem> SelectItems(const QString &AKeyExpression,
                                             const QString &ABindPrefix = QStringLiteral("xc")) const;
    // The same for an entity whose columns hang on several keys (a document's client, contract
    // and service group): AKeyExpression gives the expression of each key name; a choice whose
    // key it leaves empty is left out.
    QList<TChildFieldSelectItem> SelectItems(const std::function<QString(const QString &AKeyName)> &AKeyExpression,
                                             const QString &ABindPrefix = QStringLiteral("xc")) const;
    // The list's row count when its rows are not the container's (ShowChoices refreshes a list
    // with rows only).
    std::function<int()> RowCount;
    // The dialog step of ShowChoices (the modal dialog by default): false on Cancel.
    std::function<bool(TChildFieldsHelper *Sender, QString &CustomParams, QString &Classifiers)> AskChoices;

private:
    void ValidateChoices();
    void CreateCustomParamsFields();
    void CreateClassifiersFields();
    void DeleteChildFields(const QString &AList);
    // The joins of the list's select that read the chosen parameter columns.
    void UpdateSelectJoins();

    QObject *FOwner;
    TbuDataContainer *FEntityContainer;
    QString FSelectedCustomParams, FSelectedClassifiers;
    std::unique_ptr<TbuDataContainer> FtbCustomParamsChoices, FtbClassifiersChoices;
};

// One page of the choice dialog: a check list of the choices.
class TChildFieldsChoiceEditor
{
public:
    TChildFieldsChoiceEditor(QObject *AOwner, QWidget *AParent, TbuDataContainer *AContainer, bool AClassifiers);
    ~TChildFieldsChoiceEditor();
    // True when the list shows at least one top-level row.
    bool Init(const QString &ParamsToSelect);
    void Save(QString &SelectedParams);
    TswDataFrameWrapper *Frame() const { return FFrame.get(); }

private:
    TbuDataContainer *FContainer;
    bool FClassifiers;
    std::unique_ptr<TswDataFrameWrapper> FFrame;
};

class TfrmChoiceChildFields : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    explicit TfrmChoiceChildFields(QWidget *AOwner = nullptr);
    ~TfrmChoiceChildFields() override;

    QWidget *tsCustomParams = nullptr, *tsClassifiers = nullptr;
    void InitCP(TbuDataContainer *ACP, const QString &Selected);
    void InitClf(TbuDataContainer *AClf, const QString &Selected);
    QString SaveCP() const;
    QString SaveClf() const;
    TChildFieldsChoiceEditor *CustomParams() const { return FCustomParams.get(); }
    TChildFieldsChoiceEditor *Classifiers() const { return FClassifiers.get(); }

private:
    std::unique_ptr<TChildFieldsChoiceEditor> FCustomParams, FClassifiers;
};
