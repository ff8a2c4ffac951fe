// The resource histories (see the header).
#include "resources/wire_history.h"

#include "base/db_connection.h"
#include "ui/period_selector.h"

#include <QDialog>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QString kNotReserved = QStringLiteral("[не зарезервирован]");

// Appends " and " + part when part is not empty.
QString AndWhere(const QString &AWhere, const QString &APart)
{
    if (APart.isEmpty())
        return AWhere;
    return AWhere.isEmpty() ? APart : AWhere + QStringLiteral(" and ") + APart;
}

QString WhereClause(const QString &AWhere)
{
    return AWhere.isEmpty() ? QString() : QStringLiteral(" where ") + AWhere;
}

// The ids as one bound text of numbers, split into an array by the database.
QString IdsText(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return parts.join(u',');
}

void RunModal(QWidget *AParent, TRowsWindow *AFrame, const QString &ATitle)
{
    QDialog dlg(AParent);
    dlg.setWindowTitle(ATitle);
    auto *layout = new QVBoxLayout(&dlg);
    layout->setContentsMargins(0, 0, 0, 0);
    AFrame->setParent(&dlg);
    layout->addWidget(AFrame);
    dlg.resize(AFrame->size());
    dlg.exec();
}
} // namespace

QString ReserveRemark(const QString &AOldCode, const QString &ANewCode)
{
    return (AOldCode.isEmpty() ? kNotReserved : AOldCode) + QStringLiteral(" -> ")
           + (ANewCode.isEmpty() ? kNotReserved : ANewCode);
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

void TframeWireGenLog::DoRefresh()
{
    const QString period = FPeriod->FormatSQLWhere(QStringLiteral("g.gen_dt"));
    grid->Load(DB(),
               QStringLiteral("select g.gen_id, g.gen_dt, wt.name, st.name, g.start_wire_name, g.wire_qty,"
                              " case g.mode_account when 'A' then 'режим A' when 'B' then 'режим B' end,"
                              " g.nominal_name, g.card_number_fmt, g.pin_length,"
                              " case g.expired_period when 'MM' then 'Месяц' when 'YYYY' then 'Год' when 'W' then 'Неделя'"
                              " when 'Q' then 'Квартал' when 'HH' then 'Час' when 'DD' then 'День' end,"
                              " g.expired_qty, regexp_replace(to_char(round(g.qty_units, 4), 'FM999999999990.0000'), '(\\.[0-9]{2}[0-9]*?)0+$', '\\1'), g.currency, g.max_sessions, g.note"
                              " from wire_gen_log g left join wire_types wt on wt.wire_type = g.wire_type"
                              " left join wire_type_states st on st.state_id = g.state_id")
                   + WhereClause(period) + QStringLiteral(" order by g.gen_dt, g.gen_id"),
               {});
}

TframeWireGenLog *ShowWireGenLog(QWidget *AMainWindow, TbuDBConnection *ADB)
{
    static QPointer<TframeWireGenLog> window;
    return ShowSingleWindow(window, [&] {
        auto *w = new TframeWireGenLog(AMainWindow);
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

void TframeWireReserveHistory::SetlstWireId(const QList<qint64> &AIds)
{
    FlstWireId = AIds;
    // Several resources: their changes under one item per resource.
    grid->SetGroupBy(FlstWireId.size() >= 2 ? QStringLiteral("field_name") : QString());
}

void TframeWireReserveHistory::DoRefresh()
{
    FQueried = false;
    if (FlstWireId.isEmpty()) {
        grid->ClearRows();
        return;
    }
    FQueried = true;
    const QString remark = QStringLiteral("coalesce(%1.code, '") + kNotReserved + QStringLiteral("')");
    grid->Load(DB(),
               QStringLiteral("select h.lg_history_id, h.table_name, cw.name, h.date_change,"
                              " p.last_name || coalesce(' ' || p.first_name, '') || coalesce(' ' || p.sec_name, ''),")
                   + remark.arg(QStringLiteral("c1")) + QStringLiteral(" || ' -> ' || ") + remark.arg(QStringLiteral("c2"))
                   + QStringLiteral(", h.pre_value, h.new_value, h.pk_ids, h.session_id"
                                    " from lg_history h"
                                    // keys and values of other tables need not be numbers: cast only numbers
                                    " join client_wires cw on cw.wire_id = case when h.pk_ids ~ '^[0-9]+$' then h.pk_ids::bigint end"
                                    " left join clients c1 on c1.client_id = case when h.pre_value ~ '^[0-9]+$' then h.pre_value::bigint end"
                                    " left join clients c2 on c2.client_id = case when h.new_value ~ '^[0-9]+$' then h.new_value::bigint end"
                                    " left join personal p on p.personal_id = h.personal_id"
                                    " where h.table_field_name in ('CLIENT_WIRES.RESERVED_CLIENT_ID', 'CLIENT_WIRES_TBL.RESERVED_CLIENT_ID')"
                                    " and cw.wire_id = any(string_to_array(:1, ',')::bigint[])"
                                    " order by h.date_change, h.lg_history_id"),
               {IdsText(FlstWireId)});
}

void ShowWireReserveHistory(QWidget *AParent, TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    auto *frame = new TframeWireReserveHistory;
    frame->Setup(ADB);
    frame->SetlstWireId(AIds);
    frame->Refresh();
    RunModal(AParent, frame, frame->windowTitle());
}

// ---- state log ----

TframeWireStateLog::TframeWireStateLog(QWidget *Parent) : TRowsWindow(QStringLiteral("TframeWireStateLog"), Parent)
{
    lblCaption = new QLabel(tbData);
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
    FPeriod->OnChange = [this](TswTBPeriod *) {
        if (FLoaded)
            Refresh();
    };
    SetFrameViewMode(fvmDefault);
}

QString TframeWireStateLog::GetCaption() const
{
    return FViewMode == fvmLinked ? QStringLiteral("История изменений состояния ресурса ")
                                  : QStringLiteral("История изменений состояния ресурсов ");
}

void TframeWireStateLog::SetFrameViewMode(TFrameViewMode AMode)
{
    FViewMode = AMode;
    for (const char *f : {"service_group_name", "contract_name", "source_name", "wire_name", "client_name"})
        grid->SetColumnVisible(QString::fromLatin1(f), AMode != fvmLinked);
    lblCaption->setText(GetCaption());
    setWindowTitle(GetCaption().trimmed());
}

void TframeWireStateLog::DoRefresh()
{
    FLoaded = true;
    QString where = FPeriod->FormatSQLWhere(QStringLiteral("wsl.change_dt"));
    QVariantList params;
    if (ParentId > 0) {
        where = AndWhere(where, QStringLiteral("wsl.wire_id = :1"));
        params << ParentId;
    }
    const QString states = QStringLiteral(" join wire_type_states os on os.state_id = wsl.state_id"
                                          " left join wire_type_states ns on ns.state_id = wsl.new_state_id"
                                          " left join personal p on p.personal_id = wsl.changer");
    const QString changer = QStringLiteral(
        "p.last_name || coalesce(' ' || p.first_name, '') || coalesce(' ' || p.sec_name, '')");
    QString sql;
    if (FViewMode == fvmLinked)
        sql = QStringLiteral("select wsl.wire_id, null, null, null, null, cw.name, os.name, ns.name, wsl.begin_dt,"
                             " wsl.change_dt, ") + changer
              + QStringLiteral(" from wire_state_log wsl join client_wires cw on cw.wire_id = wsl.wire_id") + states;
    else
        sql = QStringLiteral("select wsl.wire_id, c.code, cc.ident, sg.name, s.name, cw.name, os.name, ns.name,"
                             " wsl.begin_dt, wsl.change_dt, ") + changer
              + QStringLiteral(" from wire_state_log wsl join client_wires cw on cw.wire_id = wsl.wire_id"
                               " left join service_groups sg on sg.service_group_id = cw.service_group_id"
                               " left join client_contracts cc on cc.contract_id = sg.contract_id"
                               " left join clients c on c.client_id = cc.client_id"
                               " left join sources s on s.source_id = cw.source_id") + states;
    grid->Load(DB(), sql + WhereClause(where) + QStringLiteral(" order by wsl.change_dt, wsl.wire_id"), params);
}

TframeWireStateLog *ShowWireStateLog(QWidget *AMainWindow, TbuDBConnection *ADB)
{
    static QPointer<TframeWireStateLog> window;
    return ShowSingleWindow(window, [&] {
        auto *w = new TframeWireStateLog(AMainWindow);
        w->Setup(ADB);
        w->Refresh();
        return w;
    });
}

void ShowWireStateLogOf(QWidget *AParent, TbuDBConnection *ADB, qint64 AWireId)
{
    auto *frame = new TframeWireStateLog;
    frame->ParentId = AWireId;
    frame->SetFrameViewMode(fvmLinked);
    frame->Setup(ADB);
    frame->Refresh();
    RunModal(AParent, frame, frame->windowTitle());
}
