// The notification card (see the header).
#include "notifications/notification_card.h"
#include "notifications/notification_card_fields.h"

#include "ui/card_save.h"
#include "notifications/data/notification_routines.h"
#include "notifications/notification_schedule.h"
#include "shell/simple_text_viewer.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "parameters/change_info.h"
#include "parameters/entity_params.h"
#include "session/permissions.h"
#include "ui/actions.h"
#include "ui/application.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"
#include "ui/message_dialog.h"
#include "session/session.h"

#include "notifications/notification_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace notification_card_fields;

namespace {

// The colour of the create options and the group-mode status text.
const char kOptionsColour[] = "color: rgb(52, 165, 120);";

// Builds a tool button whose object name is the key by which it can be found later. With Toggle
// set, the button keeps a pressed state of its own, which the card reads as a flag:
// sbDefaultTemplate pressed, for example, means that the default text is in use.
QToolButton *Tool(QWidget *Parent, const char *Name, const QString &Text, const QString &Hint, bool Toggle = false)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setText(Text);
    b->setToolTip(Hint);
    b->setCheckable(Toggle);
    return b;
}

QComboBox *Combo(QWidget *Parent, const char *Name)
{
    auto *c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    c->setMaxVisibleItems(24);
    return c;
}

// Makes a label without text. CreateWrappers looks most of these labels up by object name and
// hands them to the wrapper of their field, so a name changed here must be changed there too;
// otherwise findChild gives null and the wrapper is left without a label.
QLabel *Caption(QWidget *Parent, const char *Name)
{
    auto *l = new QLabel(Parent);
    l->setObjectName(QString::fromLatin1(Name));
    return l;
}

// The group-change boxes: Tag, name and hint.
struct TChangeBox
{
    // The key that links a box to its controls. The same number is used in ChangeBoxes, in
    // FGoverned and in the Tag property read by UpdateView, so it has to be unique within the
    // table.
    int Tag;
    const char *Name;
    const char16_t *Hint;
};
// The table is searched by Tag, so neither the order of rows nor a gap in the numbers matters
// (there is no 9). The box of tag 12 carries the suffix Sw because chbCheckBalanceOnBeginDt is
// already the name of the box that holds the value itself.
const TChangeBox kChangeBoxes[] = {
    {1, "chbNotificationObject", u"Изменить объект оповещений"},
    {2, "chbNotificationCallType", u"Изменить способ отправки"},
    {3, "chbNotificationType", u"Изменить тип оповещения"},
    {4, "chbSeverity", u"Изменить критичность"},
    {5, "chbServiceType", u"Изменить тип услуг"},
    {6, "chbAddresses", u"Изменить адрес"},
    {7, "chbMsgTemplate", u"Изменить шаблон оповещения"},
    {8, "chbThreshold", u"Изменить порог"},
    {10, "chbSchedule", u"Изменить привязку расписания"},
    {11, "chbDetailed", u"Изменить параметр Детализация"},
    {12, "chbCheckBalanceOnBeginDtSw", u"Изменить учет баланса на начало периода"},
    {13, "chbQntType", u"Изменить единицу квантизации"},
    {14, "chbThresMode", u"Изменить режим расчета порога"},
    {15, "chbCurrency", u"Изменить валюту"},
    {16, "chbBwGroupTypeName", u"Изменить тип статистики"},
    {17, "chbBwAboveCnt", u"Изменить минимальное количество непрерывного превышения"},
    {18, "chbBwAboveCntSum", u"Изменить минимальное суммарное количество непрерывного превышения"},
    {19, "chbDays", u"Изменить период агрегации эталонного значения (дней)"},
    {20, "chbDayGroup", u"Изменить группу дней"},
    {21, "chbPrcExpence", u"Изменить порог расхода (%)"},
    {22, "chbTrafficExpenseMode", u"Изменить режим учета расхода трафика"},
    {23, "chbClearLastRepeatTime", u"Сбросить дату\\время последнего вызова по расписанию"},
};

} // namespace

// Without a container from the caller the card takes the common "notifications" one. The new
// record and the edit mode are read from the container at once, so a caller that passes its own
// container has to put it into the wanted mode beforehand. No data reaches the controls here; that
// waits for the first showEvent.
TfrmNotification::TfrmNotification(QWidget *AOwner, TbuDataContainer *AContainer)
    : TswDataFormDialogPC(AOwner), FContainer(AContainer ? AContainer : NotificationContainer(u"notifications"_qs))
{
    setObjectName(QStringLiteral("frmNotification"));
    setWindowTitle(QStringLiteral("Оповещение"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    EnsureNotificationEnums(FContainer->Database());
    FSQLOptions = sqoCommit;
    FRecord = FContainer->UserNewRecord();
    // Only an edit has an original record to compare with; in the other modes the pointer stays
    // null and has to be tested before use.
    FEditSource = FContainer->UserEditMode() == uemEdit ? FContainer->UserOrigRecord() : nullptr;
    // Two levels matter in this code: above 0 showEvent also shows information about the record,
    // and exactly 2 opens the reset of the last repeat time together with its change box 23.
    FDebug = GlobalReadInteger(u"debug"_qs, u"debug"_qs, 0);
    // Remembers whether a transaction was already open on the connection when the card was made.
    // It has to be read now, because a transaction begun later would look the same.
    FHostTransaction = Conn()->InTransaction() || Conn()->InWriteTransaction();
    // The highest threshold mode the installation offers; 1 when the database does not say.
    try {
        // The result is a ceiling for the list of threshold modes: CreateWrappers drops the rows
        // above it. With 2, modes 1 and 2 are offered and 3 is not. A null answer leaves the
        // initial value of the field as it is.
        const QVariant v = TNotificationRoutines::MaxThresMode(Conn());
        if (v.isValid() && !v.isNull())
            FMaxThresMode = int(v.toLongLong());
    } catch (const std::exception &) {
        FMaxThresMode = 1;
    }
    // The schedule and the phone codes are kept in clones made for this card, with the suffix
    // _card. Either container may be absent from the database object; the pointer then stays
    // empty, which is why the uses of the schedule test it first.
    if (TbuDataContainer *s = FContainer->Database()->FindContainer(u"notification_schedule"_qs))
        FtbNotificationSchedule = s->CreateClone(QString(), u"_card"_qs, {}, QString());
    if (TbuDataContainer *p = FContainer->Database()->FindContainer(u"notifications_phone_codes"_qs))
        FtbPhoneCodes = p->CreateClone(QString(), u"_card"_qs, {}, QString());
    // The two dialogs are reached through replaceable functions, so the code that needs them does
    // not depend on a modal window. The schedule one gives true only when the dialog was closed
    // with OK.
    ShowScheduleDialog = [](TfrmNotificationSchedule *D) { return D->ShowModal() == mrOk; };
    ShowResultMessage = [this](const QString &C, const QString &T) { ShowTextView(this, C, T); };
    BuildUi();
    resize(640, 600);
}

// The schedule clone may still be in an edit that was begun and not finished when the card goes
// away, so that edit is cancelled before the members are released.
TfrmNotification::~TfrmNotification()
{
    if (FtbNotificationSchedule && FtbNotificationSchedule->UserEditMode() != uemNone)
        FtbNotificationSchedule->UserCancel();
}

// Has to be called before the card is shown for the first time. showEvent reads the view mode and
// the parent record once, on the first show, and a later call would not rearrange the card.
void TfrmNotification::preload(const TParentData &AParentData, TSQLQueryOptions ASQLOptions)
{
    FParentData = AParentData;
    FSQLOptions = ASQLOptions;
}

// ---------------------------------------------------------------- layout

void TfrmNotification::BuildUi()
{
    auto *main = new QGridLayout;
    main->setContentsMargins(8, 8, 8, 8);
    main->setVerticalSpacing(4);
    // The cast is unchecked, so the base dialog must have given tsMain a QVBoxLayout.
    static_cast<QVBoxLayout *>(tsMain->layout())->addLayout(main);
    int row = 0;
    // A row of the grid: caption label, control(s), change box of the tag.
    auto changeBox = [this](QWidget *Parent, int Tag) {
        // Creates the box for a tag, registers it in ChangeBoxes and returns it hidden; an unknown
        // tag gives null. The caller passes the panel as the parent, so that hiding the panel for
        // a notification type hides its change box as well.
        for (const TChangeBox &b : kChangeBoxes)
            if (b.Tag == Tag) {
                auto *c = new QCheckBox(u"Изменить"_qs, Parent);
                c->setObjectName(QString::fromLatin1(b.Name));
                c->setToolTip(QString::fromUtf16(b.Hint));
                // This property is how UpdateView tells a change box from the other check boxes of
                // the card; the create options do not have it and take another branch there.
                c->setProperty("Tag", Tag);
                // Hidden until showEvent finds out that the card is in group editing, the one mode
                // where single parameters are switched on for change.
                c->hide();
                ChangeBoxes[Tag] = c;
                connect(c, &QCheckBox::toggled, this, [this, c] { GuardedCall([this, c] { UpdateView(c); }); });
                return c;
            }
        return static_cast<QCheckBox *>(nullptr);
    };
    // Records which controls a change box locks and unlocks. Several controls may share one tag:
    // tag 8 covers the threshold, its value type and the automatic calculation, and ApplyChangeBox
    // switches all three together.
    auto govern = [this](int Tag, std::initializer_list<QWidget *> Controls) {
        for (QWidget *w : Controls)
            FGoverned.emplace(Tag, w);
    };
    // Adds one row to the main grid and moves the shared row counter on, so the order of the calls
    // is the order on the screen. The panels below continue with the same counter.
    auto line = [&](const char *LabelName, QWidget *Control, int Tag) {
        QLabel *l = Caption(tsMain, LabelName);
        main->addWidget(l, row, 0);
        main->addWidget(Control, row, 1);
        if (Tag > 0)
            main->addWidget(changeBox(tsMain, Tag), row, 2);
        govern(Tag, {Control});
        ++row;
        return l;
    };
    cbNotificationObject = Combo(tsMain, "cbNotificationObject");
    line("lblNotificationObject", cbNotificationObject, 1);
    cbNotificationCallType = Combo(tsMain, "cbNotificationCallType");
    line("lblNotificationCallType", cbNotificationCallType, 2);
    cmbNotificationType = Combo(tsMain, "cmbNotificationType");
    line("lblNotificationType", cmbNotificationType, 3);
    cmbSeverity = Combo(tsMain, "cmbSeverity");
    line("lblSeverity", cmbSeverity, 4);

    pnlServiceType = new QWidget(tsMain);
    pnlServiceType->setObjectName(u"pnlServiceType"_qs);
    auto *st = new QHBoxLayout(pnlServiceType);
    st->setContentsMargins(0, 0, 0, 0);
    st->addWidget(Caption(pnlServiceType, "lblServiceType"));
    cbServiceType = Combo(pnlServiceType, "cbServiceType");
    st->addWidget(cbServiceType, 1);
    st->addWidget(changeBox(pnlServiceType, 5));
    govern(5, {cbServiceType});
    main->addWidget(pnlServiceType, row++, 0, 1, 3);

    // Threshold, value type, automatic calculation and currency.
    pnlThreshold = new QWidget(tsMain);
    pnlThreshold->setObjectName(u"pnlThreshold"_qs);
    auto *th = new QHBoxLayout(pnlThreshold);
    th->setContentsMargins(0, 0, 0, 0);
    lblThreshold = Caption(pnlThreshold, "lblThreshold");
    edThreshold = new QLineEdit(pnlThreshold);
    edThreshold->setObjectName(u"edThreshold"_qs);
    // The value type sits in the threshold panel but is shown apart from the number: for the
    // activity types TypeLayout hides edThreshold and leaves this combo as the unit of measure.
    cbValueTypes = Combo(pnlThreshold, "cbValueTypes");
    cbValueTypes->setToolTip(u"Тип значения"_qs);
    chbAutoThresCalc = new QCheckBox(u"Автоматически"_qs, pnlThreshold);
    chbAutoThresCalc->setObjectName(u"chbAutoThresCalc"_qs);
    th->addWidget(lblThreshold);
    th->addWidget(edThreshold, 1);
    th->addWidget(cbValueTypes);
    th->addWidget(chbAutoThresCalc);
    th->addWidget(changeBox(pnlThreshold, 8));
    govern(8, {edThreshold, cbValueTypes, chbAutoThresCalc});
    main->addWidget(pnlThreshold, row++, 0, 1, 3);
    pnlCurrency = new QWidget(tsMain);
    pnlCurrency->setObjectName(u"pnlCurrency"_qs);
    auto *cu = new QHBoxLayout(pnlCurrency);
    cu->setContentsMargins(0, 0, 0, 0);
    cu->addWidget(Caption(pnlCurrency, "lblCurrency"));
    cbCurrency = Combo(pnlCurrency, "cbCurrency");
    cu->addWidget(cbCurrency, 1);
    cu->addWidget(changeBox(pnlCurrency, 15));
    govern(15, {cbCurrency});
    main->addWidget(pnlCurrency, row++, 0, 1, 3);

    pnlBWParams = new QWidget(tsMain);
    pnlBWParams->setObjectName(u"pnlBWParams"_qs);
    auto *bw = new QGridLayout(pnlBWParams);
    bw->setContentsMargins(0, 0, 0, 0);
    cmb_bw_group_type_name = Combo(pnlBWParams, "cmb_bw_group_type_name");
    ed_bw_above_cnt = new QLineEdit(pnlBWParams);
    ed_bw_above_cnt->setObjectName(u"ed_bw_above_cnt"_qs);
    ed_bw_above_cnt_sum = new QLineEdit(pnlBWParams);
    ed_bw_above_cnt_sum->setObjectName(u"ed_bw_above_cnt_sum"_qs);
    int br = 0;
    // The first element spells out the tuple type so that the compiler can deduce the list from
    // the braces that follow. The counter br is raised in the last statement that uses it, which
    // keeps caption, control and change box in the same row: 0, 1 and 2.
    for (auto [w, lbl, tag] : {std::tuple<QWidget *, const char *, int>{cmb_bw_group_type_name, "lbl_bw_group_type_name", 16},
                               {ed_bw_above_cnt, "lbl_bw_above_cnt", 17},
                               {ed_bw_above_cnt_sum, "lbl_bw_above_cnt_sum", 18}}) {
        bw->addWidget(Caption(pnlBWParams, lbl), br, 0);
        bw->addWidget(w, br, 1);
        bw->addWidget(changeBox(pnlBWParams, tag), br++, 2);
        govern(tag, {w});
    }
    main->addWidget(pnlBWParams, row++, 0, 1, 3);

    pnlActivity = new QWidget(tsMain);
    pnlActivity->setObjectName(u"pnlActivity"_qs);
    auto *ac = new QGridLayout(pnlActivity);
    ac->setContentsMargins(0, 0, 0, 0);
    edDays = new QDoubleSpinBox(pnlActivity);
    edDays->setObjectName(u"edDays"_qs);
    edDays->setDecimals(0);
    // Whole days from 2 up. The spin box clamps what it is given, so a value of 1 would appear as
    // 2.
    edDays->setRange(2, 100000);
    cmbTrafficExpenseMode = Combo(pnlActivity, "cmbTrafficExpenseMode");
    cmbDayGroup = Combo(pnlActivity, "cmbDayGroup");
    edPrcExpense = new QLineEdit(pnlActivity);
    edPrcExpense->setObjectName(u"edPrcExpense"_qs);
    int ar = 0;
    for (auto [w, lbl, tag] : {std::tuple<QWidget *, const char *, int>{edDays, "lblDays", 19},
                               {cmbTrafficExpenseMode, "lblTrafficExpenseMode", 22},
                               {cmbDayGroup, "lblDayGroup", 20},
                               {edPrcExpense, "lblPrcExpense", 21}}) {
        ac->addWidget(Caption(pnlActivity, lbl), ar, 0);
        ac->addWidget(w, ar, 1);
        // Only the percentage has a unit sign. It takes column 2, so the change boxes of this
        // panel stand in column 3 for all four rows.
        if (w == edPrcExpense)
            ac->addWidget(new QLabel(u"%"_qs, pnlActivity), ar, 2);
        ac->addWidget(changeBox(pnlActivity, tag), ar++, 3);
        govern(tag, {w});
    }
    main->addWidget(pnlActivity, row++, 0, 1, 3);

    pnlThresMode = new QWidget(tsMain);
    pnlThresMode->setObjectName(u"pnlThresMode"_qs);
    auto *tm = new QHBoxLayout(pnlThresMode);
    tm->setContentsMargins(0, 0, 0, 0);
    tm->addWidget(Caption(pnlThresMode, "lblThresMode"));
    cbThresMode = Combo(pnlThresMode, "cbThresMode");
    tm->addWidget(cbThresMode, 1);
    tm->addWidget(changeBox(pnlThresMode, 14));
    govern(14, {cbThresMode});
    main->addWidget(pnlThresMode, row++, 0, 1, 3);

    pnlQntType = new QWidget(tsMain);
    pnlQntType->setObjectName(u"pnlQntType"_qs);
    auto *qt = new QHBoxLayout(pnlQntType);
    qt->setContentsMargins(0, 0, 0, 0);
    qt->addWidget(Caption(pnlQntType, "lblQntType"));
    cbQntType = Combo(pnlQntType, "cbQntType");
    chbIsPrevQnt = new QCheckBox(u"Предыдущий"_qs, pnlQntType);
    chbIsPrevQnt->setObjectName(u"chbIsPrevQnt"_qs);
    edQuantUnits = new QDoubleSpinBox(pnlQntType);
    edQuantUnits->setObjectName(u"edQuantUnits"_qs);
    edQuantUnits->setDecimals(0);
    // Zero decimals and a lower bound of 1 keep the number of units a positive whole number; a 0
    // put into the box becomes 1.
    edQuantUnits->setRange(1, 86400);
    qt->addWidget(cbQntType, 1);
    qt->addWidget(chbIsPrevQnt);
    qt->addWidget(Caption(pnlQntType, "lblQuantUnits"));
    qt->addWidget(edQuantUnits);
    qt->addWidget(changeBox(pnlQntType, 13));
    govern(13, {cbQntType, chbIsPrevQnt, edQuantUnits});
    main->addWidget(pnlQntType, row++, 0, 1, 3);

    // Addresses and template with their default buttons.
    pnlAddresses = new QWidget(tsMain);
    pnlAddresses->setObjectName(u"pnlAddresses"_qs);
    auto *ad = new QGridLayout(pnlAddresses);
    ad->setContentsMargins(0, 0, 0, 0);
    memAddresses = new QPlainTextEdit(pnlAddresses);
    memAddresses->setObjectName(u"memAddresses"_qs);
    memAddresses->setMaximumHeight(56);
    sbDefaultAddress = Tool(pnlAddresses, "sbDefaultAddress", u"По умолчанию"_qs, u"По умолчанию"_qs, true);
    chbAutoFillAddressAfterCreate = new QCheckBox(u"Заполнить адресом по умолчанию при создании"_qs, pnlAddresses);
    chbAutoFillAddressAfterCreate->setObjectName(u"chbAutoFillAddressAfterCreate"_qs);
    chbAutoFillAddressAfterCreate->setToolTip(u"Адресом по умолчанию каждого клиента"_qs);
    // This option is not put under tag 6, because it belongs to the creation for many clients and
    // showEvent shows it only in view mode 2. The colour marks it as one of the create options.
    chbAutoFillAddressAfterCreate->setStyleSheet(QString::fromLatin1(kOptionsColour));
    ad->addWidget(Caption(pnlAddresses, "lblAddresses"), 0, 0);
    ad->addWidget(chbAutoFillAddressAfterCreate, 0, 1);
    ad->addWidget(memAddresses, 1, 0, 1, 2);
    auto *adb = new QVBoxLayout;
    adb->addWidget(sbDefaultAddress);
    adb->addWidget(changeBox(pnlAddresses, 6));
    adb->addStretch();
    ad->addLayout(adb, 1, 2);
    govern(6, {memAddresses, sbDefaultAddress});
    main->addWidget(pnlAddresses, row++, 0, 1, 3);

    pnlTemplate = new QWidget(tsMain);
    pnlTemplate->setObjectName(u"pnlTemplate"_qs);
    auto *tp = new QGridLayout(pnlTemplate);
    tp->setContentsMargins(0, 0, 0, 0);
    memMsgTemplate = new QPlainTextEdit(pnlTemplate);
    memMsgTemplate->setObjectName(u"memMsgTemplate"_qs);
    sbDefaultTemplate = Tool(pnlTemplate, "sbDefaultTemplate", u"По умолчанию"_qs, u"По умолчанию"_qs, true);
    sbHelp = Tool(pnlTemplate, "sbHelp", u"?"_qs, u"Параметры подстановки в шаблоне"_qs, true);
    sbGetResultMessage = Tool(pnlTemplate, "sbGetResultMessage", u"Результат"_qs,
                              u"Показать результирующее сообщение (по шаблону, с подстановкой данных в переменные)"_qs);
    tp->addWidget(Caption(pnlTemplate, "lblMsgTemplate"), 0, 0);
    tp->addWidget(memMsgTemplate, 1, 0);
    auto *tpb = new QVBoxLayout;
    tpb->addWidget(sbDefaultTemplate);
    tpb->addWidget(sbHelp);
    tpb->addWidget(sbGetResultMessage);
    tpb->addWidget(changeBox(pnlTemplate, 7));
    tpb->addStretch();
    tp->addLayout(tpb, 1, 1);
    govern(7, {memMsgTemplate, sbDefaultTemplate, sbHelp, sbGetResultMessage});
    // The row number is used twice and raised only in the setRowStretch call, so that the stretch
    // falls on the template row. The template thus takes the spare height when the card grows.
    main->addWidget(pnlTemplate, row, 0, 1, 3);
    main->setRowStretch(row++, 1);
    main->setColumnStretch(1, 1);

    // The variables of the type, in a window of their own.
    memVars = new QPlainTextEdit(this);
    memVars->setObjectName(u"memVars"_qs);
    memVars->setReadOnly(true);
    memVars->setFont(QFont(u"Courier New"_qs));
    memVars->setWindowFlag(Qt::Tool);
    memVars->setWindowTitle(u"Параметры подстановки в шаблоне"_qs);
    memVars->resize(360, 240);
    memVars->hide();

    // Create options of the group modes.
    pnlCreateOptions = new QWidget(FClient);
    pnlCreateOptions->setObjectName(u"pnlCreateOptions"_qs);
    auto *co = new QGridLayout(pnlCreateOptions);
    co->setContentsMargins(6, 2, 6, 2);
    chbCreateByDefault = new QCheckBox(u"Создать по умолчанию"_qs, pnlCreateOptions);
    chbCreateByDefault->setObjectName(u"chbCreateByDefault"_qs);
    chbCreateByDefault->setToolTip(u"Создать со всеми параметрами по умолчанию (простой режим)"_qs);
    chbCreateByDefault->setStyleSheet(QString::fromLatin1(kOptionsColour));
    // Makes a pair of boxes: one to change a kind of linked data, one to delete it. Box and Clear
    // are references to members and are assigned before the connect calls, because the inner
    // lambdas copy the pointer at that moment; connecting earlier would store an unset one.
    auto option = [&](QCheckBox *&Box, const char *Name, const QString &Text, const QString &Hint, QCheckBox *&Clear,
                      const char *ClearName, const QString &ClearHint, int Row) {
        Box = new QCheckBox(Text, pnlCreateOptions);
        Box->setObjectName(QString::fromLatin1(Name));
        Box->setToolTip(Hint);
        Clear = new QCheckBox(u"Удалить"_qs, pnlCreateOptions);
        Clear->setObjectName(QString::fromLatin1(ClearName));
        Clear->setToolTip(ClearHint);
        co->addWidget(Box, Row, 1);
        co->addWidget(Clear, Row, 2);
        connect(Box, &QCheckBox::toggled, this, [this, Box] { GuardedCall([this, Box] { UpdateView(Box); }); });
        connect(Clear, &QCheckBox::toggled, this, [this, Clear] { GuardedCall([this, Clear] { UpdateView(Clear); }); });
    };
    // Shares row 0 with the phone code pair: this box is in column 0, and the option pairs use
    // columns 1 and 2.
    co->addWidget(chbCreateByDefault, 0, 0);
    option(chbPhoneCodes, "chbPhoneCodes", u"Коды направлений"_qs, u"Изменить привязки к Кодам направлений"_qs,
           chbClearPhoneCodes, "chbClearPhoneCodes", u"Удалить коды направлений оповещений"_qs, 0);
    option(chbParameters, "chbParameters", u"Дополнительные параметры"_qs, u"Изменить доп. параметры "_qs,
           chbClearNotificationParams, "chbClearNotificationParams", u"Удалить параметры оповещений"_qs, 1);
    option(chbNotificationFiles, "chbNotificationFiles", u"Файлы "_qs, u"Изменить файлы оповещений"_qs,
           chbClearNotificationFiles, "chbClearNotificationFiles", u"Удалить файлы оповещений"_qs, 2);
    stbInfo = new QLabel(pnlCreateOptions);
    stbInfo->setObjectName(u"stbInfo"_qs);
    stbInfo->setWordWrap(true);
    stbInfo->setStyleSheet(QString::fromLatin1(kOptionsColour) + u" padding-left: 1px;"_qs);
    co->addWidget(stbInfo, 3, 0, 1, 3);
    // Position 1 makes the options the second item in the layout of the client area. Like tsMain
    // above, FClient must have a QVBoxLayout.
    static_cast<QVBoxLayout *>(FClient->layout())->insertWidget(1, pnlCreateOptions);
    pnlCreateOptions->hide();
    connect(chbCreateByDefault, &QCheckBox::toggled, this,
            [this] { GuardedCall([this] { UpdateView(chbCreateByDefault); }); });

    // "Дополнительные".
    tsAdditional = new QWidget(PageControl);
    tsAdditional->setObjectName(u"tsAdditional"_qs);
    auto *add = new QGridLayout(tsAdditional);
    int r2 = 0;
    edSent = new QDateTimeEdit(tsAdditional);
    edSent->setObjectName(u"edSent"_qs);
    edSent->setDisplayFormat(u"dd.MM.yyyy hh:mm:ss"_qs);
    cbNotificationState = Combo(tsAdditional, "cbNotificationState");
    add->addWidget(Caption(tsAdditional, "lblSent"), r2, 0);
    add->addWidget(edSent, r2++, 1);
    add->addWidget(Caption(tsAdditional, "lblNotificationState"), r2, 0);
    add->addWidget(cbNotificationState, r2++, 1);
    // Created without text. CreateWrappers sets the caption of the field as the text of this box
    // and of chbCheckBalanceOnBeginDt, so the wording follows the container.
    chbIsDetailed = new QCheckBox(tsAdditional);
    chbIsDetailed->setObjectName(u"chbIsDetailed"_qs);
    add->addWidget(chbIsDetailed, r2, 0, 1, 2);
    add->addWidget(changeBox(tsAdditional, 11), r2++, 2);
    govern(11, {chbIsDetailed});
    chbCheckBalanceOnBeginDt = new QCheckBox(tsAdditional);
    chbCheckBalanceOnBeginDt->setObjectName(u"chbCheckBalanceOnBeginDt"_qs);
    chbChangeBalanceSum = new QCheckBox(u"Изменить"_qs, tsAdditional);
    chbChangeBalanceSum->setObjectName(u"chbChangeBalanceSum"_qs);
    edBalance = new QLineEdit(tsAdditional);
    edBalance->setObjectName(u"edBalance"_qs);
    sbDefaultBalance = Tool(tsAdditional, "sbDefaultBalance", u"По умолчанию"_qs, u"Баланс клиента на начало месяца"_qs, true);
    lblCur = Caption(tsAdditional, "lblCur");
    add->addWidget(chbCheckBalanceOnBeginDt, r2, 0, 1, 2);
    add->addWidget(changeBox(tsAdditional, 12), r2++, 2);
    auto *bal = new QHBoxLayout;
    auto *lblBalance = new QLabel(u"Баланс:"_qs, tsAdditional);
    lblBalance->setObjectName(u"lblBalance"_qs);
    bal->addWidget(chbChangeBalanceSum);
    bal->addWidget(lblBalance);
    bal->addWidget(edBalance, 1);
    bal->addWidget(lblCur);
    bal->addWidget(sbDefaultBalance);
    add->addLayout(bal, r2++, 0, 1, 3);
    // Tag 12 unlocks all four controls at once, but for the sum this is not the last word:
    // UpdateView then closes edBalance again unless both the balance check and "Изменить" are
    // ticked.
    govern(12, {chbCheckBalanceOnBeginDt, chbChangeBalanceSum, edBalance, sbDefaultBalance});
    auto *lblSchedule = new QLabel(u"Расписание:"_qs, tsAdditional);
    lblSchedule->setObjectName(u"lblSchedule"_qs);
    QFont bold = lblSchedule->font();
    bold.setBold(true);
    lblSchedule->setFont(bold);
    edSchedule = new QLineEdit(tsAdditional);
    edSchedule->setObjectName(u"edSchedule"_qs);
    edSchedule->setReadOnly(true);
    sbSchedule = Tool(tsAdditional, "sbSchedule", u"Расписание..."_qs, u"Расписание оповещения"_qs);
    sbClearSchedule = Tool(tsAdditional, "sbClearSchedule", u"Очистить"_qs, u"Очистить расписание"_qs);
    add->addWidget(lblSchedule, r2, 0);
    auto *sch = new QHBoxLayout;
    sch->addWidget(edSchedule, 1);
    sch->addWidget(sbSchedule);
    sch->addWidget(sbClearSchedule);
    add->addLayout(sch, r2, 1);
    add->addWidget(changeBox(tsAdditional, 10), r2++, 2);
    // The two buttons are governed by tag 10, yet UpdateActions sets them again from the actions,
    // which also look at the permissions. The read-only text of the schedule needs no governing.
    govern(10, {sbSchedule, sbClearSchedule});
    edLastRepeatTime = new QDateTimeEdit(tsAdditional);
    edLastRepeatTime->setObjectName(u"edLastRepeatTime"_qs);
    edLastRepeatTime->setDisplayFormat(u"dd.MM.yyyy hh:mm:ss"_qs);
    sbClearLastRepeatTime = Tool(tsAdditional, "sbClearLastRepeatTime", u"Сбросить"_qs,
                                 u"Сбросить дату\\время последней отправки по расписанию"_qs);
    add->addWidget(new QLabel(u"Время последнего вызова:"_qs, tsAdditional), r2, 0);
    auto *lrt = new QHBoxLayout;
    lrt->addWidget(edLastRepeatTime, 1);
    lrt->addWidget(sbClearLastRepeatTime);
    add->addLayout(lrt, r2, 1);
    // Tag 23 has no governed control. Its box is read directly by UpdateActions, which lets it
    // open the reset button.
    add->addWidget(changeBox(tsAdditional, 23), r2++, 2);
    add->setRowStretch(r2, 1);
    add->setColumnStretch(1, 1);
    PageControl->addTab(tsAdditional, u"Дополнительные"_qs);

    // "Коды направлений".
    tsPhoneCodes = new QWidget(PageControl);
    tsPhoneCodes->setObjectName(u"tsPhoneCodes"_qs);
    auto *pc = new QGridLayout(tsPhoneCodes);
    memPhoneCodes = new QPlainTextEdit(tsPhoneCodes);
    memPhoneCodes->setObjectName(u"memPhoneCodes"_qs);
    memPhoneCodes->setReadOnly(true);
    btPhoneSelect = Tool(tsPhoneCodes, "btPhoneSelect", u"Выбрать телефонный код"_qs, u"Выбрать телефонный код"_qs);
    btPhoneClear = Tool(tsPhoneCodes, "btPhoneClear", u"Очистить"_qs, u"Очистить"_qs);
    chbMask = new QCheckBox(u"Маска"_qs, tsPhoneCodes);
    chbMask->setObjectName(u"chbMask"_qs);
    memPhoneCodeMask = new QPlainTextEdit(tsPhoneCodes);
    memPhoneCodeMask->setObjectName(u"memPhoneCodeMask"_qs);
    memPhoneCodeMask->setMaximumHeight(48);
    memPhoneCodeMask->setToolTip(u"Маска кодов направлений.\n\nСтрока поиска может содержать символы подстановки:\n"
                                 u"? - заменяет один любой символ;\n* - заменяет произвольное кол-во символов.\n\n"
                                 u"Для строго поиска укажите символ \\ в конце строки.\nПоиск осуществляется без учёта регистра."_qs);
    auto *pcb = new QHBoxLayout;
    pcb->addWidget(btPhoneSelect);
    pcb->addWidget(btPhoneClear);
    pcb->addStretch();
    pc->addLayout(pcb, 0, 0);
    pc->addWidget(memPhoneCodes, 1, 0);
    pc->addWidget(chbMask, 2, 0);
    pc->addWidget(memPhoneCodeMask, 3, 0);
    PageControl->addTab(tsPhoneCodes, u"Коды направлений"_qs);

    tsEntityParams = new QWidget(PageControl);
    tsEntityParams->setObjectName(u"tsEntityParams"_qs);
    // Left empty on purpose of the layout alone: showEvent builds the parameter editor in this
    // page, and the tab is hidden when no editor could be made.
    tsEntityParams->setLayout(new QVBoxLayout);
    PageControl->addTab(tsEntityParams, u"Доп. параметры"_qs);

    tsNotificationFiles = new TNotificationFilesPage(PageControl);
    PageControl->addTab(tsNotificationFiles, u"Файлы оповещений"_qs);
    tsHistory = new TNotificationHistoryPage(PageControl);
    PageControl->addTab(tsHistory, u"История отсылок"_qs);
    frameClientGroups = new TNotificationSubscriptionPage(PageControl);
    PageControl->addTab(frameClientGroups, u"Подписка групп клиентов"_qs);
    // Starts hidden; TypeLayout shows or hides the page each time it runs, according to
    // SubscriptionShown().
    PageControl->setTabVisible(PageControl->indexOf(frameClientGroups), false);

    // Actions.
    auto action = [this](TbvxAction *&A, const char *Name, const QString &Hint, QToolButton *Button,
                         std::function<void()> Proc) {
        A = new TbvxAction(QString::fromLatin1(Name), Button->text(), this);
        A->setToolTip(Hint);
        A->OnExecute = [Proc](TbvxAction *) { GuardedCall(Proc); };
        connect(Button, &QToolButton::clicked, this, [A] {
            if (A->isEnabled() && A->OnExecute)
                A->OnExecute(A);
        });
    };
    action(acNotificationSchedule, "acNotificationSchedule", u"Расписание оповещения"_qs, sbSchedule,
           [this] { acNotificationScheduleExecute(); });
    action(acClearSchedule, "acClearSchedule", u"Очистить расписание"_qs, sbClearSchedule,
           [this] { acClearScheduleExecute(); });
    action(acClearLastRepeatTime, "acClearLastRepeatTime", u"Сбросить дату\\время последней отправки по расписанию"_qs,
           sbClearLastRepeatTime, [this] { acClearLastRepeatTimeExecute(); });
    action(acGetResultMessage, "acGetResultMessage", sbGetResultMessage->toolTip(), sbGetResultMessage,
           [this] { acGetResultMessageExecute(); });
    connect(btPhoneSelect, &QToolButton::clicked, this, [this] { GuardedCall([this] { btPhoneSelectClick(); }); });
    connect(btPhoneClear, &QToolButton::clicked, this, [this] { GuardedCall([this] { btPhoneClearClick(); }); });
    connect(chbMask, &QCheckBox::toggled, this, [this](bool On) { memPhoneCodeMask->setEnabled(On); });
    connect(sbDefaultTemplate, &QToolButton::clicked, this, [this] { GuardedCall([this] { sbDefaultTemplateClick(); }); });
    connect(sbDefaultAddress, &QToolButton::clicked, this, [this] { GuardedCall([this] { sbDefaultAddressClick(); }); });
    connect(sbDefaultBalance, &QToolButton::clicked, this, [this] { GuardedCall([this] { sbDefaultBalanceClick(); }); });
    connect(sbHelp, &QToolButton::clicked, this, [this] { GuardedCall([this] { sbHelpClick(); }); });
    // Listens to clicked and not to toggled: setChecked during LoadValues does not raise clicked,
    // so loading the record does not rearrange the panels halfway through. The balance boxes below
    // use toggled and therefore also react to changes made by the code.
    connect(chbAutoThresCalc, &QCheckBox::clicked, this, [this] { GuardedCall([this] { UpdateView(chbAutoThresCalc); }); });
    connect(chbCheckBalanceOnBeginDt, &QCheckBox::toggled, this,
            [this] { GuardedCall([this] { UpdateView(chbCheckBalanceOnBeginDt); }); });
    connect(chbChangeBalanceSum, &QCheckBox::toggled, this,
            [this] { GuardedCall([this] { UpdateView(chbChangeBalanceSum); }); });
}

// Asks the session permissions about one operation on a container. The verb arrives as a plain
// number and must be one of the TAllowVerb values, such as avEdit or avDelete.
bool TfrmNotification::Allowed(const char *AContainer, int AVerb) const
{
    return TbvxPermissions::Allow(QString::fromLatin1(AContainer), TAllowVerb(AVerb), QString(), true);
}

// Needed whenever something a list filter depends on has changed outside the list itself, such as
// the notification object or the visible panel. The filter is reindexed first, so its accept
// function runs again, and only then does the combo take the new rows. A null wrapper is accepted
// and does nothing.
void TfrmNotification::RefilterCombo(TComboBoxWrapper *W)
{
    if (!W)
        return;
    if (auto *f = dynamic_cast<TbuCustomRecordsFilter *>(W->Records()))
        f->FullReindex();
    W->UpdateLookupRecords();
}

// Binds the controls to the fields of FRecord. Wrappers come first, then the load of the values,
// and the signal handlers last, so that filling the controls does not look like a choice of the
// user. The filter functions read the state of the card when they run, not when they are created,
// so a change of that state calls for RefilterCombo.
void TfrmNotification::CreateWrappers()
{
    FContainer->SQLCheckUpLookup();
    FWrappers = std::make_unique<TWrapperList>(FContainer);
    auto lbl = [this](const char *Name) { return findChild<QLabel *>(QString::fromLatin1(Name)); };
    TbuDatabase *db = FContainer->Database();
    FwrNotificationObject = static_cast<TComboBoxWrapper *>(
        FWrappers->CreateWrapper(u"$notification_object_name"_qs, cbNotificationObject, lbl("lblNotificationObject")));
    FwrNotificationCallType = FWrappers->CreateWrapperWithFilter(
        u"$notification_call_type"_qs, cbNotificationCallType, lbl("lblNotificationCallType"),
        [db](TbuRecord R, bool &Accept) {
            TbuDataContainer *c = db->FindContainer(u"notification_call_types"_qs);
            // Only the SMS row depends on the feature; every other call type is accepted whatever
            // the settings.
            Accept = c->FieldByName(u"code"_qs)->AsString(R) != u"SMS" || NotificationFeature("SEND_NOTIFICATIONS_SMS");
        });
    FWrappers->CreateWrapper(u"$notification_state"_qs, cbNotificationState, lbl("lblNotificationState"))->SetIsReadOnly(true);
    FWrappers->CreateWrapper(u"sent"_qs, edSent, lbl("lblSent"))->SetIsReadOnly(true);
    FwrNotificationType = FWrappers->CreateWrapperWithFilter(
        u"$notification_type_name"_qs, cmbNotificationType, lbl("lblNotificationType"), [this, db](TbuRecord R, bool &Accept) {
            TbuDataContainer *c = db->FindContainer(u"notification_types"_qs);
            const QString code = c->FieldByName(u"notification_type"_qs)->AsString(R);
            TbuField *obj = c->FieldByName(u"notification_object"_qs);
            // A type is offered only for the object it belongs to, and a type without an object is
            // not offered at all. The object comes from FRecord, so the record must be up to date
            // before the list is refiltered. The two tests below can only take rows away again.
            Accept = !obj->IsNull(R) && obj->AsInt64(R) == NotificationObject();
            if (code == u"TRAFFIC_BW" && !NotificationFeature("BANDWIDTH"))
                Accept = false;
            if (code == u"SRV_GR_ACTIVITY" && NotificationObject() == noSrvGroup && !NotificationSendingUsed())
                Accept = false;
        });
    FWrappers->CreateWrapper(u"$severity_name"_qs, cmbSeverity, lbl("lblSeverity"));
    FwrServiceType = FWrappers->CreateWrapperWithFilter(
        u"$service_type_name"_qs, cbServiceType, lbl("lblServiceType"), [db](TbuRecord R, bool &Accept) {
            TbuDataContainer *st = db->FindContainer(u"service_types"_qs);
            TbuDataContainer *at = db->FindContainer(u"accounting_types"_qs);
            // Refused unless proved otherwise. The accounting type of the row is looked up in
            // accounting_types, and the service type passes only if the table name there is
            // TARIFF_PLANS in any letter case. Without one of the two containers, or without a
            // matching row, the service type is left out.
            Accept = false;
            if (!st || !at)
                return;
            at->SQLCheckUp(false, false);
            TbuRecord a = nullptr;
            if (at->Locate(at->FieldByName(u"accounting_type"_qs), st->FieldByName(u"accounting_type"_qs)->AsVariant(R), a) && a)
                Accept = Str(at, a, "table_name").compare(u"TARIFF_PLANS"_qs, Qt::CaseInsensitive) == 0;
        });
    FWrappers->CreateWrapper(u"threshold"_qs, edThreshold, lblThreshold);
    FWrappers->CreateWrapper(u"$currency_code"_qs, cbCurrency, lbl("lblCurrency"));
    FWrappers->CreateWrapper(u"addresses"_qs, memAddresses, lbl("lblAddresses"));
    FWrappers->CreateWrapper(u"msg_template"_qs, memMsgTemplate, lbl("lblMsgTemplate"));
    FWrappers->CreateWrapper(u"is_detailed"_qs, chbIsDetailed, nullptr);
    chbIsDetailed->setText(FContainer->FieldByName(u"is_detailed"_qs)->Caption());
    FWrappers->CreateWrapper(u"check_balance_on_begin_dt"_qs, chbCheckBalanceOnBeginDt, nullptr);
    chbCheckBalanceOnBeginDt->setText(FContainer->FieldByName(u"check_balance_on_begin_dt"_qs)->Caption());
    FWrappers->CreateWrapper(u"balance_sum"_qs, edBalance, nullptr);
    FwrValueType = FWrappers->CreateWrapperWithFilter(
        u"$value_type_name"_qs, cbValueTypes, nullptr, [this, db](TbuRecord R, bool &Accept) {
            TbuDataContainer *vt = db->FindContainer(u"value_types"_qs);
            const QString code = Str(vt, R, "value_type");
            // The unit list has two modes. While the bandwidth panel is shown only A and B pass;
            // otherwise the service class decides, and an empty class on either side means no
            // restriction. isVisibleTo is used because it does not depend on the card itself being
            // on the screen.
            if (pnlBWParams->isVisibleTo(this)) {
                Accept = code == u"A" || code == u"B";
                return;
            }
            const QString cls = ServiceClassText();
            TbuField *f = vt->FindField(u"service_class"_qs);
            Accept = cls.isEmpty() || !f || f->IsNull(R) || f->AsString(R) == cls;
        });
    // Without the feature these three controls get no wrapper, and TypeLayout keeps their panel
    // hidden under the same condition. The two tests have to stay alike, or unbound controls would
    // appear.
    if (NotificationFeature("BANDWIDTH")) {
        FWrappers->CreateWrapper(u"$bw_group_type_name"_qs, cmb_bw_group_type_name, lbl("lbl_bw_group_type_name"));
        FWrappers->CreateWrapper(u"bw_above_cnt"_qs, ed_bw_above_cnt, lbl("lbl_bw_above_cnt"));
        FWrappers->CreateWrapper(u"bw_above_cnt_sum"_qs, ed_bw_above_cnt_sum, lbl("lbl_bw_above_cnt_sum"));
    }
    FWrappers->CreateWrapper(u"days"_qs, edDays, lbl("lblDays"));
    FWrappers->CreateWrapper(u"$traffic_expense_mode"_qs, cmbTrafficExpenseMode, lbl("lblTrafficExpenseMode"));
    // The day group needs both the list and the lookup of it in the container.
    if (db->FindContainer(u"day_groups"_qs) && FContainer->FindField(u"$day_group_name"_qs))
        FWrappers->CreateWrapper(u"$day_group_name"_qs, cmbDayGroup, lbl("lblDayGroup"));
    else
        cmbDayGroup->setEnabled(false);
    FWrappers->CreateWrapper(u"prc_expense"_qs, edPrcExpense, lbl("lblPrcExpense"));
    FWrappers->CreateWrapper(u"notification_schedule_descr"_qs, edSchedule, nullptr)->SetIsReadOnly(true);
    FwrThresMode = FWrappers->CreateWrapperWithFilter(
        u"$thres_mode"_qs, cbThresMode, lbl("lblThresMode"), [this, db](TbuRecord R, bool &Accept) {
            Accept = Int(db->FindContainer(u"_thres_modes"_qs), R, "mode") <= FMaxThresMode;
        });
    FWrappers->CreateWrapper(u"$quant_type"_qs, cbQntType, lbl("lblQntType"));
    FWrappers->CreateWrapper(u"is_prev_qnt"_qs, chbIsPrevQnt, nullptr);
    FWrappers->CreateWrapper(u"quant_units"_qs, edQuantUnits, lbl("lblQuantUnits"));
    FWrappers->CreateWrapper(u"auto_thres_calc"_qs, chbAutoThresCalc, nullptr);
    // The texts are set again once the wrappers exist, so these short captions stand even if a
    // wrapper puts the caption of the field on its box.
    chbAutoThresCalc->setText(u"Автоматически"_qs);
    chbIsPrevQnt->setText(u"Предыдущий"_qs);
    FWrappers->CreateWrapper(u"full_phone_codes_selected"_qs, memPhoneCodes, nullptr)->SetIsReadOnly(true);
    FWrappers->CreateWrapper(u"last_repeat_time"_qs, edLastRepeatTime, nullptr)->SetIsReadOnly(true);
    // The call type is required for a service-group notification when the sending is not in use.
    if (NotificationObject() == noSrvGroup && !NotificationFeature("SEND_NOTIFICATIONS"))
        FwrNotificationCallType->SetIsRequired(true);
    // Comes after the last wrapper is made, so each of them receives its value, and before the
    // connections below. That is why the currency label does not follow this load and showEvent
    // sets it by hand.
    FWrappers->LoadValues(FRecord);
    // activated is raised by a choice of the user and not by setCurrentIndex. TypeLayout relies on
    // this when it puts the previous type back: the handler does not start a second time.
    connect(cmbNotificationType, &QComboBox::activated, this,
            [this] { GuardedCall([this] { UpdateView(cmbNotificationType); }); });
    connect(cbNotificationCallType, &QComboBox::activated, this,
            [this] { GuardedCall([this] { UpdateView(cbNotificationCallType); }); });
    connect(cbNotificationObject, &QComboBox::activated, this, [this] {
        GuardedCall([this] {
            // The order matters here. NotificationObject() reads the record and not the combo, so
            // the new object is saved first; only then can the type list be filtered for it and
            // the layout follow.
            FwrNotificationObject->SaveValue(FRecord);
            RefilterCombo(FwrNotificationType);
            UpdateView(nullptr);
        });
    });
    connect(cbCurrency, &QComboBox::currentIndexChanged, this, [this] { lblCur->setText(cbCurrency->currentText()); });
    connect(memMsgTemplate, &QPlainTextEdit::textChanged, this, [this] {
        // The focus test tells typing from text put in by the code. Once the user edits the
        // default text it is no longer the default, so the button is released; setChecked raises
        // no clicked signal, and sbDefaultTemplateClick does not run.
        if (memMsgTemplate->hasFocus() && sbDefaultTemplate->isChecked())
            sbDefaultTemplate->setChecked(false);
    });
}

// ---------------------------------------------------------------- showing

void TfrmNotification::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    // Show events also come when the card is hidden and shown again. The flag is set before the
    // work begins, so the record is loaded at most once and the input of the user is not
    // overwritten.
    if (FIsLoaded)
        return;
    FIsLoaded = true;
    GuardedCall([this] {
        // Must come before CreateWrappers. A panel that was not hidden counts as visible to the
        // card, and the filter of value types would then pass only A and B on the first load.
        pnlBWParams->hide();
        // A clone filled for many objects may leave the template and addresses to the database.
        if (FContainer->IsClone() && NotificationSendingUsed())
            for (const char *f : {"msg_template", "addresses"}) {
                TbuField *field = FContainer->FieldByName(QString::fromLatin1(f));
                // Only the required flag is taken out and the other options stay. The IsClone()
                // test keeps the change to a container of this card's own, since the options
                // belong to the field and not to the record.
                field->SetOptions(field->Options() & ~TbuFieldOptions(ffuRequired));
            }
        CreateWrappers();
        if (FtbNotificationSchedule)
            FtbNotificationSchedule->SQLCheckUp(true, true, TNotificationRoutines::OfNotification(NotificationId()));
        TbuField *callType = FContainer->FieldByName(u"notification_call_type"_qs);
        // Gives a new service group notification a call type to start with, but only if none is
        // set, so a value prepared by the caller is kept. The combo was loaded before this, hence
        // the separate LoadValue for it.
        if (FContainer->UserEditMode() == uemInsert && NotificationObject() == noSrvGroup && callType->IsNull(FRecord)) {
            callType->SetAsVariant(FRecord, u"Mail"_qs);
            FwrNotificationCallType->LoadValue(FRecord);
        }
        // The starting point for the question in TypeLayout: a type counts as switched only when
        // its index differs from this one.
        FPrevMode = cmbNotificationType->currentIndex();
        // In view mode 0 the number is drawn when the card opens, not when it is saved, so
        // cancelling a new card uses up a sequence value. A record that already has a number other
        // than 0 keeps it.
        if (FParentData.ViewMode == 0) {
            TbuField *id = FContainer->FieldByName(u"notification_id"_qs);
            if (id->IsNull(FRecord) || id->AsInt64(FRecord) == 0)
                id->SetAsVariant(FRecord, Id(Conn()->GetNextSequence(u"notifications_seq"_qs)));
        }
        FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, FContainer);
        if (FEntityParams) {
            FEntityParams->SetNotNullFilter(true);
            FEntityParams->OnLookupFilter = [this](TbuRecord R, bool &Accept) {
                Q_UNUSED(R);
                Accept = true;
            };
            // Lets the layout follow a value that is still being edited. FSendByBalance holds it
            // during UpdateView and then returns to -1, which means "ask the editor". For the type
            // ACCOUNT_STATE, picking 2 hides the threshold panel, as only 0 and 4 show it. Text
            // that is not a number counts as 0.
            FEntityParams->OnChangeParam = [this](const QString &Code, const QString &Value) {
                if (Code != u"NTF_SEND_BY_BALANCE")
                    return;
                bool ok = false;
                const int v = Value.toInt(&ok);
                FSendByBalance = ok ? v : 0;
                UpdateView(FEntityParams);
                FSendByBalance = -1;
            };
            // Loaded after both handlers are in place, so they already apply to whatever the load
            // brings up.
            FEntityParams->Load(FRecord);
        }
        PageControl->setTabVisible(PageControl->indexOf(tsEntityParams), FEntityParams != nullptr);
        CreateChangeInfoFrame(this, PageControl, FContainer, FRecord, {}, QString(), false);
        if (FContainer->UserEditMode() != uemInsert)
            if (TbuDataContainer *params = FContainer->Database()->FindContainer(u"notification_params"_qs))
                CreateParamsChangeInfoFrame(this, PageControl, params, QString::number(NotificationId()), false);
        // View step "show".
        PageControl->setCurrentIndex(0);
        lblCur->setText(cbCurrency->currentText());
        chbAutoFillAddressAfterCreate->setVisible(FParentData.ViewMode == 2);
        pnlCreateOptions->setVisible(FParentData.ViewMode == 2);
        LoadPhoneCodes();
        // Files and history of a stored notification; a new one starts with none.
        const qint64 storedId = FContainer->UserEditMode() == uemInsert ? 0 : NotificationId();
        tsNotificationFiles->Load(Conn(), storedId);
        {
            QVariantMap n;
            for (const char *name : {"notification_id", "client_id", "contract_id", "account_id", "service_group_id"})
                if (TbuField *f = FContainer->FindField(QString::fromLatin1(name)); f && !f->IsNull(FRecord))
                    n.insert(QString::fromLatin1(name), f->AsInt64(FRecord));
            tsNotificationFiles->SetNotification(n);
        }
        tsHistory->Load(Conn(), storedId);
        PageControl->setTabVisible(PageControl->indexOf(tsHistory), FParentData.ViewMode == 0);
        frameClientGroups->Load(Conn(), storedId, !Allowed("notifications_client_groups", avEdit));
        // In a single card the object is fixed; it can be chosen only when a group is edited or
        // subscribed.
        cbNotificationObject->setEnabled(IsGroupEdit() || IsGroupSubscribe());
        const bool groupEdit = IsGroupEdit();
        for (auto &[tag, box] : ChangeBoxes)
            box->setVisible(groupEdit && (tag != 23 || FDebug == 2));
        chbPhoneCodes->setVisible(groupEdit);
        chbParameters->setVisible(groupEdit);
        chbNotificationFiles->setVisible(groupEdit);
        chbClearPhoneCodes->setVisible(groupEdit);
        chbClearNotificationParams->setVisible(groupEdit);
        chbClearNotificationFiles->setVisible(groupEdit);
        if (groupEdit) {
            // All boxes start unticked, so this pass locks the governed controls of every tag; the
            // user then opens the ones to change. It runs before UpdateView, where the actions get
            // their final state.
            for (auto &[tag, box] : ChangeBoxes)
                ApplyChangeBox(tag);
            stbInfo->setText(u"Вы находитесь в режиме группового изменения выбранных оповещений. Пожалуйста, включите для "
                             u"редактирования только нужные для изменения параметры."_qs);
            setWindowTitle(u"Групповое изменение выбранных оповещений"_qs);
        }
        // The first call lays the card out for the loaded record, the second treats the loaded
        // type as if it had just been chosen. FPrevMode already equals the current index, so no
        // question is asked, but an empty template receives the default text.
        UpdateView(nullptr);
        if (!CurrentType().isEmpty())
            UpdateView(cmbNotificationType);
        FillVars();
        if (FDebug > 0)
            SetSimpleInfo(FContainer, FRecord);
    });
}

// Opens or locks the controls of one tag. Outside group editing they are always opened; in group
// editing only a ticked box opens them, and a tag without a box keeps them locked. Ticking box 8,
// for instance, enables the threshold, its value type and the automatic calculation.
void TfrmNotification::ApplyChangeBox(int Tag)
{
    // The tag is counted first because the index operator of the map would insert a null box for
    // an unknown tag, and the loops over ChangeBoxes in showEvent use the pointers without a test.
    QCheckBox *box = ChangeBoxes.count(Tag) ? ChangeBoxes[Tag] : nullptr;
    const bool on = !IsGroupEdit() || (box && box->isChecked());
    auto range = FGoverned.equal_range(Tag);
    for (auto it = range.first; it != range.second; ++it)
        it->second->setEnabled(on);
    // Severity and type are required exactly while they can be chosen.
    if (Tag == 3 && FwrNotificationType)
        FwrNotificationType->SetIsRequired(on);
    if (Tag == 4 && FWrappers)
        if (TDataWrapper *w = FWrappers->WrapperByControl(cmbSeverity))
            w->SetIsRequired(on);
}

// Reads the record and not the combo, so a new choice counts only after SaveValue. An empty field
// gives noNull, which keeps "no object" apart from the real values.
int TfrmNotification::NotificationObject() const
{
    TbuField *f = FContainer->FieldByName(u"notification_object"_qs);
    return f->IsNull(FRecord) ? int(noNull) : int(f->AsInt64(FRecord));
}

qint64 TfrmNotification::NotificationId()
{
    return Int(FContainer, FRecord, "notification_id");
}

// Gives an empty string before the wrappers exist and while no row is chosen. Callers compare the
// result with codes such as SMS, so an empty value simply matches none of them.
QString TfrmNotification::CurrentCallType() const
{
    if (!FwrNotificationCallType || !FwrNotificationCallType->CurrentRec())
        return {};
    return FwrNotificationCallType->CurrentValueStr();
}

// Works like CurrentCallType. With an empty type TypeLayout matches none of its branches and
// leaves the threshold and other type panels hidden.
QString TfrmNotification::CurrentType() const
{
    if (!FwrNotificationType || !FwrNotificationType->CurrentRec())
        return {};
    return FwrNotificationType->CurrentValueStr();
}

// Looks in three places in turn: the client found earlier, the client of the notification itself,
// and the client of the parent record. Only the parent's value is kept in FClientId; the
// notification's own one is read anew each time. The result may be 0 when no client is known.
qint64 TfrmNotification::ClientId()
{
    if (FClientId > 0)
        return FClientId;
    const qint64 own = Int(FContainer, FRecord, "notif_client_id");
    if (own > 0)
        return own;
    if (FParentData.Container && FParentData.Record)
        FClientId = Int(FParentData.Container, FParentData.Record, "client_id");
    return FClientId;
}

// The notification's own class comes first, and the parent's is used only if the parent is a
// service group. The result is at most one letter: "AB" gives "A", and a text that begins with a
// blank gives an empty string, which the value type filter takes as no restriction.
QString TfrmNotification::ServiceClassText() const
{
    QString cls = Str(FContainer, FRecord, "service_class");
    if (cls.isEmpty() && FParentData.Container && FParentData.Record
        && FParentData.Container->RootName() == u"service_groups")
        cls = Str(FParentData.Container, FParentData.Record, "service_class");
    return cls.left(1).trimmed();
}

// The parameter counts only for the two balance types; any other type gives 0, the value that
// leaves the threshold visible. A value under edit, kept in FSendByBalance, goes before the one in
// the editor, and -1 marks that there is none. An absent or non-numeric value also gives 0.
int TfrmNotification::SendByBalanceValue() const
{
    const QString type = CurrentType();
    if (type != u"ACCOUNT_STATE" && type != u"PERSONAL_ACCOUNT")
        return 0;
    if (FSendByBalance != -1)
        return FSendByBalance;
    QString oldValue, newValue;
    if (!TEntityParamsEditor::GetParamValue(FEntityParams, u"NTF_SEND_BY_BALANCE"_qs, oldValue, newValue))
        return 0;
    bool ok = false;
    const int v = newValue.toInt(&ok);
    return ok ? v : 0;
}

// ---------------------------------------------------------------- view update

void TfrmNotification::UpdateView(QObject *Sender)
{
    // BuildUi connects the boxes before any wrapper exists, so a signal may come early; nothing
    // can be laid out until the fields are bound.
    if (!FWrappers)
        return;
    if (Sender == cmbNotificationType) {
        TypeLayout(true);
        // The set of extra parameters can depend on the type, so the editor's filter is refreshed
        // after the layout has taken the new type.
        TEntityParamsEditor::RefreshFilter(FEntityParams);
    } else if (Sender == cbNotificationCallType) {
        TypeLayout(false);
        // A change of the call type affects the layout alone, above all the files page, so the
        // balance, the actions and the variables are left as they are.
        return;
    } else if (auto *box = qobject_cast<QCheckBox *>(Sender); box && box->property("Tag").isValid()) {
        ApplyChangeBox(box->property("Tag").toInt());
    } else if (Sender == chbPhoneCodes || Sender == chbClearPhoneCodes || Sender == chbParameters
               || Sender == chbClearNotificationParams || Sender == chbNotificationFiles
               || Sender == chbClearNotificationFiles || Sender == chbCreateByDefault || Sender == nullptr
               || Sender == chbAutoThresCalc || Sender == FEntityParams) {
        TypeLayout(false);
    }
    // The balance sum is edited only while asked for.
    const bool balanceOn = chbCheckBalanceOnBeginDt->isChecked() && chbCheckBalanceOnBeginDt->isEnabled();
    chbChangeBalanceSum->setEnabled(balanceOn);
    const bool editable = balanceOn && chbChangeBalanceSum->isChecked();
    edBalance->setReadOnly(!editable);
    edBalance->setEnabled(editable);
    lblCur->setEnabled(editable);
    // Runs after ApplyChangeBox, which switches the governed buttons without looking at
    // permissions; this call then puts the stricter state back.
    UpdateActions();
    if (!qobject_cast<QComboBox *>(Sender))
        FillVars();
}

void TfrmNotification::UpdateActions()
{
    // Outside group editing a parameter is always open; within it, its change box decides. Each
    // action combines this with its own permission or feature, so ticking box 10 does not help a
    // user who may not edit schedules.
    auto boxOn = [this](int Tag) { return !IsGroupEdit() || (ChangeBoxes.count(Tag) && ChangeBoxes[Tag]->isChecked()); };
    acNotificationSchedule->setEnabled(Allowed("notification_schedule", avEdit) && boxOn(10));
    acClearSchedule->setEnabled(Allowed("notification_schedule", avDelete) && boxOn(10));
    acClearLastRepeatTime->setEnabled(FDebug == 2 && Allowed("notification_schedule", avEdit) && boxOn(23));
    // The preview needs a stored notification of a contract, both features and an open template. A
    // new card is refused because the mode must be uemEdit.
    acGetResultMessage->setEnabled(NotificationObject() == noContract && FContainer->UserEditMode() == uemEdit
                                   && NotificationFeature("SEND_NOTIFICATIONS") && NotificationFeature("NOTIFICATION_PREVIEW")
                                   && boxOn(7));
    // The buttons copy the state of their actions. Without these lines a button could look active
    // while its click is ignored.
    sbSchedule->setEnabled(acNotificationSchedule->isEnabled());
    sbClearSchedule->setEnabled(acClearSchedule->isEnabled());
    sbClearLastRepeatTime->setEnabled(acClearLastRepeatTime->isEnabled());
    sbGetResultMessage->setEnabled(acGetResultMessage->isEnabled());
}

// Arranges the card for the current type, the creation by default and the group mode. Everything
// that depends on the type is hidden first and then shown branch by branch, so nothing of the
// previous type remains. With TypeChanged it also settles what happens to the template text, and
// may ask the user.
void TfrmNotification::TypeLayout(bool TypeChanged)
{
    const QString type = CurrentType();
    const int object = NotificationObject();
    const bool byDefault = chbCreateByDefault->isChecked();
    const bool groupEdit = IsGroupEdit();
    pnlServiceType->setVisible(object == noSrvGroup && type != u"TRAFFIC_BW" && !byDefault);
    for (QWidget *w : {pnlThreshold, pnlCurrency, pnlBWParams, pnlActivity, pnlThresMode, pnlQntType})
        w->hide();
    edThreshold->show();
    cbValueTypes->hide();
    chbAutoThresCalc->hide();
    // Locked for every type to begin with; only the COST branch opens the balance check and its
    // default button again.
    chbCheckBalanceOnBeginDt->setEnabled(false);
    sbDefaultBalance->setEnabled(false);
    bool codes = false;
    pnlAddresses->setVisible(!byDefault);
    pnlTemplate->setVisible(!byDefault);
    PageControl->setTabVisible(PageControl->indexOf(tsAdditional), !byDefault);
    PageControl->setTabVisible(PageControl->indexOf(frameClientGroups), SubscriptionShown());
    // The box was hidden just above, but hiding does not change its tick, so the choice can still
    // be read here.
    const bool autoCalc = chbAutoThresCalc->isChecked();
    // Creation by default leaves almost nothing to fill in. Only the two types with an automatic
    // threshold keep their threshold panel, and the quantum panel joins it when the calculation is
    // automatic.
    if (byDefault) {
        if (type == u"ACCOUNT_STATE" || type == u"CONTRACT_THRES") {
            pnlThreshold->show();
            chbAutoThresCalc->show();
            pnlQntType->setVisible(autoCalc);
        }
    } else if (type == u"TRAFFIC") {
        lblThreshold->setText(u"Пороговое значение превышения трафика:"_qs);
        pnlThreshold->show();
        cbValueTypes->show();
        pnlQntType->show();
        // The phone codes apply to TRAFFIC and COST. In a single card their page is open at once;
        // in group editing it waits for the phone codes box.
        codes = !groupEdit || chbPhoneCodes->isChecked();
    } else if (type == u"TRAFFIC_BW") {
        lblThreshold->setText(u"Пороговая полоса пропускания:"_qs);
        pnlThreshold->show();
        cbValueTypes->show();
        pnlBWParams->setVisible(NotificationFeature("BANDWIDTH"));
    } else if (type == u"COST" || type == u"CONTRACT_THRES") {
        lblThreshold->setText(u"Пороговое значение стоимости трафика:"_qs);
        lblThreshold->setToolTip(u"Пороговое значение (стоимости трафика, либо суммы баланса, либо суммы начислений групп услуг)"_qs);
        pnlThreshold->show();
        pnlCurrency->show();
        // The two cost types share the threshold and the currency and differ in the rest: COST has
        // the quantum, the opening balance and the phone codes, while CONTRACT_THRES has the mode
        // and the automatic calculation, which brings the quantum with it.
        if (type == u"COST") {
            pnlQntType->show();
            const bool sw = !groupEdit || (ChangeBoxes[12] && ChangeBoxes[12]->isChecked());
            chbCheckBalanceOnBeginDt->setEnabled(sw);
            sbDefaultBalance->setEnabled(sw);
            codes = !groupEdit || chbPhoneCodes->isChecked();
        } else {
            chbAutoThresCalc->show();
            pnlThresMode->show();
            pnlQntType->setVisible(autoCalc);
        }
    } else if (type == u"ACCOUNT_STATE") {
        lblThreshold->setText(u"Ожидаемая сумма баланса:"_qs);
        lblThreshold->setToolTip(u"Пороговое значение суммы баланса. Если указать, оповещение будет отсылаться только в том "
                                 u"случае, если сумма баланса на счету будет меньше указанной."_qs);
        pnlThreshold->show();
        chbAutoThresCalc->show();
        pnlQntType->setVisible(autoCalc);
    } else if (type == u"SRV_GR_ACTIVITY" || type == u"CLIENT_ACTIVITY") {
        lblThreshold->setText(u"Единица измерения:"_qs);
        pnlActivity->show();
        pnlThreshold->show();
        cbValueTypes->show();
        // These types have no threshold number of their own here; the panel is shown only for the
        // unit combo.
        edThreshold->hide();
    }
    if ((type == u"COST" || type == u"CONTRACT_THRES" || type == u"ACCOUNT_STATE") && !byDefault) {
        const int sbb = SendByBalanceValue();
        // Overrides what the branches above decided. For ACCOUNT_STATE a parameter value of 1
        // hides the whole panel, while 0 or 4 shows it. COST and CONTRACT_THRES read 0 from
        // SendByBalanceValue, so their panel stays.
        pnlThreshold->setVisible(sbb == 0 || sbb == 4);
    }
    // Must follow the branches, because it depends on whether they have shown the quantum panel.
    // For the two types with an automatic threshold the "previous" box has no place in it.
    chbIsPrevQnt->setVisible(!((type == u"ACCOUNT_STATE" || type == u"CONTRACT_THRES") && pnlQntType->isVisibleTo(this)));
    PageControl->setTabVisible(PageControl->indexOf(tsPhoneCodes), codes && !chbClearPhoneCodes->isChecked());
    chbPhoneCodes->setEnabled(type == u"COST" || type == u"TRAFFIC");
    // Deleting is a refinement of changing: this box opens only when the first one is both enabled
    // and ticked. The boxes for parameters and files below follow the same pattern.
    chbClearPhoneCodes->setEnabled(chbPhoneCodes->isEnabled() && chbPhoneCodes->isChecked());
    if (ChangeBoxes.count(12))
        ChangeBoxes[12]->setEnabled(type == u"COST");
    // Letters carry files, SMS do not.
    const bool filesUsed = NotificationFeature("NOTIFICATION_FILES") && CurrentCallType() != u"SMS";
    chbNotificationFiles->setEnabled(filesUsed);
    chbClearNotificationFiles->setEnabled(filesUsed && chbNotificationFiles->isChecked());
    // In group editing the page is shown only when the files are to be changed and not deleted,
    // since with deletion there is nothing to choose on it.
    PageControl->setTabVisible(PageControl->indexOf(tsNotificationFiles),
                               filesUsed && !byDefault
                                   && (!groupEdit || (chbNotificationFiles->isChecked() && !chbClearNotificationFiles->isChecked())));
    const bool paramsShown = FEntityParams && (!groupEdit || (chbParameters->isChecked() && !chbClearNotificationParams->isChecked()));
    PageControl->setTabVisible(PageControl->indexOf(tsEntityParams), paramsShown);
    chbClearNotificationParams->setEnabled(chbParameters->isChecked());
    // The accept function looks at the visibility of the bandwidth panel, so the list is rebuilt
    // only now, when all the panels have their final state.
    if (cbValueTypes->isVisibleTo(this))
        RefilterCombo(FwrValueType);
    if (!TypeChanged)
        return;
    // A new type may bring its own default text.
    if (sbDefaultTemplate->isChecked() || memMsgTemplate->toPlainText().trimmed().isEmpty()) {
        if (!sbDefaultTemplate->isChecked())
            sbDefaultTemplate->setChecked(true);
        sbDefaultTemplateClick();
    } else if (cmbNotificationType->currentIndex() != FPrevMode) {
        const int answer = ConfirmationDlg(this,
                                           u"Текст шаблона будет очищен. Вы можете его сохранить в буфер обмена. "_qs
                                               + u"\nПродолжить, не очищать шаблон или не переключать режим?"_qs,
                                           {bvx_mbYes, bvx_mbNo, bvx_mbCancel});
        if (answer == mrYes) {
            memMsgTemplate->clear();
            // The record is cleared together with the control, so the old text does not come back
            // from the field.
            FContainer->FieldByName(u"msg_template"_qs)->SetNull(FRecord);
        } else if (answer == mrCancel) {
            // Setting the index does not raise activated, so the work of the handler is repeated
            // here: the old type is saved to the record and the layout rebuilt. Passing false
            // makes the nested call stop before this question, so it is not asked twice.
            cmbNotificationType->setCurrentIndex(FPrevMode);
            FwrNotificationType->SaveValue(FRecord);
            TypeLayout(false);
        }
    }
    // Runs after each of the answers. After Cancel the index is the old one again; otherwise the
    // new type becomes the one that the next switch is compared with.
    FPrevMode = cmbNotificationType->currentIndex();
}

// Refreshes the list of template variables for the current type and client. Without a type the
// list is emptied, so the variables of an earlier type do not remain.
void TfrmNotification::FillVars()
{
    const QString type = CurrentType();
    if (type.isEmpty()) {
        memVars->clear();
        return;
    }
    try {
        memVars->setPlainText(TNotificationRoutines::Vars(Conn(), type, ClientId()));
    } catch (const std::exception &) {
        memVars->clear();
    }
}
