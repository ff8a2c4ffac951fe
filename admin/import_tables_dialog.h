#pragma once
// "Импорт таблиц": the shared import dialog over the import tables ("tmp_mgr_..."). The
// destination is chosen in a list, by the file's name or by a template; every column is mapped
// to the file column of its name ("import_" columns to the name without it). The rows are
// loaded, the table created and emptied first when asked, in one transaction.

#include "server_pages.h"

#include "imports/import_data_dialog.h"

#include <functional>

class QWidget;

class TfrmImportTables : public TfrmImportData
{
    Q_OBJECT
public:
    TfrmImportTables(TbuDBConnection *ADB, const QList<TImportTableDef> &ATables, QWidget *Parent = nullptr);

    // The text of the chosen destination; a text of no item chooses none.
    QString TmpMgrNameTable() const;
    void SetTmpMgrNameTable(const QString &AText);
    // The chosen table's name ("" none).
    QString Destination() const;
    // Reads the file and chooses the destination its name gives.
    void LoadFile(const QString &AFileName);
    qint64 Imported() const { return FImportedRows; }
    void done(int AResult) override;

    // The question before emptying the table: IDYES, IDNO or IDCANCEL.
    std::function<int(const QString &)> OnAskDelete;

    QWidget *pnlTmpMgrNameTables = nullptr, *pnlConfirm = nullptr;
    QLabel *lblTmpMgrNameTable = nullptr;
    QComboBox *cmbTmpMgrNameTables = nullptr;
    QCheckBox *chkDeleteBeforeImport = nullptr, *chkCreateTable = nullptr;

protected:
    void ApplyTemplateOption(const QString &AKey, const QString &AValue) override;
    void WriteTemplateOptions(QList<QPair<QString, QString>> &AOptions) override;
    QString TemplateTableName() const override;
    void DoImportBefore(bool AIsPreview, bool &AHandled) override;
    void DoImport(QList<QVariantMap> &ARecords, bool AIsPreview) override;

private:
    void cmbTmpMgrNameTablesChange();
    const TImportTableDef *Chosen() const;

    QList<TImportTableDef> FTables;
    bool FCreateFirst = false, FDeleteFirst = false;
    qint64 FImportedRows = 0;
};
