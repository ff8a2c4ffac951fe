#pragma once
// The filters of custom parameters: for each filter row (an entity table, its field pointing
// into a reference table, the table of its parameter values) and each reference value, the
// parameter types that entities with that value offer. The stored state is shown read-only; in
// the edit mode the ticks change and are saved together.

#include "data/param_catalogue.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TbuDBConnection;

enum TParamsVSTStatus { pmView, pmEdit };

// The record editor of one filter row; OK writes it (the server checks the names).
class TfrmCustomParamTable : public QDialog
{
    Q_OBJECT
public:
    TfrmCustomParamTable(TbuDBConnection *ADB, const TCustomParamTable &ARow, QWidget *Parent = nullptr);
    TCustomParamTable Result() const { return FRow; }

    QLineEdit *edDataTable = nullptr, *edDataTableName = nullptr, *edDtKeyField = nullptr, *edParamTable = nullptr,
              *edFilteringTable = nullptr, *edFtKeyField = nullptr, *edFtDataField = nullptr;

    // OK writes the record; a refusal is shown and the card stays open.
    void done(int AResult) override;

private:
    TbuDBConnection *FDB;
    TCustomParamTable FRow;
};

class TframeEditCustomParamFilter : public QDialog
{
    Q_OBJECT
public:
    explicit TframeEditCustomParamFilter(TbuDBConnection *ADB, QWidget *Parent = nullptr);
    ~TframeEditCustomParamFilter() override;

    void RefreshTables(qint64 AFocusId = 0);
    bool GoToTable(qint64 AId);
    const TCustomParamTable *CurrentTable() const;
    // Selects the reference value by its caption.
    bool GoToValue(const QString &ACaption);
    // The key of the selected reference value; empty for none and for "no value".
    QString CurrentFilterValue() const;
    void BuildParamsTree(TParamsVSTStatus AMode);
    TParamsVSTStatus Mode() const { return FMode; }
    // The parameter node of a code, the category node of a name.
    QTreeWidgetItem *ParamNode(const QString &ACode) const;
    QTreeWidgetItem *CategoryNode(const QString &AName) const;
    // Writes the ticks of the tree, then shows the stored state; returns the rows written.
    int SaveFilter();
    void DeleteTable();

    QTreeWidget *vstTables = nullptr, *vstParams = nullptr;
    QAction *acNewTable = nullptr, *acEditTable = nullptr, *acDelTable = nullptr, *acEditFilter = nullptr,
            *acSaveFilter = nullptr, *acCancelFilter = nullptr;
    QComboBox *cbFilterList = nullptr, *cbSortType = nullptr;
    QLabel *lblSortType = nullptr, *lblHint = nullptr;
    QCheckBox *chbShowFiltered = nullptr;

private:
    void FillValues();
    void EditTable(bool AInsert);
    void ParamChecked(QTreeWidgetItem *AItem);
    void UpdateActions();
    void ShowHint();
    bool SortByCode() const;

    TbuDBConnection *FDB;
    QList<TCustomParamTable> FTables;
    QList<TFilterValue> FValues;
    TParamsVSTStatus FMode = pmView;
    bool FBuilding = false, FSortOffered = false;
};
