// The processing and gateway options dialog (see the header).
#include "notifications/notification_options.h"
#include "notifications/notification_monitor_options.h"
#include "notifications/notification_templates.h"
#include "notifications/data/notification_model.h"

#include "base/db_connection.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/data_frame.h"
#include "ui/message_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

TbuDBConnection *Conn() { return CurrentDBConnection(); }

// Caption and tooltip of one processing flag.
struct TOptionBox
{
    const char16_t *Caption;
    const char16_t *Hint;
};
// The position in this array is the flag's bit number: LoadValues reads Bit(i) and SaveData writes
// SetBit(i) for the same i. Reordering the entries would give stored flags another meaning.
const TOptionBox kOptionBoxes[4] = {
    {u"только по выбранным группам клиентов",
     u"Отправка оповещений только по выбранным группам клиентов (не по отмеченным оповещениям) (только для отсылки вручную)"},
    {u"отсылать уже отосланные", u"Отправка уже отосланных оповещений по клиенту (по умолчанию не включена)\n(действует при отправке вручную)"},
    {u"отправить лог администратору",
     u"Отправить письмо с логом текущей отправки на адрес админа (bxAdmin\\гл. параметры\\параметры оповещений\\e-mail для log файла)"},
    {u"по всем балансовым счетам",
     u"учитывать все балансовые счета (по умолчанию только с настроенными оповещениями) \n(действует для оповещений, передающих состояние балансового счета) "}};

// A duration as typed: a decimal number, kept exactly as text.
QLineEdit *DurationEdit(QWidget *AParent, const char *AName)
{
    auto *e = new QLineEdit(AParent);
    e->setObjectName(QString::fromLatin1(AName));
    // Up to nine digits, then a dot or comma with up to six more. An empty field is acceptable as
    // well and means that no duration is set.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,9}([.,]\\d{0,6})?"_qs), e));
    e->setMaximumWidth(120);
    return e;
}

// Gives the typed number with a dot whatever separator was used: " 2,5 " becomes "2.5". An empty
// result is turned into a null value by SaveData.
QString Decimal(const QLineEdit *E) { return E->text().trimmed().replace(u',', u'.'); }

} // namespace

// The order counts: BuildUi creates the controls and sets FMonitor, and LoadValues needs both of
// these as well as the loaded FOptions. The read-only state is settled before either of them.
TfrmNotificationProcessOptions::TfrmNotificationProcessOptions(QWidget *AOwner) : TswDataFormDialogPC(AOwner)
{
    setObjectName(u"frmNotificationProcessOptions"_qs);
    setWindowTitle(u"Настройки"_qs);
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    FReadOnly = !TbvxPermissions::Allow(u"notification_process_options"_qs, avEdit, QString(), false);
    BuildUi();
    FOptions = TNotificationSending::LoadOptions(Conn());
    LoadValues();
    resize(560, 470);
}

// Builds all the pages, then drops those the features, the schema or the rights don't allow.
// Controls on a dropped page still exist, so loading and saving can use them without asking which
// pages are shown.
void TfrmNotificationProcessOptions::BuildUi()
{
    // Main: the processing flags.
    auto *group = new QGroupBox(u"Опции обработки"_qs, tsMain);
    group->setObjectName(u"gbProcessOptions"_qs);
    auto *gl = new QVBoxLayout(group);
    for (int i = 0; i < 4; ++i) {
        chbOptions[i] = new QCheckBox(QString::fromUtf16(kOptionBoxes[i].Caption), group);
        chbOptions[i]->setObjectName(QStringLiteral("chbOption%1").arg(i));
        chbOptions[i]->setToolTip(QString::fromUtf16(kOptionBoxes[i].Hint));
        gl->addWidget(chbOptions[i]);
    }
    // The casts are unchecked: the base dialog has to give tsMain a vertical box layout.
    static_cast<QVBoxLayout *>(tsMain->layout())->setContentsMargins(8, 8, 8, 8);
    static_cast<QVBoxLayout *>(tsMain->layout())->addWidget(group);
    static_cast<QVBoxLayout *>(tsMain->layout())->addStretch(1);

    // The gateway.
    tsSMSOptions = new QWidget(PageControl);
    tsSMSOptions->setObjectName(u"tsSMSOptions"_qs);
    auto *f = new QFormLayout(tsSMSOptions);
    auto edit = [&](const char *Name, const QString &Label, QWidget *Page, QFormLayout *Form) {
        auto *e = new QLineEdit(Page);
        e->setObjectName(QString::fromLatin1(Name));
        Form->addRow(Label, e);
        return e;
    };
    edLogin = edit("edLogin", u"Логин:"_qs, tsSMSOptions, f);
    edLogin->setToolTip(u"совпадают с login/password на web-сайт шлюза"_qs);
    edPassword = edit("edPassword", u"Пароль:"_qs, tsSMSOptions, f);
    edPassword->setEchoMode(QLineEdit::Password);
    // The password field is not filled from the stored options, so this label is what tells the
    // user whether a password is set. The key below has a label of the same kind.
    lblPasswordState = new QLabel(tsSMSOptions);
    lblPasswordState->setObjectName(u"lblPasswordState"_qs);
    f->addRow(QString(), lblPasswordState);
    chkAuthByAppId = new QCheckBox(u"Авторизация по уникальному ключу"_qs, tsSMSOptions);
    chkAuthByAppId->setObjectName(u"chkAuthByAppId"_qs);
    f->addRow(QString(), chkAuthByAppId);
    edAppId = edit("edAppId", u"Уникальный ключ:"_qs, tsSMSOptions, f);
    edAppId->setEchoMode(QLineEdit::Password);
    lblAppIdState = new QLabel(tsSMSOptions);
    lblAppIdState->setObjectName(u"lblAppIdState"_qs);
    f->addRow(QString(), lblAppIdState);
    edSMPTServerAddress = edit("edSMPTServerAddress", u"Адрес шлюза:"_qs, tsSMSOptions, f);
    edPort = edit("edPort", u"Порт:"_qs, tsSMSOptions, f);
    edShortReplyNumber = edit("edShortReplyNumber", u"Короткий номер ответа:"_qs, tsSMSOptions, f);
    cbSMSProtocolName = new QComboBox(tsSMSOptions);
    cbSMSProtocolName->setObjectName(u"cbSMSProtocolName"_qs);
    // The item data is the protocol number that is stored: 0 for smtp, 1 for http.
    cbSMSProtocolName->addItem(u"smtp"_qs, 0);
    cbSMSProtocolName->addItem(u"http"_qs, 1);
    f->addRow(u"Протокол:"_qs, cbSMSProtocolName);
    edSMSTime = edit("edSMSTime", u"Время отложенной отправки:"_qs, tsSMSOptions, f);
    edAuthType = edit("edAuthType", u"Тип авторизации:"_qs, tsSMSOptions, f);
    edEncChannel = edit("edEncChannel", u"Шифрованный канал:"_qs, tsSMSOptions, f);
    edCoding = edit("edCoding", u"Кодировка:"_qs, tsSMSOptions, f);
    edMaxSize = edit("edMaxSize", u"Макс. длина сообщения:"_qs, tsSMSOptions, f);
    // These four are for display: SaveData does not read them back, and their values pass through
    // in the copy of FOptions.
    for (QLineEdit *e : {edAuthType, edEncChannel, edCoding, edMaxSize})
        e->setReadOnly(true);
    PageControl->addTab(tsSMSOptions, u"Настройки sms оповещений"_qs);

    tsSMSAddOptions = new QWidget(PageControl);
    tsSMSAddOptions->setObjectName(u"tsSMSAddOptions"_qs);
    auto *a = new QVBoxLayout(tsSMSAddOptions);
    auto text = [&](const char *Name, const QString &Label, const QString &Hint) {
        auto *l = new QLabel(Label, tsSMSAddOptions);
        auto *e = new QPlainTextEdit(tsSMSAddOptions);
        e->setObjectName(QString::fromLatin1(Name));
        e->setToolTip(Hint);
        a->addWidget(l);
        a->addWidget(e);
        return e;
    };
    // The tooltip lists the placeholders for this request; the state request below has a message
    // id in place of the addresses and text.
    edSendReqTemplate = text("edSendReqTemplate", u"Шаблон запроса отправки:"_qs,
                             u"%HTTP%, %GATEWAY%, %LOGIN%, %PASSWORD%, %SRC_ADDRESS%, %DST_ADDRESS%, %TEXT%"_qs);
    edStateReqTemplate = text("edStateReqTemplate", u"Шаблон запроса состояния:"_qs,
                              u"%HTTP%, %GATEWAY%, %LOGIN%, %PASSWORD%, %SMS_ID%"_qs);
    auto *note = new QLabel(u"Запрос начинается с %HTTP%%GATEWAY%; значения подстановок кодируются для адреса."_qs,
                            tsSMSAddOptions);
    note->setWordWrap(true);
    a->addWidget(note);
    PageControl->addTab(tsSMSAddOptions, u"Дополнительные настройки sms оповещений"_qs);

    // Monitoring: the durations as exact numbers with their units.
    tsMonitoring = new QWidget(PageControl);
    tsMonitoring->setObjectName(u"tsMonitoring"_qs);
    auto *m = new QFormLayout(tsMonitoring);
    auto units = [&](const char *Name) {
        auto *c = new QComboBox(tsMonitoring);
        c->setObjectName(QString::fromLatin1(Name));
        // The unit's code is kept as an int, the type LoadValues searches for and SaveData reads
        // back.
        for (const auto &[code, name] : TNotificationSending::QntTypes(Conn()))
            c->addItem(name, int(code));
        return c;
    };
    // Builds one line of check box, number and unit. The three members come in by reference to
    // pointer, so the call also fills them in.
    auto row = [&](QCheckBox *&Box, const char *BoxName, const QString &Hint, QLineEdit *&Edit, const char *EditName,
                   QComboBox *&Unit, const char *UnitName, const QString &Label) {
        Box = new QCheckBox(tsMonitoring);
        Box->setObjectName(QString::fromLatin1(BoxName));
        Box->setToolTip(Hint);
        Edit = DurationEdit(tsMonitoring, EditName);
        Unit = units(UnitName);
        auto *w = new QWidget(tsMonitoring);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(Box);
        h->addWidget(Edit);
        h->addWidget(Unit);
        h->addStretch(1);
        m->addRow(Label, w);
        // The handler captures these pointers by value, because the reference parameters are gone
        // by the time the box is toggled.
        QCheckBox *box = Box;
        QLineEdit *edit = Edit;
        QComboBox *unit = Unit;
        connect(Box, &QCheckBox::toggled, this, [this, box, edit, unit] {
            edit->setEnabled(box->isChecked() && !FReadOnly);
            unit->setEnabled(box->isChecked() && !FReadOnly);
        });
    };
    row(chbStopTrackDur, "chbStopTrackDur", u"Установить максимальную длительность проверки состояния оповещения"_qs,
        edStopTrackDur, "edStopTrackDur", cbStopTrackDurQntType, "cbStopTrackDurQntType", u"Макс. длительность мониторинга:"_qs);
    row(chbStopErrorDur, "chbStopErrorDur", u"Установить максимальную длительность состояния Ошибка"_qs, edStopErrorDur,
        "edStopErrorDur", cbStopErrorDurQntType, "cbStopErrorDurQntType", u"Макс. длит-ть сост. Ошибка:"_qs);
    edDuplIntervalDur = DurationEdit(tsMonitoring, "edDuplIntervalDur");
    edDuplIntervalDur->setToolTip(u"Минимальный промежуток между опросом одного и того же номера, сек"_qs);
    m->addRow(u"Интервал опроса одного номера, сек:"_qs, edDuplIntervalDur);
    PageControl->addTab(tsMonitoring, u"Мониторинг"_qs);

    // The monitoring options of each state replace the two durations where the schema has them.
    FMonitor = NotificationFeature("NOTIFICATION_MONITOR");
    // Three outcomes: with the monitoring feature and per-state options the list page is shown;
    // with the feature alone the page of fixed durations stays; without the feature neither is
    // shown.
    const bool perState = TNotificationSending::HasMonitorOptions(Conn());
    tsMonitoring1 = new QWidget(PageControl);
    tsMonitoring1->setObjectName(u"tsMonitoring1"_qs);
    auto *m1 = new QVBoxLayout(tsMonitoring1);
    m1->setContentsMargins(4, 4, 4, 4);
    if (FMonitor && perState) {
        frameMonitorOptions = new TframeNotificationMonitorOptions(tsMonitoring1);
        m1->addWidget(frameMonitorOptions);
        frameMonitorOptions->Load(Conn());
        PageControl->addTab(tsMonitoring1, u"Мониторинг"_qs);
    } else {
        // The page is already a child of the tab widget, so unless hidden it would be drawn over
        // it without belonging to any tab.
        tsMonitoring1->hide();
    }
    if (!FMonitor || perState)
        PageControl->removeTab(PageControl->indexOf(tsMonitoring));

    // The message templates.
    tsTemplates = new QWidget(PageControl);
    tsTemplates->setObjectName(u"tsTemplates"_qs);
    auto *t = new QVBoxLayout(tsTemplates);
    t->setContentsMargins(0, 0, 0, 0);
    // The page needs the view right, the sending feature and a container for the templates; it
    // then goes in second place, otherwise the widget is hidden for the same reason as above.
    if (TbvxPermissions::Allow(u"notification_templates"_qs, avView, QString(), true) && NotificationFeature("SEND_NOTIFICATIONS")
        && NotificationContainer(u"notification_templates"_qs))
        PageControl->insertTab(1, tsTemplates, u"Шаблоны"_qs);
    else
        tsTemplates->hide();
    // The templates are loaded on the first visit to their page, so opening the dialog does not
    // wait for them.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        if (PageControl->currentWidget() == tsTemplates)
            GuardedCall([this] { ShowTemplatesPage(); });
    });

    connect(chkAuthByAppId, &QCheckBox::toggled, this, [this] { ApplyAuthRule(); });
}

// Runs on each switch to the page; once the frame exists there is nothing left to do, and its
// state is kept between visits.
void TfrmNotificationProcessOptions::ShowTemplatesPage()
{
    if (frameTemplates)
        return;
    frameTemplates = new TframeNotificationTemplates(this);
    TswDataFrame::PlaceOn(frameTemplates, tsTemplates);
    frameTemplates->Init();
    frameTemplates->Open();
    frameTemplates->show();
}

// Copies FOptions into the controls. The steps that enable controls come before the read-only
// pass, which has the last word except for the authorization rule, and that rule checks the
// read-only state itself.
void TfrmNotificationProcessOptions::LoadValues()
{
    const TNotificationProcessOptions &o = FOptions;
    for (int i = 0; i < 4; ++i)
        chbOptions[i]->setChecked(o.Bit(i));
    edLogin->setText(o.Login);
    edSMPTServerAddress->setText(o.Server);
    edPort->setText(o.Port);
    edShortReplyNumber->setText(o.ShortReplyNumber);
    cbSMSProtocolName->setCurrentIndex(cbSMSProtocolName->findData(o.SmsProtocol));
    edSMSTime->setText(o.SmsTime);
    edAuthType->setText(o.AuthType);
    edEncChannel->setText(o.EncChannel);
    edCoding->setText(o.Coding);
    edMaxSize->setText(QString::number(o.MaxSize));
    chkAuthByAppId->setChecked(o.AuthByAppId);
    edSendReqTemplate->setPlainText(o.SendReqTemplate);
    edStateReqTemplate->setPlainText(o.StateReqTemplate);
    // The stored secrets stay on the server: an empty field keeps them.
    lblPasswordState->setText(o.HasPassword ? u"Пароль задан; пустое поле его сохраняет"_qs : u"Пароль не задан"_qs);
    lblAppIdState->setText(o.HasAppId ? u"Ключ задан; пустое поле его сохраняет"_qs : u"Ключ не задан"_qs);
    // A null value means no limit: the box is unchecked and the field empty. A value such as "2.5"
    // checks the box and is shown as it is. A unit missing from the list falls back to the first
    // entry.
    auto duration = [](const QVariant &V, QCheckBox *Box, QLineEdit *Edit, QComboBox *Unit, int UnitValue) {
        Box->setChecked(!V.isNull());
        Edit->setText(V.isNull() ? QString() : V.toString());
        Unit->setCurrentIndex(std::max(0, Unit->findData(UnitValue)));
        // Set directly, because the toggled signal stays silent when the box already has the
        // wanted state, as with a null value on a fresh, unchecked box.
        Edit->setEnabled(Box->isChecked());
        Unit->setEnabled(Box->isChecked());
    };
    // Without the monitoring switch no duration is offered, and OK leaves none.
    duration(FMonitor ? o.StopTrackDur : QVariant(), chbStopTrackDur, edStopTrackDur, cbStopTrackDurQntType, o.StopTrackDurQntType);
    duration(FMonitor ? o.StopErrorDur : QVariant(), chbStopErrorDur, edStopErrorDur, cbStopErrorDurQntType, o.StopErrorDurQntType);
    chbStopTrackDur->setEnabled(FMonitor && !FReadOnly);
    chbStopErrorDur->setEnabled(FMonitor && !FReadOnly);
    edDuplIntervalDur->setText(o.DuplIntervalDur.toString());
    if (FReadOnly) {
        for (QWidget *w : std::initializer_list<QWidget *>{
                 chbOptions[0], chbOptions[1], chbOptions[2], chbOptions[3], edLogin, edPassword, edAppId, chkAuthByAppId,
                 edSMPTServerAddress, edPort, edShortReplyNumber, cbSMSProtocolName, edSMSTime, edSendReqTemplate,
                 edStateReqTemplate, chbStopTrackDur, chbStopErrorDur, edStopTrackDur, edStopErrorDur,
                 cbStopTrackDurQntType, cbStopErrorDurQntType, edDuplIntervalDur})
            w->setEnabled(false);
    }
    // Called explicitly for the same reason: setting the key check box to the state it already has
    // sends no signal.
    ApplyAuthRule();
}

// Login with password and the unique key exclude each other. The rule only enables and disables:
// text in a disabled field stays, and SaveData still reads it.
void TfrmNotificationProcessOptions::ApplyAuthRule()
{
    const bool byKey = chkAuthByAppId->isChecked();
    edLogin->setEnabled(!byKey && !FReadOnly);
    edPassword->setEnabled(!byKey && !FReadOnly);
    edAppId->setEnabled(byKey && !FReadOnly);
}

// Starts from a copy of the loaded options, so values without an editable control are written back
// unchanged, and FOptions stays as loaded if the save fails.
void TfrmNotificationProcessOptions::SaveData()
{
    // Without the edit right OK closes the dialog and writes nothing.
    if (FReadOnly)
        return;
    TNotificationProcessOptions o = FOptions;
    for (int i = 0; i < 4; ++i)
        o.SetBit(i, chbOptions[i]->isChecked());
    o.Login = edLogin->text().trimmed();
    o.Server = edSMPTServerAddress->text().trimmed();
    o.Port = edPort->text().trimmed();
    o.ShortReplyNumber = edShortReplyNumber->text().trimmed();
    o.SmsProtocol = cbSMSProtocolName->currentData().toInt();
    o.SmsTime = edSMSTime->text().trimmed();
    o.AuthByAppId = chkAuthByAppId->isChecked();
    o.SendReqTemplate = edSendReqTemplate->toPlainText().trimmed();
    o.StateReqTemplate = edStateReqTemplate->toPlainText().trimmed();
    // A limit is stored when its box is checked and a number is present: "1,5" gives "1.5". A
    // checked box with an empty field gives null, the same as an unchecked one. The unit is stored
    // in either case.
    o.StopTrackDur = chbStopTrackDur->isChecked() && !Decimal(edStopTrackDur).isEmpty() ? QVariant(Decimal(edStopTrackDur)) : QVariant();
    o.StopTrackDurQntType = cbStopTrackDurQntType->currentData().toInt();
    o.StopErrorDur = chbStopErrorDur->isChecked() && !Decimal(edStopErrorDur).isEmpty() ? QVariant(Decimal(edStopErrorDur)) : QVariant();
    o.StopErrorDurQntType = cbStopErrorDurQntType->currentData().toInt();
    // This interval has no check box, so an empty field alone means null.
    o.DuplIntervalDur = Decimal(edDuplIntervalDur).isEmpty() ? QVariant() : QVariant(Decimal(edDuplIntervalDur));
    // An untouched secret field keeps the stored secret.
    const QVariant password = edPassword->text().isEmpty() ? QVariant() : QVariant(edPassword->text());
    // Null stands for "keep". Unlike the other text fields, the two secrets are not trimmed, so
    // spaces at their ends count.
    const QVariant appId = edAppId->text().isEmpty() ? QVariant() : QVariant(edAppId->text());
    TbuDBConnection *c = Conn();
    try {
        TNotificationSending::SaveOptions(c, o, password, appId);
        // The options and secrets are committed together; if either step throws, the block below
        // undoes the whole write.
        c->Commit();
    } catch (...) {
        // The transaction may already be closed when the error arrives, so it is rolled back only
        // while open. The error then goes on to the caller.
        if (c->InTransaction())
            c->Rollback();
        throw;
    }
    // Read back after the commit, so FOptions holds what is now stored, including whether a
    // password and a key are set.
    FOptions = TNotificationSending::LoadOptions(c);
}

void TfrmNotificationProcessOptions::DoClose(TCloseAction &Action)
{
    // The base class decides first: if it refuses to close, Action is caNone and nothing is saved.
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone)
        return;
    // Any result other than OK closes without saving. Action is passed along with the save, so its
    // outcome can still affect the closing.
    if (ModalResult() == mrOk)
        SaveOnClose([this] { SaveData(); }, Action);
}
