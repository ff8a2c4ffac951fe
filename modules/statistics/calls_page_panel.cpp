// The call list's search panel: its controls, the selectors of codes and services, and the
// search parameters read from it.
#include "calls_page.h"
#include "ui/period_selector.h"
#include "calls_page_helpers.h"

#include "statistics/data/grouped_stats.h"
#include "grouped_page.h"
#include "zones/zpc_man.h"

#include "parameters/entity_selector_frame.h"
#include "base/phisical_fields.h"
#include "ui/data_form.h"
#include "ui/select_lines.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "session/session.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace CallsPage;

namespace {

// Enter in a mask field clicks its list button, Escape clears the field; both keys are taken.
class TMaskEditKeys : public QObject
{
public:
    // The filter is a child of the edit it watches, so it is deleted with that edit and needs no
    // owner elsewhere. The button is only pointed at, and has to live as long as keys can reach
    // the edit.
    TMaskEditKeys(QLineEdit *AEdit, QToolButton *AButton) : QObject(AEdit), FEdit(AEdit), FButton(AButton)
    {
        AEdit->installEventFilter(this);
    }
    // Sees each event of the edit before the edit does. Returning false passes the event on
    // unchanged; returning true ends it here.
    bool eventFilter(QObject *, QEvent *E) override
    {
        // Qt sends ShortcutOverride ahead of KeyPress to ask whether the focused widget wants the
        // key for itself. Both must be caught: without the first, a shortcut on Enter or Escape
        // would run and the KeyPress would not come.
        if (E->type() != QEvent::KeyPress && E->type() != QEvent::ShortcutOverride)
            return false;
        const int key = static_cast<QKeyEvent *>(E)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape)
            return false;
        // Taken before a dialog's or window's shortcut sees it.
        E->accept();
        // One press of a key can arrive as both event types, so the action hangs on KeyPress
        // alone. Otherwise the list button would be clicked twice.
        if (E->type() == QEvent::KeyPress) {
            if (key == Qt::Key_Escape)
                FEdit->clear();
            else
                FButton->click();
        }
        // Stops the edit from handling the key, so a mask field emits no returnPressed and passes
        // nothing up to a default button of the window.
        return true;
    }

private:
    QLineEdit *FEdit;
    QToolButton *FButton;
};

} // namespace

// Builds the controls and returns a scroll area without a parent, which the caller has to place.
// FServiceClass must be set before the call, since it decides which value window and which phone
// label are made. The two checked lists stay empty until LoadData, and nothing that reads the
// panel may run earlier than this.
QWidget *TframeCalls::BuildSearchPanel()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pnlLeft"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *panel = new QWidget;
    auto *lv = new QVBoxLayout(panel);
    lv->setContentsMargins(4, 4, 4, 4);
    const auto captionLabel = [&](const QString &AText) {
        auto *l = new QLabel(AText, panel);
        l->setStyleSheet(QStringLiteral("color: navy; font-weight: bold"));
        return l;
    };
    const auto caption = [&](const QString &AText) { lv->addWidget(captionLabel(AText)); };
    caption(QStringLiteral("Период"));
    auto *period = new QHBoxLayout;
    // Read once, so the editors and the selector below get the same day even if midnight passes
    // while the panel is being built.
    const QDate today = QDate::currentDate();
    edFrom = new QDateEdit(QDate(today.year(), today.month(), 1), panel);
    edFrom->setObjectName(QStringLiteral("edPeriodFrom"));
    edTo = new QDateEdit(today, panel);
    edTo->setObjectName(QStringLiteral("edPeriodTo"));
    for (QDateEdit *e : {edFrom, edTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    period->addWidget(new QLabel(QStringLiteral("с"), panel));
    period->addWidget(edFrom, 1);
    period->addWidget(new QLabel(QStringLiteral("по"), panel));
    period->addWidget(edTo, 1);
    btnPeriod = new QToolButton(panel);
    btnPeriod->setObjectName(QStringLiteral("btnPeriod"));
    btnPeriod->setPopupMode(QToolButton::InstantPopup);
    period->addWidget(btnPeriod);
    lv->addLayout(period);
    // No "( все )": a call search always has both ends.
    FswPeriod = std::make_unique<TswTBPeriod>(edFrom, edTo, nullptr, nullptr, btnPeriod, false);
    // The unique_ptr is to be the sole owner. A Qt parent would delete the selector as well when
    // the frame is destroyed.
    FswPeriod->setParent(nullptr);
    FswPeriod->SetCanSelectAll(false);
    // From the first of the current month to today: opened on the 17th, it shows the 1st to the
    // 17th.
    FswPeriod->SetPeriod(QVariant(QDate(today.year(), today.month(), 1).startOfDay()), QVariant(today.startOfDay()));

    auto *tod = new QHBoxLayout;
    chkTimeOfDay = new QCheckBox(QStringLiteral("Время суток"), panel);
    chkTimeOfDay->setObjectName(QStringLiteral("chkTimeOfDay"));
    edTimeOfDayFrom = new QTimeEdit(QTime(0, 0), panel);
    edTimeOfDayFrom->setObjectName(QStringLiteral("edTimeOfDayFrom"));
    edTimeOfDayTo = new QTimeEdit(QTime(23, 59, 59), panel);
    edTimeOfDayTo->setObjectName(QStringLiteral("edTimeOfDayTo"));
    for (QTimeEdit *e : {edTimeOfDayFrom, edTimeOfDayTo})
        e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    tod->addWidget(chkTimeOfDay);
    tod->addWidget(edTimeOfDayFrom, 1);
    tod->addWidget(edTimeOfDayTo, 1);
    // The hours and their intervals ready-made; choosing one turns the time of day on.
    btnTimeOfDay = new QToolButton(panel);
    btnTimeOfDay->setObjectName(QStringLiteral("btnTimeOfDay"));
    btnTimeOfDay->setPopupMode(QToolButton::InstantPopup);
    tod->addWidget(btnTimeOfDay);
    FswPeriodTimeOfDay = std::make_unique<TswTBPeriod>(edTimeOfDayFrom, edTimeOfDayTo, nullptr, nullptr, btnTimeOfDay, true);
    FswPeriodTimeOfDay->setParent(nullptr);
    FswPeriodTimeOfDay->SetDateKind(dkTime);
    // A time of day has no empty end: midnight shows as 00:00:00.
    for (QTimeEdit *e : {edTimeOfDayFrom, edTimeOfDayTo}) {
        // Set once the selector has been built and given its kind, so that these values are the
        // ones that stay. A special value text would be shown in place of the time at the editor's
        // minimum, which is midnight; an empty one turns that off.
        e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        e->setSpecialValueText(QString());
    }
    // The whole day, on a day of its own so that neither end reads as empty.
    FswPeriodTimeOfDay->SetPeriod(QVariant(QDateTime(QDate(2000, 1, 1), QTime(0, 0))),
                                  QVariant(QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59))));
    // Assigned after the SetPeriod above, so that filling in the whole day cannot tick the box.
    // From here on an interval picked from the button does.
    FswPeriodTimeOfDay->OnChange = [this](TswTBPeriod *) { chkTimeOfDay->setChecked(true); };
    lv->addLayout(tod);

    auto *len = new QHBoxLayout;
    // Just one pair of editors is made: volumes for class "I", times for the rest. CallLengthFrom,
    // CallLengthTo and SetCallLength tell the cases apart by whether the volume editors exist, so
    // the pair not made has to stay null.
    if (FServiceClass == u"I") {
        len->addWidget(new QLabel(QStringLiteral("Объём от"), panel));
        edVolumeFrom = new QSpinBox(panel);
        edVolumeFrom->setObjectName(QStringLiteral("edVolumeFrom"));
        edVolumeTo = new QSpinBox(panel);
        edVolumeTo->setObjectName(QStringLiteral("edVolumeTo"));
        for (QSpinBox *s : {edVolumeFrom, edVolumeTo}) {
            // The upper bound still fits the spin box's int. Zero is the minimum and shows as a
            // dash, because a zero end means no limit.
            s->setRange(0, 2000000000);
            s->setSpecialValueText(QStringLiteral("—"));
        }
        len->addWidget(edVolumeFrom, 1);
        len->addWidget(new QLabel(QStringLiteral("до"), panel));
        len->addWidget(edVolumeTo, 1);
    } else {
        auto *lblCallLength = new QLabel(QStringLiteral("Длительность"), panel);
        lblCallLength->setObjectName(QStringLiteral("lblCallLength"));
        lblCallLength->setStyleSheet(QStringLiteral("color: navy"));
        edCallLengthFrom = new QTimeEdit(panel);
        edCallLengthFrom->setObjectName(QStringLiteral("edCallLengthFrom"));
        edCallLengthTo = new QTimeEdit(panel);
        edCallLengthTo->setObjectName(QStringLiteral("edCallLengthTo"));
        btnCallLength = new QToolButton(panel);
        btnCallLength->setObjectName(QStringLiteral("btnCallLength"));
        btnCallLength->setPopupMode(QToolButton::InstantPopup);
        len->addWidget(lblCallLength);
        len->addWidget(new QLabel(QStringLiteral("от"), panel));
        len->addWidget(edCallLengthFrom, 1);
        len->addWidget(new QLabel(QStringLiteral("до"), panel));
        len->addWidget(edCallLengthTo, 1);
        len->addWidget(btnCallLength);
        FswPeriodCallLength = std::make_unique<TswTBPeriod>(edCallLengthFrom, edCallLengthTo, nullptr, nullptr, btnCallLength, true);
        // As with the other selectors, the unique_ptr alone deletes it.
        FswPeriodCallLength->setParent(nullptr);
        FswPeriodCallLength->SetDateKind(dkTime);
        // 00:00:00 is no end: ordering the ends would swap an upper end in for a missing one.
        FswPeriodCallLength->SetSkipCheckDates(true);
        for (QTimeEdit *e : {edCallLengthFrom, edCallLengthTo}) {
            // With no special value text, an end that is not set shows as 00:00:00.
            e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
            e->setSpecialValueText(QString());
        }
        // Needs both editors in place, and comes before OnChange is assigned, so the rounding
        // below plays no part in the initial zeros.
        SetCallLength(0, 0);
        // An interval's upper end is a millisecond short of it: "30 мин" should take a call of
        // 30:00 too.
        FswPeriodCallLength->OnChange = [this](TswTBPeriod *) {
            const auto whole = [](QTime t) { return QTime(t.hour(), t.minute(), t.second()); };
            // The lower end just loses its milliseconds; rounding it up would leave out calls of
            // exactly that length.
            edCallLengthFrom->setTime(whole(edCallLengthFrom->time()));
            // Milliseconds mark an end that came from a ready-made interval. 00:29:59.999 is cut
            // to 00:29:59 and gets one second, giving 00:30:00. An end already in whole seconds is
            // left alone, so a second pass does not push it further.
            if (const QTime to = edCallLengthTo->time(); to.msec() > 0) {
                const QTime up = whole(to).addSecs(1);
                // QTime wraps at midnight: 23:59:59.999 would become 00:00:00, which means no
                // upper end, so it stops at 23:59:59.
                edCallLengthTo->setTime(up == QTime(0, 0) ? QTime(23, 59, 59) : up);
            }
        };
    }
    lv->addLayout(len);

    auto *form = new QFormLayout;
    edClient = new QLineEdit(panel);
    edClient->setObjectName(QStringLiteral("edClient"));
    edClient->setPlaceholderText(QStringLiteral("код или название"));
    form->addRow(QStringLiteral("Клиент:"), edClient);
    // The six mask fields: a list button beside each edits the text one item per line; Enter in
    // the field opens it too, Escape clears the field.
    const auto maskEdit = [&](QLineEdit *&AEdit, const char *AName, QToolButton *&AButton, const char *AButtonName,
                              const QString &ALabel) {
        // AEdit and AButton are references to the frame's members, so the members are set as soon
        // as the lambda returns, and the caller can use them on its next line.
        AEdit = new QLineEdit(panel);
        AEdit->setObjectName(QLatin1String(AName));
        AButton = new QToolButton(panel);
        AButton->setObjectName(QLatin1String(AButtonName));
        AButton->setText(QStringLiteral("..."));
        // The slot outlives this call, so it gets a copy of the pointer and not the reference
        // parameter.
        QLineEdit *e = AEdit;
        connect(AButton, &QToolButton::clicked, this, [this, e, ALabel] { EditTextAsLines(this, ALabel, e); });
        // Not stored: the edit owns the filter from its constructor on.
        new TMaskEditKeys(AEdit, AButton);
        auto *row = new QHBoxLayout;
        row->addWidget(AEdit, 1);
        row->addWidget(AButton);
        return row;
    };
    chkNotPhones = new QCheckBox(QStringLiteral("Исключить"), panel);
    chkNotPhones->setObjectName(QStringLiteral("chkNotPhones"));
    chkNotPhones->setToolTip(QStringLiteral("Исключить указанные номера"));
    form->addRow(QString(), chkNotPhones);
    // Internet records have the address they went to where calls have the number dialled.
    const QString phones = FServiceClass == u"I" ? QStringLiteral("Адреса получателей:") : QStringLiteral("Набранные номера:");
    form->addRow(phones, maskEdit(edPhones, "edPhones", btnPhones, "btnPhones", phones));
    edPhones->setPlaceholderText(QStringLiteral("7495*, 7916???????"));
    form->addRow(QStringLiteral("Ресурсы клиентов:"),
                 maskEdit(edLines, "edLines", btnLines, "btnLines", QStringLiteral("Ресурсы клиентов:")));
    // The tuples hold addresses of the members, because the widgets do not exist yet and maskEdit
    // assigns them through these pointers. The labels are plain char literals and therefore go
    // through fromUtf8.
    for (auto [edit, name, button, buttonName, label] :
         {std::tuple{&edExtIn, "edExtIn", &btnExtIn, "btnExtIn", "Вх. CDR-линии:"},
          std::tuple{&edExtOut, "edExtOut", &btnExtOut, "btnExtOut", "Исх. CDR-линии:"},
          std::tuple{&edHWA, "edHWA", &btnHWA, "btnHWA", "HWA:"},
          std::tuple{&edFlags, "edFlags", &btnFlags, "btnFlags", "Флаги:"}})
        form->addRow(QString::fromUtf8(label), maskEdit(*edit, name, *button, buttonName, QString::fromUtf8(label)));
    lv->addLayout(form);
    // Enter in the client field searches.
    edClient->setClearButtonEnabled(true);
    // This field has no TMaskEditKeys filter, so its returnPressed does arrive.
    connect(edClient, &QLineEdit::returnPressed, this, [this] { Search(); });

    // The sources and call types: a checked list each, with a button that clears the checks.
    const auto checkList = [&](const QString &ACaption, QListWidget *&AList, const char *AName, QToolButton *&AClear,
                               const char *AClearName, const QString &AClearHint) {
        auto *head = new QHBoxLayout;
        head->addWidget(captionLabel(ACaption), 1);
        AClear = new QToolButton(panel);
        AClear->setObjectName(QLatin1String(AClearName));
        AClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
        AClear->setToolTip(AClearHint);
        AClear->setAutoRaise(true);
        head->addWidget(AClear);
        lv->addLayout(head);
        AList = new QListWidget(panel);
        AList->setObjectName(QLatin1String(AName));
        AList->setMaximumHeight(90);
        lv->addWidget(AList);
        // AList is captured by value after the list has been created, so the slot holds the
        // widget's pointer. Unticking an item emits itemChanged, which for the call types also
        // drops the chosen codes.
        connect(AClear, &QToolButton::clicked, this, [AList] {
            for (int i = 0; i < AList->count(); ++i)
                AList->item(i)->setCheckState(Qt::Unchecked);
        });
    };
    checkList(QStringLiteral("Источники:"), lstSources, "lstSources", btnClearSources, "btnClearSources",
              QStringLiteral("Очистить список источников"));
    checkList(QStringLiteral("Типы направлений:"), lstCallTypes, "lstCallTypes", btnClearCallTypes, "btnClearCallTypes",
              QStringLiteral("Очистить список типов направлений"));

    // The destination codes and the services: a selector each, with its clear button.
    const auto selector = [&](const QString &ACaption, QPushButton *&AButton, const char *AName, QToolButton *&AClear,
                              const char *AClearName, const QString &AClearHint) {
        caption(ACaption);
        auto *row = new QHBoxLayout;
        // The caption for an empty choice, the same text that UpdateSelectorCaptions writes when
        // there are no ids.
        AButton = new QPushButton(QStringLiteral("( все )"), panel);
        AButton->setObjectName(QLatin1String(AName));
        AClear = new QToolButton(panel);
        AClear->setObjectName(QLatin1String(AClearName));
        AClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
        AClear->setToolTip(AClearHint);
        row->addWidget(AButton, 1);
        row->addWidget(AClear);
        lv->addLayout(row);
    };
    selector(QStringLiteral("Коды направлений:"), btnPhoneCodes, "btnPhoneCodes", btnClearPhoneCodes, "btnClearPhoneCodes",
             QStringLiteral("Очистить список кодов направлений"));
    selector(QStringLiteral("Клиенты / Услуги:"), btnServices, "btnServices", btnClearServices, "btnClearServices",
             QStringLiteral("Очистить список услуг"));
    connect(btnPhoneCodes, &QPushButton::clicked, this, [this] { PickPhoneCodes(); });
    connect(btnServices, &QPushButton::clicked, this, [this] { PickServices(); });
    // An empty list of ids means no restriction, and the setter puts the button back to "( все )".
    connect(btnClearPhoneCodes, &QToolButton::clicked, this, [this] { SetPhoneCodeIds({}); });
    connect(btnClearServices, &QToolButton::clicked, this, [this] { SetServiceIds({}); });
    // The codes were chosen under the call types: another choice of types drops them.
    connect(lstCallTypes, &QListWidget::itemChanged, this, [this] {
        if (!FPhoneCodeIds.isEmpty())
            SetPhoneCodeIds({});
    });

    caption(QStringLiteral("Искать звонки:"));
    chkSearchInTariff = new QCheckBox(QStringLiteral("среди протарифицированных"), panel);
    chkSearchInTariff->setObjectName(QStringLiteral("chkSearchInTariff"));
    // The starting choice is the one ControlsToParams falls back to when none of the three boxes
    // is ticked.
    chkSearchInTariff->setChecked(true);
    chkSearchInTariff->setToolTip(QStringLiteral("Отображать протарифицированные звонки"));
    chkSearchInTransit = new QCheckBox(QStringLiteral("среди транзитных"), panel);
    chkSearchInTransit->setObjectName(QStringLiteral("chkSearchInTransit"));
    chkSearchInTransit->setToolTip(QStringLiteral("Отображать транзитные, т.е. обработанные, но не протарифицированные звонки"));
    chkSearchInUnknowns = new QCheckBox(QStringLiteral("в неизвестных"), panel);
    chkSearchInUnknowns->setObjectName(QStringLiteral("chkSearchInUnknowns"));
    chkSearchInUnknowns->setToolTip(QStringLiteral("Искать звонки в неизвестных"));
    cbxGroupResult = new QCheckBox(QStringLiteral("Группировать результат"), panel);
    cbxGroupResult->setObjectName(QStringLiteral("cbxGroupResult"));
    for (QCheckBox *c : {chkSearchInTariff, chkSearchInTransit, chkSearchInUnknowns, cbxGroupResult})
        lv->addWidget(c);
    lv->addStretch(1);

    auto *bottom = new QHBoxLayout;
    chkAppendResult = new QCheckBox(QStringLiteral("Не очищать результат"), panel);
    chkAppendResult->setObjectName(QStringLiteral("chkAppendResult"));
    auto *btnRefresh = new QPushButton(QStringLiteral("Обновить"), panel);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    bottom->addWidget(chkAppendResult, 1);
    // Groups are not added to another result.
    connect(cbxGroupResult, &QCheckBox::toggled, chkAppendResult, [this](bool On) {
        if (On)
            chkAppendResult->setChecked(false);
        chkAppendResult->setEnabled(!On);
    });
    bottom->addWidget(btnRefresh);
    lv->addLayout(bottom);
    acRefresh = new QAction(QStringLiteral("Обновить"), this);
    acRefresh->setObjectName(QStringLiteral("acRefresh"));
    connect(acRefresh, &QAction::triggered, this, [this] { Search(); });
    // The button goes through the action, so both start a search by the same path.
    connect(btnRefresh, &QPushButton::clicked, acRefresh, &QAction::trigger);
    scroll->setWidget(panel);
    // The panel is as wide as its fields need; it scrolls only down.
    scroll->setMinimumWidth(std::max(321, panel->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width() + 4));
    return scroll;
}

// Refills the sources and call types for the service class and keeps the ticks by id, so it can be
// called again at any time after the panel is built. Without a connection the lists stay as they
// are.
void TframeCalls::LoadData()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    const auto fill = [](QListWidget *AList, const QList<TCallSearch::TChoice> &AChoices) {
        // Has to be read before clear(), which deletes the items together with their check states.
        const QStringList keep = Checked(AList);
        AList->clear();
        for (const TCallSearch::TChoice &c : AChoices) {
            // Passing the list to the constructor appends the item to it and makes the list its
            // owner.
            auto *it = new QListWidgetItem(c.Name, AList);
            // The id sits under UserRole, where Checked, SetChecked and the lookup in
            // ApplySearchParams expect it.
            it->setData(Qt::UserRole, c.Id);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            // An id that was ticked and is no longer among the choices simply loses its tick.
            // Setting a state on each item is also what makes the check box appear.
            it->setCheckState(keep.contains(c.Id) ? Qt::Checked : Qt::Unchecked);
        }
    };
    fill(lstSources, TCallSearch::Sources(db, FServiceClass));
    fill(lstCallTypes, TCallSearch::CallTypes(db, FServiceClass));
}

// Reads the panel into one set of parameters. It is not const because it corrects the panel first
// where needed, so the user sees what is really searched. The text of edClient is not part of the
// result.
TCallSearchParams TframeCalls::ControlsToParams()
{
    TCallSearchParams p;
    p.ServiceClass = FServiceClass;
    // No table chosen searches the rated calls, and the panel shows it.
    if (!chkSearchInTariff->isChecked() && !chkSearchInTransit->isChecked() && !chkSearchInUnknowns->isChecked())
        chkSearchInTariff->setChecked(true);
    p.PeriodFrom = QDateTime(edFrom->date(), QTime(0, 0));
    // The end is the midnight after the last day: a choice up to the 31st gives the 1st at 00:00,
    // so calls made during the last day fall inside the period.
    p.PeriodTo = QDateTime(edTo->date().addDays(1), QTime(0, 0));
    // With the box off, both times keep their defaults in the parameters, whatever the editors
    // show.
    if (chkTimeOfDay->isChecked()) {
        p.TimeOfDayFrom = edTimeOfDayFrom->time();
        p.TimeOfDayTo = edTimeOfDayTo->time();
    }
    // Ends given the wrong way round are swapped, as the dates are.
    if (CallLengthFrom() > 0 && CallLengthTo() > 0 && CallLengthFrom() > CallLengthTo())
        SetCallLength(CallLengthTo(), CallLengthFrom());
    // Read after the swap, so the parameters match the editors. Ends of 300 and 60 seconds become
    // 60 and 300; 300 and 0 stay as they are, since zero is an open end and not a small one.
    p.CallLengthFrom = CallLengthFrom();
    p.CallLengthTo = CallLengthTo();
    // Source ids are numbers in the search but are kept as text in the list items; call types stay
    // text in both.
    for (const QString &id : Checked(lstSources))
        p.SourceIds << id.toLongLong();
    p.CallTypes = Checked(lstCallTypes);
    p.Phones = TCallSearch::SplitMasks(edPhones->text());
    p.NotPhones = chkNotPhones->isChecked();
    p.Wires = TCallSearch::SplitMasks(edLines->text());
    p.ExtIn = TCallSearch::SplitMasks(edExtIn->text());
    p.ExtOut = TCallSearch::SplitMasks(edExtOut->text());
    p.HWA = TCallSearch::SplitMasks(edHWA->text());
    p.Flags = TCallSearch::SplitMasks(edFlags->text());
    p.PhoneCodeIds = FPhoneCodeIds;
    p.ServiceIds = FServiceIds;
    p.UseBillingCalls = chkSearchInTariff->isChecked();
    p.UseTransitCalls = chkSearchInTransit->isChecked();
    p.UseUnknownCalls = chkSearchInUnknowns->isChecked();
    p.GroupResult = cbxGroupResult->isChecked();
    return p;
}

// The lower end as a plain number: a volume for class "I", otherwise seconds, so 00:01:30 gives
// 90. Zero means no lower end. Needs the panel to be built.
qint64 TframeCalls::CallLengthFrom() const
{
    return edVolumeFrom ? edVolumeFrom->value() : QTime(0, 0).secsTo(edCallLengthFrom->time());
}

// The upper end in the same units as the lower, with zero again meaning no limit.
qint64 TframeCalls::CallLengthTo() const
{
    return edVolumeTo ? edVolumeTo->value() : QTime(0, 0).secsTo(edCallLengthTo->time());
}

// Writes both ends in the units that CallLengthFrom and CallLengthTo return. Values outside the
// editors' range are brought to the nearest bound, so what is read back can differ from what was
// passed.
void TframeCalls::SetCallLength(qint64 AFrom, qint64 ATo)
{
    if (edVolumeFrom) {
        // Clamped as a 64-bit number before the cast: 3000000000 becomes 2000000000 and does not
        // overflow an int.
        edVolumeFrom->setValue(int(std::clamp<qint64>(AFrom, 0, edVolumeFrom->maximum())));
        edVolumeTo->setValue(int(std::clamp<qint64>(ATo, 0, edVolumeTo->maximum())));
        return;
    }
    // The editors hold a day at most; the ends stay on one day of their own so that neither
    // reads as empty to the selector.
    const auto time = [](qint64 ASeconds) { return QTime(0, 0).addSecs(int(std::clamp<qint64>(ASeconds, 0, 86399))); };
    // Negative seconds become 0 and anything past a day becomes 86399: 90 shows as 00:01:30,
    // 100000 as 23:59:59.
    edCallLengthFrom->setDateTime(QDateTime(QDate(2000, 1, 1), time(AFrom)));
    edCallLengthTo->setDateTime(QDateTime(QDate(2000, 1, 1), time(ATo)));
}

// Returns a reference, so that a caller can install a function that answers in place of the code
// dialog. The static is created on first use and starts empty, in which case PickPhoneCodes shows
// the dialog.
std::function<bool(TfrmCodeSelector &)> &CallsCodePickHook()
{
    static std::function<bool(TfrmCodeSelector &)> hook;
    return hook;
}

// Rebuilds both button texts from the stored ids. With exactly one code chosen it also asks the
// database for the name, on each call.
void TframeCalls::UpdateSelectorCaptions()
{
    // No ids give "( все )", one id with a known name gives that name, and the rest are counted: 3
    // gives "( 3 записи )", 12 "( 12 записей )" and 21 "( 21 запись )".
    const auto caption = [](QPushButton *AButton, qint64 N, const QString &AOne) {
        const QString text = N == 0   ? QStringLiteral("( все )")
                             : N == 1 && !AOne.isEmpty()
                                 ? AOne
                                 : QStringLiteral("( %1 запис%2 )").arg(N).arg(Plural(N, QStringLiteral("ь"), QStringLiteral("и"), QStringLiteral("ей")));
        AButton->setText(text);
        AButton->setToolTip(text);
        // A name is aligned to the left, while counts go back to the default look; the empty style
        // is needed to undo an earlier name.
        AButton->setStyleSheet(N == 1 && !AOne.isEmpty() ? QStringLiteral("text-align: left; padding-left: 4px") : QString());
    };
    QString code;
    if (FPhoneCodeIds.size() == 1)
        if (TbuDBConnection *db = CurrentDBConnection())
            try {
                code = TCallSearch::PhoneCodeName(db, FPhoneCodeIds.first());
            } catch (const std::exception &) {
                // A code that cannot be read is counted instead of named.
            }
    caption(btnPhoneCodes, FPhoneCodeIds.size(), code);
    // Services are never named here, so a single one shows as "( 1 запись )".
    caption(btnServices, FServiceIds.size(), QString());
}

// The clear button, the picker and the templates all change the codes through this setter, which
// keeps the caption in step with the ids.
void TframeCalls::SetPhoneCodeIds(const QList<qint64> &AIds)
{
    FPhoneCodeIds = AIds;
    UpdateSelectorCaptions();
}

void TframeCalls::SetServiceIds(const QList<qint64> &AIds)
{
    FServiceIds = AIds;
    UpdateSelectorCaptions();
}

// Returns true only when a choice was accepted. No connection, a cancelled dialog or an exception
// gives false and leaves the stored codes as they were.
bool TframeCalls::PickPhoneCodes()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return false;
    try {
        TfrmCodeSelector d(db, this);
        d.SetServiceClass(FServiceClass);
        // The dialog is given the types ticked at this moment; a later change of types drops
        // whatever is picked here.
        d.SetCallTypeIds(Checked(lstCallTypes));
        d.SetAddCanChangeCallType(true);
        d.SetAutoCheckChildren(true);
        d.SetPhoneCodeIds(FPhoneCodeIds);
        if (!FPhoneCodeIds.isEmpty())
            d.SearchCodes(false, true, true);
        // An installed hook gets the prepared dialog and its result stands for the user's answer;
        // exec() is then not called.
        const bool ok = CallsCodePickHook() ? CallsCodePickHook()(d) : d.exec() == QDialog::Accepted;
        if (!ok)
            return false;
        // Accepting with nothing selected is a valid answer: it empties the codes and lifts the
        // restriction.
        SetPhoneCodeIds(d.SelectedIds());
        return true;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
}

// Same contract as PickPhoneCodes: true only for an accepted choice, otherwise the stored services
// do not change.
bool TframeCalls::PickServices()
{
    // The picker works on this copy through a pointer. FServiceIds is replaced only after
    // acceptance, so cancelling needs no undo. The vector has to outlive the picker, which holds
    // as both ways of picking finish within this function.
    std::vector<qint64> checked(FServiceIds.begin(), FServiceIds.end());
    TSelectClientEntityCallBackExtraData pick;
    pick.ClientEntity = TSelectClientEntity::sceServices;
    // Takes the first character, so FServiceClass must not be empty.
    pick.ServiceClass = FServiceClass.at(0);
    pick.CheckedIDs = &checked;
    pick.DateFrom = QDateTimeToDateTime(QDateTime(edFrom->date(), QTime(0, 0)));
    // Here the end is the last second of the last day, not the following midnight that
    // ControlsToParams uses.
    pick.DateTo = QDateTimeToDateTime(QDateTime(edTo->date(), QTime(23, 59, 59)));
    bool picked = false;
    try {
        // Services of the rated kind, and of the chosen call types when only some are chosen.
        const QStringList types = Checked(lstCallTypes);
        // Ticking all the types is passed on as an empty list, just like ticking none: 5 of 5
        // gives no type list, 2 of 5 gives those two.
        pick.AndWhere = TGroupedStats::ServicePickerCondition(
            atTariffPlan, types.size() == lstCallTypes->count() ? QStringList() : types);
        // The hook fills the same structure that the modal frame would, so the code after it does
        // not depend on which of them ran.
        if (StatsEntityPickHook())
            picked = StatsEntityPickHook()(this, pick);
        else
            picked = ShowFramerModal(this, TswDataFrameClass::Of<TframeSelectClientEntity>(), dtDialog, {}, {},
                                     &TframeSelectClientEntity::SelectClientEntityCallBack, &pick)
                     == mrOk;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    if (!picked)
        return false;
    SetServiceIds(QList<qint64>(checked.begin(), checked.end()));
    return true;
}
