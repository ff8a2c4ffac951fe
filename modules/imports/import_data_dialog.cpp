// The generic import dialog (see the header).
#include "imports/import_data_dialog.h"
#include "imports/import_data_dialog_p.h"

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

const QString kIndent = QStringLiteral("            ");

// Marks a drag as a row of this grid. Accepts checks for it, so a drag carrying other data is
// refused even when it starts in the same widget.
const char kRowMime[] = "application/x-brovix-mapping-row";

// The mapping rows, reordered by dragging a row within the grid and dropping it above, on or
// below another row.
class TMappingGrid : public QTableWidget
{
public:
    TMappingGrid(int ARows, int AColumns, QWidget *AParent) : QTableWidget(ARows, AColumns, AParent)
    {
        // The grid is source and destination of the same drag, so both sides are switched on. The
        // built-in drop indicator is off because paintEvent draws one that also tells "on" from
        // "above" and "below".
        setDragEnabled(true);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
        setDropIndicatorShown(false);
    }
    // Called by dropEvent with the source row, the target row and the side of the target, all
    // numbered as they were before the move. The callback does the actual reordering; dropEvent
    // ignores its result.
    std::function<bool(int, int, TfrmImportData::TDropPosition)> OnMove;

protected:
    // Runs the whole drag. exec returns when the drag is over, so dropEvent is handled inside it,
    // while FDragRow still names the dragged row. Afterwards FDragRow goes back to -1, which makes
    // Accepts refuse everything until the next drag.
    void startDrag(Qt::DropActions) override
    {
        const int row = currentRow();
        if (row < 0)
            return;
        // Our own drag: the view's would clear the dragged cells after a move.
        FDragRow = row;
        // Qt disposes of the QDrag itself, and the drag takes ownership of the mime data, so
        // neither is deleted here. The row number in the data is informative: dropEvent takes the
        // source row from FDragRow.
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setData(QString::fromLatin1(kRowMime), QByteArray::number(row));
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
        FDragRow = -1;
        ShowIndicator(-1, TfrmImportData::TDropPosition::On);
    }
    void dragEnterEvent(QDragEnterEvent *AEvent) override
    {
        if (!Accepts(AEvent)) {
            AEvent->ignore();
            return;
        }
        AEvent->setDropAction(Qt::MoveAction);
        AEvent->accept();
    }
    // Follows the pointer and shows where the row would land. The target is worked out only after
    // the drag is accepted; if either check fails the mark is removed, so no stale line stays on a
    // place where a drop is refused.
    void dragMoveEvent(QDragMoveEvent *AEvent) override
    {
        int target = -1;
        TfrmImportData::TDropPosition pos = TfrmImportData::TDropPosition::On;
        if (!Accepts(AEvent) || !Target(AEvent->position().toPoint(), target, pos)) {
            ShowIndicator(-1, pos);
            AEvent->ignore();
            return;
        }
        ShowIndicator(target, pos);
        AEvent->setDropAction(Qt::MoveAction);
        AEvent->accept();
    }
    void dragLeaveEvent(QDragLeaveEvent *AEvent) override
    {
        ShowIndicator(-1, TfrmImportData::TDropPosition::On);
        AEvent->accept();
    }
    // Removes the mark first, so it is gone whether or not the drop is taken, then computes the
    // target afresh from the drop point instead of relying on the last move event.
    void dropEvent(QDropEvent *AEvent) override
    {
        int target = -1;
        TfrmImportData::TDropPosition pos = TfrmImportData::TDropPosition::On;
        const int from = FDragRow;
        ShowIndicator(-1, pos);
        if (!Accepts(AEvent) || !Target(AEvent->position().toPoint(), target, pos)) {
            AEvent->ignore();
            return;
        }
        AEvent->setDropAction(Qt::MoveAction);
        AEvent->accept();
        if (OnMove)
            OnMove(from, target, pos);
    }
    // Draws the mark over the finished cells, hence the base call comes first. For a row with top
    // 60 and height 30, "above" is a line at y = 61, "below" a line at y = 89, and "on" a frame
    // just inside the row.
    void paintEvent(QPaintEvent *AEvent) override
    {
        QTableWidget::paintEvent(AEvent);
        // -1 means no mark. The upper bound covers rows that were removed after the mark was set.
        if (FIndicatorRow < 0 || FIndicatorRow >= rowCount())
            return;
        QPainter p(viewport());
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        const int top = rowViewportPosition(FIndicatorRow), h = rowHeight(FIndicatorRow), w = viewport()->width();
        if (FIndicatorPos == TfrmImportData::TDropPosition::On)
            p.drawRect(1, top + 1, w - 3, h - 3);
        else {
            const int y = FIndicatorPos == TfrmImportData::TDropPosition::Above ? top + 1 : top + h - 1;
            p.drawLine(0, y, w, y);
        }
    }

private:
    // Limits drops to a row drag started by this very grid: the source must be this widget, a drag
    // must be in progress, the data must carry the row type and a move must be allowed. A drag
    // from another program has no source widget and fails the first test.
    bool Accepts(const QDropEvent *AEvent) const
    {
        return AEvent->source() == this && FDragRow >= 0 && AEvent->mimeData()->hasFormat(QString::fromLatin1(kRowMime))
               && (AEvent->possibleActions() & Qt::MoveAction);
    }
    // Turns a point in the viewport into a row and a side of it. Returns false only for a grid
    // without rows; a point under the last row counts as below that row, so a row can be dropped
    // into the empty area to go last.
    bool Target(const QPoint &APos, int &ARow, TfrmImportData::TDropPosition &APosition) const
    {
        if (rowCount() == 0)
            return false;
        ARow = rowAt(APos.y());
        if (ARow < 0) {
            // Below the last row.
            ARow = rowCount() - 1;
            APosition = TfrmImportData::TDropPosition::Below;
            return true;
        }
        // The top and bottom quarters of a row, at least 2 pixels each, mean "above" and "below";
        // the rest means "on". For a height of 30 the margin is 7: offsets 0 to 6 are above, 7 to
        // 22 on, 23 to 29 below.
        const int top = rowViewportPosition(ARow), h = rowHeight(ARow), margin = std::max(2, h / 4);
        APosition = APos.y() - top < margin       ? TfrmImportData::TDropPosition::Above
                    : top + h - APos.y() <= margin ? TfrmImportData::TDropPosition::Below
                                                   : TfrmImportData::TDropPosition::On;
        return true;
    }
    // Stores the mark and repaints, but only when it changed: move events come in a stream while
    // the pointer stays over the same part of a row.
    void ShowIndicator(int ARow, TfrmImportData::TDropPosition APosition)
    {
        if (ARow == FIndicatorRow && APosition == FIndicatorPos)
            return;
        FIndicatorRow = ARow;
        FIndicatorPos = APosition;
        viewport()->update();
    }

    // Both rows are -1 when idle: no drag of ours in progress, and no mark to paint.
    int FDragRow = -1, FIndicatorRow = -1;
    TfrmImportData::TDropPosition FIndicatorPos = TfrmImportData::TDropPosition::On;
};

// The file-field cell: a drop-down of the file's field names when the file has them (a name
// can still be typed, or a field number), else the ordinary editor.
class TFileFieldDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Supplies the editor widget for a cell. It may be left unset or return null, and the standard
    // editor is used then.
    std::function<QWidget *(QWidget *)> Create;

    // Asks Create for an editor and treats a combo box specially; another kind of widget is handed
    // on as it is, and null falls back to the base class.
    QWidget *createEditor(QWidget *AParent, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override
    {
        QWidget *w = Create ? Create(AParent) : nullptr;
        auto *combo = qobject_cast<QComboBox *>(w);
        if (!combo)
            return w ? w : QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
        // createEditor is const, but the signals below are emitted from a non-const delegate. The
        // delegate is also the context of the connection, so the lambda is dropped if the delegate
        // goes first.
        auto *self = const_cast<TFileFieldDelegate *>(this);
        // A name picked from the list is taken at once.
        connect(combo, &QComboBox::activated, self, [self, combo] {
            // The value must be committed before the editor is closed, since closing discards the
            // editor. commitData also reaches FileFieldCommitted, so a picked name ticks the row
            // at once.
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        return combo;
    }
    // The combo box is editable, so setCurrentText puts the cell's text in the edit line even when
    // it is not among the listed names. A name kept from a template thus survives opening the
    // editor.
    void setEditorData(QWidget *AEditor, const QModelIndex &AIndex) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(AEditor))
            combo->setCurrentText(AIndex.data(Qt::EditRole).toString());
        else
            QStyledItemDelegate::setEditorData(AEditor, AIndex);
    }
    // Takes the text and not the list index, so typed names and field numbers are stored just like
    // picked ones.
    void setModelData(QWidget *AEditor, QAbstractItemModel *AModel, const QModelIndex &AIndex) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(AEditor))
            AModel->setData(AIndex, combo->currentText(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(AEditor, AModel, AIndex);
    }
};

// A field number, character position or width: a whole number, empty for none.
class TNumberDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The validator keeps out letters and signs while typing; it is owned by the line edit and
    // goes away with it.
    QWidget *createEditor(QWidget *AParent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *e = new QLineEdit(AParent);
        e->setFrame(false);
        e->setValidator(new QIntValidator(0, 99999, e));
        return e;
    }
    // Stores the number in plain form, or an empty cell for zero and blank input: "007" becomes
    // "7", "0" becomes "". Other code can therefore take an empty cell to mean "not given".
    void setModelData(QWidget *AEditor, QAbstractItemModel *AModel, const QModelIndex &AIndex) const override
    {
        const QString t = static_cast<QLineEdit *>(AEditor)->text().trimmed();
        AModel->setData(AIndex, t.toInt() > 0 ? QString::number(t.toInt()) : QString(), Qt::EditRole);
    }
};

// Reads a cell without surrounding spaces. A cell that has no item yet reads as empty, so callers
// need no null check.
QString CellText(const QTableWidget *AGrid, int ARow, int AColumn)
{
    const QTableWidgetItem *i = AGrid->item(ARow, AColumn);
    return i ? i->text().trimmed() : QString();
}

} // namespace

// Picks the text to show for a caught error: the program's own Exception gives its message as a
// Unicode string, while any other standard exception has just what(), which is read in the local
// 8-bit encoding. The pointer form of dynamic_cast yields null for a foreign type and does not
// throw.
QString ImportErrorText(const std::exception &e)
{
    if (const auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromLocal8Bit(e.what());
}

// Formats a value for showing to the user. Null and invalid values become an empty string. A
// date-time at exactly midnight is shown as a bare date: 5 March 2024 00:00:00 gives "05.03.2024",
// while 14:30 on that day gives "05.03.2024 14:30:00".
QString ImportDisplayValue(const QVariant &V)
{
    if (!V.isValid() || V.isNull())
        return QString();
    if (V.metaType().id() == QMetaType::QDateTime) {
        const QDateTime d = V.toDateTime();
        return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("dd.MM.yyyy")) : d.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    if (V.metaType().id() == QMetaType::QDate)
        return V.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return V.toString();
}

// A reserved template name. done saves the settings under it after a completed import and
// showEvent starts from it. The string is both a key and the text looked up in the template list,
// so changing it affects both uses.
QString TfrmImportData::LastUsedTemplateName()
{
    return QStringLiteral("( последний использованный )");
}

// Builds the widgets and wires them up. Signals are connected after the lists are filled, so
// filling them triggers nothing; the calls to FormatChanged and UpdateCaptions at the end bring
// the enabled states and captions in line. Templates are not touched here: they are loaded when
// the dialog is first shown.
TfrmImportData::TfrmImportData(QWidget *AParent, TbuDBConnection *ADB)
    : QDialog(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TfrmImportData"));
    setWindowTitle(QStringLiteral("Импорт данных"));
    auto *root = new QVBoxLayout(this);

    auto *file = new QHBoxLayout;
    file->addWidget(new QLabel(QStringLiteral("Импортируемый файл:"), this));
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    edFileName->setReadOnly(true);
    file->addWidget(edFileName, 1);
    btnSelectFile = new QPushButton(QStringLiteral("Открыть..."), this);
    btnSelectFile->setObjectName(QStringLiteral("btnSelectFile"));
    file->addWidget(btnSelectFile);
    root->addLayout(file);
    connect(btnSelectFile, &QPushButton::clicked, this, [this] {
        // An empty result means no file was chosen, and the current one stays.
        const QString f = ImportFileChooser()(this, FFileName);
        if (!f.isEmpty())
            SetFileName(f);
    });

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto *common = new QWidget(PageControl);
    common->setObjectName(QStringLiteral("tsCommon"));
    auto *grid = new QGridLayout(common);
    int row = 0;
    cmbFileFormat = new QComboBox(common);
    cmbFileFormat->setObjectName(QStringLiteral("cmbFileFormat"));
    // The position of each entry is its TFileFormat value, because FileFormat casts the current
    // index. Entries must be added or moved together with the enumeration.
    cmbFileFormat->addItems({QStringLiteral("CSV - текстовый по стандарту CSV"), QStringLiteral("TXT - текстовый с разделителем"),
                             QStringLiteral("TXT - текстовый выровненный пробелами"), QStringLiteral("DBF - dBASE"),
                             QStringLiteral("XLS - книга Microsoft Excel"), QStringLiteral("kl_to_1c - клиент банк для 1С")});
    grid->addWidget(new QLabel(QStringLiteral("Формат файла:"), common), row, 0);
    grid->addWidget(cmbFileFormat, row++, 1, 1, 2);
    cmbCharset = new QComboBox(common);
    cmbCharset->setObjectName(QStringLiteral("cmbCharset"));
    // Same rule as for the formats: FileCharset casts the index to TFileCharset.
    cmbCharset->addItems({QStringLiteral("Windows"), QStringLiteral("OEM (DOS)"), QStringLiteral("Unicode (UTF-8)")});
    grid->addWidget(new QLabel(QStringLiteral("Кодировка текста:"), common), row, 0);
    grid->addWidget(cmbCharset, row++, 1, 1, 2);
    cmdSeparator = new QComboBox(common);
    cmdSeparator->setObjectName(QStringLiteral("cmdSeparator"));
    // The order must match the characters in FieldSeparator, which uses the index to pick one of
    // them.
    cmdSeparator->addItems({QStringLiteral("Точка с запятой (\";\")"), QStringLiteral("Запятая (\",\")"),
                            QStringLiteral("Вертикальный слеш (\"|\")"), QStringLiteral("Пробел (0x20)"),
                            QStringLiteral("Табуляция (0x09)")});
    grid->addWidget(new QLabel(QStringLiteral("Разделитель:"), common), row, 0);
    grid->addWidget(cmdSeparator, row++, 1, 1, 2);
    cmbHeader = new QComboBox(common);
    cmbHeader->setObjectName(QStringLiteral("cmbHeader"));
    cmbHeader->addItems({QStringLiteral("Игнорировать"), QStringLiteral("Находятся в строке номер:")});
    edHeaderInLine = new QSpinBox(common);
    edHeaderInLine->setObjectName(QStringLiteral("edHeaderInLine"));
    // Zero stands for "no header line" and goes with the first entry of cmbHeader; the two are
    // kept in step by the handlers connected further down.
    edHeaderInLine->setRange(0, 1000000);
    grid->addWidget(new QLabel(QStringLiteral("Названия полей:"), common), row, 0);
    grid->addWidget(cmbHeader, row, 1);
    grid->addWidget(edHeaderInLine, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral(" Обработка записей:"), common), row++, 0, 1, 3);
    // Makes one pair of a counter and its check box in the next grid row, and assigns them to the
    // members passed by reference. The box gets no text here, because UpdateCaptions composes it
    // from the counter's value.
    auto counter = [&](QCheckBox *&ABox, QSpinBox *&AEdit, const char *ABoxName, const char *AEditName) {
        ABox = new QCheckBox(common);
        ABox->setObjectName(QString::fromLatin1(ABoxName));
        ABox->setToolTip(QStringLiteral("Пропускать строки при обработке"));
        AEdit = new QSpinBox(common);
        AEdit->setObjectName(QString::fromLatin1(AEditName));
        AEdit->setRange(0, 1000000);
        grid->addWidget(AEdit, row, 0);
        grid->addWidget(ABox, row++, 1, 1, 2);
    };
    counter(chkSkipFirstLines, edSkipCount, "chkSkipFirstLines", "edSkipCount");
    counter(chkSkipLastLines, edSkipCount2, "chkSkipLastLines", "edSkipCount2");
    chkSkipComments = new QCheckBox(QStringLiteral("Пропускать строки, начинающиеся на:"), common);
    chkSkipComments->setObjectName(QStringLiteral("chkSkipComments"));
    cmbCommentChars = new QComboBox(common);
    cmbCommentChars->setObjectName(QStringLiteral("cmbCommentChars"));
    // Other prefixes can be typed. ReadOptions passes the text on untrimmed, so the space at the
    // end of "rem " counts.
    cmbCommentChars->setEditable(true);
    cmbCommentChars->addItems({QStringLiteral("#"), QStringLiteral(";"), QStringLiteral("rem ")});
    cmbCommentChars->setCurrentText(QStringLiteral("#"));
    grid->addWidget(chkSkipComments, row, 1);
    grid->addWidget(cmbCommentChars, row++, 2);
    chkSheet = new QCheckBox(common);
    chkSheet->setObjectName(QStringLiteral("chkSheet"));
    chkSheet->setToolTip(QStringLiteral("Использовать указанный лист"));
    edSheet = new QSpinBox(common);
    edSheet->setObjectName(QStringLiteral("edSheet"));
    // Sheets are numbered from 1, which leaves 0 free in the read options for "no particular
    // sheet".
    edSheet->setRange(1, 255);
    grid->addWidget(edSheet, row, 0);
    grid->addWidget(chkSheet, row++, 1, 1, 2);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    PageControl->addTab(common, QStringLiteral("Параметры файла"));

    auto *mappingGrid = new TMappingGrid(0, 6, PageControl);
    // The grid just reports the drop; MoveMappingRow changes the rows.
    mappingGrid->OnMove = [this](int ARow, int ATarget, TDropPosition APos) { return MoveMappingRow(ARow, ATarget, APos); };
    frameFields = mappingGrid;
    frameFields->setObjectName(QStringLiteral("frameFields"));
    frameFields->setHorizontalHeaderLabels({QStringLiteral("Столбец"), QStringLiteral("Импорт"),
                                            QStringLiteral("Наименование поля из файла"), QStringLiteral("Начало"),
                                            QStringLiteral("Размер"), QStringLiteral("Формат")});
    // One hint per column, in column order. The loop below indexes this array by the column count,
    // so a new column needs an entry here too, even an empty one.
    const QString headerHints[] = {QStringLiteral("Поле в таблице, куда производится импорт"), QString(),
                                   QStringLiteral("Поле из импортируемой таблицы в файле"),
                                   QStringLiteral("Позиция в символах, или номер поля"), QStringLiteral("Ширина поля в символах"),
                                   ImportFormatHint()};
    for (int c = 0; c < frameFields->columnCount(); ++c)
        frameFields->horizontalHeaderItem(c)->setToolTip(headerHints[c]);
    frameFields->verticalHeader()->setVisible(false);
    // A click on a cell edits it (cells that cannot be edited ignore it).
    frameFields->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    connect(frameFields, &QAbstractItemView::clicked, this, [this](const QModelIndex &AIndex) {
        if (AIndex.flags() & Qt::ItemIsEditable)
            frameFields->edit(AIndex);
    });
    frameFields->horizontalHeader()->setStretchLastSection(true);
    PageControl->addTab(frameFields, QStringLiteral("Соответствие полей"));
    // Reacts to the import box alone; edits in the other columns are handled through the
    // delegates' commitData signals.
    connect(frameFields, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *AItem) {
        if (AItem->column() != colImport)
            return;
        const int row = AItem->row();
        // Ticking the box or clearing the file field changes items again. With the signals
        // blocked, this handler is not entered a second time by its own changes; the cells are
        // still repainted, as the model's signals are not blocked.
        const QSignalBlocker b(frameFields);
        // A required field stays imported; a field not imported reads nothing from the file.
        if (IsRequiredRow(row))
            AItem->setCheckState(Qt::Checked);
        else if (AItem->checkState() != Qt::Checked && frameFields->item(row, colFileField))
            frameFields->item(row, colFileField)->setText(QString());
        UpdateMappingMarks();
    });
    // A view does not take ownership of its delegates, so the grid is given as the parent to
    // delete them.
    auto *fileFieldDelegate = new TFileFieldDelegate(frameFields);
    fileFieldDelegate->Create = [this](QWidget *AParent) { return CreateFileFieldEditor(AParent); };
    frameFields->setItemDelegateForColumn(colFileField, fileFieldDelegate);
    // The order of connections matters here. The view connected itself to commitData when the
    // delegate was installed, so it writes the edited text to the cell first, and
    // FileFieldCommitted then reads the new value. A delegate must therefore be installed before
    // this signal is connected.
    connect(frameFields->itemDelegate(), &QAbstractItemDelegate::commitData, this, [this] { FileFieldCommitted(); });
    connect(fileFieldDelegate, &QAbstractItemDelegate::commitData, this, [this] { FileFieldCommitted(); });
    // Both numeric columns have a delegate of their own, so each needs its own connection; the one
    // made for the grid's default delegate does not cover them.
    for (int c : {int(colPosition), int(colWidth)}) {
        auto *numbers = new TNumberDelegate(frameFields);
        frameFields->setItemDelegateForColumn(c, numbers);
        connect(numbers, &QAbstractItemDelegate::commitData, this, [this] { FileFieldCommitted(); });
    }
    framePreview = new QTableWidget(0, 0, PageControl);
    framePreview->setObjectName(QStringLiteral("framePreview"));
    framePreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    framePreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    framePreview->verticalHeader()->setVisible(false);
    PageControl->addTab(framePreview, QStringLiteral("Предварительный просмотр"));
    root->addWidget(PageControl, 1);

    auto *tpl = new QHBoxLayout;
    tpl->addWidget(new QLabel(QStringLiteral("Шаблон:"), this));
    cmbTemplate = new QComboBox(this);
    cmbTemplate->setObjectName(QStringLiteral("cmbTemplate"));
    tpl->addWidget(cmbTemplate, 1);
    btnSaveTemplate = new QPushButton(QStringLiteral("Сохранить..."), this);
    btnSaveTemplate->setObjectName(QStringLiteral("btnSaveTemplate"));
    btnDeleteTemplate = new QPushButton(QStringLiteral("Удалить"), this);
    btnDeleteTemplate->setObjectName(QStringLiteral("btnDeleteTemplate"));
    tpl->addWidget(btnSaveTemplate);
    tpl->addWidget(btnDeleteTemplate);
    root->addLayout(tpl);

    auto *bottom = new QHBoxLayout;
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    bottom->addWidget(lblInfo, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    bottom->addWidget(buttons);
    root->addLayout(bottom);
    // accept ends up in done, which is overridden here and runs the import. The dialog thus closes
    // on OK only if done lets it.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(cmbFileFormat, &QComboBox::currentIndexChanged, this, [this] { FormatChanged(); });
    connect(cmbCharset, &QComboBox::currentIndexChanged, this, [this] { MarkStale(true); });
    connect(cmdSeparator, &QComboBox::currentIndexChanged, this, [this] { MarkStale(true); });
    connect(cmbHeader, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        // Adjusts the line number only when the two controls disagree. Choosing "in line number"
        // while the number is 0 sets it to 1; if it is already 5 it stays 5. Choosing "ignore"
        // sets it to 0.
        if (AIndex >= 0 && (AIndex == 0) != (edHeaderInLine->value() == 0))
            edHeaderInLine->setValue(AIndex);
        MarkStale(false);
    });
    connect(edHeaderInLine, &QSpinBox::valueChanged, this, [this](int AValue) {
        {
            // Blocked so that the combo box does not answer by changing the number again.
            const QSignalBlocker b(cmbHeader);
            cmbHeader->setCurrentIndex(AValue == 0 ? 0 : 1);
        }
        // The header and the lines above it are not data.
        if (AValue > 0) {
            chkSkipFirstLines->setChecked(true);
            edSkipCount->setValue(AValue);
        }
        MarkStale(false);
    });
    connect(edSkipCount, &QSpinBox::valueChanged, this, [this] { UpdateCaptions(); });
    connect(edSkipCount2, &QSpinBox::valueChanged, this, [this] { UpdateCaptions(); });
    connect(chkSheet, &QCheckBox::toggled, this, [this] {
        UpdateCaptions();
        MarkStale(true);
    });
    connect(edSheet, &QSpinBox::valueChanged, this, [this] {
        UpdateCaptions();
        MarkStale(true);
    });
    // The indexes follow the order of the addTab calls: 1 is the field mapping, 2 the preview. The
    // file is read when one of these pages is opened, not on each change of a setting.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int AIndex) {
        if (AIndex == 1)
            FileFields();
        else if (AIndex == 2)
            RefreshPreview();
    });
    // activated is sent for a choice by the user, not for setCurrentIndex from code, so code that
    // selects a template must apply it itself, as showEvent does.
    connect(cmbTemplate, &QComboBox::activated, this, [this] { ApplySelectedTemplate(); });
    connect(btnSaveTemplate, &QPushButton::clicked, this, [this] { SaveTemplateClick(); });
    connect(btnDeleteTemplate, &QPushButton::clicked, this, [this] { DeleteSelectedTemplate(); });
    FormatChanged();
    UpdateCaptions();
    resize(760, 560);
}

// Runs after an editor in the mapping grid has written its value. The signal carries no cell, so
// the current item is taken as the edited one. For the file field and the position, the committed
// text decides the import box: typing 3 as the position ticks the row, clearing it unticks the
// row. Required rows keep their tick, and other columns just refresh the marks.
void TfrmImportData::FileFieldCommitted()
{
    // The user named a file field (or cleared it): the row is imported accordingly.
    QTableWidgetItem *item = frameFields->currentItem();
    if (!item)
        return;
    const int row = item->row();
    if ((item->column() == colFileField || item->column() == colPosition) && !IsRequiredRow(row) &&
        frameFields->item(row, colImport)) {
        // Without the block, unticking the box would run the itemChanged handler, which empties
        // the file field of a row that is not imported.
        const QSignalBlocker b(frameFields);
        frameFields->item(row, colImport)->setCheckState(item->text().trimmed().isEmpty() ? Qt::Unchecked : Qt::Checked);
    }
    UpdateMappingMarks();
}

// Makes the drop-down for the file field cell. Asking for the names may read the file first,
// including an error message if that fails. Without names it returns null, and the delegate opens
// a plain editor instead.
QWidget *TfrmImportData::CreateFileFieldEditor(QWidget *AParent)
{
    const QStringList names = FileFields();
    if (names.isEmpty())
        return nullptr;
    auto *combo = new QComboBox(AParent);
    combo->setObjectName(QStringLiteral("cmbImportFieldName"));
    combo->setEditable(true);
    combo->setFrame(false);
    combo->setMaxVisibleItems(16);
    // Typed text stays in the edit line and is not added to the list of the file's names.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(names);
    return combo;
}

// Moves one mapping row and returns whether anything moved. False is returned for rows out of
// range and for a move that would leave the row where it is.
bool TfrmImportData::MoveMappingRow(int ARow, int ATarget, TDropPosition APosition)
{
    const int n = frameFields->rowCount();
    if (ARow < 0 || ARow >= n || ATarget < 0 || ATarget >= n)
        return false;
    // Above a later row lands just before it, below an earlier row just after it; on a row
    // takes its place.
    const int to = APosition == TDropPosition::Above && ATarget > ARow   ? ATarget - 1
                   : APosition == TDropPosition::Below && ATarget < ARow ? ATarget + 1
                                                                          : ATarget;
    if (to == ARow)
        return false;
    const QSignalBlocker b(frameFields);
    // The items are taken out before removeRow, which would delete those still in the row. The
    // same items, with their ticks, marks and stored data, then go into the new row.
    QList<QTableWidgetItem *> items;
    for (int c = 0; c < frameFields->columnCount(); ++c)
        items << frameFields->takeItem(ARow, c);
    frameFields->removeRow(ARow);
    frameFields->insertRow(to);
    for (int c = 0; c < items.size(); ++c)
        frameFields->setItem(to, c, items[c]);
    frameFields->setCurrentCell(to, colField);
    return true;
}

// The target field names in the order shown now. The name comes from the item's user data, as the
// visible text may be a caption.
QStringList TfrmImportData::MappingOrder() const
{
    QStringList r;
    for (int i = 0; i < frameFields->rowCount(); ++i)
        if (const QTableWidgetItem *n = frameFields->item(i, colField))
            r << n->data(Qt::UserRole).toString();
    return r;
}

// Puts the rows in the order of the given field names. Names in the list that have no row are
// ignored, and rows not in the list go after the listed ones.
void TfrmImportData::SortMappingRows(const QStringList &AOrder)
{
    const int n = frameFields->rowCount();
    const int columns = frameFields->columnCount();
    const QSignalBlocker b(frameFields);
    QList<QPair<qsizetype, QList<QTableWidgetItem *>>> rows;
    for (int i = 0; i < n; ++i) {
        // Every row is emptied before anything is put back: setItem deletes the item it replaces,
        // so writing into rows that still hold their items would lose them.
        QList<QTableWidgetItem *> items;
        for (int c = 0; c < columns; ++c)
            items << frameFields->takeItem(i, c);
        const qsizetype k = items[colField] ? AOrder.indexOf(items[colField]->data(Qt::UserRole).toString()) : -1;
        // A listed row sorts by its place in the list, an unlisted one by the list's size plus its
        // present row, which keeps unlisted rows in their relative order. With the order A, B and
        // rows X, B, A the keys are 2, 1, 0, and the result is A, B, X.
        rows << qMakePair(k < 0 ? AOrder.size() + i : k, items);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < columns; ++c)
            frameFields->setItem(i, c, rows[i].second[c]);
}

// Sets the table and the fields that can be imported. Captions and hints are matched to the fields
// by index; they may be shorter than the field list or hold empty strings, and BuildMapping falls
// back to other text then. All fields are offered until SetImportFields or a container narrows
// them.
void TfrmImportData::SetImportTarget(const QString &ATableName, const QList<TImportTargetField> &AFields,
                                     const QStringList &ACaptions, const QStringList &AHints)
{
    FTableName = ATableName;
    FFields = AFields;
    FCaptions = ACaptions;
    FHints = AHints;
    FImportFields.clear();
    for (const auto &f : AFields)
        FImportFields << f.Name;
    MarkStale(true);
    BuildMapping();
    // Before the first showing this is left to showEvent, which loads the templates itself.
    if (FShown)
        RefreshTemplates();
}

// Takes the fields, captions and table name from a container. Setting the same container again
// keeps the mapping and just marks the file data as out of date.
void TfrmImportData::SetImportContainer(TbuDataContainer *AContainer)
{
    if (AContainer != FContainer) {
        FContainer = AContainer;
        QStringList captions, hints;
        const QList<TImportTargetField> fields = TImportData::ContainerFields(AContainer, &captions, &hints);
        // The table is named by the container's RefName, or by its Name if that is empty; without
        // a container the name is empty.
        const QString table = !AContainer                      ? QString()
                              : !AContainer->RefName().isEmpty() ? AContainer->RefName()
                                                                 : AContainer->Name();
        SetImportTarget(table, fields, captions, hints);
        // SetImportTarget has just offered all fields. The container's own import list replaces
        // them, so the mapping has to be built once more.
        ReadImportFields();
        BuildMapping();
    }
    MarkStale(true);
}

// Replaces the list of fields to import with the one described in the container's DOM node. The
// list is cleared first, so without a container or a description it stays empty and the mapping
// has no rows. The caller rebuilds the mapping afterwards.
void TfrmImportData::ReadImportFields()
{
    FImportFields.clear();
    if (!FContainer)
        return;
    const TImportData::TContainerImport r = TImportData::ReadContainerImport(FContainer->DOMNode(), FFields);
    if (!r.Present)
        return;
    FFileLineNoField = r.FileLineNoField;
    FImportFields = r.ImportFields;
}

// Chooses which target fields get a mapping row. All names are checked before anything changes, so
// an unknown name throws and leaves the dialog as it was. The comparison with the present list
// includes the order.
void TfrmImportData::SetImportFields(const QStringList &AFields)
{
    for (const QString &f : AFields)
        if (std::none_of(FFields.cbegin(), FFields.cend(), [&](const auto &x) { return x.Name == f; }))
            throw EbvxException(QStringLiteral("Поле \"%1\" не найдено").arg(f));
    if (AFields == FImportFields)
        return;
    FImportFields = AFields;
    BuildMapping();
}

QStringList TfrmImportData::ImportFields() const
{
    return FImportFields;
}

void TfrmImportData::SetRequiredImportFields(const QString &AFields)
{
    // Kept as a list separated by semicolons. The added separator does no harm when the text
    // already ends in one, because the readers skip empty parts when splitting.
    FRequiredImportFields = AFields.isEmpty() ? QString() : AFields + u';';
    BuildMapping();
}

// Recreates the rows from FImportFields and carries over what was set for fields of the same name:
// their mapping, tick and order. It is run again whenever the fields or the required list change.
void TfrmImportData::BuildMapping()
{
    // Must be taken before the rows are cleared, since the grid's cells are the place where the
    // mapping is held.
    const QList<TImportMapping> old = Mapping();
    const QStringList required = FRequiredImportFields.split(u';', Qt::SkipEmptyParts);
    frameFields->setRowCount(0);
    frameFields->setRowCount(int(FImportFields.size()));
    for (int i = 0; i < FImportFields.size(); ++i) {
        const QString &name = FImportFields[i];
        // For a name that is not among the fields, k equals the number of fields. Both lookups
        // below check k against the size of their own list and fall back to the name itself.
        const qsizetype k = std::find_if(FFields.cbegin(), FFields.cend(), [&](const auto &x) { return x.Name == name; })
                            - FFields.cbegin();
        const QString caption = k < FCaptions.size() && !FCaptions[k].isEmpty() ? FCaptions[k] : name;
        auto *n = new QTableWidgetItem(caption);
        // The field name is the row's identity; Mapping, MappingOrder, SortMappingRows and
        // IsRequiredRow read it from here, and the text is for display.
        n->setData(Qt::UserRole, name);
        // The target field's hint, else its caption.
        n->setToolTip(k < FHints.size() && !FHints[k].isEmpty() ? FHints[k] : caption);
        // The row is dragged by its field.
        n->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        frameFields->setItem(i, colField, n);
        const auto was = std::find_if(old.cbegin(), old.cend(), [&](const auto &m) { return m.FieldName == name; });
        const bool isRequired = required.contains(name);
        auto *check = new QTableWidgetItem;
        // A required field is always imported.
        check->setFlags(isRequired ? Qt::ItemIsUserCheckable : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // A field without an earlier mapping starts unticked unless it is required.
        check->setCheckState(isRequired || (was != old.cend() && was->Checked) ? Qt::Checked : Qt::Unchecked);
        frameFields->setItem(i, colImport, check);
        // SetMappingRow writes into these items without checking them, so they have to exist
        // before it is called.
        for (int c : {int(colFileField), int(colPosition), int(colWidth), int(colFormat)})
            frameFields->setItem(i, c, new QTableWidgetItem);
        SetMappingRow(i, was != old.cend() ? &*was : nullptr);
    }
    // Rows the user moved keep their places; new fields follow them.
    if (!old.isEmpty()) {
        // Example: the rows stood as C, A and the fields are now A, B, C. The rows are created as
        // A, B, C and sorted to C, A, B.
        QStringList order;
        for (const auto &m : old)
            order << m.FieldName;
        SortMappingRows(order);
    }
    UpdateMappingMarks();
    for (int c : {int(colField), int(colImport), int(colFileField), int(colPosition), int(colWidth)})
        frameFields->resizeColumnToContents(c);
}

// Fills the cells of one row from a mapping, or clears them for null. Numbers of 0 or less are
// shown as empty. The import box is not touched; setting it is left to the caller.
void TfrmImportData::SetMappingRow(int ARow, const TImportMapping *AMapping)
{
    const auto number = [](int AValue) { return AValue > 0 ? QString::number(AValue) : QString(); };
    frameFields->item(ARow, colFileField)->setText(AMapping ? AMapping->FileField : QString());
    frameFields->item(ARow, colPosition)->setText(AMapping ? number(AMapping->Position) : QString());
    frameFields->item(ARow, colWidth)->setText(AMapping ? number(AMapping->Width) : QString());
    frameFields->item(ARow, colFormat)->setText(AMapping ? AMapping->Format : QString());
    // A default of an older template is not shown; it stays with the template and is proposed
    // when the value is asked.
    frameFields->item(ARow, colField)->setData(Qt::UserRole + 1, AMapping ? AMapping->DefaultValue : QString());
}

// Compares the field name and not the caption. A row without a field item counts as not required.
bool TfrmImportData::IsRequiredRow(int ARow) const
{
    const QTableWidgetItem *n = frameFields->item(ARow, colField);
    return n && FRequiredImportFields.split(u';', Qt::SkipEmptyParts).contains(n->data(Qt::UserRole).toString());
}

// Refreshes the look of all rows: bold for required fields, a red file field for a name the file
// lacks, a green one for a value to be asked. It depends on the ticks, the texts and the loaded
// file, so it is called after each of them changes.
void TfrmImportData::UpdateMappingMarks()
{
    // Fonts, colours and hints are item data too, and setting them would otherwise send
    // itemChanged for each cell.
    const QSignalBlocker b(frameFields);
    // Names can be checked only against a loaded file that has field names. Until then, and for
    // ffTXT, nothing is marked as missing.
    const bool named = FileFormat() != TFileFormat::ffTXT && !FTable.Fields.isEmpty();
    for (int i = 0; i < frameFields->rowCount(); ++i) {
        QTableWidgetItem *n = frameFields->item(i, colField), *c = frameFields->item(i, colImport),
                         *f = frameFields->item(i, colFileField);
        if (!n || !c || !f)
            continue;
        QFont font = n->font();
        font.setBold(IsRequiredRow(i));
        n->setFont(font);
        const QString text = f->text().trimmed();
        // A file field the file lacks; a value asked before the import.
        const bool missing = named && !text.isEmpty() && !FTable.Fields.contains(text, Qt::CaseInsensitive);
        // The row is to be imported but names neither a file field nor a position. This cannot
        // coincide with a missing field, which needs a non-empty name.
        const bool asked = c->checkState() == Qt::Checked && text.isEmpty() && CellText(frameFields, i, colPosition).isEmpty();
        // The empty brush brings back the normal background once the reason for a mark is gone.
        f->setBackground(missing ? QBrush(QColor(0xFF, 0xB0, 0xB0)) : asked ? QBrush(QColor(0xC0, 0xDC, 0xC0)) : QBrush());
        f->setToolTip(missing ? QStringLiteral("Поля нет в файле") : asked ? QStringLiteral("Значение будет запрошено перед импортом")
                              : QString());
    }
}

// Reads the grid back into a list of mappings in the order of the rows. Text that is not a number
// and negative numbers give 0, meaning "not set". A row that has its field item must have its
// import item as well, which BuildMapping sees to.
QList<TImportMapping> TfrmImportData::Mapping() const
{
    QList<TImportMapping> r;
    for (int i = 0; i < frameFields->rowCount(); ++i) {
        if (!frameFields->item(i, colField))
            continue;
        // Positional initialisation: the values must follow the order in which TImportMapping
        // declares its members.
        TImportMapping m{frameFields->item(i, colField)->data(Qt::UserRole).toString(), CellText(frameFields, i, colFileField),
                         CellText(frameFields, i, colFormat), frameFields->item(i, colField)->data(Qt::UserRole + 1).toString(),
                         frameFields->item(i, colImport)->checkState() == Qt::Checked,
                         std::max(0, CellText(frameFields, i, colPosition).toInt()),
                         std::max(0, CellText(frameFields, i, colWidth).toInt())};
        // "#n" or "start,length" typed as the name is read as the number or the position.
        NormalizeImportMapping(m);
        r << m;
    }
    return r;
}

// Enables the settings that apply to the chosen format and marks the file data as out of date,
// because the same file reads differently in another format.
void TfrmImportData::FormatChanged()
{
    const TFileFormat f = FileFormat();
    cmbCharset->setEnabled(f != TFileFormat::ffXLS);
    cmdSeparator->setEnabled(f == TFileFormat::ffCSV || f == TFileFormat::ffTXTCSV);
    const bool header = f != TFileFormat::ffDBF && f != TFileFormat::ffKLTO1C;
    cmbHeader->setEnabled(header);
    edHeaderInLine->setEnabled(header);
    chkSheet->setEnabled(f == TFileFormat::ffXLS);
    edSheet->setEnabled(f == TFileFormat::ffXLS);
    const bool lines = f != TFileFormat::ffKLTO1C;
    for (QWidget *w : std::initializer_list<QWidget *>{chkSkipFirstLines, edSkipCount, chkSkipLastLines, edSkipCount2,
                                                       cmbCommentChars, chkSkipComments})
        w->setEnabled(lines);
    // Disabling the boxes is not enough, as ReadOptions looks at their ticks and not at whether
    // they are enabled. The ticks do not come back when another format is chosen.
    if (!lines) {
        chkSkipFirstLines->setChecked(false);
        chkSkipLastLines->setChecked(false);
        chkSkipComments->setChecked(false);
    }
    MarkStale(true);
}

// Rewrites the captions that contain a number or depend on a tick. They do not follow the controls
// by themselves, so this has to run after each change to the counters, the sheet box or the sheet
// number.
void TfrmImportData::UpdateCaptions()
{
    chkSkipFirstLines->setText(kIndent + FormatCountText(edSkipCount->value(), QStringLiteral("Обрабатывать с первой строки"),
                                                         QStringLiteral("Пропускать первую строку"),
                                                         QStringLiteral("Пропускать первые %d %s"), QStringLiteral("строк"),
                                                         QStringLiteral("строку"), QStringLiteral("строки")));
    chkSkipLastLines->setText(kIndent + FormatCountText(edSkipCount2->value(), QStringLiteral("Обрабатывать до последней строки"),
                                                        QStringLiteral("Пропускать последнюю строку"),
                                                        QStringLiteral("Пропускать последние %d %s"), QStringLiteral("строк"),
                                                        QStringLiteral("строку"), QStringLiteral("строки")));
    chkSheet->setText(chkSheet->isChecked() ? kIndent + QStringLiteral("Лист №") + QString::number(edSheet->value())
                                            : kIndent + QStringLiteral("Активный лист"));
}

// Notes that the loaded data no longer fits the settings; nothing is read here. The field flag is
// set in either case, the row flag only on request. LoadFileRows reads the file again if one of
// the two is set.
void TfrmImportData::MarkStale(bool ARows)
{
    if (ARows)
        FNeedRefreshRows = true;
    FNeedRefreshFields = true;
}

TFileFormat TfrmImportData::FileFormat() const
{
    // With nothing selected the index is -1, which is read as the first format.
    return TFileFormat(std::max(0, cmbFileFormat->currentIndex()));
}

TFileCharset TfrmImportData::FileCharset() const
{
    return TFileCharset(std::max(0, cmbCharset->currentIndex()));
}

QChar TfrmImportData::FieldSeparator() const
{
    // One character for each entry of cmdSeparator, in the same order: index 0 gives ";", index 3
    // a space, index 4 a tab. No selection gives ";".
    static const QString seps = QStringLiteral(";,| \t");
    const int k = cmdSeparator->currentIndex();
    return k >= 0 && k < seps.size() ? seps.at(k) : QChar(u';');
}

// Collects the settings for reading the file. An option that is switched off is passed as 0 or an
// empty string, so the controls can keep their values while unticked.
TImportReadOptions TfrmImportData::ReadOptions() const
{
    TImportReadOptions o;
    o.Format = FileFormat();
    o.Charset = FileCharset();
    o.Separator = FieldSeparator();
    // For formats where FormatChanged disables the header setting, a number left over from another
    // format must not count.
    o.HeaderInLine = edHeaderInLine->isEnabled() ? edHeaderInLine->value() : 0;
    // The first data row: the skipped lines, else the line after the header.
    o.SkipFirst = chkSkipFirstLines->isChecked() ? edSkipCount->value() : o.HeaderInLine;
    o.SkipLast = chkSkipLastLines->isChecked() ? edSkipCount2->value() : 0;
    o.CommentChars = chkSkipComments->isChecked() ? cmbCommentChars->currentText() : QString();
    o.Sheet = chkSheet->isChecked() ? edSheet->value() : 0;
    o.Trim = TrimStringsOnImport;
    return o;
}

// Shows the bare file name with the full path as the hint, and drops the information about the
// previous file. The new file is read at once only if the mapping or the preview page is open;
// otherwise reading waits until it is needed.
void TfrmImportData::SetFileName(const QString &AFileName)
{
    FFileName = AFileName;
    edFileName->setText(QFileInfo(AFileName).fileName());
    edFileName->setToolTip(AFileName);
    lblInfo->clear();
    MarkStale(true);
    if (PageControl->currentIndex() == 1)
        FileFields();
    else if (PageControl->currentIndex() == 2)
        RefreshPreview();
}

// Loads the file into FTable if the settings changed since the last successful load, and returns
// whether the data is usable. Errors are shown here and reported as false, so callers need not
// catch them.
bool TfrmImportData::LoadFileRows()
{
    if (!FNeedRefreshRows && !FNeedRefreshFields)
        return true;
    // Emptied first, so that after a failure no data of an earlier file or setting remains.
    FTable = TImportTable();
    if (FFileName.isEmpty())
        return false;
    try {
        FTable = ReadImportFile(FFileName, ReadOptions());
        // The book lacks the sheet asked for: the first was read, and the editor says so.
        if (FileFormat() == TFileFormat::ffXLS && chkSheet->isChecked() && FTable.Sheet > 0
            && FTable.Sheet != edSheet->value()) {
            // The spin box's own handler is held back by the block, so the captions are refreshed
            // by hand to show the sheet that was really read.
            const QSignalBlocker b(edSheet);
            edSheet->setValue(FTable.Sheet);
            UpdateCaptions();
        }
    } catch (const std::exception &e) {
        ErrorDlg(this, ImportErrorText(e), {bvx_mbOK});
        return false;
    }
    // Cleared only after a successful read. After a failure the flags stay set, and the next call
    // tries again.
    FNeedRefreshRows = FNeedRefreshFields = false;
    UpdateMappingMarks();
    ShowFileInfo();
    return true;
}

// Composes a line such as "Полей 12 / Строк 340". A count of zero is left out, so an empty table
// gives an empty line.
void TfrmImportData::ShowFileInfo()
{
    QStringList text, hint;
    if (!FTable.Fields.isEmpty()) {
        text << QStringLiteral("Полей %1").arg(FTable.Fields.size());
        hint << QStringLiteral("Полей в файле %1").arg(FTable.Fields.size());
    }
    if (!FTable.Rows.isEmpty()) {
        text << QStringLiteral("Строк %1").arg(FTable.Rows.size());
        hint << QStringLiteral("Всего строк в файле %1").arg(FTable.Rows.size());
    }
    lblInfo->setText(text.join(QStringLiteral(" / ")));
    lblInfo->setToolTip(hint.join(QStringLiteral(" / ")));
}

// Returns the file's field names, loading the file if needed. The list is empty without a file,
// after a failed load or for a file without names.
QStringList TfrmImportData::FileFields()
{
    LoadFileRows();
    return FTable.Fields;
}

// The first showing loads the templates and applies the starting one; later showings keep what the
// user has set. It waits for this moment so that the target table set after construction is
// already known.
void TfrmImportData::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    if (FShown)
        return;
    FShown = true;
    RefreshTemplates();
    const QString first = FirstTemplate();
    if (first == LastUsedTemplateName()) {
        // The last completed import's settings, stored at once for a table seen the first time.
        SetTemplate(first);
    } else {
        // The wanted template may not be in the list. The choice then falls to the last used one,
        // then to the first entry, and to none if the list is empty.
        int k = cmbTemplate->findText(first);
        if (k < 0)
            k = cmbTemplate->findText(LastUsedTemplateName());
        cmbTemplate->setCurrentIndex(k >= 0 ? k : (cmbTemplate->count() > 0 ? 0 : -1));
    }
    // Needed in both branches: selecting an entry from code does not send activated, so nothing
    // else would apply it.
    ApplySelectedTemplate();
}

// Names the template showEvent starts with. A name other than the last used one is looked up in
// the list.
QString TfrmImportData::FirstTemplate() const
{
    return LastUsedTemplateName();
}


// Closing with OK passes through here and does the import first. Each early return without
// QDialog::done leaves the dialog open for another try. Cancelling goes straight through: nothing
// is imported or saved.
void TfrmImportData::done(int AResult)
{
    if (AResult != QDialog::Accepted) {
        QDialog::done(AResult);
        return;
    }
    if (!QFileInfo::exists(FFileName) || FFileName.isEmpty()) {
        ErrorDlg(this, QStringLiteral("Укажите импортируемый файл"), {bvx_mbOK});
        return;
    }
    // A descendant's own import that fails keeps the dialog open with its message.
    bool custom = false;
    try {
        // True means the import has been done there, and RunImport is skipped.
        custom = CustomImport();
    } catch (const std::exception &e) {
        ErrorDlg(this, ImportErrorText(e), {bvx_mbOK});
        return;
    }
    // An import that was not completed keeps the dialog open and leaves the stored last used
    // settings as they were.
    if (!custom && !RunImport(false))
        return;
    // The settings of the last completed import are offered the next time.
    SaveTemplate(LastUsedTemplateName());
    QDialog::done(AResult);
}
