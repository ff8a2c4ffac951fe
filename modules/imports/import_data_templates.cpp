// The templates of the generic import dialog: the list of the target's templates, the
// settings a template carries, applying, saving and deleting one.
#include "imports/import_data_dialog.h"
#include "imports/code_imports_screens.h"
#include "imports/data/import_data.h"
#include "base/db_connection.h"
#include "base/in_words.h"
#include "containers/data_container.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/message_dialog.h"
#include "ui/input_value.h"
#include "ui/progress_form.h"
#include "ui/ui_texts.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QAbstractItemDelegate>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QInputDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString ErrorMessage(const std::exception &e)
{
    if (const auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

void TfrmImportData::AcceptTemplate(const TImportTemplate &, bool &)
{
}

QString TfrmImportData::TemplateTableName() const
{
    return FTableName.isEmpty() ? QString::fromLatin1(metaObject()->className()) : FTableName;
}

void TfrmImportData::RefreshTemplates()
{
    FTemplates.clear();
    try {
        for (const TImportTemplate &t : ImportTemplates(FDB, TemplateTableName())) {
            bool accept = true;
            AcceptTemplate(t, accept);
            if (accept)
                FTemplates << t;
        }
    } catch (const std::exception &e) {
        ErrorDlg(this, ErrorMessage(e), {bvx_mbOK});
    }
    const QString current = Template();
    const QSignalBlocker b(cmbTemplate);
    cmbTemplate->clear();
    for (const auto &t : FTemplates)
        cmbTemplate->addItem(t.Name, t.Id);
    cmbTemplate->setCurrentIndex(cmbTemplate->findText(current));
}

QString TfrmImportData::Template() const
{
    return cmbTemplate->currentText();
}

void TfrmImportData::SetTemplate(const QString &AName)
{
    const int k = cmbTemplate->findText(AName);
    if (k >= 0) {
        cmbTemplate->setCurrentIndex(k);
        return;
    }
    SaveTemplate(AName);
}

void TfrmImportData::ApplyTemplateOption(const QString &AKey, const QString &AValue)
{
    const QString key = AKey.toLower();
    bool isNumber = false;
    const int n = AValue.trimmed().toInt(&isNumber);
    // A number that is none counts as 1 for the counts and the sheet.
    const int count = isNumber ? std::max(0, n) : 1;
    if (key == u"file_format") {
        const int k = FileFormatFromOption(AValue);
        if (k >= 0)
            cmbFileFormat->setCurrentIndex(k);
    } else if (key == u"charset") {
        int k = CharsetFromOption(AValue);
        // Older templates kept the number.
        if (k < 0 && isNumber && n >= 0 && n <= 2)
            k = n;
        if (k >= 0)
            cmbCharset->setCurrentIndex(k);
    } else if (key == u"field_separator") {
        const qsizetype k = AValue.size() == 1 ? QStringLiteral(";,| \t").indexOf(AValue.at(0)) : -1;
        if (k >= 0)
            cmdSeparator->setCurrentIndex(int(k));
    } else if (key == u"header_in_line") {
        edHeaderInLine->setValue(isNumber ? std::max(0, n) : 0);
    } else if (key == u"skip_first_lines") {
        chkSkipFirstLines->setChecked(AValue == u'1');
    } else if (key == u"skip_count") {
        edSkipCount->setValue(count);
    } else if (key == u"skip_last_lines") {
        chkSkipLastLines->setChecked(AValue == u'1');
    } else if (key == u"skip_count2") {
        edSkipCount2->setValue(count);
    } else if (key == u"skip_comments") {
        chkSkipComments->setChecked(AValue == u'1');
    } else if (key == u"comment_chars") {
        cmbCommentChars->setCurrentText(AValue);
    } else if (key == u"sheet_set") {
        chkSheet->setChecked(AValue == u'1');
    } else if (key == u"sheet_val") {
        edSheet->setValue(std::max(1, count));
    }
    // The numbered keys of older templates.
    else if (key == u"format")
        cmbFileFormat->setCurrentIndex(std::clamp(n, 0, 5));
    else if (key == u"separator")
        cmdSeparator->setCurrentIndex(std::clamp(n, 0, 4));
    else if (key == u"header")
        edHeaderInLine->setValue(std::max(0, n));
    else if (key == u"skip_first") {
        chkSkipFirstLines->setChecked(n > 0);
        edSkipCount->setValue(std::max(0, n));
    } else if (key == u"skip_last") {
        chkSkipLastLines->setChecked(n > 0);
        edSkipCount2->setValue(std::max(0, n));
    } else if (key == u"comments") {
        chkSkipComments->setChecked(!AValue.isEmpty());
        if (!AValue.isEmpty())
            cmbCommentChars->setCurrentText(AValue);
    } else if (key == u"sheet") {
        chkSheet->setChecked(n > 0);
        if (n > 0)
            edSheet->setValue(n);
    }
}

void TfrmImportData::WriteTemplateOptions(QList<QPair<QString, QString>> &AOptions)
{
    const auto flag = [](const QCheckBox *ABox) { return ABox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    AOptions << qMakePair(QStringLiteral("file_format"), FileFormatOption(FileFormat()));
    // A setting the layout does not use is not kept: applying leaves it as it was.
    if (cmbCharset->isEnabled())
        AOptions << qMakePair(QStringLiteral("charset"), CharsetOption(FileCharset()));
    if (cmdSeparator->isEnabled())
        AOptions << qMakePair(QStringLiteral("field_separator"), QString(FieldSeparator()));
    if (edHeaderInLine->isEnabled())
        AOptions << qMakePair(QStringLiteral("header_in_line"), QString::number(edHeaderInLine->value()));
    AOptions << qMakePair(QStringLiteral("skip_first_lines"), flag(chkSkipFirstLines))
             << qMakePair(QStringLiteral("skip_count"), QString::number(edSkipCount->value()))
             << qMakePair(QStringLiteral("skip_last_lines"), flag(chkSkipLastLines))
             << qMakePair(QStringLiteral("skip_count2"), QString::number(edSkipCount2->value()))
             << qMakePair(QStringLiteral("skip_comments"), flag(chkSkipComments))
             << qMakePair(QStringLiteral("comment_chars"), cmbCommentChars->currentText())
             << qMakePair(QStringLiteral("sheet_set"), flag(chkSheet))
             << qMakePair(QStringLiteral("sheet_val"), QString::number(edSheet->value()));
}

void TfrmImportData::ApplySelectedTemplate()
{
    const QString name = Template();
    const auto at = std::find_if(FTemplates.cbegin(), FTemplates.cend(), [&](const auto &t) { return t.Name == name; });
    if (at == FTemplates.cend())
        return;
    // A copy: an option may change the target, which reloads the list of templates.
    const TImportTemplate tpl = *at;
    const TImportTemplate *it = &tpl;
    // Stored order: the header before the skipped lines, so that a stored skip count wins.
    const QStringList pairs = it->Options.split(QChar(7), Qt::SkipEmptyParts);
    for (const QString &p : pairs) {
        const qsizetype eq = p.indexOf(u'=');
        if (eq > 0)
            ApplyTemplateOption(p.left(eq), p.mid(eq + 1));
    }
    const QStringList required = FRequiredImportFields.split(u';', Qt::SkipEmptyParts);
    for (int i = 0; i < frameFields->rowCount(); ++i) {
        const QString field = frameFields->item(i, colField)->data(Qt::UserRole).toString();
        const auto f = std::find_if(it->Fields.cbegin(), it->Fields.cend(), [&](const auto &x) { return x.FieldName == field; });
        const bool found = f != it->Fields.cend();
        frameFields->item(i, colImport)
            ->setCheckState(required.contains(field) || (found && f->Checked) ? Qt::Checked : Qt::Unchecked);
        SetMappingRow(i, found ? &*f : nullptr);
    }
    // The template's order of the rows; fields it does not know follow.
    QStringList order;
    for (const auto &f : it->Fields)
        order << f.FieldName;
    SortMappingRows(order);
    UpdateMappingMarks();
    MarkStale(true);
}

void TfrmImportData::SaveTemplate(const QString &AName)
{
    try {
        TImportTemplate t;
        t.Name = AName;
        QList<QPair<QString, QString>> options;
        WriteTemplateOptions(options);
        t.Options = FormatTemplateOptions(options);
        t.Fields = Mapping();
        TImportData::SaveTemplate(FDB, TemplateTableName(), t);
    } catch (const std::exception &e) {
        ErrorDlg(this, ErrorMessage(e), {bvx_mbOK});
        return;
    }
    RefreshTemplates();
    cmbTemplate->setCurrentIndex(cmbTemplate->findText(AName));
}

void TfrmImportData::DeleteSelectedTemplate()
{
    const int k = cmbTemplate->currentIndex();
    if (k < 0) {
        QApplication::beep();
        return;
    }
    if (!ConfirmDeleteName(this, QStringLiteral(" шаблон \"%1\"").arg(cmbTemplate->currentText())))
        return;
    try {
        TImportData::DeleteTemplate(FDB, cmbTemplate->itemData(k).toLongLong());
    } catch (const std::exception &e) {
        ErrorDlg(this, ErrorMessage(e), {bvx_mbOK});
    }
    RefreshTemplates();
}

bool TfrmImportData::AskTemplateName(QString &AName)
{
    TfrmInputValue d(this);
    d.SetInputType(itString);
    d.SetPrompt(QStringLiteral("Укажите название сохраняемого шаблона:"));
    d.SetPromptType(ptQuestion);
    d.SetCanEmpty(false);
    d.SetMaxLength(128);
    return d.Execute(AName, QStringLiteral("Сохранение шаблона"));
}

void TfrmImportData::SaveTemplateClick()
{
    QString name = cmbTemplate->currentIndex() >= 0 ? Template() : QStringLiteral("Новый шаблон");
    for (;;) {
        if (!AskTemplateName(name))
            return;
        name = name.trimmed();
        if (name.isEmpty())
            return;
        if (cmbTemplate->findText(name) < 0) {
            SaveTemplate(name);
            return;
        }
        const int answer = ConfirmationDlg(this, QStringLiteral("Шаблон с таким именем уже существует, заменить?"),
                                           {bvx_mbYes, bvx_mbNo, bvx_mbCancel});
        if (answer == mrYes) {
            SaveTemplate(name);
            return;
        }
        if (answer != mrNo)
            return;
    }
}
