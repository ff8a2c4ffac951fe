#include "shell/splash.h"

#include "shell/splash_form.h"

#include "base/connection_string.h"
#include "base/global_config.h"
#include "session/app_info.h"
#include "session/connection_sources.h"
#include "ui/font_text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

QString StageAuthentication = QStringLiteral("Проверка прав доступа в систему");
QString StageInitialization = QStringLiteral("Инициализация...");
QString StageDictionary = QStringLiteral("Словарь...");
QString StageLoading = QStringLiteral("Загрузка...");

namespace {

const QString kOCI = QStringLiteral("OCI");
constexpr int kBevelTop = 74;
constexpr int kRowHeight = 21;
constexpr int kLabelLeft = 96;
constexpr int kLabelWidth = 100;
constexpr int kEditLeft = 200;
constexpr int kEditWidth = 153;
constexpr int kButtonHeight = 25;

QPixmap KeyPicture()
{
    const QIcon theme = QIcon::fromTheme(QStringLiteral("dialog-password"));
    if (!theme.isNull())
        return theme.pixmap(48, 48);
    QPixmap p(48, 48);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0xb8, 0x86, 0x0b), 5));
    g.drawEllipse(QPoint(15, 17), 9, 9);
    g.drawLine(22, 24, 40, 42);
    g.drawLine(33, 35, 38, 30);
    g.drawLine(37, 39, 42, 34);
    return p;
}

QPixmap DotPicture()
{
    QPixmap p(12, 12);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0x2a, 0x8c, 0xb8));
    g.drawEllipse(QRect(2, 2, 8, 8));
    return p;
}

void SetBlack(QWidget *W)
{
    QPalette p = W->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Text, Qt::black);
    W->setPalette(p);
}

struct TServerEntry
{
    QString Mode, Database, User;
};

TServerEntry SplitEntry(const QString &ConnStr)
{
    TServerEntry e;
    QString password;
    ParseConnectionString(ConnStr, e.Mode, e.Database, e.User, password);
    return e;
}

} // namespace

TfrmSplash::TfrmSplash(QWidget *Parent) : TbvxSplash(Parent)
{
    setObjectName(QStringLiteral("frmSplash"));
    // The base's own title and stage lines give way to this window's controls.
    delete layout();
    for (QLabel *l : findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        l->hide();
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    imgSplash = new QLabel(this);
    imgSplash->setObjectName(QStringLiteral("imgSplash"));
    imgSplash->setGeometry(0, 0, 400, 48);
    imgSplash->setScaledContents(true);
    imgSplash->setPixmap(SplashPicture());

    lblAppName = new QLabel(this);
    lblAppName->setObjectName(QStringLiteral("lblAppName"));
    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    imgLabel = new QLabel(this);
    imgLabel->setObjectName(QStringLiteral("imgLabel"));
    imgLabel->setGeometry(8, 55, 12, 12);
    imgLabel->setPixmap(DotPicture());
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setGeometry(24, 52, 258, 18);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(0, kBevelTop, 400, 2);
    imgKey = new QLabel(this);
    imgKey->setObjectName(QStringLiteral("imgKey"));
    imgKey->setPixmap(KeyPicture());

    const auto Label = [this](QLabel *&L, const char *Name, const QString &Text) {
        L = new QLabel(Text, this);
        L->setObjectName(QString::fromLatin1(Name));
        L->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };
    const auto Combo = [this](QComboBox *&C, const char *Name) {
        C = new QComboBox(this);
        C->setObjectName(QString::fromLatin1(Name));
        C->setEditable(true);
        C->setInsertPolicy(QComboBox::NoInsert);
        C->setMaxVisibleItems(16);
    };
    Label(lblMode, "lblMode", QStringLiteral("Тип:"));
    lblMode->setToolTip(QStringLiteral("Тип соединения"));
    Combo(cbMode, "cbMode");
    cbMode->setEditable(false);
    cbMode->setToolTip(QStringLiteral("Тип соединения"));
    Label(lblServer, "lblServer", QStringLiteral("Сервер:"));
    Combo(cbServer, "cbServer");
    Label(lblUser, "lblUser", QStringLiteral("Пользователь:"));
    Combo(cbLogin, "cbLogin");
    cbLogin->lineEdit()->setMaxLength(32);
    Label(lblPass, "lblPass", QStringLiteral("Пароль:"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setMaxLength(32);
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; color: black; }"));
    QFont tahoma = edPassword->font();
    tahoma.setFamily(QStringLiteral("Tahoma"));
    edPassword->setFont(tahoma);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    pmLanguages = new QMenu(this);
    pmLanguages->setObjectName(QStringLiteral("pmLanguages"));
    btnLanguages = new QToolButton(this);
    btnLanguages->setObjectName(QStringLiteral("btnLanguages"));
    btnLanguages->setAutoRaise(true);
    btnLanguages->setMenu(pmLanguages);
    btnLanguages->setPopupMode(QToolButton::InstantPopup);
    for (QWidget *w : {static_cast<QWidget *>(cbMode), static_cast<QWidget *>(cbServer),
                       static_cast<QWidget *>(cbLogin), static_cast<QWidget *>(edPassword)})
        w->setFixedSize(kEditWidth, kRowHeight);
    for (QPushButton *b : {btnOK, btnCancel})
        b->setFixedSize(75, kButtonHeight);
    setTabOrder(cbMode, cbServer);
    setTabOrder(cbServer, cbLogin);
    setTabOrder(cbLogin, edPassword);
    setTabOrder(edPassword, btnOK);
    setTabOrder(btnOK, btnCancel);

    connect(cbMode, &QComboBox::currentTextChanged, this, [this](const QString &T) { FConnType = T; });
    connect(cbServer, &QComboBox::activated, this, [this] { cbServerChange(); });
    connect(cbServer->lineEdit(), &QLineEdit::textEdited, this, [this] { cbServerChange(); });
    connect(cbLogin, &QComboBox::activated, this, [this] { cbLoginChange(); });
    connect(cbLogin->lineEdit(), &QLineEdit::textEdited, this, [this] { cbLoginChange(); });
    connect(edPassword, &QLineEdit::textChanged, this, [this] { UpdateOKButton(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { EndWait(OK_PRESS); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { EndWait(CANCEL_PRESS); });
    // The application quitting ends a wait as a close.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { EndWait(CLOSING); });

    // Keys are seen first by the window: every control reports here.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    new TSplashDragger(this);

    // Fonts and colours.
    QFont f = lblAppName->font();
    if (f.pixelSize() > 0)
        f.setPixelSize(MulDiv(f.pixelSize(), 10, 12));
    else
        f.setPointSizeF(f.pointSizeF() * 10 / 12);
    QFont bold = f;
    bold.setBold(true);
    lblAppName->setFont(bold);
    QPalette teal = lblAppName->palette();
    teal.setColor(QPalette::WindowText, QColor(0, 0x80, 0x80));
    lblAppName->setPalette(teal);
    lblAppName->setGeometry(8, 48 - 2 - 16, 240, 16);
    lblVersion->setFont(f);
    lblVersion->setEnabled(false);
    lblVersion->setGeometry(284, 48 + 3, 108, 16);
    for (QWidget *w : {static_cast<QWidget *>(lblMessage), static_cast<QWidget *>(lblUser),
                       static_cast<QWidget *>(lblPass), static_cast<QWidget *>(lblServer),
                       static_cast<QWidget *>(lblMode), static_cast<QWidget *>(cbMode),
                       static_cast<QWidget *>(cbServer), static_cast<QWidget *>(cbLogin)})
        SetBlack(w);

    FormLocalize();
    setFixedWidth(400);
    HideLoginControls();
    SetTitle(QGuiApplication::applicationDisplayName());
    lblVersion->setText(ApplicationInfo().FormatVersionS());
    PlaceCentered();
}

TfrmSplash::~TfrmSplash()
{
    // A wait still running (the window freed from inside it) ends as a close.
    if (FLoop)
        FLoop->quit();
    for (const QPointer<QWidget> &w : FWindowList)
        if (w)
            w->setEnabled(true);
}

void TfrmSplash::FormLocalize()
{
    // The form's string hook gives the defaults in this system.
    StageAuthentication = QStringLiteral("Проверка прав доступа в систему");
    StageInitialization = QStringLiteral("Инициализация...");
    StageDictionary = QStringLiteral("Словарь...");
    StageLoading = QStringLiteral("Загрузка...");
}

void TfrmSplash::PlaceCentered()
{
    // The monitor of the window that is active now, else the primary one.
    QScreen *screen = nullptr;
    if (QWidget *active = QApplication::activeWindow())
        screen = active->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    move(work.left() + (work.width() - width()) / 2, work.top() + (work.height() - height()) / 2);
}

void TfrmSplash::SetTitle(const QString &ATitle)
{
    setWindowTitle(ATitle);
    lblAppName->setText(ATitle);
    // The picture strip carries the name.
    lblAppName->hide();
}

void TfrmSplash::Progress(const QString &Msg)
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (Msg.isEmpty())
        return;
    lblMessage->setText(Msg);
    lblMessage->repaint();
}

// ---- login part ----

void TfrmSplash::HideLoginControls()
{
    for (QWidget *w : std::initializer_list<QWidget *>{imgKey, Bevel1, lblMode, cbMode, lblServer, cbServer, lblUser,
                                                       cbLogin, lblPass, edPassword, btnOK, btnCancel, btnLanguages})
        w->hide();
    setFixedHeight(kBevelTop);
}

void TfrmSplash::ArrangeLoginControls()
{
    const int gap = 6;
    const bool modeWanted = FServerVisible && cbMode->count() > 1;
    int y = kBevelTop + Bevel1->height() + gap;
    const auto Row = [&](QLabel *L, QWidget *E, bool Shown) {
        L->setVisible(Shown);
        E->setVisible(Shown);
        if (!Shown)
            return;
        L->setGeometry(kLabelLeft, y, kLabelWidth, kRowHeight);
        E->move(kEditLeft, y);
        y += E->height() + gap;
    };
    imgKey->setGeometry(16, y, 48, 48);
    Row(lblMode, cbMode, modeWanted);
    Row(lblServer, cbServer, FServerVisible);
    Row(lblUser, cbLogin, true);
    Row(lblPass, edPassword, true);
    btnOK->move(kEditLeft - 2, y);
    btnCancel->move(kEditLeft + kEditWidth - 75, y);
    btnLanguages->setGeometry(16, y, 40, kButtonHeight);
    y += kButtonHeight + gap;
    setFixedHeight(y);
    for (QWidget *w : std::initializer_list<QWidget *>{imgKey, Bevel1, btnOK, btnCancel})
        w->show();
    btnLanguages->setVisible(pmLanguages->actions().size() > 1);
    QWidget *focus = FServerVisible ? static_cast<QWidget *>(cbServer) : static_cast<QWidget *>(cbLogin);
    if (focus->isVisible() && focus->isEnabled())
        focus->setFocus();
}

void TfrmSplash::SetServerVisible(bool Value)
{
    FServerVisible = Value;
    ArrangeLoginControls();
}

void TfrmSplash::SetLoginControlsEnabled(bool Value)
{
    for (QWidget *w : std::initializer_list<QWidget *>{lblUser, lblPass, lblMode, lblServer, cbLogin, edPassword,
                                                       cbMode, cbServer, btnCancel})
        w->setEnabled(Value);
}

void TfrmSplash::FillServers()
{
    FServers.clear();
    QStringList lines;
    if (TGlobalConfig *config = GlobalConfig())
        config->ReadSection(QStringLiteral("servers_list"), lines);
    for (const QString &line : lines) {
        const int eq = line.indexOf(u'=');
        const QString value = eq >= 0 ? line.mid(eq + 1) : line;
        const TServerEntry e = SplitEntry(value);
        // What the list may hold of a password stays out of the window and the connection.
        FServers << MakeConnectionString(e.Mode, e.Database, e.User, QString());
    }
    cbMode->blockSignals(true);
    cbMode->clear();
    cbMode->addItem(kOCI);
    cbMode->setCurrentIndex(FConnType.compare(kOCI, Qt::CaseInsensitive) == 0 ? 0 : -1);
    cbMode->blockSignals(false);

    const QString current = cbServer->currentText().trimmed();
    QStringList databases;
    for (const QString &s : FServers) {
        const QString db = SplitEntry(s).Database;
        if (!db.isEmpty() && !databases.contains(db, Qt::CaseInsensitive))
            databases << db;
    }
    databases.sort(Qt::CaseInsensitive);
    cbServer->clear();
    cbServer->addItems(databases);
    const int found = cbServer->findText(current, Qt::MatchFixedString);
    if (found >= 0)
        cbServer->setCurrentIndex(found);
    else
        cbServer->setEditText(current);
    cbServerChange();
}

void TfrmSplash::cbServerChange()
{
    const QString server = cbServer->currentText().trimmed();
    const QString current = cbLogin->currentText().trimmed();
    QStringList users;
    for (const QString &s : FServers) {
        const TServerEntry e = SplitEntry(s);
        if (e.Database.compare(server, Qt::CaseInsensitive) == 0 && !e.User.isEmpty()
            && !users.contains(e.User, Qt::CaseInsensitive))
            users << e.User;
    }
    users.sort(Qt::CaseInsensitive);
    cbLogin->clear();
    cbLogin->addItems(users);
    const int found = cbLogin->findText(current, Qt::MatchFixedString);
    if (found >= 0)
        cbLogin->setCurrentIndex(found);
    else
        cbLogin->setEditText(current);
    cbLoginChange();
}

void TfrmSplash::cbLoginChange()
{
    const QString server = cbServer->currentText().trimmed();
    const QString login = cbLogin->currentText().trimmed();
    for (const QString &s : FServers) {
        const TServerEntry e = SplitEntry(s);
        if (e.Database.compare(server, Qt::CaseInsensitive) != 0 || e.User.compare(login, Qt::CaseInsensitive) != 0)
            continue;
        // The password of a listed login is the one the secret store keeps for it, if any; the
        // one the dialog started with stays for the login it was given with.
        QString mode, database, user, password;
        if (TGlobalConfig *config = GlobalConfig())
            ParseConnectionString(RestoreConnectionPassword(*config, MakeConnectionString(e.Mode, e.Database, e.User,
                                                                                          QString())),
                                  mode, database, user, password);
        const bool given = login.compare(FGivenLogin, Qt::CaseInsensitive) == 0
                           && server.compare(FGivenDatabase, Qt::CaseInsensitive) == 0;
        if (!password.isEmpty())
            edPassword->setText(password);
        else if (!given)
            edPassword->clear();
        break;
    }
    UpdateOKButton();
}

void TfrmSplash::UpdateOKButton()
{
    btnOK->setEnabled(!cbLogin->currentText().trimmed().isEmpty() && !edPassword->text().trimmed().isEmpty());
}

void TfrmSplash::EndWait(TPwdState State)
{
    if (!FWaiting || FPwdState != WAITING)
        return;
    FPwdState = State;
    if (FLoop)
        FLoop->quit();
}

bool TfrmSplash::QueryPassword(QString &Login, QString &Password, QString &Database)
{
    Progress(StageAuthentication);
    SetLoginControlsEnabled(true);
    FGivenLogin = Login;
    FGivenPassword = Password;
    FGivenDatabase = Database;
    const int mode = cbMode->findText(FConnType, Qt::MatchFixedString);
    cbMode->setCurrentIndex(mode);
    cbServer->setEditText(Database);
    cbLogin->setEditText(Login);
    edPassword->setText(Password);
    FillServers();
    const int debug = GlobalReadInteger(QStringLiteral("debug"), QStringLiteral("debug"), 0);
    SetServerVisible(Database.isEmpty() || debug > 0);
    if (FServerVisible)
        cbServer->setFocus();
    else if (!Login.isEmpty())
        edPassword->setFocus();
    else
        cbLogin->setFocus();

    FPwdState = WAITING;
    FWaiting = true;
    UpdateOKButton();
    show();
    raise();
    activateWindow();
    TbvxDataModule::SaveKLAndSelectEnglish();
    bool result = false;
    struct TAfter
    {
        TfrmSplash *F;
        int Debug;
        ~TAfter()
        {
            F->FLoop = nullptr;
            F->FWaiting = false;
            const bool goOn = F->FPwdState != CANCEL_PRESS && F->FPwdState != CLOSING;
            if (goOn) {
                F->SetLoginControlsEnabled(false);
                F->btnOK->setEnabled(false);
            }
            TbvxDataModule::RestoreKL();
            if (goOn) {
                if (Debug <= 0)
                    F->HideLoginControls();
                F->Progress(StageAuthentication + QStringLiteral("..."));
            }
        }
    } after{this, debug};
    if (QCoreApplication::closingDown()) {
        FPwdState = CLOSING;
        return false;
    }
    // Whatever ran meanwhile may have ended the wait already.
    QEventLoop loop;
    FLoop = &loop;
    if (FPwdState == WAITING)
        loop.exec();
    if (FPwdState == OK_PRESS) {
        Login = cbLogin->currentText().trimmed();
        Password = edPassword->text().trimmed();
        Database = cbServer->currentText().trimmed();
        result = true;
    }
    return result;
}

bool TfrmSplash::QueryPassword(QString &ConnectionString, QStringList &Params)
{
    QString database, user, password;
    FConnType.clear();
    ParseConnectionString(ConnectionString, FConnType, database, user, password);
    const bool ok = QueryPassword(user, password, database);
    if (ok)
        ConnectionString = MakeConnectionString(FConnType, database, user, password, Params);
    return ok;
}

// ---- window ----

void TfrmSplash::showEvent(QShowEvent *Event)
{
    TbvxSplash::showEvent(Event);
    FWindowList.clear();
    // A disabled owner (the main window at a reconnect) would disable this window with it: the
    // owner is kept out of input by the window's modality instead.
    const auto Owns = [this](const QWidget *W) {
        for (const QWidget *p = parentWidget(); p; p = p->parentWidget())
            if (p == W)
                return true;
        return false;
    };
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->isEnabled() && !Owns(w)) {
            w->setEnabled(false);
            FWindowList << w;
        }
    raise();
    activateWindow();
}

void TfrmSplash::hideEvent(QHideEvent *Event)
{
    for (const QPointer<QWidget> &w : FWindowList)
        if (w)
            w->setEnabled(true);
    FWindowList.clear();
    TbvxSplash::hideEvent(Event);
}

void TfrmSplash::closeEvent(QCloseEvent *Event)
{
    // A close while the login waits turns into a cancel; the window itself stays until the
    // start-up frees it.
    if (FPwdState == WAITING && FWaiting) {
        EndWait(CLOSING);
        Event->ignore();
        return;
    }
    if (FPwdState == CANCEL_PRESS || FPwdState == CLOSING)
        Event->accept();
    else
        Event->ignore();
}

bool TfrmSplash::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_S && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            SetServerVisible(!FServerVisible);
            return true;
        }
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && btnCancel->isVisible()
            && btnCancel->isEnabled()) {
            btnCancel->click();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && HandleDialogKey(qobject_cast<QWidget *>(Watched), key))
            return true;
    }
    return TbvxSplash::eventFilter(Watched, Event);
}

QWidget *TfrmSplash::MoveFocus(QWidget *From, bool Forward) const
{
    // The tab order of the login controls that can take the focus now, round.
    QList<QWidget *> order;
    for (QWidget *w : std::initializer_list<QWidget *>{cbMode, cbServer, cbLogin, edPassword, btnOK, btnCancel})
        if (w->isVisibleTo(this) && w->isEnabled())
            order << w;
    const int at = order.indexOf(From);
    if (order.isEmpty())
        return From;
    if (at < 0)
        return order.first();
    return order[(at + (Forward ? 1 : order.size() - 1)) % order.size()];
}

bool TfrmSplash::HandleDialogKey(QWidget *Target, QKeyEvent *Key)
{
    // The control the key went to (the line edit of a combo box stands for the box).
    QWidget *focused = Target;
    if (focused && focused->parentWidget() && qobject_cast<QComboBox *>(focused->parentWidget()))
        focused = focused->parentWidget();
    if (!focused || focused->window() != this)
        return false;
    if (auto *button = qobject_cast<QPushButton *>(focused)) {
        button->click();
        return true;
    }
    const Qt::KeyboardModifiers mods = Key->modifiers() & ~Qt::KeypadModifier;
    const bool onPassword = focused == edPassword;
    if (mods == Qt::NoModifier) {
        if (onPassword) {
            if (btnOK->isEnabled())
                btnOK->click();
        } else
            MoveFocus(focused, true)->setFocus();
        return true;
    }
    if (mods == Qt::ShiftModifier) {
        QWidget *previous = MoveFocus(focused, false);
        (previous == btnCancel ? static_cast<QWidget *>(edPassword) : previous)->setFocus();
        return true;
    }
    if (mods == Qt::ControlModifier) {
        if (btnOK->isEnabled())
            btnOK->click();
        return true;
    }
    return false;
}
