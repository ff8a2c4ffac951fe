// The client's calls window (see the header).
#include "billing/client_calls.h"

#include "tariffs/tariff_calc_window.h"

#include "contracts/contracts_child.h"

#include "base/decimal_text.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Lists a client's rated usage records in a grid and copies the current one into a new tariff
// calculator. ShowClientCalls finds or makes the window of a service class, gives it the service
// ids and calls Refresh. Refresh reads the records of the toolbar's period into FRows and adds a
// grid line for each. A line carries its index in FRows, through which OpenCalculator gets back to
// the full record, so the grid and FRows must be refilled together.
const QDate kNoDate(1899, 12, 30);

// Makes a date field that can stand empty: its minimum date serves as the empty value, and DateOf
// turns that value back into a null date.
QDateEdit *NullableDate(QWidget *Parent, const char *Name)
{
    auto *d = new QDateEdit(Parent);
    d->setObjectName(QString::fromLatin1(Name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setMinimumDate(kNoDate);
    // Qt shows this text in place of the minimum date. It is one blank because an empty text would
    // switch the feature off and show 30.12.1899.
    d->setSpecialValueText(QStringLiteral(" "));
    return d;
}

// A field at 30.12.1899 gives a null QDate, so Refresh passes it on as "no date" and not as a day
// in 1899.
QDate DateOf(const QDateEdit *E)
{
    return E->date() <= E->minimumDate() ? QDate() : E->date();
}

// Guarded pointers to the windows that ShowClientCalls has made. Those windows delete themselves
// on close, and a QPointer then turns null instead of dangling.
QList<QPointer<TframeClientCalls>> &Windows()
{
    static QList<QPointer<TframeClientCalls>> list;
    return list;
}

} // namespace

TframeClientCalls::TframeClientCalls(QWidget *Parent, const QString &AServiceClass) : QWidget(Parent), FClass(AServiceClass)
{
    // Each class keeps its own layout.
    setObjectName(QStringLiteral("frameClientCalls") + AServiceClass);
    setWindowTitle(QStringLiteral("Звонки/Трафик"));
    auto *v = new QVBoxLayout(this);
    auto *tb = new QToolBar(this);
    tb->setObjectName(QStringLiteral("tbData"));
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acTarifCalc = tb->addAction(QStringLiteral("Тарифный калькулятор"));
    acTarifCalc->setObjectName(QStringLiteral("acTarifCalc"));
    acTarifCalc->setToolTip(acTarifCalc->text());
    acRefresh = tb->addAction(QStringLiteral("Обновить"));
    acRefresh->setObjectName(QStringLiteral("acRefresh"));
    tb->addSeparator();
    tb->addWidget(new QLabel(QStringLiteral("Период "), tb));
    FFrom = NullableDate(tb, "deFrom");
    FTo = NullableDate(tb, "deTo");
    // Both ends start at the current day, so the first Refresh asks for that day alone.
    FFrom->setDate(QDate::currentDate());
    FTo->setDate(QDate::currentDate());
    tb->addWidget(FFrom);
    tb->addWidget(new QLabel(QStringLiteral(" - "), tb));
    tb->addWidget(FTo);
    v->addWidget(tb);
    FGrid = new QTreeWidget(this);
    FGrid->setObjectName(QStringLiteral("vstData"));
    FGrid->setRootIsDecorated(false);
    FGrid->setHeaderLabels({QStringLiteral("Дата/время"), QStringLiteral("Услуга"), QStringLiteral("Источник"),
                            QStringLiteral("Линия"), QStringLiteral("Тип направления"),
                            AServiceClass == QLatin1String("I") ? QStringLiteral("Адрес назначения") : QStringLiteral("Номер"),
                            QStringLiteral("Зона"), QStringLiteral("Значение"), QStringLiteral("Окр. значение"),
                            QStringLiteral("Стоимость"), QStringLiteral("Валюта")});
    FGrid->addAction(acTarifCalc);
    FGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    v->addWidget(FGrid, 1);
    connect(acRefresh, &QAction::triggered, this, [this] { Refresh(); });
    connect(acTarifCalc, &QAction::triggered, this, [this] {
        if (TfrmTariffCalc *c = OpenCalculator())
            c->show();
    });
    // Goes through the action and not straight to OpenCalculator, because trigger does nothing
    // while the action is disabled.
    connect(FGrid, &QTreeWidget::itemDoubleClicked, this, [this] { acTarifCalc->trigger(); });
    connect(FGrid, &QTreeWidget::currentItemChanged, this, [this] { acTarifCalc->setEnabled(FGrid->currentItem()); });
    acTarifCalc->setEnabled(false);
    resize(1000, 480);
}

// Stores the ids and reads nothing: the grid keeps the records of the earlier services until
// Refresh runs.
void TframeClientCalls::SetServices(const QList<qint64> &AIds)
{
    FIds = AIds;
}

void TframeClientCalls::Refresh()
{
    // Emptied before the connection is checked, so without a connection, or after a failed query,
    // the window shows no records rather than those of another period.
    FGrid->clear();
    FRows.clear();
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FRows = TClientCallRoutines::Calls(db, FClass, FIds, DateOf(FFrom), DateOf(FTo));
    } catch (const std::exception &e) {
        // Restored before the dialog opens, or the user would answer it under the wait cursor.
        QApplication::restoreOverrideCursor();
        const auto *own = dynamic_cast<const Exception *>(&e);
        ErrorDlg(this, own ? own->Message() : QString::fromLocal8Bit(e.what()), {bvx_mbOK});
        return;
    }
    QApplication::restoreOverrideCursor();
    for (int i = 0; i < FRows.size(); ++i) {
        const TClientCall &c = FRows.at(i);
        auto *item = new QTreeWidgetItem(FGrid, {c.CallDt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), c.ServiceName,
                                                 c.Source, c.Wire, c.CallType, c.Phone, c.Zone, ShownDecimalText(c.Value),
                                                 ShownDecimalText(c.RatedValue), ShownDecimalText(c.Cost), c.Currency});
        // The index in FRows, read back by OpenCalculator under the same role.
        item->setData(0, Qt::UserRole + 1, i);
        for (int col : {7, 8, 9})
            item->setTextAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int c = 0; c < FGrid->columnCount(); ++c)
        FGrid->resizeColumnToContents(c);
    // Making the first line current fires currentItemChanged, which enables the calculator action.
    if (FGrid->topLevelItemCount())
        FGrid->setCurrentItem(FGrid->topLevelItem(0));
}

// Fills a new calculator from the current record and returns it without showing it, or null when
// no line is current. The calculator has no parent and deletes itself on close.
TfrmTariffCalc *TframeClientCalls::OpenCalculator()
{
    QTreeWidgetItem *item = FGrid->currentItem();
    if (!item)
        return nullptr;
    const TClientCall &c = FRows.at(item->data(0, Qt::UserRole + 1).toInt());
    auto *calc = new TfrmTariffCalc(nullptr, tcmDefault);
    calc->setAttribute(Qt::WA_DeleteOnClose);
    calc->setWindowFlag(Qt::Window);
    calc->CallDtEdit()->setDateTime(c.CallDt);
    // findData gives -1 for a source the calculator does not list; its own choice then stays.
    // Protocol and call type below follow the same rule, and are skipped when empty.
    const int src = calc->SourceCombo()->findData(c.Source);
    if (src >= 0)
        calc->SourceCombo()->setCurrentIndex(src);
    calc->WireInEdit()->setText(c.Wire);
    // A traffic record goes in by its line and destination address, with no number.
    calc->WireOutEdit()->setText(c.Traffic ? c.DestAddress : c.WireOut);
    calc->PhoneEdit()->setText(c.Traffic ? QString() : c.Phone);
    // Unlike the other lists, an unknown direction falls back to the first entry: qMax turns -1
    // into 0.
    calc->DirectionCombo()->setCurrentIndex(qMax(0, calc->DirectionCombo()->findData(CalcDirection(c.Direction))));
    if (!c.Protocol.isEmpty()) {
        const int p = calc->ProtocolCombo()->findData(c.Protocol);
        if (p >= 0)
            calc->ProtocolCombo()->setCurrentIndex(p);
    }
    if (!c.CallTypeCode.isEmpty()) {
        const int t = calc->CallTypeCombo()->findData(c.CallTypeCode);
        if (t >= 0)
            calc->CallTypeCombo()->setCurrentIndex(t);
    }
    calc->HwaEdit()->setText(c.Hwa);
    calc->FlagsEdit()->setText(c.Flags);
    // The measured value: the calculator rounds it once, by the tariff it finds.
    calc->ValueEdit()->setText(c.Value);
    return calc;
}

TframeClientCalls *ShowClientCalls(QWidget *AOwner, const QString &AServiceClass, const QList<qint64> &AServiceIds)
{
    Q_UNUSED(AOwner);
    if (AServiceIds.isEmpty())
        return nullptr;
    TframeClientCalls *w = nullptr;
    // Drops the closed windows first, because the loop below calls through the pointers without
    // checking them.
    Windows().removeAll(nullptr);
    for (const QPointer<TframeClientCalls> &p : Windows())
        if (p->ServiceClass() == AServiceClass)
            w = p;
    if (!w) {
        w = new TframeClientCalls(nullptr, AServiceClass);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setWindowFlag(Qt::Window);
        Windows().append(w);
    }
    // An open window of the class takes the new services rather than keeping the first ones.
    w->SetServices(AServiceIds);
    w->Refresh();
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

// The hook discards the returned window. A window made through the registry gets class "T" and
// belongs to the caller; it is not added to Windows(), so ShowClientCalls will not find it.
void RegisterClientCallsClasses()
{
    ShowClientCallsHook = [](QWidget *AOwner, const QString &AServiceClass, const QList<qint64> &AServiceIds) {
        ShowClientCalls(AOwner, AServiceClass, AServiceIds);
    };
    TbvxClassRegistry::RegisterClass(QStringLiteral("TframeClientCalls"), &TframeClientCalls::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TframeClientCalls>(Parent, QStringLiteral("T"));
                                     });
}
