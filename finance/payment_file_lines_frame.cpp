// The lines of the current payment file in bxPos's imported-payments window (see
// payment_files_window.h): grouped by state, assigned by hand through the link dialog, marked,
// processed or analysed again, their links removed, and the jumps to the client and the payment.
#include "payment_files_window.h"
#include "link_payment_file_line.h"
#include "list_helpers.h"

#include "session/features.h"
#include "session/session.h"
#include "ui/flow_layout.h"
#include "ui/message_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {

using R = TPaymentFileRoutines;

using namespace poslists;

// The line's columns kept out of sight until the user adds them: its account's id and every file
// field that the first columns do not show.
constexpr int colExtra = 9;
// Entry k belongs to grid column colExtra + k; the constructor, Refresh and LineEdited all rely on
// that order. The fields left out are those that the fixed columns 2 to 5 and 7 show. The list is
// built on the first call and kept, so references into it stay valid.
const QList<QPair<QString, QString>> &ExtraColumns()
{
    static const QList<QPair<QString, QString>> cols = [] {
        QList<QPair<QString, QString>> c{{QStringLiteral("account_id"), QStringLiteral("Балансовый счет (ид.)")}};
        for (const auto &f : R::LineFields())
            if (f.Name != u"create_dt" && f.Name != u"reestr_num" && f.Name != u"summ" && f.Name != u"account_no"
                && f.Name != u"fio")
                c << qMakePair(f.Name, f.Caption);
        return c;
    }();
    return cols;
}

// A field's text as the grid shows it: dates without the time of midnight, sums with two
// decimals at least (exact), flags as "+".
QString ExtraText(const R::TLineField *AField, const QString &AValue)
{
    if (AValue.isEmpty() || !AField)
        return AValue;
    switch (AField->Kind) {
    case 'N':
        return Money(AValue);
    case 'D':
        // The first ten characters hold the ISO date, so "2024-03-05T00:00:00" becomes
        // "05.03.2024". Text that is no date gives an invalid QDate, whose toString is empty, and
        // the cell is blank.
        return QDate::fromString(AValue.left(10), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
    case 'T':
        return QDateTime::fromString(AValue, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    case 'B':
        return AValue == u'0' ? QString() : QStringLiteral("+");
    default:
        return AValue;
    }
}

} // namespace

// Builds and connects the controls but loads no lines: those come once Preload has named a file
// and Refresh is called. The commands that change lines share one pattern: take the selected
// lines, do the work, then reload, through OnReselectHeader if the owner has set it.
TframePaymentFileLines::TframePaymentFileLines(QWidget *AParent, TbuDBConnection *ADB)
    : QWidget(AParent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("TframePaymentFileLines"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // Nine commands: the row wraps on a narrow screen rather than widening the window past it.
    auto *bar = new TFlowLayout;
    bar->addWidget(new QLabel(QStringLiteral("Платежи"), this));
    acHideProcessed = new QCheckBox(QStringLiteral("Скрыть обработанные"), this);
    acHideProcessed->setObjectName(QStringLiteral("acHideProcessed"));
    // Set before the toggled signal is connected below, so the starting state causes no Refresh
    // during construction.
    acHideProcessed->setChecked(true);
    bar->addWidget(acHideProcessed);
    acLink = new QPushButton(QStringLiteral("Зачесть клиенту..."), this);
    acLink->setObjectName(QStringLiteral("acLink"));
    acKeepUnknown = new QPushButton(QStringLiteral("Оставить как ошибочный платёж"), this);
    acKeepUnknown->setObjectName(QStringLiteral("acKeepUnknown"));
    acMarkAsNonPayment = new QPushButton(QStringLiteral("Пометить как неотносящийся к разноске"), this);
    acMarkAsNonPayment->setObjectName(QStringLiteral("acMarkAsNonPayment"));
    acClearLinks = new QPushButton(QStringLiteral("Удалить связи"), this);
    acClearLinks->setObjectName(QStringLiteral("acClearLinks"));
    acProcess = new QPushButton(QStringLiteral("Принудительная обработка"), this);
    acProcess->setObjectName(QStringLiteral("acProcess"));
    acLinkAndGoTo = new QPushButton(QStringLiteral("Зачесть и перейти к платежу"), this);
    acLinkAndGoTo->setObjectName(QStringLiteral("acLinkAndGoTo"));
    acGoToClient = new QPushButton(QStringLiteral("Перейти к клиенту"), this);
    acGoToClient->setObjectName(QStringLiteral("acGoToClient"));
    acGoToPayment = new QPushButton(QStringLiteral("Перейти к платежу"), this);
    acGoToPayment->setObjectName(QStringLiteral("acGoToPayment"));
    acAnalize = new QPushButton(QStringLiteral("Проанализировать"), this);
    acAnalize->setObjectName(QStringLiteral("acAnalize"));
    acAnalize->setVisible(false);
    for (auto *b : {acLink, acLinkAndGoTo, acKeepUnknown, acMarkAsNonPayment, acClearLinks, acProcess, acAnalize,
                    acGoToClient, acGoToPayment})
        bar->addWidget(b);
    root->addLayout(bar);
    grid = NewGrid(this, {QStringLiteral("Состояние"), QStringLiteral("№ строки"), QStringLiteral("Дата платежа (выписки)"),
                          QStringLiteral("Номер платежа (выписки)"), QStringLiteral("Сумма"),
                          QStringLiteral("Номер бухгалтерского счёта"), QStringLiteral("Клиент"),
                          QStringLiteral("Клиент в платёжной системе"), QStringLiteral("Текст ошибки")},
                   "grid");
    {
        // The bank statement edition shows the figures its staff correct; elsewhere the user adds them.
        FEditStatement = TbvxFeatures::ClientIsZentaris();
        QList<int> hidden;
        // The extra columns are appended to the nine made above, so colExtra must equal the number
        // of those captions. They have to exist before AttachColumnMenu is given the indexes to
        // hide.
        grid->setColumnCount(colExtra + int(ExtraColumns().size()));
        for (int k = 0; k < ExtraColumns().size(); ++k) {
            grid->setHorizontalHeaderItem(colExtra + k, new QTableWidgetItem(ExtraColumns()[k].second));
            if (!FEditStatement || !R::LineFieldEditable(ExtraColumns()[k].first))
                hidden << colExtra + k;
        }
        AttachColumnMenu(grid, hidden);
    }
    if (FEditStatement) {
        grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        connect(grid, &QTableWidget::itemChanged, this, &TframePaymentFileLines::LineEdited);
    }
    root->addWidget(grid, 1);
    connect(acHideProcessed, &QCheckBox::toggled, this, [this] { Refresh(); });
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // The rules of UpdateActions hold for a double click too: with a linked line selected the
    // button is disabled, and click() then does nothing.
    connect(grid, &QTableWidget::doubleClicked, acLink, &QPushButton::click);
    connect(acLink, &QPushButton::clicked, this, [this] {
        const auto sel = SelectedLines();
        if (sel.size() != 1)
            return;
        TfrmLinkPaymentFileLine dlg(this, FDB);
        dlg.Preload(sel.first());
        if (dlg.exec() != QDialog::Accepted)
            return;
        // In the files window this callback reloads the file list, with its counts of unprocessed
        // lines, and returns to the same file, which reloads the lines as well. Without a callback
        // the frame reloads itself.
        if (OnReselectHeader)
            OnReselectHeader();
        else
            Refresh();
    });
    connect(acGoToClient, &QPushButton::clicked, this, [this] {
        const auto sel = SelectedLines();
        if (sel.size() == 1 && sel.first().ClientId > 0 && OnGoToClient)
            OnGoToClient(sel.first().ClientId);
    });
    connect(acGoToPayment, &QPushButton::clicked, this, [this] {
        const auto sel = SelectedLines();
        if (sel.size() == 1 && R::LineIsLinked(sel.first().State) && OnGoToPayment)
            OnGoToPayment(sel.first().ClientId, sel.first().LineId, sel.first().PaymentDocId);
    });
    connect(acLinkAndGoTo, &QPushButton::clicked, this, [this] {
        const auto sel = SelectedLines();
        if (sel.size() != 1 || R::LineIsLinked(sel.first().State) || sel.first().ClientId <= 0 || sel.first().AccountId <= 0)
            return;
        const qint64 line = sel.first().LineId;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Guarded reports a failure by returning false, so the wait cursor is taken off on both
        // outcomes before the early return.
        const bool booked = Guarded(this, [&] { R::RegImpPayment(FDB, line, sel.first().ClientId, QString(), sel.first().AccountId); });
        QApplication::restoreOverrideCursor();
        if (!booked)
            return;
        if (OnReselectHeader)
            OnReselectHeader();
        else
            Refresh();
        // The line as it is now: the jump only when it did get its payment.
        if (RowOfLine(line) < 0)
            acHideProcessed->setChecked(false);
        // Selecting the row runs UpdateActions through itemSelectionChanged, which enables
        // acGoToPayment for a linked line. If the line is still not linked, the button stays
        // disabled and click() does nothing.
        if (GoToPaymentFileLine(line))
            acGoToPayment->click();
    });
    connect(acKeepUnknown, &QPushButton::clicked, this, [this] {
        ForSelected(&R::LineIsOpen, [this](qint64 id) { R::KeepAsUnknown(FDB, id); });
    });
    connect(acMarkAsNonPayment, &QPushButton::clicked, this, [this] {
        ForSelected(&R::LineIsOpen, [this](qint64 id) { R::MarkNonPayment(FDB, id); });
    });
    connect(acProcess, &QPushButton::clicked, this, [this] {
        ForSelected(&R::LineIsOpen, [this](qint64 id) { R::ProcessLine(FDB, id); });
    });
    // The payment system's own analysis of the open lines, each with its file.
    connect(acAnalize, &QPushButton::clicked, this, [this] {
        if (FHasAnalysis && FFileId > 0)
            ForSelected(&R::LineIsOpen, [this](qint64 id) { R::Analyse(FDB, FFileId, id); });
    });
    connect(acClearLinks, &QPushButton::clicked, this, [this] {
        // The question is asked when a linked line is in the selection, since removing its link
        // also deletes its payment. For other states the command goes ahead without asking.
        const auto sel = SelectedLines();
        if (std::any_of(sel.cbegin(), sel.cend(), [](const auto &l) { return R::LineIsLinked(l.State); })
            && WarningDlg(this, QStringLiteral("Удаление связей приведёт к удалению связанных платежей.\nПродолжить?"),
                          {bvx_mbOK, bvx_mbCancel})
                   != mrOk)
            return;
        // ForSelected takes a plain function pointer, so this lambda must capture nothing.
        // Duplicates and lines in state Z qualify even where LineIsOpen accepts their state.
        ForSelected([](const QString &s) { return !R::LineIsOpen(s) || R::LineIsDuplicate(s) || s == u'Z'; },
                    [this](qint64 id) { R::ClearLinks(FDB, id); });
    });
    UpdateActions();
}

void TframePaymentFileLines::ShowError(const QString &AText)
{
    ErrorDlg(this, AText, {bvx_mbOK});
}

// Records which file to show without loading it: Refresh has to follow, as in
// TframePaymentFiles::RefreshLines. A file id of 0 means no file, and Refresh then empties the
// grid. AReadOnly is passed for a closed file and keeps its cells from being edited.
void TframePaymentFileLines::Preload(qint64 AFileId, bool AHasAnalysis, bool AReadOnly)
{
    FFileId = AFileId;
    FHasAnalysis = AHasAnalysis;
    FReadOnly = AReadOnly;
    acAnalize->setVisible(AHasAnalysis);
}

// Reloads FLines and lays the grid out again. FRowLine maps each grid row to an index in FLines,
// or to -1 for a heading. Lines in states "Z", "", "Z" sort as 1, 0, 2, and FRowLine becomes -1,
// 1, -1, 0, 2. Code that starts from a grid row must go through this map.
void TframePaymentFileLines::Refresh()
{
    // Cleared first, so a failed query leaves an empty grid and not the previous file's lines
    // under the new file id.
    FLines.clear();
    if (FFileId > 0)
        Guarded(this, [&] { FLines = R::Lines(FDB, FFileId, acHideProcessed->isChecked()); });
    // Grouped by state: a heading row before the lines of each state, in the order of the
    // states' characters (the unprocessed, empty state first).
    QList<int> order(FLines.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting indexes leaves FLines as loaded, and the stable sort keeps that order within each
    // state.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return FLines[a].State < FLines[b].State; });
    FRowLine.clear();
    for (int k = 0; k < order.size(); ++k) {
        if (k == 0 || FLines[order[k]].State != FLines[order[k - 1]].State)
            FRowLine << -1;
        FRowLine << order[k];
    }
    // Filling the cells would otherwise emit itemChanged and run LineEdited. The blocker also
    // silences itemSelectionChanged, so UpdateActions is called by hand at the end.
    const QSignalBlocker b(grid);
    // Spans belong to row positions, not to items: an old heading's span would cover a line that
    // now stands in that row.
    grid->clearSpans();
    grid->setRowCount(int(FRowLine.size()));
    for (int i = 0; i < FRowLine.size(); ++i) {
        if (FRowLine[i] < 0) {
            // A heading is added just before the first line of its state, so row i + 1 exists and
            // holds a line.
            const QString state = FLines[FRowLine[i + 1]].State;
            const QString text = R::StateText(state);
            auto *heading = new QTableWidgetItem(text.isEmpty() ? state : text);
            QFont f = heading->font();
            f.setBold(true);
            heading->setFont(f);
            heading->setFlags(Qt::ItemIsEnabled);
            heading->setData(Qt::UserRole, state);
            grid->setItem(i, 0, heading);
            for (int c = 1; c < grid->columnCount(); ++c) {
                auto *blank = new QTableWidgetItem;
                blank->setFlags(Qt::ItemIsEnabled);
                grid->setItem(i, c, blank);
            }
            grid->setSpan(i, 0, 1, grid->columnCount());
            continue;
        }
        const auto &l = FLines[FRowLine[i]];
        const QString state = R::StateText(l.State);
        SetCell(grid, i, 0, state.isEmpty() ? l.State : state);
        SetCell(grid, i, 1, QString::number(l.FileLineNo), true);
        SetCell(grid, i, 2, l.CreateDt.toString(QStringLiteral("dd.MM.yyyy")));
        SetCell(grid, i, 3, l.ReestrNum);
        SetCell(grid, i, 4, Money(l.Sum), true);
        SetCell(grid, i, 5, l.AccountNo);
        SetCell(grid, i, 6, l.ClientCode);
        SetCell(grid, i, 7, l.Fio);
        SetCell(grid, i, 8, l.ErrMsg);
        for (int k = 0; k < ExtraColumns().size(); ++k) {
            const QString &name = ExtraColumns()[k].first;
            const auto &fields = R::LineFields();
            const auto f = std::find_if(fields.cbegin(), fields.cend(), [&](const auto &x) { return x.Name == name; });
            const R::TLineField *field = f == fields.cend() ? nullptr : &*f;
            SetCell(grid, i, colExtra + k, ExtraText(field, l.Fields.value(name)),
                    !field || field->Kind == 'N' || field->Kind == 'I');
        }
        // Only the correctable statement figures of an open file take an edit.
        for (int c = 0; c < grid->columnCount(); ++c) {
            const bool editable = FEditStatement && !FReadOnly && c >= colExtra
                                  && R::LineFieldEditable(ExtraColumns()[c - colExtra].first);
            // A new QTableWidgetItem is editable by default, so the flag has to be cleared on the
            // other cells and not just set on these.
            QTableWidgetItem *it = grid->item(i, c);
            it->setFlags(editable ? it->flags() | Qt::ItemIsEditable : it->flags() & ~Qt::ItemIsEditable);
        }
    }
    grid->resizeColumnsToContents();
    UpdateActions();
}

// Looks through the rows as Refresh last laid them out. A result of -1 can mean that the line
// belongs to another file or is hidden by the filter.
int TframePaymentFileLines::RowOfLine(qint64 ALineId) const
{
    for (int i = 0; i < FRowLine.size(); ++i)
        if (FRowLine[i] >= 0 && FLines[FRowLine[i]].LineId == ALineId)
            return i;
    return -1;
}

bool TframePaymentFileLines::IsHeadingRow(int ARow) const
{
    return ARow >= 0 && ARow < FRowLine.size() && FRowLine[ARow] < 0;
}

// Searches the loaded rows and changes neither the filter nor the file; a caller that needs this
// does it first, as TframePaymentFiles::GoToPaymentFileLine does.
bool TframePaymentFileLines::GoToPaymentFileLine(qint64 ALineId)
{
    const int row = RowOfLine(ALineId);
    if (row >= 0) {
        grid->selectRow(row);
        return true;
    }
    QApplication::beep();
    return false;
}

// Returns copies, so a handler can go on using them after a reload has replaced FLines. Heading
// rows are skipped.
QList<TPaymentFileRoutines::TLine> TframePaymentFileLines::SelectedLines() const
{
    QList<TPaymentFileRoutines::TLine> r;
    for (const auto &i : grid->selectionModel()->selectedRows())
        if (i.row() < FRowLine.size() && FRowLine[i.row()] >= 0)
            r << FLines[FRowLine[i.row()]];
    return r;
}

// Commands for a single line need exactly one; the bulk ones are enabled as soon as one selected
// line qualifies, and ForSelected then leaves out the rest. The test of one comes first in each
// condition because first() must not be called on an empty list.
void TframePaymentFileLines::UpdateActions()
{
    const auto sel = SelectedLines();
    const bool one = sel.size() == 1;
    acLink->setEnabled(one && !R::LineIsLinked(sel.first().State));
    acLinkAndGoTo->setEnabled(one && !R::LineIsLinked(sel.first().State) && sel.first().ClientId > 0
                              && sel.first().AccountId > 0);
    acGoToClient->setEnabled(one && sel.first().ClientId > 0);
    acGoToPayment->setEnabled(one && R::LineIsLinked(sel.first().State));
    const bool anyOpen = std::any_of(sel.cbegin(), sel.cend(), [](const auto &l) { return R::LineIsOpen(l.State); });
    acKeepUnknown->setEnabled(anyOpen);
    acMarkAsNonPayment->setEnabled(anyOpen);
    acProcess->setEnabled(anyOpen);
    acAnalize->setEnabled(FHasAnalysis && anyOpen);
    acClearLinks->setEnabled(std::any_of(sel.cbegin(), sel.cend(), [](const auto &l) {
        return !R::LineIsOpen(l.State) || R::LineIsDuplicate(l.State);
    }));
}

// Writes one corrected figure to the database and then reads the row again. The field follows from
// the column: column 11 gives k = 2. Changes in the fixed columns and in heading rows are ignored.
void TframePaymentFileLines::LineEdited(QTableWidgetItem *AItem)
{
    const int row = AItem->row(), k = AItem->column() - colExtra;
    if (row < 0 || row >= FRowLine.size() || FRowLine[row] < 0 || k < 0 || k >= ExtraColumns().size())
        return;
    const QString &name = ExtraColumns()[k].first;
    const qint64 line = FLines[FRowLine[row]].LineId;
    QString value = AItem->text().trimmed();
    const auto &fields = R::LineFields();
    const auto f = std::find_if(fields.cbegin(), fields.cend(), [&](const auto &x) { return x.Name == name; });
    const char kind = f == fields.cend() ? 'S' : f->Kind;
    QString fault;
    if (kind == 'N') {
        // A decimal comma becomes a point, so "12,5" is written as "12.5".
        value.replace(u',', u'.');
    } else if (kind == 'B') {
        // Empty text is a valid way to clear the mark and is written as "0". Text that FlagValue
        // does not understand sets the fault, and nothing is written.
        const QVariant flag = R::FlagValue(value);
        if (!value.isEmpty() && !flag.isValid())
            fault = QStringLiteral("Признак отмечается знаком \"+\" или остаётся пустым");
        value = flag.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    }
    if (!fault.isEmpty())
        ShowError(fault);
    else
        Guarded(this, [&] { R::SetLineStatement(FDB, line, name, value); });
    // The row shows what the database holds, written or not.
    QTimer::singleShot(0, this, [this, line] {
        // Refresh rewrites the grid, so it waits for the event loop and does not run inside the
        // itemChanged of the very cell being edited. The line is found again by id, since its row
        // may have moved; if the filter now hides it, nothing is selected.
        Refresh();
        if (RowOfLine(line) >= 0)
            grid->selectRow(RowOfLine(line));
    });
}

// Runs AWork on the selected lines whose state qualifies: of three lines with two qualifying, it
// runs twice. One Guarded covers the whole loop, so the first failure stops it, but the reload
// still follows because earlier lines may already have changed. With no qualifying line nothing is
// reloaded.
void TframePaymentFileLines::ForSelected(bool (*AQualifies)(const QString &), const std::function<void(qint64)> &AWork)
{
    QList<qint64> ids;
    for (const auto &l : SelectedLines())
        if (AQualifies(l.State))
            ids << l.LineId;
    if (ids.isEmpty())
        return;
    Guarded(this, [&] {
        for (qint64 id : ids)
            AWork(id);
    });
    if (OnReselectHeader)
        OnReselectHeader();
    else
        Refresh();
}

// Books the one selected line to the given account, passing 0 for the client, where acLinkAndGoTo
// passes the client found for the line. After a failure the grid is left as it was.
void TframePaymentFileLines::LinkCurrent(qint64 AAccountId)
{
    const auto sel = SelectedLines();
    if (sel.size() != 1)
        return;
    const qint64 line = sel.first().LineId;
    if (!Guarded(this, [&] { R::RegImpPayment(FDB, line, 0, QString(), AAccountId); }))
        return;
    if (OnReselectHeader)
        OnReselectHeader();
    else
        Refresh();
}
