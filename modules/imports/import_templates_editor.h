#pragma once
// The templates of the file imports that keep lines of their own (destination codes and tariffs,
// operators' price files, LCR and AOT files): the engine's window over the lines' table, where
// the file's layout is set, its columns mapped onto the lines' fields and the result previewed;
// OK stores the settings and the mapping under the chosen template, in the database, for every
// user of that import. The import dialogs then read their files by the template they choose.

#include "imports/import_data_dialog.h"

#include <QList>
#include <QString>

class QComboBox;
class QHBoxLayout;
class QPushButton;

// What an import dialog hands its templates window.
struct TImportTemplateTarget
{
    QString TableName;
    QList<TImportColumn> Columns;
    // ";"-separated fields every template imports.
    QString RequiredFields;
    // The dialog's own settings (currency, operator, kind...), stored with the template.
    QList<QPair<QString, QString>> OwnOptions;
    QString FileName;
    // The template shown first (empty or unknown: the last used one).
    QString Template;
};

class TfrmImportTemplates : public TfrmImportData
{
    Q_OBJECT
public:
    TfrmImportTemplates(QWidget *AParent, const TImportTemplateTarget &ATarget);

    // OK: the template stored (a name asked when none is chosen); the dialog imports nothing.
    void done(int AResult) override;

protected:
    // The dialog's template, else the last used one when there is one, else the first; none is
    // made by opening the window.
    QString FirstTemplate() const override;
    // Keys of the import's own that the dialog did not give stay with the template as they were
    // read; the dialog's own settings are written after the engine's.
    void ApplyTemplateOption(const QString &AKey, const QString &AValue) override;
    void WriteTemplateOptions(QList<QPair<QString, QString>> &AOptions) override;

private:
    QString FFirstTemplate;
    QList<QPair<QString, QString>> FReadOptions, FDialogOptions;
};

// Opens the templates of a lines' table; true when one was stored (ATemplate: its name).
// Tests replace the window.
using TImportTemplatesEditor = std::function<bool(QWidget *AParent, const TImportTemplateTarget &ATarget,
                                                  QString &ATemplate)>;
TImportTemplatesEditor &ImportTemplatesEditor();

// The template box of an import dialog with its "Шаблоны..." button (btnTemplates) in one row.
QHBoxLayout *NewTemplateRow(QComboBox *ABox, QPushButton *&AButton, QWidget *AParent);
// Fills the box with the table's templates and selects APreferred, else the last used one, else
// the first; ATemplates gets them in the box's order.
void FillTemplateBox(QComboBox *ABox, QList<TImportTemplate> &ATemplates, const QString &ATableName,
                     const QString &APreferred = QString());
// The checked fields of a template that neither a file field nor a position feeds.
QStringList AskedTemplateFields(const TImportTemplate &ATemplate);
// Asks their values once (AValues comes with the last answers); false: refused. Tests replace it.
using TTemplateValuesAsker = std::function<bool(QWidget *AParent, const QList<TImportColumn> &AColumns,
                                                const QStringList &AFields, QVariantMap &AValues)>;
TTemplateValuesAsker &TemplateValuesAsker();
// The records of a file read by a template, its "SQL:" formats computed in the database; the
// values of the fields the file does not feed are asked and go into every record (refused: they
// stay empty). AAsked keeps the answers as texts for the next time.
QList<QVariantMap> ReadFileByTemplate(QWidget *AParent, const QString &AFileName, const TImportTemplate &ATemplate,
                                      const QList<TImportColumn> &AColumns, QVariantMap &AAsked);
// The template box and its "Шаблоны...": AChanged runs when a template is chosen in the box (the
// dialog applies it and reads its file again); the button opens the editor over what ATarget
// gives (the box's template shown first), and a template stored there is listed and chosen.
void ConnectTemplatesButton(QPushButton *AButton, QComboBox *ABox, QList<TImportTemplate> *ATemplates,
                            std::function<TImportTemplateTarget()> ATarget, std::function<void()> AChanged);
