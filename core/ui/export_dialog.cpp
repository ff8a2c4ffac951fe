/*
 * Lets the user choose fields, a format and a file, and writes a record set as text, DBF or HTML.
 * ShowExportContainer drives one run: the constructor builds the window, ReadSettings restores
 * earlier choices, exec runs the dialog and WriteSettings stores them. The rows of lbColumns give
 * the columns' order and ticks and point to objects that FColumns owns. FFilling marks changes
 * made by the code itself and FTemplateModified unsaved edits. FSelectedTemplate is the template
 * the list belongs to, which may differ from the combo box while a switch is being confirmed.
 */
#include "ui/export_dialog.h"

#include "base/dbg.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "base/in_words.h"
#include "base/io_buffer.h"
#include "base/wait_cursor.h"
#include "containers/data_container.h"
#include "containers/record_sets.h"
#include "ui/form_layout.h"
#include "ui/input_string.h"
#include "session/export_templates.h"
#include "base/db_connection.h"
#include "ui/tools_panel.h"

#include <QApplication>
#include <QRegularExpression>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Each list item keeps a plain pointer to its TFieldData under this role. FColumns owns the
// object, so the list is cleared before FColumns is.
constexpr int ColumnRole = Qt::UserRole + 1;
// Indexed by the format number, which is also the row in cbFormat, the page in the stack and the
// case in Export's switch. All these orders must agree.
const char *const Extensions[] = {".txt", ".dbf", ".htm"};

// An icon theme may lack the icon; the button then shows its text, as it would otherwise be blank.
QToolButton *Tool(QWidget *AParent, const QString &AText, const char *AIcon)
{
    auto *b = new QToolButton(AParent);
    b->setText(AText);
    b->setToolTip(AText);
    b->setIcon(QIcon::fromTheme(QString::fromLatin1(AIcon)));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (b->icon().isNull())
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

QPushButton *Link(QWidget *AParent, const QString &AText)
{
    auto *b = new QPushButton(AText, AParent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: blue; text-decoration: underline; border: none; }"
                                    "QPushButton:disabled { color: gray; }"));
    return b;
}

} // namespace

// ARecords and AStore are kept as plain pointers and must outlive the dialog. A null AStore leaves
// the dialog working without templates. Saved settings are not read here; the caller does that
// with ReadSettings.
TfmExportContainer::TfmExportContainer(QWidget *AParent, TbuRecordSet *ARecords, const QString &AHeader,
                                       const QString &ASection, TExportTemplateStore *AStore)
    : QDialog(AParent), FRecords(ARecords), FHeader(AHeader), FSectionName(ASection), FStore(AStore)
{
    setWindowTitle(QStringLiteral("Экспорт данных"));
    BuildUi();
}

TfmExportContainer::~TfmExportContainer() = default;

// Creates the widgets, sets their first states, connects the signals and fills the lists, in that
// order. The states come before the connections so that setting them runs no handler. The lists
// come last, because filling them reads the template combo box and calls UpdateButtons, which
// needs all the tool buttons.
void TfmExportContainer::BuildUi()
{
    auto *root = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    root->addLayout(left, 1);

    cbFormat = new QComboBox(this);
    cbFormat->addItems({QStringLiteral("Текстовый файл"), QStringLiteral("dBase (DBF)"), QStringLiteral("HTML")});
    left->addWidget(cbFormat);
    pages = new QStackedWidget(this);
    left->addWidget(pages);

    auto *txt = new QWidget(pages);
    auto *txtLayout = new QFormLayout(txt);
    cbDelimiter = new QComboBox(txt);
    // These rows stand for the entries of delims in Export, in the same order, and the row number
    // is what the settings store. A new delimiter therefore belongs at the end, and the limits in
    // ReadSettings and Export grow with it.
    cbDelimiter->addItems({QStringLiteral("Табуляция (0x09)"), QStringLiteral("Пробел (0x20)"),
                           QStringLiteral("Запятая (\",\")"), QStringLiteral("Точка с запятой (\";\")")});
    txtLayout->addRow(QStringLiteral("Разделитель:"), cbDelimiter);
    chTxtQuoted = new QCheckBox(QStringLiteral("С&троки в кавычках"), txt);
    chTxtOem = new QCheckBox(QStringLiteral("&Кодировка DOS"), txt);
    chTxtFieldNames = new QCheckBox(QStringLiteral("&Названия полей"), txt);
    chTxtHeader = new QCheckBox(QStringLiteral("&Заголовок"), txt);
    auto *txtHeaderLink = Link(txt, QStringLiteral("Изменить..."));
    auto *txtHeaderRow = new QHBoxLayout;
    txtHeaderRow->addWidget(chTxtHeader);
    txtHeaderRow->addWidget(txtHeaderLink);
    txtHeaderRow->addStretch();
    txtLayout->addRow(chTxtQuoted);
    txtLayout->addRow(chTxtOem);
    txtLayout->addRow(chTxtFieldNames);
    txtLayout->addRow(txtHeaderRow);
    pages->addWidget(txt);

    auto *dbf = new QWidget(pages);
    auto *dbfLayout = new QVBoxLayout(dbf);
    chDbfOem = new QCheckBox(QStringLiteral("&Кодировка DOS"), dbf);
    chDbfOptimize = new QCheckBox(QStringLiteral("Оптимизировать размер"), dbf);
    chDbfSplit = new QCheckBox(QStringLiteral("Разделять дату и время"), dbf);
    dbfLayout->addWidget(chDbfOem);
    dbfLayout->addWidget(chDbfOptimize);
    dbfLayout->addWidget(chDbfSplit);
    dbfLayout->addStretch();
    pages->addWidget(dbf);

    auto *html = new QWidget(pages);
    auto *htmlLayout = new QFormLayout(html);
    edBorder = new QLineEdit(QStringLiteral("1"), html);
    htmlLayout->addRow(QStringLiteral("Ширина рамки"), edBorder);
    chHtmlHeader = new QCheckBox(QStringLiteral("&Заголовок"), html);
    auto *htmlHeaderLink = Link(html, QStringLiteral("Изменить..."));
    auto *htmlHeaderRow = new QHBoxLayout;
    htmlHeaderRow->addWidget(chHtmlHeader);
    htmlHeaderRow->addWidget(htmlHeaderLink);
    htmlHeaderRow->addStretch();
    htmlLayout->addRow(htmlHeaderRow);
    chHtmlUtf8 = new QCheckBox(QStringLiteral("Кодировка UTF-8"), html);
    htmlLayout->addRow(chHtmlUtf8);
    pages->addWidget(html);

    auto *fileRow = new QHBoxLayout;
    edFileName = new QLineEdit(QStringLiteral("export.txt"), this);
    auto *browse = new QPushButton(QStringLiteral("Об&зор..."), this);
    fileRow->addWidget(edFileName, 1);
    fileRow->addWidget(browse);
    left->addWidget(new QLabel(QStringLiteral("Файл:"), this));
    left->addLayout(fileRow);
    chRunApp = new QCheckBox(QStringLiteral("Запустить станд. приложение просмотра"), this);
    left->addWidget(chRunApp);
    auto *progressRow = new QHBoxLayout;
    lbExported = new QLabel(QStringLiteral("Экспортировано"), this);
    lbCount = new QLabel(this);
    QFont bold = lbCount->font();
    bold.setBold(true);
    lbCount->setFont(bold);
    progressRow->addWidget(lbExported);
    progressRow->addWidget(lbCount);
    progressRow->addStretch();
    left->addLayout(progressRow);
    progress = new QProgressBar(this);
    left->addWidget(progress);
    left->addStretch();
    auto *buttons = new QHBoxLayout;
    btnExport = new QPushButton(QStringLiteral("&Экспорт"), this);
    auto *btnClose = new QPushButton(QStringLiteral("&Закрыть"), this);
    buttons->addStretch();
    buttons->addWidget(btnExport);
    buttons->addWidget(btnClose);
    left->addLayout(buttons);

    auto *right = new QVBoxLayout;
    root->addLayout(right, 1);
    right->addWidget(new QLabel(QStringLiteral("Шаблоны документов:"), this));
    auto *tplRow = new QHBoxLayout;
    cbTemplates = new QComboBox(this);
    tbNewTemplate = Tool(this, QStringLiteral("Новый шаблон"), "document-new");
    tbSaveTemplate = Tool(this, QStringLiteral("Сохранить шаблон"), "document-save");
    tbCancelTemplate = Tool(this, QStringLiteral("Отменить изменения"), "edit-undo");
    tbDeleteTemplate = Tool(this, QStringLiteral("Удалить шаблон"), "edit-delete");
    tplRow->addWidget(cbTemplates, 1);
    for (QToolButton *b : {tbNewTemplate, tbSaveTemplate, tbCancelTemplate, tbDeleteTemplate})
        tplRow->addWidget(b);
    right->addLayout(tplRow);
    right->addWidget(new QLabel(QStringLiteral("Выводимые поля:"), this));
    auto *linkRow = new QHBoxLayout;
    auto *all = Link(this, QStringLiteral("&Выделить все"));
    auto *none = Link(this, QStringLiteral("&Снять все"));
    auto *invert = Link(this, QStringLiteral("Инвертировать"));
    linkRow->addWidget(all);
    linkRow->addWidget(none);
    linkRow->addWidget(invert);
    linkRow->addStretch();
    right->addLayout(linkRow);
    auto *colRow = new QHBoxLayout;
    lbColumns = new QListWidget(this);
    colRow->addWidget(lbColumns, 1);
    auto *colTools = new QVBoxLayout;
    tbAdd = Tool(this, QStringLiteral("Добавить поле"), "list-add");
    tbAddFromSet = Tool(this, QStringLiteral("Добавить поля из текущего набора"), "insert-object");
    tbUp = Tool(this, QStringLiteral("Поле вверх"), "go-up");
    tbDown = Tool(this, QStringLiteral("Поле вниз"), "go-down");
    tbDelete = Tool(this, QStringLiteral("Удалить поле"), "list-remove");
    for (QToolButton *b : {tbAdd, tbAddFromSet, tbUp, tbDown, tbDelete})
        colTools->addWidget(b);
    colTools->addStretch();
    colRow->addLayout(colTools);
    right->addLayout(colRow, 1);

    // Initial states before any setting is read.
    chTxtQuoted->setChecked(true);
    chTxtHeader->setChecked(true);
    chHtmlHeader->setChecked(true);
    chDbfOem->setChecked(true);
    chDbfSplit->setChecked(true);
    cbDelimiter->setCurrentIndex(2);
    lbExported->hide();
    lbCount->hide();
    progress->hide();

    connect(cbFormat, &QComboBox::currentIndexChanged, this, &TfmExportContainer::FormatChanged);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Файл экспорта"), edFileName->text(),
                                                          QStringLiteral("Все файлы (*.*)"));
        if (!name.isEmpty())
            edFileName->setText(name);
    });
    // An exception must not leave a slot into Qt's event loop. Export raises for an empty name, no
    // ticked field or a file that cannot be created; the message is shown and the dialog stays
    // open for another try.
    connect(btnExport, &QPushButton::clicked, this, [this] {
        try {
            Export();
        } catch (const Exception &e) {
            MsgBox(this, e.Message(), windowTitle(), MB_OK | MB_ICONERROR);
        }
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // Text and HTML share one header, so editing it on either page changes it for both.
    auto editHeader = [this] {
        QString text = FHeader;
        if (InputString(QStringLiteral("Заголовок"), QStringLiteral("Заголовок:"), text))
            FHeader = text.trimmed();
    };
    connect(txtHeaderLink, &QPushButton::clicked, this, editHeader);
    connect(htmlHeaderLink, &QPushButton::clicked, this, editHeader);
    connect(chTxtHeader, &QCheckBox::toggled, txtHeaderLink, &QWidget::setEnabled);
    connect(chHtmlHeader, &QCheckBox::toggled, htmlHeaderLink, &QWidget::setEnabled);
    connect(all, &QPushButton::clicked, this, [this] { SelectAll(1); });
    connect(none, &QPushButton::clicked, this, [this] { SelectAll(0); });
    connect(invert, &QPushButton::clicked, this, [this] { SelectAll(2); });
    connect(lbColumns, &QListWidget::itemChanged, this, &TfmExportContainer::ItemChanged);
    connect(lbColumns, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(tbUp, &QToolButton::clicked, this, [this] { MoveColumn(-1); });
    connect(tbDown, &QToolButton::clicked, this, [this] { MoveColumn(1); });
    // takeItem only detaches the item, so it is deleted here. Its TFieldData stays in FColumns
    // until the list is filled again.
    connect(tbDelete, &QToolButton::clicked, this, [this] {
        QListWidgetItem *item = lbColumns->currentItem();
        if (!item || QuestionYesNoCancel(QStringLiteral("Хотите удалить поле (") + item->text() + QStringLiteral(")?"))
                         != IDYES)
            return;
        FTemplateModified = true;
        delete lbColumns->takeItem(lbColumns->row(item));
        UpdateButtons();
    });
    connect(tbAdd, &QToolButton::clicked, this, [this] {
        QString text;
        const QString prompt = QStringList{QStringLiteral("Введите формат поля следующего вида: [формат]|[поля...]"),
                                           QStringLiteral("%s - идентификатор параметра в формате,"),
                                           QStringLiteral("| - разделитель между форматом и полями,"),
                                           QStringLiteral("; - разделитель полей,"),
                                           QStringLiteral("@@ - счетчик строк (может быть вставлен в формат"),
                                           QStringLiteral("Пример: Reg/Number:%s/%s|$registry_name;bill_number"),
                                           QStringLiteral("Пример: |bill_number")}
                                   .join(u'\n');
        if (InputString(QStringLiteral("Новое поле шаблона"), prompt, text, 256, IF_NOTEMPTY))
            AddFormulaColumn(text);
    });
    connect(tbAddFromSet, &QToolButton::clicked, this, &TfmExportContainer::AddColumnsFromSet);
    connect(cbTemplates, &QComboBox::activated, this, &TfmExportContainer::SelectTemplate);
    connect(tbNewTemplate, &QToolButton::clicked, this, [this] {
        QString name;
        if (InputString(QStringLiteral("Новый шаблон документа"), QStringLiteral("Введите имя нового шаблона документа"),
                        name, 128, IF_NOTEMPTY))
            NewTemplate(name);
    });
    connect(tbSaveTemplate, &QToolButton::clicked, this, &TfmExportContainer::SaveTemplate);
    // The mark is cleared first, so SelectTemplate has nothing to ask about; it then fills the
    // list afresh and the edits are gone.
    connect(tbCancelTemplate, &QToolButton::clicked, this, [this] {
        FTemplateModified = false;
        SelectTemplate(cbTemplates->currentIndex());
    });
    connect(tbDeleteTemplate, &QToolButton::clicked, this, [this] {
        if (cbTemplates->currentIndex() > 0
            && ConfirmDeleteFmt(QStringLiteral("Удалить шаблон \"%1\"?"), {cbTemplates->currentText()}))
            DeleteCurrentTemplate();
    });

    FillTemplates();
    FillFieldList(false);
    // The record set's container may name the file; its extension chooses the format.
    if (FRecords && FRecords->Container() && !FRecords->Container()->ExportFileName().isEmpty()) {
        QString name = FRecords->Container()->ExportFileName();
        const QString ext = u'.' + QFileInfo(name).suffix();
        int format = -1;
        for (int i = 0; i < 3; ++i)
            if (ext == QLatin1String(Extensions[i]))
                format = i;
        // A name with some other extension keeps it and becomes a text file: "report.xls" turns
        // into "report.xls.txt".
        if (format < 0) {
            name += QStringLiteral(".txt");
            format = 0;
        }
        // The name is set before the format, because a changed format runs FormatChanged, which
        // rewrites the extension of the name in this field.
        edFileName->setText(name);
        cbFormat->setCurrentIndex(format);
    }
    // setCurrentIndex emits nothing when the row stays the same, so a direct call brings the page
    // and the extension into line.
    FormatChanged(cbFormat->currentIndex());
    resize(720, 460);
}

// Shows the format's page and swaps the extension: for format 2, "report.dbf" and "report" both
// become "report.htm". Only the part after the last dot is replaced, so "a.b.txt" gives "a.b.htm".
// An index outside 0 to 2 is ignored.
void TfmExportContainer::FormatChanged(int AIndex)
{
    if (AIndex < 0 || AIndex > 2)
        return;
    pages->setCurrentIndex(AIndex);
    QString name = edFileName->text();
    const QFileInfo info(name);
    if (!info.suffix().isEmpty())
        name.chop(info.suffix().size() + 1);
    edFileName->setText(name + QLatin1String(Extensions[AIndex]));
}

// ---- settings ----

void TfmExportContainer::ReadSettings()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (FSectionName.isEmpty() || !cfg)
        return;
    const QString s = FSectionName;
    FSavedFields.clear();
    // Names may be separated by commas or blanks and carry quotes: "id", name is read as id and
    // name. They decide the ticks, which is why FillFieldList runs again at the end.
    for (QString f : cfg->ReadString(s, QStringLiteral("fields"), QString()).split(QRegularExpression(QStringLiteral("[, ]")), Qt::SkipEmptyParts))
        FSavedFields << f.remove(u'"');
    // Stored row numbers are clamped to the rows that exist. A changed format also runs
    // FormatChanged, so the file name's extension follows the restored format.
    cbFormat->setCurrentIndex(qBound(0, cfg->ReadInteger(s, QStringLiteral("format"), 0), 2));
    chRunApp->setChecked(cfg->ReadInteger(s, QStringLiteral("run-app"), 0) != 0);
    cbDelimiter->setCurrentIndex(qBound(0, cfg->ReadInteger(s, QStringLiteral("txt-delim"), 2), 3));
    chTxtQuoted->setChecked(cfg->ReadInteger(s, QStringLiteral("txt-quoted"), 1) != 0);
    chTxtOem->setChecked(cfg->ReadInteger(s, QStringLiteral("txt-oem"), 0) != 0);
    chTxtFieldNames->setChecked(cfg->ReadInteger(s, QStringLiteral("txt-field-names"), 0) != 0);
    chTxtHeader->setChecked(cfg->ReadInteger(s, QStringLiteral("txt-store_header"), 1) != 0);
    chDbfOem->setChecked(cfg->ReadInteger(s, QStringLiteral("dbf-oem"), 1) != 0);
    chDbfOptimize->setChecked(cfg->ReadInteger(s, QStringLiteral("dbf-optimize"), 0) != 0);
    edBorder->setText(QString::number(cfg->ReadInteger(s, QStringLiteral("html-border"), 1)));
    chHtmlUtf8->setChecked(cfg->ReadInteger(s, QStringLiteral("html-utf8"), 0) != 0);
    chHtmlHeader->setChecked(cfg->ReadInteger(s, QStringLiteral("html-store_header"), 1) != 0);
    chDbfSplit->setChecked(cfg->ReadBoolean(s, QStringLiteral("chbSeparateDateAndTime"), true));
    FillFieldList(false);
}

void TfmExportContainer::WriteSettings()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (FSectionName.isEmpty() || !cfg)
        return;
    const QString s = FSectionName;
    // With a template chosen the ticks belong to the template, so the section's own field list is
    // left as it was. An empty list is not written either, since FillFieldList takes it to mean
    // that every field is ticked.
    if (!FSelected.isEmpty() && cbTemplates->currentIndex() <= 0) {
        QStringList names;
        for (TFieldData *c : FSelected)
            names << c->FieldNames;
        const QString text = names.join(u',');
        if (!text.isEmpty())
            cfg->WriteString(s, QStringLiteral("fields"), text);
    }
    cfg->WriteInteger(s, QStringLiteral("format"), cbFormat->currentIndex());
    cfg->WriteInteger(s, QStringLiteral("run-app"), chRunApp->isChecked());
    cfg->WriteInteger(s, QStringLiteral("txt-delim"), cbDelimiter->currentIndex());
    cfg->WriteInteger(s, QStringLiteral("txt-quoted"), chTxtQuoted->isChecked());
    cfg->WriteInteger(s, QStringLiteral("txt-oem"), chTxtOem->isChecked());
    cfg->WriteInteger(s, QStringLiteral("txt-field-names"), chTxtFieldNames->isChecked());
    cfg->WriteInteger(s, QStringLiteral("txt-store_header"), chTxtHeader->isChecked());
    cfg->WriteInteger(s, QStringLiteral("dbf-oem"), chDbfOem->isChecked());
    cfg->WriteInteger(s, QStringLiteral("dbf-optimize"), chDbfOptimize->isChecked());
    bool ok = false;
    // A border that is not a number is stored as 1, the value Export falls back to as well.
    const int border = edBorder->text().trimmed().toInt(&ok);
    cfg->WriteInteger(s, QStringLiteral("html-border"), ok ? border : 1);
    cfg->WriteInteger(s, QStringLiteral("html-utf8"), chHtmlUtf8->isChecked());
    cfg->WriteInteger(s, QStringLiteral("html-store_header"), chHtmlHeader->isChecked());
    cfg->WriteBoolean(s, QStringLiteral("chbSeparateDateAndTime"), chDbfSplit->isChecked());
}

// ---- columns ----

TFieldData *TfmExportContainer::ColumnAt(int ARow) const
{
    // The way from a row to its data goes through the item, since MoveColumn reorders the list and
    // not FColumns. A row outside the list gives null.
    QListWidgetItem *item = lbColumns->item(ARow);
    return item ? static_cast<TFieldData *>(item->data(ColumnRole).value<void *>()) : nullptr;
}

// Takes ownership of the column and adds its row at the end of the list. The raw pointer put into
// the item stays good after the move into FColumns, because moving a unique_ptr does not move the
// object it owns. An invalid column is red, shows its error as a tool tip and stays unticked,
// whatever AChecked says.
void TfmExportContainer::AddItem(std::unique_ptr<TFieldData> ACol, bool AChecked, const QString &AText)
{
    auto *item = new QListWidgetItem(AText);
    item->setData(ColumnRole, QVariant::fromValue<void *>(ACol.get()));
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (ACol->Valid)
        flags |= Qt::ItemIsUserCheckable;
    item->setFlags(flags);
    item->setCheckState(AChecked && ACol->Valid ? Qt::Checked : Qt::Unchecked);
    if (!ACol->Valid) {
        item->setForeground(Qt::red);
        item->setToolTip(ACol->Error);
    }
    // The tick is what is exported and stored.
    ACol->Checked = AChecked && ACol->Valid;
    FColumns.push_back(std::move(ACol));
    lbColumns->addItem(item);
}

// Rebuilds the list from the chosen template, or from the record set when there is none or
// AForceRecordSet is set. FFilling keeps ItemChanged from taking the new rows for the user's
// edits.
void TfmExportContainer::FillFieldList(bool AForceRecordSet)
{
    FFilling = true;
    TExportColumns cols;
    const int tpl = cbTemplates->currentIndex();
    bool fromTemplate = false;
    if (!AForceRecordSet && tpl > 0 && FStore && FRecords->Container()) {
        BuildExportColumns(FStore->Fields(TemplateIdAt(tpl)), cols, FRecords->Container());
        fromTemplate = true;
    } else {
        BuildExportColumns(FRecords, cols);
    }
    lbColumns->clear();
    FColumns.clear();
    for (auto &c : cols) {
        // A template brings its own ticks. Without one, an empty saved list ticks every valid
        // field; otherwise the name must be in the list, in upper or lower case: with "id" saved,
        // "ID" is ticked and "name" is not.
        bool tick;
        if (fromTemplate)
            tick = c->Checked;
        else if (tpl == 0 || !FStore)
            tick = FSavedFields.isEmpty() || FSavedFields.contains(c->FieldNames, Qt::CaseInsensitive);
        else
            tick = false;
        const QString text = c->Valid ? c->Caption : QStringLiteral("Ошибка: ") + c->Caption;
        AddItem(std::move(c), tick, text);
    }
    FFilling = false;
    UpdateButtons();
}

void TfmExportContainer::ItemChanged(QListWidgetItem *AItem)
{
    if (FFilling)
        return;
    if (auto *c = static_cast<TFieldData *>(AItem->data(ColumnRole).value<void *>())) {
        if (!c->Valid && AItem->checkState() != Qt::Unchecked) {
            // Clearing the tick emits itemChanged again, and FFilling makes that inner call return
            // at once.
            FFilling = true;
            AItem->setCheckState(Qt::Unchecked);
            FFilling = false;
        }
        c->Checked = c->Valid && AItem->checkState() == Qt::Checked;
    }
    FTemplateModified = true;
    UpdateButtons();
}

// AMode is 1 to tick all, 0 to untick all and 2 to invert; an invalid column stays unticked in
// each mode. FFilling silences ItemChanged during the loop, so Checked is set here by hand and the
// buttons are updated once at the end.
void TfmExportContainer::SelectAll(int AMode)
{
    FFilling = true;
    for (int i = 0; i < lbColumns->count(); ++i) {
        QListWidgetItem *item = lbColumns->item(i);
        TFieldData *c = ColumnAt(i);
        const bool was = item->checkState() == Qt::Checked;
        const bool now = c->Valid && (AMode == 1 || (AMode == 2 && !was));
        item->setCheckState(now ? Qt::Checked : Qt::Unchecked);
        c->Checked = now;
    }
    FFilling = false;
    FTemplateModified = true;
    UpdateButtons();
}

// Moves the current row and keeps it current. As the item is taken out first, "to" is its final
// row: moving B in A, B, C by 1 leaves A, C, and inserting at 2 gives A, C, B. The pointer to the
// column travels with the item, so FColumns needs no change.
void TfmExportContainer::MoveColumn(int ADelta)
{
    const int row = lbColumns->currentRow();
    const int to = row + ADelta;
    if (row < 0 || to < 0 || to >= lbColumns->count())
        return;
    FFilling = true;
    QListWidgetItem *item = lbColumns->takeItem(row);
    lbColumns->insertItem(to, item);
    lbColumns->setCurrentRow(to);
    FFilling = false;
    FTemplateModified = true;
    UpdateButtons();
}

// Splits at the first bar: "%s/%s|reg;bill" gives the format "%s/%s" and the fields "reg;bill",
// while "|bill" gives an empty format. Text without a bar is taken as field names only.
void TfmExportContainer::AddFormulaColumn(const QString &AText)
{
    auto c = std::make_unique<TFieldData>();
    const qsizetype bar = AText.indexOf(u'|');
    if (bar >= 0) {
        c->Fmt = AText.left(bar);
        c->FieldNames = AText.mid(bar + 1);
    } else {
        c->FieldNames = AText;
    }
    // Valid once the template is saved and read back; until then it is listed, unticked.
    c->Valid = false;
    const QString text = QStringLiteral("Новое: ") + c->Fmt + u'|' + c->FieldNames;
    c->Caption = c->Fmt + u'|' + c->FieldNames;
    FFilling = true;
    AddItem(std::move(c), false, text);
    FFilling = false;
    FTemplateModified = true;
    UpdateButtons();
}

// Adds the record set's valid columns that the list does not have yet, compared by Field, at the
// end and unticked. Rows already there keep their order and ticks.
void TfmExportContainer::AddColumnsFromSet()
{
    TExportColumns cols;
    BuildExportColumns(FRecords, cols);
    FFilling = true;
    for (auto &c : cols) {
        bool present = false;
        for (int i = 0; i < lbColumns->count(); ++i)
            if (ColumnAt(i)->Field == c->Field)
                present = true;
        if (!present && c->Valid) {
            const QString text = c->Caption;
            AddItem(std::move(c), false, text);
        }
    }
    FFilling = false;
    UpdateButtons();
}

// To be called after a change of the list, the current row or the template. Without a current row
// the row is -1, which turns off delete, up and down. Adding a formula needs a chosen template,
// because its column can become valid only by being saved in one and read back.
void TfmExportContainer::UpdateButtons()
{
    const bool templates = FStore != nullptr;
    const int row = lbColumns->currentRow();
    tbAdd->setEnabled(templates && cbTemplates->currentIndex() > 0);
    tbAddFromSet->setEnabled(true);
    tbDelete->setEnabled(row >= 0);
    tbUp->setEnabled(row > 0);
    tbDown->setEnabled(row >= 0 && row < lbColumns->count() - 1);
    tbSaveTemplate->setEnabled(templates && FTemplateModified);
    tbCancelTemplate->setEnabled(templates && FTemplateModified && cbTemplates->currentIndex() > 0);
    tbDeleteTemplate->setEnabled(templates && cbTemplates->currentIndex() > 0);
    tbNewTemplate->setEnabled(templates);
    cbTemplates->setEnabled(templates);
}

// ---- templates ----

qint64 TfmExportContainer::TemplateIdAt(int AIndex) const
{
    // Row 0 is the entry for no template and carries no id, so it gives 0.
    return AIndex > 0 ? cbTemplates->itemData(AIndex).toLongLong() : 0;
}

// Row 0 stands for no template. When reading fails FStore becomes null, after which UpdateButtons
// turns off the template controls and SaveTemplate does nothing.
void TfmExportContainer::FillTemplates()
{
    cbTemplates->clear();
    cbTemplates->addItem(QStringLiteral("(без шаблона)"));
    if (!FStore || !FRecords->Container())
        return;
    try {
        for (const TExportTemplate &t : FStore->Templates(FRecords->Container()->Name()))
            cbTemplates->addItem(t.Name, t.Id);
    } catch (const Exception &) {
        // Templates that cannot be read leave the dialog usable without them.
        FStore = nullptr;
    }
    cbTemplates->setCurrentIndex(0);
}

// IDCANCEL means that the caller must stay where it is, and the callers test for nothing else.
// IDYES is also returned when there was nothing to ask.
int TfmExportContainer::AskSaveTemplate()
{
    if (!FTemplateModified || !FStore)
        return IDYES;
    const int answer = QuestionYesNoCancel(QStringLiteral("Сохранить сделанные в шаблоне изменения?"));
    if (answer == IDYES) {
        // A save that failed keeps the list, its mark and the dialog as they are.
        try {
            SaveTemplate();
        } catch (const Exception &e) {
            MsgBox(this, e.Message(), windowTitle(), MB_OK | MB_ICONERROR);
            return IDCANCEL;
        }
        // SaveTemplate returns without an error when no name was given; the mark, still set, tells
        // that case from a finished save.
        if (FTemplateModified)
            return IDCANCEL; // the name of a new template was not given
    } else if (answer == IDNO)
        FTemplateModified = false;
    return answer;
}

// The combo box has already changed when a pick by the user runs this, so a cancel puts the old
// row back. AIndex stays right even if AskSaveTemplate creates a template, because a new one is
// added at the end. Picking the same row again asks nothing and fills the list afresh.
void TfmExportContainer::SelectTemplate(int AIndex)
{
    if (AIndex != FSelectedTemplate && AskSaveTemplate() == IDCANCEL) {
        cbTemplates->setCurrentIndex(FSelectedTemplate);
        return;
    }
    cbTemplates->setCurrentIndex(qMax(0, AIndex));
    FTemplateModified = false;
    FillFieldList(false);
    FSelectedTemplate = cbTemplates->currentIndex();
    UpdateButtons();
}

// The store comes first, so a failing Create changes nothing in the dialog. The new entry is the
// last row. Choosing it by setCurrentIndex does not emit activated, so SelectTemplate does not run
// and the list is filled here.
void TfmExportContainer::NewTemplate(const QString &AName)
{
    if (!FStore)
        return;
    const qint64 id = FStore->Create(AName, FRecords->Container()->Name());
    cbTemplates->addItem(AName.trimmed(), id);
    cbTemplates->setCurrentIndex(cbTemplates->count() - 1);
    FSelectedTemplate = cbTemplates->currentIndex();
    FTemplateModified = false;
    // A new template starts from the record set's columns, all unticked.
    FFilling = true;
    TExportColumns cols;
    BuildExportColumns(FRecords, cols);
    lbColumns->clear();
    FColumns.clear();
    for (auto &c : cols) {
        const QString text = c->Caption;
        AddItem(std::move(c), false, text);
    }
    FFilling = false;
    UpdateButtons();
}

// Writes to FSelectedTemplate and not to the combo box's row, because during a switch the box
// already shows the next template. With no template chosen it asks for a name and creates one
// first.
void TfmExportContainer::SaveTemplate()
{
    if (!FStore)
        return;
    if (FSelectedTemplate <= 0) {
        QString name;
        if (!InputString(QStringLiteral("Новый шаблон документа"), QStringLiteral("Введите имя нового шаблона документа"),
                         name, 128, IF_NOTEMPTY))
            return;
        const qint64 id = FStore->Create(name, FRecords->Container()->Name());
        cbTemplates->addItem(name, id);
        // Remembered before Save, so that after a failing Save the next try writes to this
        // template and does not create another.
        FSelectedTemplate = cbTemplates->count() - 1;
    }
    QList<TExportTemplateField> rows;
    for (int i = 0; i < lbColumns->count(); ++i) {
        TFieldData *c = ColumnAt(i);
        // What is stored is what the list shows; an added formula column keeps its tick state.
        const bool ticked = lbColumns->item(i)->checkState() == Qt::Checked;
        rows.append({c->Caption, c->FieldNames, c->Fmt, ticked, i + 1});
    }
    FStore->Save(TemplateIdAt(FSelectedTemplate), rows);
    // Cleared only after Save has returned, so an error leaves the edits marked as unsaved. The
    // refill then reads the fields back from the store, which is where a new formula column gets
    // its real state.
    FTemplateModified = false;
    cbTemplates->setCurrentIndex(FSelectedTemplate);
    FillFieldList(false);
    UpdateButtons();
}

// The store comes first, so a failing Remove leaves the entry in place. Unsaved edits of the
// deleted template are dropped without a question, and the list returns to the record set's own
// columns.
void TfmExportContainer::DeleteCurrentTemplate()
{
    const int index = cbTemplates->currentIndex();
    if (!FStore || index <= 0)
        return;
    FStore->Remove(TemplateIdAt(index));
    cbTemplates->removeItem(index);
    FTemplateModified = false;
    FSelectedTemplate = 0;
    cbTemplates->setCurrentIndex(0);
    FillFieldList(false);
}

// ---- export ----

void TfmExportContainer::ExportProgress(int ADone, int ACount)
{
    // Lets through one update in half a second, besides those with ADone at 0 or at ACount. With
    // updates due at 0, 200 and 600 ms, the one at 200 is skipped.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - FLastTick < 500 && ADone != 0 && ADone != ACount)
        return;
    lbExported->show();
    lbCount->show();
    progress->show();
    lbCount->setText(ADone == ACount
                         ? FormatPlural(QStringLiteral("%d %s"), ACount, QStringLiteral("записей"),
                                        QStringLiteral("запись"), QStringLiteral("записи"))
                         : QStringLiteral("%1 из %2").arg(ADone).arg(ACount));
    // repaint draws at once, where update would wait for the next turn of the event loop.
    lbCount->repaint();
    // The range is set when ADone is 0. It is at least 1, since a progress bar with the range 0 to
    // 0 shows a busy state instead of a value.
    if (ADone == 0)
        progress->setMaximum(qMax(ACount, 1));
    progress->setValue(ADone);
    FLastTick = now;
}

// Errors leave as exceptions, which the button's handler shows. The name and the ticked fields are
// checked before the file is opened, because opening with Truncate empties an existing file.
void TfmExportContainer::Export()
{
    FLastTick = 0;
    FSelected.clear();
    const QString fileName = edFileName->text().trimmed();
    if (fileName.isEmpty())
        throw EbvxException(QStringLiteral("Укажите имя файла"));
    TWaitCursorGuard wait;
    btnExport->setEnabled(false);
    // Its destructor turns the button on again on every way out, exceptions included.
    struct Enable
    {
        QPushButton *b;
        ~Enable() { b->setEnabled(true); }
    } enable{btnExport};
    // The rows are walked from the top, so the writer gets the columns in the order the list
    // shows.
    for (int i = 0; i < lbColumns->count(); ++i)
        if (lbColumns->item(i)->checkState() == Qt::Checked && ColumnAt(i)->Valid)
            FSelected << ColumnAt(i);
    if (FSelected.isEmpty())
        throw EbvxException(QStringLiteral("Выберите поля"));
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EbvxException(QStringLiteral("Не могу создать файл %1: %2").arg(fileName, file->errorString()));
    TbuBufferedStream stream(std::move(file), 0, 65536);
    const TExportProgress onProgress = [this](int d, int c) { ExportProgress(d, c); };
    QElapsedTimer timer;
    timer.start();
    switch (cbFormat->currentIndex()) {
    case 1:
        DbgOut(QStringLiteral("DBF: ") + fileName);
        ExportRecordSetToDBF(FRecords, FSelected, &stream, onProgress, chDbfOem->isChecked(), chDbfOptimize->isChecked(),
                             chDbfSplit->isChecked());
        break;
    case 2: {
        bool ok = false;
        int border = edBorder->text().trimmed().toInt(&ok);
        if (!ok)
            border = 1;
        DbgOut(QStringLiteral("HTML: ") + fileName);
        ExportRecordSetToHTML(FRecords, FSelected, &stream, onProgress, chHtmlHeader->isChecked() ? FHeader : QString(),
                              chHtmlUtf8->isChecked() ? 2 : 0, border);
        break;
    }
    default: {
        static const QChar delims[] = {u'\t', u' ', u',', u';'};
        const int d = cbDelimiter->currentIndex();
        DbgOut(QStringLiteral("Text: ") + fileName);
        ExportRecordSetToText(FRecords, FSelected, &stream, onProgress, chTxtHeader->isChecked() ? FHeader : QString(),
                              chTxtOem->isChecked() ? 1 : 0, d >= 0 && d < 4 ? delims[d] : QChar(u','),
                              (chTxtQuoted->isChecked() ? etfQuoted : 0) | (chTxtFieldNames->isChecked() ? etfTitles : 0));
    }
    }
    // The stream is closed before the viewer starts, so that the viewer does not open a file still
    // being written.
    stream.close();
    DbgOut(QStringLiteral("----- %1").arg(timer.elapsed()));
    if (chRunApp->isChecked())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
}

// QDialog::closeEvent calls reject for a visible dialog, so AskSaveTemplate runs a second time.
// That call asks nothing, because the first one saved the edits or cleared the mark.
void TfmExportContainer::closeEvent(QCloseEvent *AEvent)
{
    if (AskSaveTemplate() == IDCANCEL)
        AEvent->ignore();
    else
        QDialog::closeEvent(AEvent);
}

// Escape comes here without a close event, so the question is needed in both places.
void TfmExportContainer::reject()
{
    if (AskSaveTemplate() != IDCANCEL)
        QDialog::reject();
}

// ReadSettings has to run before exec, as it overwrites the controls. The settings are written
// however the dialog was closed. The call blocks until then, so ARecords and AStore need to live
// only that long.
void ShowExportContainer(QWidget *AOwner, TbuRecordSet *ARecords, const QString &ATitle, const QString &ASection,
                         TExportTemplateStore *AStore)
{
    TfmExportContainer dlg(AOwner, ARecords, ATitle, ASection, AStore);
    dlg.ReadSettings();
    dlg.exec();
    dlg.WriteSettings();
}

namespace {

// "text|mask|text|mask" as a save dialog's filter list.
QString QtFilterOf(const QString &AFilter)
{
    // The masks are dropped, since Qt reads them from the brackets in the text: "DBF
    // (*.dbf)|*.dbf|All (*.*)|*.*" becomes "DBF (*.dbf);;All (*.*)". A last text without its mask
    // is ignored.
    const QStringList parts = AFilter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out.join(QStringLiteral(";;"));
}

} // namespace

// Sets the hook that asks for a file name; an empty string tells its caller that none was chosen.
// The dialog adds AExt to a name typed without an extension and asks before an existing file is
// overwritten.
void InstallScriptExportFileDialog()
{
    TExportRecords::AskFileNameHook = [](const QString &AExt, const QString &AFilter, const QString &AFileName) {
        QFileDialog d(QApplication::activeWindow());
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setFileMode(QFileDialog::AnyFile);
        d.setDefaultSuffix(AExt);
        d.setNameFilter(QtFilterOf(AFilter));
        d.setOption(QFileDialog::DontConfirmOverwrite, false);
        if (!AFileName.isEmpty())
            d.selectFile(AFileName);
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
}

// The template store is made only for a connected database and lives until the modal dialog
// returns. Otherwise the dialog gets null and its template controls are off.
void InstallExportDialog()
{
    TfrmWrapperTools::ShowExportContainerHook = [](TbuRecordSet *ARecords, const QString &ACaption) {
        TbuDBConnection *db = ARecords && ARecords->Container() ? ARecords->Container()->DBConnection() : nullptr;
        std::unique_ptr<TExportTemplateStore> store;
        if (db && db->Connected())
            store = std::make_unique<TExportTemplateStore>(db);
        ShowExportContainer(QApplication::activeWindow(), ARecords, ACaption, QString(), store.get());
    };
}
