// The usage-record sources list (see the header).
#include "billing/sources.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "base/wait_cursor.h"
#include "ground/exceptions.h"
#include "resources/hardware_scripts_form.h"
#include "resources/source_card_form.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Turns a caught exception into text for a message box. The program's own Exception gives its text
// through Message(); other std exceptions fall back to what(), decoded in the local 8-bit
// encoding.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// An invalid date gives an empty string, so a source without that date shows a blank cell.
QString ShowDt(const QDateTime &D) { return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy hh:mm")) : QString(); }

} // namespace

// Builds the toolbar and the empty table and wires the signals, but reads nothing from the
// database: FDB is still null here, and Setup supplies it and loads the rows.
TframeSources::TframeSources(QWidget *Parent) : QWidget(Parent)
{
    // Besides naming the widget, this is the section under which Setup reads and the destructor
    // writes the remembered service class; renaming it loses the stored choice.
    setObjectName(QStringLiteral("frameSources"));
    setWindowTitle(QStringLiteral("Источники"));
    auto *l = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    lblServiceClass = new QLabel(QStringLiteral("Класс услуг: "), bar);
    bar->addWidget(lblServiceClass);
    cmbServiceClass = new QComboBox(bar);
    cmbServiceClass->setObjectName(QStringLiteral("cmbServiceClass"));
    cmbServiceClass->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(cmbServiceClass);
    bar->addSeparator();
    acNew = bar->addAction(QStringLiteral("Создать"));
    acNew->setObjectName(QStringLiteral("acNew"));
    acNew->setShortcut(QKeySequence(Qt::Key_Insert));
    acEdit = bar->addAction(QStringLiteral("Изменить"));
    acEdit->setObjectName(QStringLiteral("acEdit"));
    acDelete = bar->addAction(QStringLiteral("Удалить"));
    acDelete->setObjectName(QStringLiteral("acDelete"));
    acHardwPoll = bar->addAction(QStringLiteral("Опрос оборудования"));
    acHardwPoll->setObjectName(QStringLiteral("acHardwPoll"));
    acRefresh = bar->addAction(QStringLiteral("Обновить"));
    acRefresh->setObjectName(QStringLiteral("acRefresh"));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    l->addWidget(bar);
    // The 11 columns must stay in step with the header labels below and with the order of the
    // cells in Refresh.
    grdSources = new QTableWidget(0, 11, this);
    grdSources->setObjectName(QStringLiteral("grdSources"));
    grdSources->setHorizontalHeaderLabels({QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Активен"),
                                           QStringLiteral("Протокол"), QStringLiteral("Дата начала опроса"),
                                           QStringLiteral("Мин. задержка тарификации (мин)"), QStringLiteral("Проверка"),
                                           QStringLiteral("Последняя запись"), QStringLiteral("Последняя тарификация"),
                                           QStringLiteral("Компания"), QStringLiteral("Филиал")});
    grdSources->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdSources->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdSources->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdSources->verticalHeader()->hide();
    grdSources->horizontalHeader()->setStretchLastSection(true);
    grdSources->setContextMenuPolicy(Qt::ActionsContextMenu);
    grdSources->addActions({acNew, acEdit, acDelete, acHardwPoll, acRefresh});
    l->addWidget(grdSources, 1);
    // The lambda captures this and reads FDB when it is called, so it can be set before Setup has
    // assigned the connection.
    EditCard = [this](QWidget *Owner, qint64 AId, const QString &AClass) {
        TfrmSource card(Owner);
        card.Setup(FDB, AId, AClass);
        return card.exec() == QDialog::Accepted;
    };
    Confirm = [](QWidget *Owner, const QString &AText) {
        return MsgConfirm(Owner, AText, MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
    // Two modal steps: the first form polls the equipment, and the second shows what it collected
    // (wire type and strings). If the first returns false, the second never opens.
    Poll = [this](QWidget *Owner, const TSourceRow &ASource) {
        TfrmHardwScript poll(Owner);
        poll.SetConnection(FDB);
        poll._SourceID = ASource.Id;
        poll._WireIs = QStringLiteral("sep");
        if (!poll.Execute())
            return;
        TfrmSourceWires wires(Owner);
        wires.setWindowTitle(QStringLiteral("Ресурсы источника ") + ASource.Name);
        wires.Setup(FDB, poll._SourceID, poll._WireType, poll.Strings);
        wires.exec();
    };
    connect(acNew, &QAction::triggered, this, &TframeSources::NewSource);
    connect(acEdit, &QAction::triggered, this, &TframeSources::EditSource);
    connect(acDelete, &QAction::triggered, this, &TframeSources::DeleteSources);
    connect(acHardwPoll, &QAction::triggered, this, &TframeSources::PollHardware);
    connect(acRefresh, &QAction::triggered, this, &TframeSources::Refresh);
    connect(grdSources, &QTableWidget::itemSelectionChanged, this, &TframeSources::UpdateActions);
    // The check of acEdit matters because EditSource itself tests for a current row but not for
    // read-only mode; without it a double click in the chooser would open the card.
    connect(grdSources, &QTableWidget::cellDoubleClicked, this, [this] {
        if (acEdit->isEnabled())
            EditSource();
    });
    // QComboBox emits activated on a user's choice and not on setCurrentIndex, so the
    // setCurrentIndex in SetServiceClass does not call back into this handler.
    connect(cmbServiceClass, &QComboBox::activated, this,
            [this] { SetServiceClass(cmbServiceClass->currentData().toString()); });
    resize(980, 420);
}

// Remembers the class for the next opening. A class imposed by the caller is not stored, so
// opening the list for one fixed class does not overwrite the user's own choice; a frame that was
// never set up has an empty class and stores nothing.
TframeSources::~TframeSources()
{
    if (!FImposed && !FServiceClass.isEmpty())
        if (TGlobalConfig *cfg = GlobalConfig())
            cfg->WriteString(objectName(), QStringLiteral("service_class"), FServiceClass);
}

// Call once, before the other methods that need data: it adds the class items to the selector,
// applies the read-only state and loads the first rows through SetServiceClass. A failure to read
// the classes is reported and leaves the selector empty, but the rows are still requested.
void TframeSources::Setup(TbuDBConnection *ADB, const QString &AClass, bool AReadOnly)
{
    FDB = ADB;
    FReadOnly = AReadOnly;
    FImposed = !AClass.isEmpty();
    try {
        for (const TServiceClassItem &c : SourceServiceClasses(FDB))
            cmbServiceClass->addItem(c.Name, c.Code);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    lblServiceClass->setEnabled(!FImposed);
    cmbServiceClass->setEnabled(!FImposed);
    acNew->setVisible(!FReadOnly);
    acEdit->setVisible(!FReadOnly);
    acDelete->setVisible(!FReadOnly);
    acHardwPoll->setVisible(!FReadOnly);
    // The read-only frame serves the chooser, which returns a single id, so several rows cannot be
    // marked there.
    grdSources->setSelectionMode(FReadOnly ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    QString cls = AClass;
    if (cls.isEmpty()) {
        TGlobalConfig *cfg = GlobalConfig();
        cls = cfg ? cfg->ReadString(objectName(), QStringLiteral("service_class"), QString()) : QString();
        // A remembered class is used only while it is still among the offered ones; otherwise the
        // list starts on T.
        if (cls.isEmpty() || cmbServiceClass->findData(cls) < 0)
            cls = QStringLiteral("T");
    }
    SetServiceClass(cls);
}

// A code absent from the selector gives findData -1, which clears the visible choice. The rows of
// that class are still requested, but UpdateActions then keeps New disabled.
void TframeSources::SetServiceClass(const QString &AClass)
{
    FServiceClass = AClass;
    cmbServiceClass->setCurrentIndex(cmbServiceClass->findData(AClass));
    Refresh();
}

// Reloads FRows and rebuilds the table from it, keeping the current source where possible. Table
// row i must stay FRows[i]: CurrentId, ChosenIds and SelectSource translate between them by index,
// so sorting the table alone would make them return wrong ids.
void TframeSources::Refresh()
{
    // Taken before FRows is replaced, because CurrentId looks the row number up in FRows.
    const qint64 current = CurrentId();
    try {
        TWaitCursorGuard wait;
        FRows = SourceRows(FDB, FServiceClass);
    } catch (const std::exception &e) {
        // If the query throws, FRows has not been assigned, so the old rows and the old table
        // remain and still match each other.
        MsgError(this, ErrorText(e));
        return;
    }
    // Emptying and filling the table would otherwise fire itemSelectionChanged and run
    // UpdateActions while the table and FRows differ. That is why UpdateActions is called
    // explicitly at the end.
    const QSignalBlocker block(grdSources);
    grdSources->setRowCount(0);
    for (const TSourceRow &s : FRows) {
        const int r = grdSources->rowCount();
        grdSources->insertRow(r);
        const QStringList cells{s.Code,
                                s.Name,
                                s.Active ? QStringLiteral("Да") : QStringLiteral("Нет"),
                                s.ProtocolName,
                                ShowDt(s.BeginDate),
                                QString::number(s.MinPeriodAlert),
                                s.CheckOk,
                                ShowDt(s.MaxCallDt),
                                ShowDt(s.LastTariffDt),
                                s.Company,
                                s.CompanyInfo};
        for (int c = 0; c < cells.size(); ++c) {
            auto *it = new QTableWidgetItem(cells.at(c));
            if (c == 0)
                it->setData(Qt::UserRole, s.Id);
            // Inactive sources are greyed.
            if (!s.Active)
                it->setForeground(Qt::gray);
            grdSources->setItem(r, c, it);
        }
    }
    grdSources->resizeColumnsToContents();
    // The first row is taken when nothing was current (id 0) or when the former source is gone,
    // for instance after its deletion.
    if (!current || !SelectSource(current))
        if (grdSources->rowCount())
            grdSources->selectRow(0);
    UpdateActions();
}

// Sets both the current cell, which CurrentId reads, and the selection, which ChosenIds reads.
// Returns false and changes nothing when the id is not among the loaded rows.
bool TframeSources::SelectSource(qint64 AId)
{
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows.at(i).Id == AId) {
            grdSources->clearSelection();
            grdSources->setCurrentCell(i, 0);
            grdSources->selectRow(i);
            return true;
        }
    return false;
}

// Returns 0 when there is no current row; the callers treat 0 as "no source".
qint64 TframeSources::CurrentId() const
{
    const int r = grdSources->currentRow();
    return r >= 0 && r < FRows.size() ? FRows.at(r).Id : 0;
}

// The marked rows, or the current row when none is marked, so that Delete still has a target after
// the selection was cleared.
QList<qint64> TframeSources::ChosenIds() const
{
    QList<qint64> ids;
    for (const QModelIndex &i : grdSources->selectionModel()->selectedRows())
        ids << FRows.at(i.row()).Id;
    if (ids.isEmpty() && CurrentId())
        ids << CurrentId();
    return ids;
}

// Edit works on the current row, Delete on one or more, and Poll needs exactly one marked row.
// With three rows marked, Edit and Delete are enabled and Poll is disabled.
void TframeSources::UpdateActions()
{
    const int selected = int(grdSources->selectionModel()->selectedRows().size());
    acNew->setEnabled(!FReadOnly && !FServiceClass.isEmpty() && cmbServiceClass->currentIndex() >= 0);
    acEdit->setEnabled(!FReadOnly && CurrentId() != 0);
    acDelete->setEnabled(!FReadOnly && (CurrentId() != 0 || selected > 0));
    acHardwPoll->setEnabled(!FReadOnly && CurrentId() != 0 && selected == 1);
}

void TframeSources::NewSource()
{
    if (!acNew->isEnabled())
        return;
    try {
        // EditCard reports only whether the card was saved, not the new id, so the new source is
        // found by comparison: with 4 and 7 before and 4, 7 and 9 after the reload, 9 is selected.
        // If no new id appears in this class, the selection made by Refresh stays.
        const QList<qint64> before = [this] {
            QList<qint64> ids;
            for (const TSourceRow &s : FRows)
                ids << s.Id;
            return ids;
        }();
        if (!EditCard(this, 0, FServiceClass))
            return;
        Refresh();
        for (const TSourceRow &s : FRows)
            if (!before.contains(s.Id)) {
                SelectSource(s.Id);
                break;
            }
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
}

void TframeSources::EditSource()
{
    const qint64 id = CurrentId();
    if (!id)
        return;
    try {
        if (EditCard(this, id, FServiceClass)) {
            Refresh();
            SelectSource(id);
        }
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
}

// The ids are fixed before the question is asked, so the sources named in it are the ones deleted.
void TframeSources::DeleteSources()
{
    const QList<qint64> ids = ChosenIds();
    if (ids.isEmpty())
        return;
    QList<QString> names;
    for (const TSourceRow &s : FRows)
        if (ids.contains(s.Id))
            names << s.Name;
    if (!Confirm(this, DeleteSourcesQuestion(names)))
        return;
    // The call is written with :: because the member function of the same name hides the routine
    // that takes the connection and the ids.
    try {
        TWaitCursorGuard wait;
        ::DeleteSources(FDB, ids);
    } catch (const std::exception &e) {
        // A failed delete leaves the rows in the list.
        MsgError(this, ErrorText(e));
        return;
    }
    Refresh();
}

void TframeSources::PollHardware()
{
    const int r = grdSources->currentRow();
    // The method is public and may be called without the action, so the enabled state and the row
    // are checked here again.
    if (!acHardwPoll->isEnabled() || r < 0 || r >= FRows.size() || FRows.at(r).Id <= 0)
        return;
    try {
        // The row is passed by reference into FRows, so a replacement of Poll must not reload the
        // list while it still uses it.
        Poll(this, FRows.at(r));
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
}

TframeSources *ShowSources(QWidget *AMainWindow, TbuDBConnection *ADB)
{
    // The pointer becomes null by itself when the closed window is deleted, and the next call then
    // builds a new one. While the window is open, a further call just brings it forward and its
    // ADB is not used.
    static QPointer<TframeSources> window;
    if (!window) {
        window = new TframeSources(AMainWindow);
        // With a parent, the widget would otherwise be embedded in the main window instead of
        // being a window of its own.
        window->setWindowFlag(Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->Setup(ADB);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

bool ChooseSourceId(QWidget *AOwner, TbuDBConnection *ADB, const QString &AClass, qint64 &ASourceId)
{
    QDialog d(AOwner);
    d.setWindowTitle(QStringLiteral("Источники"));
    auto *l = new QVBoxLayout(&d);
    auto *frame = new TframeSources(&d);
    // Setup comes first because SelectSource searches the loaded rows. An ASourceId not found in
    // the class leaves the first row current.
    frame->Setup(ADB, AClass, true);
    if (ASourceId > 0)
        frame->SelectSource(ASourceId);
    l->addWidget(frame);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(box);
    d.resize(860, 420);
    // OK on an empty list counts as no choice: the function returns false and ASourceId keeps its
    // value.
    if (d.exec() != QDialog::Accepted || !frame->CurrentId())
        return false;
    ASourceId = frame->CurrentId();
    return true;
}

namespace {
class TSourceItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Changes only the colours, so an inactive source can still be chosen. An item without the
    // role yields false and is drawn as usual. Both the normal and the highlighted text colour are
    // replaced, otherwise the item would look active while under the cursor.
    void initStyleOption(QStyleOptionViewItem *O, const QModelIndex &I) const override
    {
        QStyledItemDelegate::initStyleOption(O, I);
        if (I.data(kSourceInactiveRole).toBool()) {
            O->palette.setColor(QPalette::Text, O->palette.color(QPalette::Disabled, QPalette::Text));
            O->palette.setColor(QPalette::HighlightedText, O->palette.color(QPalette::Disabled, QPalette::Text));
        }
    }
};
} // namespace

void InitSourcesComboBox(QComboBox *ACombo)
{
    // The combo box is the delegate's parent, so the delegate lives as long as the box does.
    ACombo->setItemDelegate(new TSourceItemDelegate(ACombo));
}
