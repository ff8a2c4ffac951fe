// The resource histories (see the header).
#include "resources/wire_history.h"

#include "resources/data/wire_history_queries.h"

#include "base/db_connection.h"
#include "ui/period_selector.h"

#include <QDialog>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// The frame is handed over: once reparented it belongs to the stack-allocated dialog and is
// deleted with it when this function returns. Callers must not touch it afterwards, and must
// create it with new.
void RunModal(QWidget *AParent, TRowsWindow *AFrame, const QString &ATitle)
{
    QDialog dlg(AParent);
    dlg.setWindowTitle(ATitle);
    auto *layout = new QVBoxLayout(&dlg);
    layout->setContentsMargins(0, 0, 0, 0);
    AFrame->setParent(&dlg);
    layout->addWidget(AFrame);
    // The frame's own size becomes the dialog's starting size; with zero margins the frame fills
    // the dialog and follows it when it is resized.
    dlg.resize(AFrame->size());
    dlg.exec();
}
} // namespace

QString ReserveRemark(const QString &AOldCode, const QString &ANewCode)
{
    // Each side is replaced on its own, so a release from client "C17" gives "C17 -> " followed by
    // the not-reserved text, and a first reservation has that text on the left.
    return (AOldCode.isEmpty() ? TWireHistoryQueries::NotReservedText() : AOldCode) + QStringLiteral(" -> ")
           + (ANewCode.isEmpty() ? TWireHistoryQueries::NotReservedText() : ANewCode);
}

// ---- generation log ----

TframeWireGenLog::TframeWireGenLog(QWidget *Parent) : TRowsWindow(QStringLiteral("TframeWireGenLog"), Parent)
{
    setWindowTitle(QStringLiteral("Протокол создания ресурсов"));
    AddPeriod(QStringLiteral("Период"), pdMonth, false);
    grid->SetColumns({{QStringLiteral("gen_id"), QStringLiteral("Код"), false},
                      {QStringLiteral("gen_dt"), QStringLiteral("Дата создания")},
                      {QStringLiteral("$wire_type"), QStringLiteral("Тип ресурса")},
                      {QStringLiteral("$state"), QStringLiteral("Первоначальное состояние")},
                      {QStringLiteral("start_wire_name"), QStringLiteral("Начальный номер ресурса")},
                      {QStringLiteral("wire_qty"), QStringLiteral("Кол-во ресурсов")},
                      {QStringLiteral("$mode_account"), QStringLiteral("Режим генерации счета")},
                      {QStringLiteral("nominal_name"), QStringLiteral("Номинал")},
                      {QStringLiteral("card_number_fmt"), QStringLiteral("Формат наименования")},
                      {QStringLiteral("pin_length"), QStringLiteral("Длина PIN")},
                      {QStringLiteral("$expired_period"), QStringLiteral("Период действия")},
                      {QStringLiteral("expired_qty"), QStringLiteral("Длительность действия (периодов)")},
                      {QStringLiteral("qty_units"), QStringLiteral("Первоначальное зачисление")},
                      {QStringLiteral("currency"), QStringLiteral("Валюта")},
                      {QStringLiteral("max_sessions"), QStringLiteral("Макс. сессий")},
                      {QStringLiteral("note"), QStringLiteral("Примечание")}});
}

// The period selector turns its range into a condition on g.gen_dt, so the alias g has to exist in
// the GenLog statement. Text and parameters come back together in one object and must be loaded as
// a pair.
void TframeWireGenLog::DoRefresh()
{
    const TWireHistoryQuery q = TWireHistoryQueries::GenLog(FPeriod->FormatSQLWhere(QStringLiteral("g.gen_dt")));
    grid->Load(DB(), q.Sql, q.Params);
}

TframeWireGenLog *ShowWireGenLog(QWidget *AMainWindow, TbuDBConnection *ADB)
{
    // QPointer goes null by itself when the window is destroyed, so a later call never sees a
    // dangling pointer and the window can be built again.
    static QPointer<TframeWireGenLog> window;
    return ShowSingleWindow(window, [&] {
        auto *w = new TframeWireGenLog(AMainWindow);
        // Setup comes before Refresh because DoRefresh loads through DB().
        w->Setup(ADB);
        w->Refresh();
        return w;
    });
}

// ---- reservation history ----

TframeWireReserveHistory::TframeWireReserveHistory(QWidget *Parent)
    : TRowsWindow(QStringLiteral("TframeWireReserveHistory"), Parent)
{
    setWindowTitle(QStringLiteral("История резервирования ресурсов"));
    grid->SetColumns({{QStringLiteral("lg_history_id"), QString(), false},
                      {QStringLiteral("table_name"), QStringLiteral("Таблица"), false},
                      {QStringLiteral("field_name"), QStringLiteral("Ресурс")},
                      {QStringLiteral("date_change"), QStringLiteral("Дата/время")},
                      {QStringLiteral("person"), QStringLiteral("Пользователь")},
                      {QStringLiteral("remark"), QStringLiteral("Описание")},
                      {QStringLiteral("pre_value"), QStringLiteral("Прежнее значение"), false},
                      {QStringLiteral("new_value"), QStringLiteral("Новое значение"), false},
                      {QStringLiteral("pk_ids"), QStringLiteral("Код ресурса"), false},
                      {QStringLiteral("session_id"), QStringLiteral("Сессия"), false}});
    ShowKeyInView = false;
}

// Sets up the ids and the grouping but loads nothing; the caller has to call Refresh for the rows
// to follow. The list size decides: {5} gives a flat list, {5, 9} groups by field_name, and
// passing one id again later takes the grouping off.
void TframeWireReserveHistory::SetlstWireId(const QList<qint64> &AIds)
{
    FlstWireId = AIds;
    // Several resources: their changes under one item per resource.
    grid->SetGroupBy(FlstWireId.size() >= 2 ? QStringLiteral("field_name") : QString());
}

void TframeWireReserveHistory::DoRefresh()
{
    // Reset first, so the early return for an empty id list leaves LastRefreshQueried() false.
    // Rows of an earlier selection are cleared there as well, otherwise they would pass for the
    // result of this one.
    FQueried = false;
    if (FlstWireId.isEmpty()) {
        grid->ClearRows();
        return;
    }
    // Set ahead of the load: it tells that a query was attempted, even if Load throws.
    FQueried = true;
    const TWireHistoryQuery q = TWireHistoryQueries::ReserveHistory(FlstWireId);
    grid->Load(DB(), q.Sql, q.Params);
}

void ShowWireReserveHistory(QWidget *AParent, TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    auto *frame = new TframeWireReserveHistory;
    frame->Setup(ADB);
    // The ids must be in place before Refresh; with an empty list DoRefresh would just clear the
    // grid. The frame has no parent until RunModal gives it one.
    frame->SetlstWireId(AIds);
    frame->Refresh();
    RunModal(AParent, frame, frame->windowTitle());
}

// ---- state log ----

TframeWireStateLog::TframeWireStateLog(QWidget *Parent) : TRowsWindow(QStringLiteral("TframeWireStateLog"), Parent)
{
    lblCaption = new QLabel(tbData);
    // The caption goes in front of the first toolbar action. On a toolbar without actions value(0)
    // yields null, and insertWidget then appends.
    tbData->insertWidget(tbData->actions().value(0), lblCaption);
    AddPeriod(QString(), pdWeek, false);
    grid->SetColumns({{QStringLiteral("wire_id"), QStringLiteral("Код ресурса"), false},
                      {QStringLiteral("client_name"), QStringLiteral("Клиент")},
                      {QStringLiteral("contract_name"), QStringLiteral("Договор")},
                      {QStringLiteral("service_group_name"), QStringLiteral("Группа услуг")},
                      {QStringLiteral("source_name"), QStringLiteral("Источник")},
                      {QStringLiteral("wire_name"), QStringLiteral("Ресурс")},
                      {QStringLiteral("old_state"), QStringLiteral("Предыдущее состояние")},
                      {QStringLiteral("new_state"), QStringLiteral("Новое состояние")},
                      {QStringLiteral("begin_dt"), QStringLiteral("Дата перехода в предыдущее состояние")},
                      {QStringLiteral("change_dt"), QStringLiteral("Дата перехода в новое состояние")},
                      {QStringLiteral("$changer"), QStringLiteral("Пользователь, внесший изменения")}});
    // Changing the period reloads the log, but not before the first DoRefresh has set FLoaded.
    // This lets the period change during construction and setup without starting a query too
    // early.
    FPeriod->OnChange = [this](TswTBPeriod *) {
        if (FLoaded)
            Refresh();
    };
    // FViewMode already holds this value; the call is made for its side effects, which fill the
    // caption label and window title and set the column visibility. It therefore has to follow the
    // creation of the label and the columns.
    SetFrameViewMode(fvmDefault);
}

QString TframeWireStateLog::GetCaption() const
{
    // The trailing blank keeps the label apart from the toolbar item after it; SetFrameViewMode
    // trims it off for the window title.
    return FViewMode == fvmLinked ? QStringLiteral("История изменений состояния ресурса ")
                                  : QStringLiteral("История изменений состояния ресурсов ");
}

// Switches the look only. The mode is also an argument of the StateLog query, so rows already
// loaded stay as they were until the next Refresh. FViewMode is assigned first because GetCaption
// reads it.
void TframeWireStateLog::SetFrameViewMode(TFrameViewMode AMode)
{
    FViewMode = AMode;
    // These columns tell whose resource a row belongs to, which adds little when the log is opened
    // for one resource. A mode other than fvmLinked shows them again.
    for (const char *f : {"service_group_name", "contract_name", "source_name", "wire_name", "client_name"})
        grid->SetColumnVisible(QString::fromLatin1(f), AMode != fvmLinked);
    lblCaption->setText(GetCaption());
    setWindowTitle(GetCaption().trimmed());
}

void TframeWireStateLog::DoRefresh()
{
    // Marked before the load, so that after a failed first load a change of period still tries
    // again.
    FLoaded = true;
    const TWireHistoryQuery q = TWireHistoryQueries::StateLog(FPeriod->FormatSQLWhere(QStringLiteral("wsl.change_dt")),
                                                              ParentId, FViewMode == fvmLinked);
    grid->Load(DB(), q.Sql, q.Params);
}

TframeWireStateLog *ShowWireStateLog(QWidget *AMainWindow, TbuDBConnection *ADB)
{
    static QPointer<TframeWireStateLog> window;
    return ShowSingleWindow(window, [&] {
        auto *w = new TframeWireStateLog(AMainWindow);
        w->Setup(ADB);
        // ParentId and the view mode keep their defaults here, so the query gets 0 and false for
        // the linked flag.
        w->Refresh();
        return w;
    });
}

void ShowWireStateLogOf(QWidget *AParent, TbuDBConnection *ADB, qint64 AWireId)
{
    auto *frame = new TframeWireStateLog;
    // Both the id and the linked mode feed the query and must be set before Refresh: for resource
    // 42 DoRefresh passes 42 and true. Setting the mode also changes the title that RunModal takes
    // over below.
    frame->ParentId = AWireId;
    frame->SetFrameViewMode(fvmLinked);
    frame->Setup(ADB);
    frame->Refresh();
    RunModal(AParent, frame, frame->windowTitle());
}
