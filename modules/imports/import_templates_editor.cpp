// The templates of the imports with lines of their own (see the header).
#include "imports/import_templates_editor.h"

#include "imports/data/import_data.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/application.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include <algorithm>

namespace {

// The engine's own keys, which it writes itself.
bool IsEngineKey(const QString &AKey)
{
    static const QStringList keys{
        QStringLiteral("file_format"),    QStringLiteral("charset"),         QStringLiteral("field_separator"),
        QStringLiteral("header_in_line"), QStringLiteral("skip_first_lines"), QStringLiteral("skip_count"),
        QStringLiteral("skip_last_lines"), QStringLiteral("skip_count2"),    QStringLiteral("skip_comments"),
        QStringLiteral("comment_chars"),  QStringLiteral("sheet_set"),       QStringLiteral("sheet_val"),
        // The numbered keys of older templates, which it reads and writes anew.
        QStringLiteral("format"), QStringLiteral("separator"), QStringLiteral("header"), QStringLiteral("skip_first"),
        QStringLiteral("skip_last"), QStringLiteral("comments"), QStringLiteral("sheet")};
    return keys.contains(AKey.toLower());
}

QList<TImportTargetField> Fields(const QList<TImportColumn> &AColumns, QStringList &ACaptions, QStringList &AHints)
{
    for (const auto &c : AColumns) {
        ACaptions << c.Caption;
        AHints << c.Hint;
    }
    return ColumnFields(AColumns);
}

} // namespace

TfrmImportTemplates::TfrmImportTemplates(QWidget *AParent, const TImportTemplateTarget &ATarget)
    : TfrmImportData(AParent), FFirstTemplate(ATarget.Template), FDialogOptions(ATarget.OwnOptions)
{
    setObjectName(QStringLiteral("frmImportTemplates"));
    setWindowTitle(QStringLiteral("Шаблоны импорта"));
    QStringList captions, hints;
    const QList<TImportTargetField> fields = Fields(ATarget.Columns, captions, hints);
    SetImportTarget(ATarget.TableName, fields, captions, hints);
    SetRequiredImportFields(ATarget.RequiredFields);
    // A template stored here serves a later import of lines, which makes its own file record.
    SetFileLineNoField(QString());
    if (!ATarget.FileName.isEmpty())
        SetFileName(ATarget.FileName);
    PageControl->setTabToolTip(1, QStringLiteral("Соответствие полей шаблона импорта"));
    if (btnOk)
        btnOk->setText(QStringLiteral("Сохранить шаблон"));
}

QString TfrmImportTemplates::FirstTemplate() const
{
    return FFirstTemplate;
}

void TfrmImportTemplates::ApplyTemplateOption(const QString &AKey, const QString &AValue)
{
    // The format is every template's first pair: a new template's own keys start there.
    if (AKey.compare(QLatin1String("file_format"), Qt::CaseInsensitive) == 0
        || AKey.compare(QLatin1String("format"), Qt::CaseInsensitive) == 0)
        FReadOptions.clear();
    if (!IsEngineKey(AKey))
        FReadOptions << qMakePair(AKey, AValue);
    TfrmImportData::ApplyTemplateOption(AKey, AValue);
}

void TfrmImportTemplates::WriteTemplateOptions(QList<QPair<QString, QString>> &AOptions)
{
    TfrmImportData::WriteTemplateOptions(AOptions);
    const auto given = [this](const QString &AKey) {
        return std::any_of(FDialogOptions.cbegin(), FDialogOptions.cend(),
                           [&](const auto &o) { return o.first.compare(AKey, Qt::CaseInsensitive) == 0; });
    };
    for (const auto &o : FReadOptions)
        if (!given(o.first))
            AOptions << o;
    AOptions << FDialogOptions;
}

void TfrmImportTemplates::done(int AResult)
{
    if (AResult != QDialog::Accepted) {
        QDialog::done(AResult);
        return;
    }
    // The last used template is the import's own record of its last run: a layout set up here
    // goes under a name of its own.
    if (cmbTemplate->currentIndex() < 0 || Template() == LastUsedTemplateName())
        SaveTemplateClick();
    else
        SaveTemplate(Template());
    if (cmbTemplate->currentIndex() < 0 || Template() == LastUsedTemplateName())
        return;
    QDialog::done(AResult);
}

TImportTemplatesEditor &ImportTemplatesEditor()
{
    static TImportTemplatesEditor editor = [](QWidget *AParent, const TImportTemplateTarget &ATarget, QString &ATemplate) {
        TfrmImportTemplates d(AParent, ATarget);
        if (d.exec() != QDialog::Accepted)
            return false;
        ATemplate = d.Template();
        return true;
    };
    return editor;
}

QHBoxLayout *NewTemplateRow(QComboBox *ABox, QPushButton *&AButton, QWidget *AParent)
{
    auto *row = new QHBoxLayout;
    AButton = new QPushButton(QStringLiteral("Шаблоны..."), AParent);
    AButton->setObjectName(QStringLiteral("btnTemplates"));
    AButton->setToolTip(QStringLiteral("Шаблоны импорта: формат файла и соответствие его полей полям строк"));
    row->addWidget(ABox, 1);
    row->addWidget(AButton);
    return row;
}

void FillTemplateBox(QComboBox *ABox, QList<TImportTemplate> &ATemplates, const QString &ATableName,
                     const QString &APreferred)
{
    ATemplates = ImportTemplates(CurrentDBConnection(), ATableName);
    const QSignalBlocker block(ABox);
    ABox->clear();
    for (const auto &t : ATemplates)
        ABox->addItem(t.Name);
    int k = APreferred.isEmpty() ? -1 : ABox->findText(APreferred);
    if (k < 0)
        k = ABox->findText(TfrmImportData::LastUsedTemplateName());
    ABox->setCurrentIndex(k >= 0 ? k : (ATemplates.isEmpty() ? -1 : 0));
}

QStringList AskedTemplateFields(const TImportTemplate &ATemplate)
{
    QStringList out;
    for (TImportMapping m : ATemplate.Fields) {
        NormalizeImportMapping(m);
        if (m.Checked && m.FileField.isEmpty() && m.Position <= 0)
            out << m.FieldName;
    }
    return out;
}

TTemplateValuesAsker &TemplateValuesAsker()
{
    static TTemplateValuesAsker asker = AskImportValues;
    return asker;
}

QList<QVariantMap> ReadFileByTemplate(QWidget *AParent, const QString &AFileName, const TImportTemplate &ATemplate,
                                      const QList<TImportColumn> &AColumns, QVariantMap &AAsked)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Файл не открывается: %1").arg(AFileName));
    TbuDBConnection *db = CurrentDBConnection();
    QList<QVariantMap> records =
        ReadByTemplate(file.readAll(), ATemplate, ColumnFields(AColumns), QStringLiteral("file_line_no"),
                       [db](const QString &AExpression, const QStringList &AValues, TImportFieldType) {
                           return TImportData::ComputeValues(db, AExpression, AValues);
                       })
            .Records;
    const QStringList asked = AskedTemplateFields(ATemplate);
    if (records.isEmpty() || asked.isEmpty() || !TemplateValuesAsker()(AParent, AColumns, asked, AAsked))
        return records;
    QVariantMap values;
    for (const QString &name : asked) {
        const auto c = std::find_if(AColumns.cbegin(), AColumns.cend(), [&](const auto &x) { return x.Field.Name == name; });
        if (c == AColumns.cend())
            continue;
        const QVariant v = ConvertImportValue(AAsked.value(name).toString(), QString(), c->Field.Type, c->Field.MaxSize);
        if (v.isValid())
            values.insert(name, v);
    }
    for (QVariantMap &r : records)
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            r.insert(it.key(), it.value());
    return records;
}

void ConnectTemplatesButton(QPushButton *AButton, QComboBox *ABox, QList<TImportTemplate> *ATemplates,
                            std::function<TImportTemplateTarget()> ATarget, std::function<void()> AChanged)
{
    QObject::connect(ABox, &QComboBox::currentIndexChanged, AButton, [AChanged] { GuardedCall(AChanged); });
    QObject::connect(AButton, &QPushButton::clicked, AButton, [=] {
        GuardedCall([&] {
            TImportTemplateTarget target = ATarget();
            target.Template = ABox->currentText();
            QString name;
            if (!ImportTemplatesEditor()(AButton->window(), target, name))
                return;
            FillTemplateBox(ABox, *ATemplates, target.TableName, name);
            AChanged();
        });
    });
}
