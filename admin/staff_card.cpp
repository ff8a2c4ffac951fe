#include "staff_card.h"

#include "rights_frame.h"
#include "personal_cities_frame.h"
#include "parameters/entity_params.h"
#include "containers/container_database.h"
#include "ui/data_module.h"

#include "base/db_connection.h"
#include "ui/form_layout.h"
#include "session/account_checks.h"
#include "ui/application.h"
#include "base/message_sink.h"
#include "ui/message_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QBuffer>
#include <QImageReader>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

bool IsLoginChar(QChar c)
{
    const ushort u = c.unicode();
    return u == '!' || (u >= '#' && u <= '?') || (u >= 'A' && u <= 'Z') || (u >= '_' && u <= 'z');
}

void FillCombo(QComboBox *ACombo, const QList<TNamedRow> &ARows, qint64 ACurrent)
{
    ACombo->addItem(QString(), qint64(0));
    for (const TNamedRow &r : ARows)
        ACombo->addItem(r.Name, r.Id);
    ACombo->setCurrentIndex(qMax(0, ACombo->findData(ACurrent)));
}

void FillChecks(QListWidget *AList, const QList<TNamedRow> &ARows, const QList<qint64> &AChecked)
{
    for (const TNamedRow &r : ARows) {
        auto *item = new QListWidgetItem(r.Remark.isEmpty() ? r.Name : r.Name + QStringLiteral(" — ") + r.Remark, AList);
        item->setData(Qt::UserRole, r.Id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(AChecked.contains(r.Id) ? Qt::Checked : Qt::Unchecked);
    }
}

void Wipe(QString &AText)
{
    AText.fill(u'\0');
    AText.clear();
}

} // namespace

TfrmAccount::TfrmAccount(TbuDBConnection *ADB, const QString &ALogin, bool APasswordOnly, QWidget *Parent)
    : QDialog(Parent), FDB(ADB), FPasswordOnly(APasswordOnly)
{
    setObjectName(APasswordOnly ? QStringLiteral("frmChangePassword") : QStringLiteral("frmNewAccount"));
    setWindowTitle(APasswordOnly ? QStringLiteral("Смена пароля") : QStringLiteral("Новая учётная запись"));
    auto *form = new QFormLayout(this);
    edLogin = new QLineEdit(ALogin, this);
    edLogin->setReadOnly(APasswordOnly);
    edPassword = new QLineEdit(this);
    edPassword->setEchoMode(QLineEdit::Password);
    edConfirm = new QLineEdit(this);
    edConfirm->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Учётная запись:"), edLogin);
    form->addRow(QStringLiteral("Пароль:"), edPassword);
    form->addRow(QStringLiteral("Подтверждение:"), edConfirm);
    lblMessage = new QLabel(this);
    lblMessage->setWordWrap(true);
    form->addRow(lblMessage);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOK = buttons->button(QDialogButtonBox::Ok);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QLineEdit *e : {edLogin, edPassword, edConfirm})
        connect(e, &QLineEdit::textChanged, this, Guarded([this](const QString &) { Check(); }));
    Check();
}

void TfrmAccount::Check()
{
    QString error;
    const QString login = edLogin->text().toUpper();
    bool ok = FPasswordOnly || TbvxAccountChecker::IsValidNewLogin(login, error, FDB);
    if (ok)
        ok = TbvxAccountChecker::IsValidNewPassword(login, edPassword->text(), error, FDB);
    if (ok && edConfirm->text() != edPassword->text()) {
        ok = false;
        error = QStringLiteral("Пароль и подтверждение не совпадают");
    }
    lblMessage->setText(error);
    btnOK->setEnabled(ok);
}

TfrmPersonal::TfrmPersonal(TbuDBConnection *ADB, qint64 AId, QWidget *Parent) : QDialog(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frmPersonal"));
    setWindowTitle(AId ? QStringLiteral("Сотрудник") : QStringLiteral("Сотрудник (новый)"));
    FSelfId = TAdminRoutines::CurrentPersonalId(FDB);
    if (AId)
        FRow = TAdminRoutines::StaffMember(FDB, AId);
    SetupUi();
    LoadValues();
}

TfrmPersonal::~TfrmPersonal()
{
    FNewVerifier.fill('\0');
    FPasswordVerifier.fill('\0');
}

QString TfrmPersonal::ProposedLogin(const QString &ALastName)
{
    QString out;
    for (QChar c : TbvxAccountChecker::Translit(ALastName))
        if (c.unicode() <= 255 && IsLoginChar(c))
            out += c;
    return out;
}

void TfrmPersonal::SetupUi()
{
    resize(720, 520);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);

    auto *main = new QWidget;
    auto *mf = new QFormLayout(main);
    edLastName = new QLineEdit(main);
    edFirstName = new QLineEdit(main);
    edSecName = new QLineEdit(main);
    cbDepartment = new QComboBox(main);
    cbStuff = new QComboBox(main);
    cbEconStuff = new QComboBox(main);
    cbEconStuff->setObjectName(QStringLiteral("cbEconStuff"));
    cbCompany = new QComboBox(main);
    cbCompany->setObjectName(QStringLiteral("cbCompany"));
    cbCompanyInfo = new QComboBox(main);
    cbCompanyInfo->setObjectName(QStringLiteral("cbCompanyInfo"));
    cbOffice = new QComboBox(main);
    cbOffice->setObjectName(QStringLiteral("cbOffice"));
    edPersonalNumber = new QLineEdit(main);
    edPersonalNumber->setMaxLength(32);
    edCode = new QLineEdit(main);
    edCode->setMaxLength(32);
    edEmail = new QLineEdit(main);
    edLocPhone = new QLineEdit(main);
    edExtPhone = new QLineEdit(main);
    edMobPhone = new QLineEdit(main);
    for (QLineEdit *e : {edLocPhone, edExtPhone, edMobPhone})
        e->setMaxLength(64);
    mf->addRow(QStringLiteral("&Фамилия:"), edLastName);
    mf->addRow(QStringLiteral("&Имя:"), edFirstName);
    mf->addRow(QStringLiteral("&Отчество:"), edSecName);
    auto *numbers = new QHBoxLayout;
    numbers->addWidget(edPersonalNumber, 1);
    auto *codeLabel = new QLabel(QStringLiteral("&Код:"), main);
    codeLabel->setBuddy(edCode);
    numbers->addWidget(codeLabel);
    numbers->addWidget(edCode, 1);
    auto *numberLabel = new QLabel(QStringLiteral("&Табельный номер:"), main);
    numberLabel->setBuddy(edPersonalNumber);
    mf->addRow(numberLabel, numbers);
    mf->addRow(QStringLiteral("&Подразделение:"), cbDepartment);
    mf->addRow(QStringLiteral("&Должность:"), cbStuff);
    mf->addRow(QStringLiteral("&Учётная должность:"), cbEconStuff);
    mf->addRow(QStringLiteral("Компания:"), cbCompany);
    mf->addRow(QStringLiteral("Филиал:"), cbCompanyInfo);
    mf->addRow(QStringLiteral("Офис:"), cbOffice);
    connect(cbCompany, &QComboBox::currentIndexChanged, this, [this] { FilterBranches(); });
    connect(cbCompanyInfo, &QComboBox::currentIndexChanged, this, [this] { FilterOffices(); });
    mf->addRow(QStringLiteral("Местный телефон:"), edLocPhone);
    mf->addRow(QStringLiteral("Внешний телефон:"), edExtPhone);
    mf->addRow(QStringLiteral("Мобильный телефон:"), edMobPhone);
    mf->addRow(QStringLiteral("E-mail:"), edEmail);
    PageControl->addTab(main, QStringLiteral("Сотрудник"));

    auto *extra = new QWidget;
    auto *ef = new QFormLayout(extra);
    auto dateRow = [&](QCheckBox *&ACheck, QDateEdit *&AEdit, const QString &ACaption) {
        auto *row = new QHBoxLayout;
        ACheck = new QCheckBox(extra);
        AEdit = new QDateEdit(extra);
        AEdit->setCalendarPopup(true);
        AEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        AEdit->setEnabled(false);
        connect(ACheck, &QCheckBox::toggled, AEdit, &QWidget::setEnabled);
        row->addWidget(ACheck);
        row->addWidget(AEdit, 1);
        // A row of a layout gets no buddy by itself, and without one the label shows its '&'.
        auto *label = new QLabel(ACaption, extra);
        label->setBuddy(ACheck);
        ef->addRow(label, row);
    };
    cbEmplType = new QComboBox(extra);
    cbEmplType->setObjectName(QStringLiteral("cbEmplType"));
    cbState = new QComboBox(extra);
    cbState->setObjectName(QStringLiteral("cbState"));
    ef->addRow(QStringLiteral("&Вид оформления:"), cbEmplType);
    ef->addRow(QStringLiteral("&Состояние:"), cbState);
    dateRow(cbEmployed, edEmplDate, QStringLiteral("&Дата приема на работу:"));
    dateRow(cbFired, edFireDate, QStringLiteral("Дата &увольнения:"));
    dateRow(cbBirthday, edBirthday, QStringLiteral("День &рождения:"));
    rbMale = new QRadioButton(QStringLiteral("Мужской"), extra);
    rbMale->setObjectName(QStringLiteral("rbMale"));
    rbFemale = new QRadioButton(QStringLiteral("Женский"), extra);
    rbFemale->setObjectName(QStringLiteral("rbFemale"));
    // not exclusive, so that an unknown gender can stay with neither button checked
    connect(rbMale, &QRadioButton::toggled, this, [this](bool AOn) { if (AOn) rbFemale->setChecked(false); });
    connect(rbFemale, &QRadioButton::toggled, this, [this](bool AOn) { if (AOn) rbMale->setChecked(false); });
    rbMale->setAutoExclusive(false);
    rbFemale->setAutoExclusive(false);
    auto *gender = new QHBoxLayout;
    gender->addWidget(rbMale);
    gender->addWidget(rbFemale);
    gender->addStretch();
    ef->addRow(QStringLiteral("Пол:"), gender);
    mmRemark = new QPlainTextEdit(extra);
    ef->addRow(QStringLiteral("&Примечание:"), mmRemark);
    lblSign = new QLabel(QStringLiteral("Подпись:"), extra);
    imgSign = new QLabel(extra);
    imgSign->setObjectName(QStringLiteral("imgSign"));
    imgSign->setFixedSize(240, 100);
    imgSign->setFrameShape(QFrame::StyledPanel);
    imgSign->setAlignment(Qt::AlignCenter);
    btnLoadSign = new QPushButton(QStringLiteral("Загрузить"), extra);
    btnClearSign = new QPushButton(QStringLiteral("Очистить"), extra);
    auto *signButtons = new QVBoxLayout;
    signButtons->addWidget(btnLoadSign);
    signButtons->addWidget(btnClearSign);
    signButtons->addStretch();
    auto *signRow = new QHBoxLayout;
    signRow->addWidget(imgSign, 0, Qt::AlignTop);
    signRow->addLayout(signButtons);
    signRow->addStretch();
    ef->addRow(lblSign, signRow);
    // A staff member being created has no signature yet.
    for (QWidget *w : {static_cast<QWidget *>(lblSign), static_cast<QWidget *>(btnLoadSign),
                       static_cast<QWidget *>(btnClearSign)})
        w->setEnabled(false);
    PageControl->addTab(extra, QStringLiteral("Дополнительно"));
    connect(btnLoadSign, &QPushButton::clicked, this, Guarded([this](bool) {
                const QString path = QFileDialog::getOpenFileName(
                    this, QStringLiteral("Подпись"), QString(),
                    QStringLiteral("Изображения (*.png *.jpg *.jpeg *.bmp *.gif);;Все файлы (*)"));
                if (!path.isEmpty())
                    LoadSignFile(path);
            }));
    connect(btnClearSign, &QPushButton::clicked, this, Guarded([this](bool) { ClearSign(); }));
    connect(PageControl, &QTabWidget::currentChanged, this, Guarded([this, extra](int) {
                if (PageControl->currentWidget() == extra)
                    LoadSign();
            }));

    auto *groups = new QWidget;
    auto *gl = new QVBoxLayout(groups);
    auto *defGroupLabel = new QLabel(QStringLiteral("&Основная группа:"), groups);
    gl->addWidget(defGroupLabel);
    cbDefGroup = new QComboBox(groups);
    defGroupLabel->setBuddy(cbDefGroup);
    gl->addWidget(cbDefGroup);
    auto *groupsLabel = new QLabel(QStringLiteral("&Группы, в которые входит сотрудник:"), groups);
    gl->addWidget(groupsLabel);
    lbGroups = new QListWidget(groups);
    groupsLabel->setBuddy(lbGroups);
    gl->addWidget(lbGroups, 1);
    PageControl->addTab(groups, QStringLiteral("Группы"));

    auto *account = new QWidget;
    account->setObjectName(QStringLiteral("tsAccount"));
    auto *al = new QVBoxLayout(account);
    pnlAccount = new QWidget(account);
    auto *pf = new QFormLayout(pnlAccount);
    edLogin = new QLineEdit(pnlAccount);
    edLogin->setReadOnly(true);
    QFont bold = edLogin->font();
    bold.setBold(true);
    edLogin->setFont(bold);
    pf->addRow(QStringLiteral("Учётная запись:"), edLogin);
    cbActive = new QCheckBox(QStringLiteral("Учётная запись активна"), pnlAccount);
    pf->addRow(cbActive);
    lblStatus = new QLabel(pnlAccount);
    pf->addRow(QStringLiteral("Состояние:"), lblStatus);
    auto *access = new QHBoxLayout;
    lblApplications = new QLabel(QStringLiteral("Приложениям"), pnlAccount);
    lblApplications->setToolTip(QStringLiteral("доступ к клиентским приложениям brovix"));
    lblWeb = new QLabel(QStringLiteral("WEB-интерфейсу"), pnlAccount);
    lblWeb->setToolTip(QStringLiteral("доступ к WEB-интерфейсу"));
    access->addWidget(lblApplications);
    access->addWidget(lblWeb);
    access->addStretch(1);
    pf->addRow(QStringLiteral("Доступ к:"), access);
    btnChangePassword = new QPushButton(QStringLiteral("&Сменить пароль"), pnlAccount);
    btnDeleteAccount = new QPushButton(QStringLiteral("&Удалить учётную запись"), pnlAccount);
    auto *ab = new QHBoxLayout;
    ab->addWidget(btnChangePassword);
    ab->addWidget(btnDeleteAccount);
    ab->addStretch(1);
    pf->addRow(ab);
    al->addWidget(pnlAccount);
    pnlCreate = new QWidget(account);
    auto *cl = new QVBoxLayout(pnlCreate);
    cl->addWidget(new QLabel(QStringLiteral("Учётная запись не создана"), pnlCreate));
    btnNewAccount = new QPushButton(QStringLiteral("Создать обычную учётную запись"), pnlCreate);
    btnNewWebAccount = new QPushButton(QStringLiteral("Создать ограниченную учётную запись (только для WEB-интерфейса)"), pnlCreate);
    cl->addWidget(btnNewAccount);
    cl->addWidget(btnNewWebAccount);
    al->addWidget(pnlCreate);
    al->addStretch(1);
    PageControl->addTab(account, QStringLiteral("Учётная запись"));

    auto *apps = new QWidget;
    auto *pl = new QVBoxLayout(apps);
    auto *appsLabel = new QLabel(QStringLiteral("&Приложения, которые может запускать сотрудник:"), apps);
    pl->addWidget(appsLabel);
    lbApplications = new QListWidget(apps);
    appsLabel->setBuddy(lbApplications);
    pl->addWidget(lbApplications, 1);
    PageControl->addTab(apps, QStringLiteral("Приложения"));

    // The city tree is read when the page is first shown; an unread page writes nothing.
    tsCities = new TframePersonalCities;
    PageControl->addTab(tsCities, QStringLiteral("Связь с городами"));
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
        if (PageControl->currentWidget() == tsCities && !tsCities->Loaded())
            GuardedCall([this] { tsCities->Refresh(FDB, FRow.Id); });
    });

    auto *rights = new QWidget;
    auto *rl = new QVBoxLayout(rights);
    cbUserApplication = new QComboBox(rights);
    rl->addWidget(cbUserApplication);
    frameAppSec = new TframeAppSec(FDB, rights);
    frameAppSec->SetReadOnly(true);
    rl->addWidget(frameAppSec, 1);
    PageControl->addTab(rights, QStringLiteral("Права доступа"));

    // The custom parameters go through the data module's containers; a card over a bare
    // connection has none.
    if (DM && DM->Database())
        if (TbuDataContainer *staff = DM->Database()->FindContainer(QStringLiteral("personal"))) {
            tsEntityParams = new QWidget;
            tsEntityParams->setObjectName(QStringLiteral("tsEntityParams"));
            PageControl->addTab(tsEntityParams, QStringLiteral("Доп. параметры"));
            FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, staff);
            TEntityParamsEditor::Load(FEntityParams, FRow.Id);
        }
    if (DM && DM->Database() && FRow.Id > 0) {
        const auto dt = [](const QDateTime &V) { return V.isValid() ? QVariant(V) : QVariant(); };
        const auto id = [](qint64 V) { return V ? QVariant(V) : QVariant(); };
        AddHistoryPages(FHistory, this, PageControl, QStringLiteral("personal"),
                        {{u"personal_id"_qs, u"Код"_qs, ftuInt64, FRow.Id},
                         {u"last_name"_qs, u"Фамилия"_qs, ftuWideString, FRow.LastName},
                         {u"first_name"_qs, u"Имя"_qs, ftuWideString, FRow.FirstName},
                         {u"sec_name"_qs, u"Отчество"_qs, ftuWideString, FRow.SecName},
                         {u"personal_group_id"_qs, u"Основная группа (код)"_qs, ftuInt64, id(FRow.GroupId)},
                         {u"department_id"_qs, u"Подразделение (код)"_qs, ftuInt64, id(FRow.DepartmentId)},
                         {u"stuff_id"_qs, u"Должность (код)"_qs, ftuInt64, id(FRow.StuffId)},
                         {u"company_id"_qs, u"Компания (код)"_qs, ftuInt64, id(FRow.CompanyId)},
                         {u"company_info_id"_qs, u"Филиал (код)"_qs, ftuInt64, id(FRow.CompanyInfoId)},
                         {u"office_id"_qs, u"Офис (код)"_qs, ftuInt64, id(FRow.OfficeId)},
                         {u"email"_qs, u"E-mail"_qs, ftuWideString, FRow.Email},
                         {u"mob_phone"_qs, u"Мобильный телефон"_qs, ftuWideString, FRow.MobPhone},
                         {u"personal_number"_qs, u"Табельный номер"_qs, ftuWideString, FRow.PersonalNumber},
                         {u"code"_qs, u"Код сотрудника"_qs, ftuWideString, FRow.Code},
                         {u"local_phone"_qs, u"Местный телефон"_qs, ftuWideString, FRow.LocalPhone},
                         {u"ext_phone"_qs, u"Внешний телефон"_qs, ftuWideString, FRow.ExtPhone},
                         {u"econ_stuff_id"_qs, u"Учётная должность (код)"_qs, ftuInt64, id(FRow.EconStuffId)},
                         {u"empl_id"_qs, u"Вид оформления (код)"_qs, ftuInt64, id(FRow.EmplId)},
                         {u"state_id"_qs, u"Состояние (код)"_qs, ftuInt64, id(FRow.StateId)},
                         {u"employ_date"_qs, u"Дата приема на работу"_qs, ftuDateTime, dt(FRow.EmployDate)},
                         {u"gender"_qs, u"Пол"_qs, ftuWideString, FRow.Gender},
                         {u"birthday"_qs, u"День рождения"_qs, ftuDateTime, dt(FRow.Birthday)},
                         {u"fire_date"_qs, u"Дата увольнения"_qs, ftuDateTime, dt(FRow.FireDate)},
                         {u"user_login"_qs, u"Учётная запись"_qs, ftuWideString, FRow.Login},
                         {u"user_active"_qs, u"Учётная запись активна"_qs, ftuInteger, int(FRow.Active)},
                         {u"remark"_qs, u"Примечание"_qs, ftuWideString, FRow.Remark},
                         {u"has_sign"_qs, u"Подпись"_qs, ftuInteger, QVariant()}},
                        FEntityParams);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOK = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto askAccount = [this](bool AWebOnly) {
        TfrmAccount dlg(FDB, ProposedLogin(edLastName->text()), false, this);
        if (dlg.exec() != QDialog::Accepted)
            return;
        QString password = dlg.edPassword->text();
        CreateAccount(dlg.edLogin->text(), password, AWebOnly);
        Wipe(password);
    };
    connect(btnNewAccount, &QPushButton::clicked, this, Guarded([askAccount](bool) { askAccount(false); }));
    connect(btnNewWebAccount, &QPushButton::clicked, this, Guarded([askAccount](bool) { askAccount(true); }));
    connect(btnChangePassword, &QPushButton::clicked, this, Guarded([this](bool) {
                TfrmAccount dlg(FDB, FUserLogin, true, this);
                if (dlg.exec() != QDialog::Accepted)
                    return;
                QString password = dlg.edPassword->text();
                ChangePassword(password);
                Wipe(password);
            }));
    connect(btnDeleteAccount, &QPushButton::clicked, this, Guarded([this](bool) {
                if (FRow.Id
                    && (!ConfirmDeleteFmt(QStringLiteral("Вы действительно хотите удалить %1?"),
                                          {QStringLiteral("пользователя \"") + FUserLogin + u'"'})
                        || !ConfirmDeleteFmt(QStringLiteral("Вы АБСОЛЮТНО уверены?"), {})))
                    return;
                DeleteAccount();
            }));
    connect(PageControl, &QTabWidget::currentChanged, this, Guarded([this, rights](int) {
                if (PageControl->currentWidget() == rights)
                    ShowRights();
            }));
    connect(cbUserApplication, &QComboBox::currentIndexChanged, this, Guarded([this](int) {
                frameAppSec->Close();
                frameAppSec->SetApplicationID(cbUserApplication->currentData().toLongLong());
                frameAppSec->Open();
            }));
}

void TfrmPersonal::FilterBranches()
{
    const qint64 company = cbCompany->currentData().toLongLong(), current = cbCompanyInfo->currentData().toLongLong();
    {
        const QSignalBlocker block(cbCompanyInfo);
        cbCompanyInfo->clear();
        cbCompanyInfo->addItem(QString(), qint64(0));
        for (const TPlaceRow &b : FBranches)
            if (company == 0 || b.CompanyId == 0 || b.CompanyId == company)
                cbCompanyInfo->addItem(b.Name, b.Id);
        cbCompanyInfo->setCurrentIndex(qMax(0, cbCompanyInfo->findData(current)));
    }
    FilterOffices();
}

void TfrmPersonal::FilterOffices()
{
    const qint64 company = cbCompany->currentData().toLongLong(), branch = cbCompanyInfo->currentData().toLongLong(),
                 current = cbOffice->currentData().toLongLong();
    const QSignalBlocker block(cbOffice);
    cbOffice->clear();
    cbOffice->addItem(QString(), qint64(0));
    for (const TPlaceRow &o : FOffices)
        if ((o.CompanyInfoId == 0 || branch == 0 || o.CompanyInfoId == branch)
            && (o.CompanyId == 0 || company == 0 || o.CompanyId == company))
            cbOffice->addItem(o.Name, o.Id);
    cbOffice->setCurrentIndex(qMax(0, cbOffice->findData(current)));
}

void TfrmPersonal::LoadValues()
{
    edLastName->setText(FRow.LastName);
    edFirstName->setText(FRow.FirstName);
    edSecName->setText(FRow.SecName);
    edEmail->setText(FRow.Email);
    edMobPhone->setText(FRow.MobPhone);
    mmRemark->setPlainText(FRow.Remark);
    FillCombo(cbDepartment, TAdminRoutines::Departments(FDB), FRow.DepartmentId);
    FillCombo(cbStuff, TAdminRoutines::Posts(FDB), FRow.StuffId);
    FillCombo(cbEconStuff, TAdminRoutines::EconPosts(FDB), FRow.EconStuffId);
    FillCombo(cbEmplType, TAdminRoutines::EmploymentKinds(FDB), FRow.EmplId);
    FillCombo(cbState, TAdminRoutines::StaffStates(FDB), FRow.StateId);
    {
        const QSignalBlocker b1(cbCompany), b2(cbCompanyInfo), b3(cbOffice);
        QList<TNamedRow> companies;
        for (const TPlaceRow &c : TAdminRoutines::Companies(FDB))
            companies << TNamedRow{c.Id, c.Name, QString()};
        FillCombo(cbCompany, companies, FRow.CompanyId);
        FBranches = TAdminRoutines::CompanyBranches(FDB);
        FOffices = TAdminRoutines::Offices(FDB);
        cbCompanyInfo->addItem(QString(), qint64(0));
        cbCompanyInfo->addItem(QString(), FRow.CompanyInfoId);
        cbCompanyInfo->setCurrentIndex(FRow.CompanyInfoId ? 1 : 0);
        cbOffice->addItem(QString(), qint64(0));
        cbOffice->addItem(QString(), FRow.OfficeId);
        cbOffice->setCurrentIndex(FRow.OfficeId ? 1 : 0);
    }
    FilterBranches();
    edPersonalNumber->setText(FRow.PersonalNumber);
    edCode->setText(FRow.Code);
    edLocPhone->setText(FRow.LocalPhone);
    edExtPhone->setText(FRow.ExtPhone);
    cbEmployed->setChecked(FRow.EmployDate.isValid());
    edEmplDate->setDate(FRow.EmployDate.isValid() ? FRow.EmployDate.date() : QDate::currentDate());
    SetGender(FRow.Gender);
    QList<TNamedRow> groups;
    for (const TGroupRow &g : TAdminRoutines::Groups(FDB))
        groups << TNamedRow{g.Id, g.Name, QString()};
    FillCombo(cbDefGroup, groups, FRow.GroupId);
    FillChecks(lbGroups, groups, FRow.Id ? TAdminRoutines::StaffGroups(FDB, FRow.Id) : QList<qint64>());
    FillChecks(lbApplications, TAdminRoutines::Applications(FDB),
               FRow.Id ? TAdminRoutines::StaffApplications(FDB, FRow.Id) : QList<qint64>());
    cbFired->setChecked(FRow.FireDate.isValid());
    edFireDate->setDate(FRow.FireDate.isValid() ? FRow.FireDate.date() : QDate::currentDate());
    cbBirthday->setChecked(FRow.Birthday.isValid());
    edBirthday->setDate(FRow.Birthday.isValid() ? FRow.Birthday.date() : QDate(1980, 1, 1));
    cbActive->setChecked(FRow.Active);
    FUserLogin = FRow.Login;
    FUserAccessTypes = FRow.Access;
    UpdateAccountPage();
}

QString TfrmPersonal::Gender() const
{
    return rbMale->isChecked() ? QStringLiteral("M") : rbFemale->isChecked() ? QStringLiteral("F") : QString();
}

void TfrmPersonal::SetGender(const QString &ACode)
{
    rbMale->setChecked(ACode == u"M");
    rbFemale->setChecked(ACode == u"F");
}

void TfrmPersonal::UpdateAccountPage()
{
    const bool hasLogin = !FUserLogin.isEmpty();
    pnlCreate->setVisible(!hasLogin);
    pnlAccount->setVisible(hasLogin);
    edLogin->setText(FUserLogin);
    cbActive->setEnabled(hasLogin);
    QString status = FRow.AccountStatus;
    if (!FNewLogin.isEmpty())
        status = QStringLiteral("будет создана при сохранении");
    else if (!FPasswordVerifier.isEmpty())
        status += QStringLiteral(" (пароль будет изменён при сохранении)");
    lblStatus->setText(status);
    btnChangePassword->setEnabled(hasLogin && !TbvxAccountChecker::IsSystemLoginName(FUserLogin));
    btnDeleteAccount->setEnabled(hasLogin && (FRow.Id == 0 || FRow.Id != FSelfId)
                                 && !TbvxAccountChecker::IsSystemLoginName(FUserLogin));
    for (QLabel *l : {lblApplications, lblWeb}) {
        const bool on = FUserAccessTypes & (l == lblApplications ? uatApplications : uatWEB);
        l->setEnabled(on);
        l->setStyleSheet(on ? QStringLiteral("color: #008000") : QStringLiteral("color: #808080"));
    }
}

void TfrmPersonal::CreateAccount(const QString &ALogin, const QString &APassword, bool AWebOnly)
{
    FNewLogin = ALogin.toUpper();
    FNewVerifier = FDB->PasswordVerifier(APassword);
    if (FNewVerifier.isEmpty())
        throw EbvxException(QStringLiteral("Не удалось подготовить пароль для передачи на сервер"));
    FWebOnly = AWebOnly;
    FUserLogin = FNewLogin;
    FUserAccessTypes = AWebOnly ? TbvxUserAccessTypes(uatWEB) : TbvxUserAccessTypes(uatApplications | uatWEB);
    UpdateAccountPage();
}

void TfrmPersonal::ChangePassword(const QString &APassword)
{
    const QByteArray v = FDB->PasswordVerifier(APassword);
    if (v.isEmpty())
        throw EbvxException(QStringLiteral("Не удалось подготовить пароль для передачи на сервер"));
    if (!FNewLogin.isEmpty())
        FNewVerifier = v; // the login is not made yet: it is made with this password
    else
        FPasswordVerifier = v;
    UpdateAccountPage();
}

void TfrmPersonal::DeleteAccount()
{
    if (!FNewLogin.isEmpty()) {
        // only planned so far: nothing to drop on the server
        FNewLogin.clear();
        FNewVerifier.fill('\0');
        FNewVerifier.clear();
    } else {
        FDropLogin = true;
    }
    FPasswordVerifier.clear();
    FUserLogin.clear();
    FUserAccessTypes = 0;
    UpdateAccountPage();
}

QList<qint64> TfrmPersonal::Checked(QListWidget *AList) const
{
    QList<qint64> out;
    for (int i = 0; i < AList->count(); ++i)
        if (AList->item(i)->checkState() == Qt::Checked)
            out << AList->item(i)->data(Qt::UserRole).toLongLong();
    return out;
}

void TfrmPersonal::ShowRights()
{
    QList<qint64> groups = Checked(lbGroups);
    const qint64 main = cbDefGroup->currentData().toLongLong();
    if (main && !groups.contains(main))
        groups << main;
    frameAppSec->SetPersonalGroupsList(groups);
    const qint64 keep = cbUserApplication->currentData().toLongLong();
    QSignalBlocker block(cbUserApplication);
    cbUserApplication->clear();
    cbUserApplication->addItem(QStringLiteral("(безопасность доп.параметров)"), qint64(0));
    const QList<qint64> mine = Checked(lbApplications);
    for (const TNamedRow &a : TAdminRoutines::Applications(FDB)) {
        bool listed = mine.contains(a.Id);
        for (qint64 g : groups)
            listed = listed || TAdminRoutines::GroupApplications(FDB, g).contains(a.Id);
        if (listed)
            cbUserApplication->addItem(a.Name, a.Id);
    }
    cbUserApplication->setCurrentIndex(qMax(0, cbUserApplication->findData(keep)));
    frameAppSec->Close();
    frameAppSec->SetApplicationID(cbUserApplication->currentData().toLongLong());
    frameAppSec->Open();
}

bool TfrmPersonal::Save()
{
    TStaffSave s;
    s.Row = FRow;
    s.Row.LastName = edLastName->text().trimmed();
    s.Row.FirstName = edFirstName->text().trimmed();
    s.Row.SecName = edSecName->text().trimmed();
    s.Row.Email = edEmail->text().trimmed();
    s.Row.MobPhone = edMobPhone->text().trimmed();
    s.Row.Remark = mmRemark->toPlainText();
    s.Row.DepartmentId = cbDepartment->currentData().toLongLong();
    s.Row.StuffId = cbStuff->currentData().toLongLong();
    s.Row.GroupId = cbDefGroup->currentData().toLongLong();
    s.Row.FireDate = cbFired->isChecked() ? QDateTime(edFireDate->date(), QTime(0, 0)) : QDateTime();
    s.Row.Birthday = cbBirthday->isChecked() ? QDateTime(edBirthday->date(), QTime(0, 0)) : QDateTime();
    s.Row.Active = cbActive->isChecked() || FUserLogin.isEmpty();
    s.Row.PersonalNumber = edPersonalNumber->text().trimmed();
    s.Row.Code = edCode->text().trimmed();
    s.Row.LocalPhone = edLocPhone->text().trimmed();
    s.Row.ExtPhone = edExtPhone->text().trimmed();
    s.Row.EconStuffId = cbEconStuff->currentData().toLongLong();
    s.Row.EmplId = cbEmplType->currentData().toLongLong();
    s.Row.StateId = cbState->currentData().toLongLong();
    s.Row.CompanyId = cbCompany->currentData().toLongLong();
    s.Row.CompanyInfoId = cbCompanyInfo->currentData().toLongLong();
    s.Row.OfficeId = cbOffice->currentData().toLongLong();
    s.SavePlace = true;
    s.Row.EmployDate = cbEmployed->isChecked() ? QDateTime(edEmplDate->date(), QTime(0, 0)) : QDateTime();
    s.Row.Gender = Gender();
    s.Groups = Checked(lbGroups);
    s.Applications = Checked(lbApplications);
    s.SaveLinks = true;
    s.SaveCities = tsCities->Loaded();
    s.Cities = tsCities->CheckedCities();
    s.NewLogin = FNewLogin;
    s.NewVerifier = FNewVerifier;
    s.WebOnly = FWebOnly;
    s.PasswordVerifier = FPasswordVerifier;
    s.DropLogin = FDropLogin;
    // What cannot be an address or a tab number is said before anything is written.
    static const QRegularExpression mail(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!s.Row.Email.isEmpty() && !mail.match(s.Row.Email).hasMatch()) {
        PageControl->setCurrentIndex(0);
        edEmail->setFocus();
        MsgError(this, QStringLiteral("Неверный адрес E-mail: %1").arg(s.Row.Email));
        return false;
    }
    if (!s.Row.PersonalNumber.isEmpty() && !digits.match(s.Row.PersonalNumber).hasMatch()) {
        PageControl->setCurrentIndex(0);
        edPersonalNumber->setFocus();
        MsgError(this, QStringLiteral("Табельный номер состоит из цифр: %1").arg(s.Row.PersonalNumber));
        return false;
    }
    TEntityParamsEditor::Check(FEntityParams);
    if (FEntityParams)
        s.SaveExtra = [this](qint64 AId) { FEntityParams->Save(AId, false); };
    s.SignChanged = FSignChanged;
    s.Sign = FSign;
    try {
        FResultId = TAdminRoutines::SaveStaff(FDB, s);
    } catch (const Exception &e) {
        MsgError(this, e.Message());
        return false;
    }
    return true;
}

void TfrmPersonal::done(int AResult)
{
    if (AResult == QDialog::Accepted) {
        bool saved = false;
        GuardedCall([&] { saved = Save(); });
        if (!saved)
            return; // the card stays open with the message; nothing was written
    }
    QDialog::done(AResult);
}

void TfrmPersonal::LoadSign()
{
    if (FSignLoaded || !FRow.Id)
        return;
    FSignLoaded = true;
    FSign = TAdminRoutines::Signature(FDB, FRow.Id);
    lblSign->setEnabled(true);
    btnLoadSign->setEnabled(true);
    ShowSign();
}

void TfrmPersonal::ShowSign()
{
    QPixmap picture;
    if (!FSign.isEmpty())
        picture.loadFromData(FSign);
    imgSign->setPixmap(picture.isNull() ? QPixmap()
                                        : picture.scaled(imgSign->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    btnClearSign->setEnabled(btnLoadSign->isEnabled() && !FSign.isEmpty());
}

bool TfrmPersonal::LoadSignFile(const QString &APath)
{
    LoadSign();
    if (QFileInfo(APath).size() > 1024 * 1024) {
        MsgWarning(this, QStringLiteral("Размер файла не должен превышать 1 Мб"));
        return false;
    }
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) {
        MsgWarning(this, QStringLiteral("Недопустимый формат файла"));
        return false;
    }
    const QByteArray data = file.readAll();
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid()) {
        MsgWarning(this, QStringLiteral("Недопустимый формат файла"));
        return false;
    }
    if (size.width() > 1000 || size.height() > 1000) {
        MsgWarning(this, QStringLiteral("Размеры изображения не должны превышать 1000 точек"));
        return false;
    }
    FSign = data;
    FSignChanged = true;
    ShowSign();
    return true;
}

void TfrmPersonal::ClearSign()
{
    LoadSign();
    FSign.clear();
    FSignChanged = true;
    ShowSign();
}
