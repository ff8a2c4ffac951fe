// The import run of the generic import dialog: the hooks a descendant overrides, the values
// asked before the run, reading, converting and writing the rows, and the preview.
#include "imports/import_data_dialog.h"
#include "imports/import_data_dialog_p.h"

#include "imports/data/import_data.h"

#include "base/in_words.h"
#include "base/work_limits.h"
#include "ground/exceptions.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHash>
#include <QLineEdit>
#include <QTableWidget>

bool TfrmImportData::CustomImport()
{
    return false;
}

// Reached through the callback RunImport hands to MapImportRows. Declining every field leaves the
// conversion to the engine; an override returns true only for a field whose AValue it has settled
// itself.
bool TfrmImportData::SetFieldValue(const TImportTargetField &, const QString &, QVariant &)
{
    return false;
}

// RunImport calls this after the file was read and before any row is mapped. An override that does
// not call this version keeps OnImportBefore from firing. The test is needed because calling an
// empty std::function throws.
void TfrmImportData::DoImportBefore(bool AIsPreview, bool &AHandled)
{
    if (OnImportBefore)
        OnImportBefore(AIsPreview, AHandled);
}

// The handler gets the list itself, not a copy, so it may also alter the records and leave handled
// false; DoImport then stores the altered list.
bool TfrmImportData::ImportHandled(QList<QVariantMap> &ARecords, bool AIsPreview)
{
    bool handled = false;
    if (OnImport)
        OnImport(ARecords, AIsPreview, handled);
    return handled;
}

// OnImport has the first say, then a preview only keeps the records, and only a real import
// reaches the table. An exception from InsertRecords skips the messages below and ends up in the
// error handler of RunImport.
void TfrmImportData::DoImport(QList<QVariantMap> &ARecords, bool AIsPreview)
{
    if (ImportHandled(ARecords, AIsPreview))
        return;
    if (AIsPreview) {
        FPreviewRecords = ARecords;
        return;
    }
    // A local copy, so adding the line-number field for the insert does not add it to the fields
    // the dialog offers. RunImport leaves the line number in each record under that same name.
    QStringList fields = FImportFields;
    if (!FFileLineNoField.isEmpty() && !fields.contains(FFileLineNoField))
        fields << FFileLineNoField;
    FImported = TImportData::InsertRecords(FDB, FTableName, fields, ARecords);
    const QString done = FormatPlural(QStringLiteral("Импортировано %d %s"), ARecords.size(), QStringLiteral("записей"),
                                      QStringLiteral("запись"), QStringLiteral("записи"));
    if (FRefused.isEmpty()) {
        InformationDlg(this, done, {bvx_mbOK});
        return;
    }
    // Set so that RunImport, which checks the mark after DoImport returns, does not list the same
    // rows a second time.
    SetRefusedReported();
    WarningDlg(this, done + QStringLiteral("\n") + RefusedRowsText(), {bvx_mbOK});
}

QString TfrmImportData::RefusedRowsText() const
{
    if (FRefused.isEmpty())
        return QString();
    QStringList lines;
    lines << QStringLiteral("Строк файла не прочитано: %1").arg(FRefused.size());
    // The reason is substituted last, so a percent sign in text taken from the file is not treated
    // as a placeholder by a later arg call.
    for (const TImportRefusedRow &r : FRefused)
        lines << QStringLiteral("Строка %1: %2").arg(r.LineNo).arg(RefusedRowReason(r));
    return lines.join(u'\n');
}

QString TfrmImportData::RefusedRowReason(const TImportRefusedRow &ARow) const
{
    // The field name stands in when the captions list is shorter than the fields or holds an empty
    // caption for this one.
    QString caption = ARow.Field;
    for (int k = 0; k < FFields.size(); ++k)
        if (FFields[k].Name == ARow.Field && k < FCaptions.size() && !FCaptions[k].isEmpty())
            caption = FCaptions[k];
    // Every type other than the two date types is worded as a number: field "Sum" with the text
    // "abc" gives: поле "Sum": "abc" не является числом. The three texts go in through one arg
    // call, so a "%3" inside the file's text stays as it is.
    const bool date = ARow.Type == TImportFieldType::Date || ARow.Type == TImportFieldType::DateTime;
    return QStringLiteral("поле \"%1\": \"%2\" не является %3")
        .arg(caption, ARow.Text, date ? QStringLiteral("датой") : QStringLiteral("числом"));
}

bool AskImportValues(QWidget *AParent, const QList<TImportColumn> &AColumns, const QStringList &AFields,
                     QVariantMap &AValues)
{
    QDialog d(AParent);
    d.setObjectName(QStringLiteral("frmRequiredValues"));
    d.setWindowTitle(QStringLiteral("Запрос дополнительных параметров"));
    auto *form = new QFormLayout(&d);
    // Kept parallel to AFields: the answer for AFields[i] is read back from edits[i], so every
    // field must add exactly one editor.
    QList<QLineEdit *> edits;
    for (const QString &name : AFields) {
        auto *e = new QLineEdit(&d);
        e->setObjectName(name);
        e->setText(AValues.value(name).toString());
        // The caption is looked up by field name; a field missing from AColumns, or one without a
        // caption, is labelled with its own name.
        const auto c = std::find_if(AColumns.cbegin(), AColumns.cend(), [&](const auto &x) { return x.Field.Name == name; });
        form->addRow(c != AColumns.cend() && !c->Caption.isEmpty() ? c->Caption : name, e);
        edits << e;
    }
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    form->addRow(bb);
    QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // AValues is written only after OK, so a refusal leaves the caller's proposals untouched.
    // After OK every asked field has an entry, an empty one included.
    if (d.exec() != QDialog::Accepted)
        return false;
    for (int i = 0; i < AFields.size(); ++i)
        AValues.insert(AFields[i], edits[i]->text());
    return true;
}

bool TfrmImportData::QueryRequiredValues(const QStringList &AFields, QVariantMap &AValues)
{
    // Pairs each target field with the caption at the same index; fields beyond the end of the
    // captions list get an empty one, which AskImportValues replaces with the name.
    QList<TImportColumn> columns;
    for (int k = 0; k < FFields.size(); ++k)
        columns << TImportColumn{FFields[k], k < FCaptions.size() ? FCaptions[k] : QString(), QString()};
    return AskImportValues(this, columns, AFields, AValues);
}

// Asks the missing values first, then reads, maps, filters and stores the rows inside the progress
// window. False comes back for a missing file name, refused values, a failed read, an empty file,
// a handled DoImportBefore, a cancel or an error.
bool TfrmImportData::RunImport(bool AIsPreview)
{
    if (FFileName.isEmpty())
        return false;
    QList<TImportMapping> mapping = Mapping();
    // Checked fields with neither a file field nor a position are asked once per run, an older
    // template's default proposed; the default fills nothing else.
    QStringList asked;
    QVariantMap texts;
    for (auto &m : mapping) {
        // A field with Position 3 and no file field has a source and is not asked; one with
        // Position 0 and no file field is. The loop works on the copy Mapping() returned, so
        // clearing the defaults does not touch the grid.
        if (m.Checked && m.FileField.isEmpty() && m.Position <= 0) {
            asked << m.FieldName;
            if (!m.DefaultValue.isEmpty())
                texts.insert(m.FieldName, m.DefaultValue);
        }
        m.DefaultValue.clear();
    }
    QVariantMap askedValues;
    if (!asked.isEmpty()) {
        // Refusing stops a real import before the file is read. A preview goes on without the
        // asked values, so those columns just get nothing from here.
        if (!QueryRequiredValues(asked, texts)) {
            if (!AIsPreview) {
                QApplication::beep();
                return false;
            }
        } else {
            for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
                const auto f = std::find_if(FFields.cbegin(), FFields.cend(), [&](const auto &x) { return x.Name == it.key(); });
                if (f == FFields.cend())
                    continue;
                // Converted once for the whole run by the target field's type and size, with an
                // empty format because the text was typed and not read from the file. Only a valid
                // result is put into the records.
                const QVariant v = ConvertImportValue(it.value().toString(), QString(), f->Type, f->MaxSize);
                if (v.isValid())
                    askedValues.insert(it.key(), v);
            }
        }
    }
    // The file is read and its rows imported under the progress window, which can stop the run
    // before anything is written.
    bool completed = false;
    // The callbacks use the locals of this method by reference and completed is read right after
    // the call, so the work has to be finished when ExecuteWithProgress returns.
    ExecuteWithProgress(
        this, windowTitle(),
        [&](TfrmProgress *AForm, qint32 &AResult) {
            // Stands for every early return below; it becomes 0 only at the end of the run.
            AResult = -1;
            AForm->SetStatus(QStringLiteral("Подготовка импорта..."));
            if (!LoadFileRows())
                return;
            // A file without any line ends the run without a word; skipped lines leave a warning.
            if (FTable.Rows.isEmpty() && QFileInfo(FFileName).size() == 0)
                return;
            bool handled = false;
            DoImportBefore(AIsPreview, handled);
            if (handled)
                return;
            AForm->SetStatus(QStringLiteral("Импорт..."));
            AForm->SetMinPos(0);
            // The position is a row index from zero: 10 rows give a maximum of 9, and no rows give
            // 0 instead of -1.
            AForm->SetMaxPos(std::max(0, int(FTable.Rows.size()) - 1));
            QList<TImportTargetField> targets;
            for (const auto &f : FFields)
                if (FImportFields.contains(f.Name))
                    targets << f;
            // Each record carries its row's line, so that it can be told whether the file gave it
            // anything.
            const QString lineKey = FFileLineNoField.isEmpty() ? QStringLiteral("\x01line") : FFileLineNoField;
            // The start value is itself a real step, so anyStep is needed: without it a run
            // beginning with ImportRows would never show that step's text. Later the status
            // changes only with the step, while the cancel check is made on every call.
            TImportStep shown = TImportStep::ImportRows;
            bool anyStep = false;
            const TImportResult r = MapImportRows(
                FTable, mapping, targets, lineKey,
                [this](const QString &AExpression, const QStringList &AValues, TImportFieldType) {
                    return TImportData::ComputeValues(FDB, AExpression, AValues);
                },
                [this](const TImportTargetField &AField, const QString &AText, QVariant &AValue) {
                    return SetFieldValue(AField, AText, AValue);
                },
                TrimStringsOnImport,
                [&](TImportStep AStep, int ARow) {
                    if (!anyStep || AStep != shown) {
                        anyStep = true;
                        shown = AStep;
                        AForm->SetStatus(AStep == TImportStep::CollectValues   ? QStringLiteral("Создание списка форматированных значений...")
                                         : AStep == TImportStep::ComputeValues ? QStringLiteral("Обработка форматированных значений...")
                                                                               : QStringLiteral("Основная обработка строк..."));
                    }
                    AForm->CheckCanceled(ARow);
                });
            // Replaced on each run along with its mark, so that a report made in an earlier run
            // does not silence this one.
            FRefused = r.Refused;
            FRefusedReported = false;
            // Finds a record's source row by line number. The pointers lead into FTable.Rows, so
            // FTable must not be changed until the loop over the records is done.
            QHash<int, const TImportTable::TRow *> rows;
            for (const auto &row : FTable.Rows)
                rows.insert(row.LineNo, &row);
            QList<QVariantMap> records;
            for (QVariantMap rec : r.Records) {
                const TImportTable::TRow *row = rows.value(rec.value(lineKey).toInt());
                // A row of which the file set no value leaves nothing (defaults and asked values
                // alone do not make a record).
                const bool anySet = row && std::any_of(mapping.cbegin(), mapping.cend(), [&](const TImportMapping &m) {
                    // Trimmed as in the mapping, so with trimming on a cell of blanks counts as
                    // empty. The field must also be present in the record: text that produced no
                    // value does not keep the row.
                    QString text = FTable.Value(*row, m);
                    if (TrimStringsOnImport)
                        text = text.trimmed();
                    return m.Checked && !text.isEmpty() && rec.contains(m.FieldName);
                });
                if (!anySet)
                    continue;
                // The substitute key served only to find the row and is no field of the table, so
                // it must not reach DoImport.
                if (FFileLineNoField.isEmpty())
                    rec.remove(lineKey);
                // Added after the test above, so asked values cannot keep an otherwise empty row;
                // they replace a value already present under the same name.
                for (auto it = askedValues.cbegin(); it != askedValues.cend(); ++it)
                    rec.insert(it.key(), it.value());
                records << rec;
            }
            // The last check: a cancel confirmed now still leaves the table as it was.
            AForm->CheckCanceled(-1);
            // With no records, a preview is emptied and an import warns. The exception is an
            // import with refused rows whose descendant keeps them: DoImport is then called with
            // an empty list, which such an override must accept.
            if (records.isEmpty() && (AIsPreview || FRefused.isEmpty() || !KeepsRefusedRows())) {
                if (!AIsPreview) {
                    FRefusedReported = true;
                    WarningDlg(this, QStringLiteral("Не импортировано ни одной записи")
                                         + (FRefused.isEmpty() ? QString() : QStringLiteral("\n") + RefusedRowsText()),
                               {bvx_mbOK});
                } else
                    FPreviewRecords.clear();
            } else {
                AForm->SetStatus(QStringLiteral("Дополнительная обработка и сохранение результатов..."));
                // Saving a large file takes longer than a screen's statement may.
                const TWorkLimits limits(FDB, "import");
                DoImport(records, AIsPreview);
                // A descendant's own message that left them out: the refused rows are told here.
                if (!AIsPreview && !FRefused.isEmpty() && !FRefusedReported) {
                    FRefusedReported = true;
                    WarningDlg(this, RefusedRowsText(), {bvx_mbOK});
                }
            }
            // Also reached when no record came out and only the warning was shown, so a true
            // result does not mean that something was written.
            AResult = 0;
            completed = true;
        },
        [this](QObject *, const std::exception &E) {
            // A cancel ends the run silently; anything else is shown.
            if (!dynamic_cast<const EAbort *>(&E))
                ErrorDlg(this, ImportErrorText(E), {bvx_mbOK});
        });
    return completed;
}

// Runs the import as a preview and rebuilds the grid from whatever records it left. The result of
// the run is not checked: the list is emptied first, so a failed or cancelled run shows no rows
// instead of those of the previous one.
void TfrmImportData::RefreshPreview()
{
    FPreviewRecords.clear();
    RunImport(true);
    const QList<TImportMapping> mapping = Mapping();
    framePreview->clear();
    framePreview->setColumnCount(int(FImportFields.size()));
    QStringList headers;
    // The preview keeps the target's order whatever the order of the mapping rows.
    const QStringList rows = MappingOrder();
    // Columns follow FImportFields, while captions are found through the field's place among the
    // mapping rows, which the user may have reordered. Hiding is set for each column on every
    // refresh, because a field's check mark may have changed since the last one.
    for (int c = 0; c < FImportFields.size(); ++c) {
        const int row = int(rows.indexOf(FImportFields[c]));
        headers << (row >= 0 ? frameFields->item(row, colField)->text() : FImportFields[c]);
        const auto m = std::find_if(mapping.cbegin(), mapping.cend(), [&](const auto &x) { return x.FieldName == FImportFields[c]; });
        framePreview->setColumnHidden(c, m == mapping.cend() || !m->Checked);
    }
    framePreview->setHorizontalHeaderLabels(headers);
    // The row count comes before the items, since setItem does not place an item outside the
    // table's current size.
    framePreview->setRowCount(int(FPreviewRecords.size()));
    for (int r = 0; r < FPreviewRecords.size(); ++r)
        for (int c = 0; c < FImportFields.size(); ++c)
            framePreview->setItem(r, c, new QTableWidgetItem(ImportDisplayValue(FPreviewRecords[r].value(FImportFields[c]))));
    framePreview->resizeColumnsToContents();
}
