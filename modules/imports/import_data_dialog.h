#pragma once
// The generic import dialog: a file of one of six layouts read with its code page, header and
// skipped lines; its columns mapped onto the fields of a target table; a preview; the settings
// kept as named templates; and the import of every accepted row into new records, written to
// the target table in one statement. An import of its own derives from it, sets the target in
// its constructor and overrides the hooks it needs (its own template options, its own
// conversion, its own writing of the records).

#include "imports/data/code_imports.h"
#include "imports/data/import_files.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class TbuDBConnection;
class TbuDataContainer;

// Asks the values of the fields that no file value feeds, one line each under the field's
// caption (AValues comes with the proposals and gets the texts given); false: refused.
bool AskImportValues(QWidget *AParent, const QList<TImportColumn> &AColumns, const QStringList &AFields,
                     QVariantMap &AValues);

class TfrmImportData : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImportData(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);

    static QString LastUsedTemplateName();

    // The target: its table (templates are kept per table) and its fields in mapping order.
    // Every field is offered unless SetImportFields narrows the offer.
    void SetImportTarget(const QString &ATableName, const QList<TImportTargetField> &AFields,
                         const QStringList &ACaptions = {}, const QStringList &AHints = {});
    QString TableName() const { return FTableName; }
    // A container as the target: its refname (else its name) is the table, its fields the
    // target fields, and its metadata's import settings the offered fields (ReadImportFields).
    void SetImportContainer(TbuDataContainer *AContainer);
    TbuDataContainer *ImportContainer() const { return FContainer; }
    void SetImportFields(const QStringList &AFields);
    QStringList ImportFields() const;
    void SetFileLineNoField(const QString &AField) { FFileLineNoField = AField; }
    QString FileLineNoField() const { return FFileLineNoField; }
    // ";"-separated target fields that must get a value from the file or from the user.
    void SetRequiredImportFields(const QString &AFields);
    QString RequiredImportFields() const { return FRequiredImportFields; }

    void SetFileName(const QString &AFileName);
    QString FileName() const { return FFileName; }
    TFileFormat FileFormat() const;
    TFileCharset FileCharset() const;
    QChar FieldSeparator() const;
    TImportReadOptions ReadOptions() const;
    // The file's field names (read again when a setting made them stale).
    QStringList FileFields();

    // Selects the template of that name; when there is none, the current settings and mapping
    // are stored under it. Selecting does not apply it: ApplySelectedTemplate does.
    void SetTemplate(const QString &AName);
    QString Template() const;
    void ApplySelectedTemplate();
    void SaveTemplate(const QString &AName);
    void DeleteSelectedTemplate();
    // "Сохранить...": the name asked; a name taken asks whether to replace that template.
    void SaveTemplateClick();

    bool TrimStringsOnImport = false;

    // Called with the records of a run before they are written or shown; Handled ends there.
    std::function<void(QList<QVariantMap> &ARecords, bool AIsPreview, bool &AHandled)> OnImport;
    // Called once per run after the file was read and before any row is imported.
    std::function<void(bool AIsPreview, bool &AHandled)> OnImportBefore;

    // One run over the file: true when it completed (its records written, or shown in the
    // preview). Messages of a failed run are shown to the user.
    bool RunImport(bool AIsPreview);
    const QList<QVariantMap> &PreviewRecords() const { return FPreviewRecords; }
    qint64 ImportedCount() const { return FImported; }

    void done(int AResult) override;

    QLineEdit *edFileName = nullptr;
    QPushButton *btnSelectFile = nullptr, *btnSaveTemplate = nullptr, *btnDeleteTemplate = nullptr, *btnOk = nullptr;
    QTabWidget *PageControl = nullptr;
    QComboBox *cmbFileFormat = nullptr, *cmbCharset = nullptr, *cmdSeparator = nullptr, *cmbHeader = nullptr,
              *cmbCommentChars = nullptr, *cmbTemplate = nullptr;
    QSpinBox *edHeaderInLine = nullptr, *edSkipCount = nullptr, *edSkipCount2 = nullptr, *edSheet = nullptr;
    QCheckBox *chkSkipFirstLines = nullptr, *chkSkipLastLines = nullptr, *chkSkipComments = nullptr, *chkSheet = nullptr;
    QTableWidget *frameFields = nullptr, *framePreview = nullptr;
    QLabel *lblInfo = nullptr;

    // Mapping grid columns: the target field, whether it is imported, the file's field name, the
    // field number or character position, the width in characters, the format.
    enum { colField, colImport, colFileField, colPosition, colWidth, colFormat };

    // Moves a mapping row dropped above, on or below another row (rows are dragged by their
    // field caption); the order is kept with the template. False when nothing moved.
    enum class TDropPosition { Above, On, Below };
    bool MoveMappingRow(int ARow, int ATarget, TDropPosition APosition);
    // The target fields in the order of the mapping rows.
    QStringList MappingOrder() const;

protected:
    void showEvent(QShowEvent *AEvent) override;

    // Hooks of an import of its own; the engine's versions are below each.
    // The offered fields and the line-number field of the target container, from the "import"
    // element of its metadata; nothing is offered without one.
    virtual void ReadImportFields();
    // Accept is true when the template's table is TemplateTableName().
    virtual void AcceptTemplate(const TImportTemplate &ATemplate, bool &AAccept);
    // Sets the control of one of the engine's keys; other keys are ignored.
    virtual void ApplyTemplateOption(const QString &AKey, const QString &AValue);
    // Appends the engine's pairs.
    virtual void WriteTemplateOptions(QList<QPair<QString, QString>> &AOptions);
    virtual QString TemplateTableName() const;
    // True: the import was done by the descendant, the standard run is skipped.
    virtual bool CustomImport();
    // A conversion of some fields of its own; true when it handled the field.
    virtual bool SetFieldValue(const TImportTargetField &AField, const QString &AText, QVariant &AValue);
    // Writes (or shows) the records of a completed run; raises on failure.
    virtual void DoImport(QList<QVariantMap> &ARecords, bool AIsPreview);
    // The rows of the run that could not be read; a descendant that keeps them (or says so in
    // its own message) marks them reported, else the run tells the user after DoImport.
    const QList<TImportRefusedRow> &RefusedRows() const { return FRefused; }
    // One line per refused row: its file line and why ("Строка 3: поле ... не является датой").
    QString RefusedRowsText() const;
    void SetRefusedReported() { FRefusedReported = true; }
    QString RefusedRowReason(const TImportRefusedRow &ARow) const;
    // True: DoImport is called also when every row was refused (the descendant keeps them).
    virtual bool KeepsRefusedRows() const { return false; }
    // Fires OnImport; true when its handler took the records (nothing more is done with them).
    bool ImportHandled(QList<QVariantMap> &ARecords, bool AIsPreview);
    virtual void DoImportBefore(bool AIsPreview, bool &AHandled);
    // The template chosen when the dialog is first shown; the last used one (made from the
    // current settings when missing) unless a descendant names another, which is not made.
    virtual QString FirstTemplate() const;
    // Asks the name a template is saved under (AName holds the proposal); false: not given.
    virtual bool AskTemplateName(QString &AName);
    // Asks the values of the checked fields that have no source in the file (AValues comes with
    // the proposals of older templates' defaults); false: refused.
    virtual bool QueryRequiredValues(const QStringList &AFields, QVariantMap &AValues);

    TbuDBConnection *FDB;

private:
    void BuildMapping();
    // Fills a mapping row's cells from a template row (none: empty).
    void SetMappingRow(int ARow, const TImportMapping *AMapping);
    // Puts the rows of the named fields first, in that order; the others follow as they stand.
    void SortMappingRows(const QStringList &AOrder);
    QWidget *CreateFileFieldEditor(QWidget *AParent);
    void FileFieldCommitted();
    bool IsRequiredRow(int ARow) const;
    // Required fields in bold; a file field the file lacks in red, an asked value in green.
    void UpdateMappingMarks();
    void RefreshTemplates();
    void FormatChanged();
    void UpdateCaptions();
    void MarkStale(bool ARows);
    bool LoadFileRows();
    void RefreshPreview();
    void ShowFileInfo();
    QList<TImportMapping> Mapping() const;

    QString FTableName, FFileName, FFileLineNoField, FRequiredImportFields;
    QList<TImportTargetField> FFields;
    QStringList FCaptions, FHints, FImportFields;
    QList<TImportTemplate> FTemplates;
    TImportTable FTable;
    TbuDataContainer *FContainer = nullptr;
    bool FNeedRefreshRows = true, FNeedRefreshFields = true, FShown = false;
    QList<QVariantMap> FPreviewRecords;
    qint64 FImported = 0;
    QList<TImportRefusedRow> FRefused;
    bool FRefusedReported = false;
};
