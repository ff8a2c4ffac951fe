// The shell's small windows without a database: the splash's login part (servers list, keys,
// closing), the About box (captions, seasonal picture, the mail link), the information
// window's lines, and the frame host with its sizeable base.
#include "shell/about.h"
#include "shell/frame_host.h"
#include "shell/info_window.h"
#include "shell/splash.h"

#include "base/connection_string.h"
#include "base/global_config.h"
#include "session/app_info.h"
#include "session/connection_sources.h"
#include "ui/font_text.h"

#include "memory_secret_store.h"
#include "private_home.h"
#include "shots.h"
#include "wait_for.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Runs Act once, from the event loop, as soon as Ready holds (a modal loop is running by then).
void WhenReady(QObject *Context, std::function<bool()> Ready, std::function<void()> Act)
{
    auto *timer = new QTimer(Context);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, Context, [timer, Ready = std::move(Ready), Act = std::move(Act)] {
        if (!Ready())
            return;
        timer->stop();
        timer->deleteLater();
        Act();
    });
    timer->start();
}

class Settings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Ini("");
    }
    void TearDown() override { FreeGlobalConfig(); }
    void Ini(const QByteArray &Text)
    {
        FreeGlobalConfig();
        const QString path = home.filePath("bxtest.ini");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Text);
        f.close();
        TGlobalConfig &cfg = CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\bxTest"));
        RegisterStandardSections(cfg, path);
        cfg.SetSecretStore(std::make_unique<bvxtest::MemorySecretStore>(secrets));
    }
    QTemporaryDir home;
    QHash<QString, QString> secrets;
};

// ---- splash ----

class Splash : public Settings
{
protected:
    // Runs the login for the string; Act runs once the dialog waits. Returns the result.
    bool Login(TfrmSplash &S, QString &ConnStr, const std::function<void()> &Act)
    {
        WhenReady(&S, [&] { return S.isVisible() && S.PwdState() == TfrmSplash::WAITING && S.btnCancel->isEnabled(); },
                  Act);
        QStringList params;
        return S.QueryPassword(ConnStr, params);
    }
};

TEST_F(Splash, ServersListOffersLoginsButNeverItsPasswords)
{
    Ini("[servers_list]\na=oci://ivanov:listed-secret@db1\nb=oci://petrov@db1\nc=oci://sidorov@db2\n");
    // The secret store keeps the password of petrov's last login on db1.
    KeepConnectionPassword(*GlobalConfig(), QStringLiteral("oci://petrov:kept-secret@db1"));
    TfrmSplash s;
    QString conn = QStringLiteral("oci://@db1");
    QString seenIvanov, seenPetrov;
    QStringList usersDb1, usersDb2;
    const bool ok = Login(s, conn, [&] {
        for (int i = 0; i < s.cbLogin->count(); ++i)
            usersDb1 << s.cbLogin->itemText(i);
        s.cbLogin->setCurrentText(QStringLiteral("ivanov"));
        QTest::keyClick(s.cbLogin->lineEdit(), Qt::Key_V); // typing runs the look-up
        QTest::keyClick(s.cbLogin->lineEdit(), Qt::Key_Backspace);
        seenIvanov = s.edPassword->text();
        s.cbLogin->setCurrentIndex(s.cbLogin->findText(QStringLiteral("petrov")));
        emit s.cbLogin->activated(s.cbLogin->currentIndex());
        seenPetrov = s.edPassword->text();
        s.cbServer->setCurrentIndex(s.cbServer->findText(QStringLiteral("db2")));
        emit s.cbServer->activated(s.cbServer->currentIndex());
        for (int i = 0; i < s.cbLogin->count(); ++i)
            usersDb2 << s.cbLogin->itemText(i);
        s.btnCancel->click();
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(usersDb1, QStringList({"ivanov", "petrov"}));
    EXPECT_EQ(usersDb2, QStringList({"sidorov"}));
    EXPECT_EQ(seenIvanov, QString()); // the list's own password is not taken
    EXPECT_EQ(seenPetrov, QStringLiteral("kept-secret"));
}

TEST_F(Splash, RowsFocusAndTheOkButtonFollowWhatIsGiven)
{
    struct Case
    {
        const char *name;
        QString conn;
        QByteArray ini;
        bool serverShown;
        const char *focus;
    };
    const Case cases[] = {
        {"no database: the server row, focused", QStringLiteral("oci://ivanov@"), "", true, "cbServer"},
        {"database and login: the password", QStringLiteral("oci://ivanov@db1"), "", false, "edPassword"},
        {"database, no login: the login", QStringLiteral("oci://@db1"), "", false, "cbLogin"},
        {"debug on: the server row too", QStringLiteral("oci://ivanov@db1"), "[debug]\ndebug=1\n", true, "cbServer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ini(c.ini);
        TfrmSplash s;
        QString conn = c.conn;
        bool serverShown = false, okBefore = true, okAfter = false;
        QString focus;
        Login(s, conn, [&] {
            serverShown = s.cbServer->isVisible();
            QWidget *f = s.focusWidget();
            focus = f ? (f->parentWidget() == s.cbLogin || f->parentWidget() == s.cbServer ? f->parentWidget() : f)->objectName()
                      : QString();
            okBefore = s.btnOK->isEnabled();
            s.cbLogin->setEditText(QStringLiteral("ivanov"));
            s.edPassword->setText(QStringLiteral("p"));
            okAfter = s.btnOK->isEnabled();
            s.btnCancel->click();
        });
        EXPECT_EQ(serverShown, c.serverShown);
        EXPECT_EQ(focus, QString::fromLatin1(c.focus));
        EXPECT_FALSE(okBefore);
        EXPECT_TRUE(okAfter);
    }
}

TEST_F(Splash, OkGivesTheStringAndCollapsesTheLoginPart)
{
    for (int debug : {0, 1}) {
        SCOPED_TRACE(debug);
        Ini(debug ? "[debug]\ndebug=1\n" : "");
        TfrmSplash s;
        QString conn = QStringLiteral("oci://ivanov@db1");
        const bool ok = Login(s, conn, [&] {
            QTest::keyClicks(s.edPassword, QStringLiteral(" Secret1 "));
            QTest::keyClick(s.edPassword, Qt::Key_Return);
        });
        ASSERT_TRUE(ok);
        QString mode, db, user, password;
        ParseConnectionString(conn, mode, db, user, password);
        EXPECT_EQ(user, QStringLiteral("ivanov"));
        EXPECT_EQ(db, QStringLiteral("db1"));
        EXPECT_EQ(password, QStringLiteral("Secret1"));
        // With debugging on the controls stay, disabled; otherwise only the strip and message.
        EXPECT_EQ(s.edPassword->isVisibleTo(&s), debug > 0);
        EXPECT_FALSE(s.edPassword->isEnabled());
        if (debug == 0) {
            EXPECT_EQ(s.height(), s.Bevel1->y());
        }
        EXPECT_EQ(s.lblMessage->text(), StageAuthentication + QStringLiteral("..."));
    }
}

TEST_F(Splash, KeysOfTheLoginPart)
{
    TfrmSplash s;
    QString conn = QStringLiteral("oci://ivanov@db1");
    int hiddenHeight = 0, shownHeight = 0, againHeight = 0;
    bool shown = false, hiddenAgain = true;
    QString afterShiftEnterOnPassword, afterShiftEnterOnLogin, afterEnterOnLogin;
    const bool ok = Login(s, conn, [&] {
        hiddenHeight = s.height();
        QTest::keyClick(s.edPassword, Qt::Key_S, Qt::ControlModifier);
        shown = s.cbServer->isVisible();
        shownHeight = s.height();
        QTest::keyClick(s.edPassword, Qt::Key_S, Qt::ControlModifier);
        hiddenAgain = s.cbServer->isVisible();
        againHeight = s.height();
        const auto focusName = [&] {
            QWidget *f = s.focusWidget();
            if (f && qobject_cast<QComboBox *>(f->parentWidget()))
                f = f->parentWidget();
            return f ? f->objectName() : QString();
        };
        s.edPassword->setFocus();
        QTest::keyClick(s.edPassword, Qt::Key_Return, Qt::ShiftModifier);
        afterShiftEnterOnPassword = focusName();
        QTest::keyClick(s.focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
        afterShiftEnterOnLogin = focusName();
        s.cbLogin->setFocus();
        QTest::keyClick(s.focusWidget(), Qt::Key_Return);
        afterEnterOnLogin = focusName();
        // Alt+F4 or the close box while waiting: a cancel.
        s.close();
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.PwdState(), TfrmSplash::CLOSING);
    EXPECT_TRUE(shown);
    EXPECT_GT(shownHeight, hiddenHeight);
    EXPECT_FALSE(hiddenAgain);
    EXPECT_EQ(againHeight, hiddenHeight);
    EXPECT_EQ(afterShiftEnterOnPassword, QStringLiteral("cbLogin"));
    // Shift+Enter on the first control does not land on Cancel.
    EXPECT_EQ(afterShiftEnterOnLogin, QStringLiteral("edPassword"));
    EXPECT_EQ(afterEnterOnLogin, QStringLiteral("edPassword"));
}

TEST_F(Splash, LoginWindowShot)
{
    Ini("[servers_list]\na=oci://ivanov@brovix\nb=oci://petrov@brovix\n");
    TfrmSplash s;
    s.SetTitle(QStringLiteral("Clients - BROVIX"));
    QString conn = QStringLiteral("oci://petrov@brovix");
    Login(s, conn, [&] {
        QTest::keyClick(s.edPassword, Qt::Key_S, Qt::ControlModifier);
        s.edPassword->setText(QStringLiteral("xxxxxxxx"));
        bvxtest::SaveShot(&s, QStringLiteral("clients_login_window"));
        s.btnCancel->click();
    });
}

// ---- About box ----

class About : public Settings
{
};

TEST_F(About, SeasonalPictureDays)
{
    const struct
    {
        QDate day;
        bool shown;
    } cases[] = {{{2026, 12, 20}, false}, {{2026, 12, 21}, true}, {{2026, 12, 31}, true},
                 {{2027, 1, 1}, true},    {{2027, 1, 19}, true},  {{2027, 1, 20}, false},
                 {{2027, 6, 21}, false}};
    for (const auto &c : cases)
        EXPECT_EQ(TfrmAbout::IsNewYearSeason(c.day), c.shown) << c.day.toString(Qt::ISODate).toStdString();
}

TEST_F(About, MailLinkCarriesAnyTextEncoded)
{
    Ini("[forms]\nsupport_mail=help@brovix.example\n");
    TfrmAbout about;
    const QString tricky = QStringLiteral("Сервер: db&x=1?#%20 \"q\"\nBcc: evil@example.org");
    about.SetCaptions(QStringLiteral("Пользователь: ivanov"), QString(), tricky, QString());
    EXPECT_TRUE(about.lblMore1->isVisibleTo(&about));
    EXPECT_FALSE(about.lblMore2->isVisibleTo(&about));
    const QUrl url = about.MailURL();
    ASSERT_TRUE(url.isValid()) << url.errorString().toStdString();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("help@brovix.example"));
    EXPECT_FALSE(url.toString(QUrl::FullyEncoded).contains(u' '));
    const QUrlQuery query(url);
    const QStringList keys = [&] {
        QStringList k;
        for (const auto &item : query.queryItems())
            k << item.first;
        return k;
    }();
    EXPECT_EQ(keys, QStringList({"subject", "body"}));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), about.lblAppName->text());
    const QString line(64, u'=');
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_EQ(body, QStringLiteral("\r\n\r\n") + line + QStringLiteral("\r\n") + about.lblAppName->text()
                        + QStringLiteral("\r\n") + about.edVersion->text() + QStringLiteral("\r\nПользователь: ivanov\r\n")
                        + tricky + QStringLiteral("\r\n") + line + QStringLiteral("\r\n\r\n"));

    // No extra lines: only name and version between the separators; the click opens that URL.
    about.SetCaptions(QString(), QString(), QString(), QString());
    const QString bare = QUrlQuery(about.MailURL()).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_EQ(bare, QStringLiteral("\r\n\r\n") + line + QStringLiteral("\r\n") + about.lblAppName->text()
                        + QStringLiteral("\r\n") + about.edVersion->text() + QStringLiteral("\r\n") + line
                        + QStringLiteral("\r\n\r\n"));
    QList<QUrl> opened;
    auto saved = TfrmAbout::OpenUrl();
    TfrmAbout::OpenUrl() = [&](const QUrl &U) {
        opened << U;
        return true;
    };
    about.show();
    QTest::mouseClick(about.lblMail, Qt::LeftButton);
    QTest::mouseClick(about.lblSite, Qt::LeftButton);
    TfrmAbout::OpenUrl() = saved;
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], about.MailURL());
    EXPECT_EQ(opened[1], QUrl(about.lblSite->toolTip()));
}

TEST_F(About, NameWithAndWithoutFileDescription)
{
    TApplicationInfo &info = ApplicationInfo();
    const QString saved = info.FileDescription();
    for (const QString &description : {QString(), QStringLiteral("Клиенты")}) {
        info.SetFileDescription(description);
        TfrmAbout about;
        EXPECT_EQ(about.lblAppName->text(),
                  description.isEmpty() ? info.ProductName() : info.ProductName() + QStringLiteral(": ") + description);
        EXPECT_EQ(about.edVersion->text(), info.FormatVersionL());
    }
    info.SetFileDescription(saved);
}

TEST_F(About, AboutBoxShot)
{
    TfrmAbout about;
    about.SetCaptions(QStringLiteral("Пользователь: petrov"), QStringLiteral("Сервер: /var/run/brovix/brovix"),
                      QStringLiteral("Версия БД: 1000"), QStringLiteral("Оптимальная версия БД: 1000 / 1000"));
    WhenReady(&about, [&] { return about.isVisible() && about.IsModal(); }, [&] {
        bvxtest::SaveShot(&about, QStringLiteral("clients_about_box"));
        QTest::keyClick(about.btnOK, Qt::Key_Space);
    });
    EXPECT_EQ(about.ShowModal(), mrOk);
}

TEST(InfoWindow, ReportLines)
{
    EXPECT_EQ(TfrInfo::ReportLine("  Login", "ivanov"), QStringLiteral("  Login: ivanov"));
    EXPECT_EQ(TfrInfo::ReportLine("Connection Info", ""), QStringLiteral("Connection Info"));
    EXPECT_EQ(TfrInfo::ReportLine("", "value"), QStringLiteral("value"));
    EXPECT_EQ(TfrInfo::ReportLine("", ""), QString());
}

// ---- frame host ----

QStringList g_frameEvents;

class HostedFrame : public QWidget
{
public:
    explicit HostedFrame(QWidget *Parent) : QWidget(Parent) { setObjectName(Name); }
    static inline QString Name;
    bool event(QEvent *E) override
    {
        if (E->type() == TFrameMessageEvent::EventType(WM_FRAME_ACTIVATE)) {
            g_frameEvents << "activate";
            return true;
        }
        if (E->type() == TFrameMessageEvent::EventType(WM_FRAME_CAPTION)) {
            g_frameEvents << "caption";
            if (auto *form = static_cast<TFrameMessageEvent *>(E)->Param.data())
                form->setWindowTitle(QStringLiteral("Планы платежей..."));
            return true;
        }
        if (E->type() == TFrameMessageEvent::EventType(WM_FRAME_DEACTIVATE)) {
            g_frameEvents << "deactivate";
            return true;
        }
        return QWidget::event(E);
    }
};

class FrameHost : public Settings
{
};

TEST_F(FrameHost, PlacementIsKeptUnderTheFramesName)
{
    struct Case
    {
        const char *frameName;
        const char *formName;
        QRect placed;
    };
    const Case cases[] = {{"frameChargePlans", "frameChargePlans_form", {100, 80, 500, 300}},
                          {"frameDiscountPlans", "frameDiscountPlans_form", {160, 90, 420, 310}},
                          {"", "frmFramer", {60, 70, 640, 380}}};
    for (const Case &c : cases) {
        HostedFrame::Name = QString::fromLatin1(c.frameName);
        TfrmFramer f(nullptr, FrameClassOf<HostedFrame>());
        EXPECT_EQ(f.objectName(), QString::fromLatin1(c.formName));
        f.show();
        f.setGeometry(c.placed);
        QApplication::processEvents();
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formName);
        HostedFrame::Name = QString::fromLatin1(c.frameName);
        TfrmFramer f(nullptr, FrameClassOf<HostedFrame>());
        f.show();
        QApplication::processEvents();
        EXPECT_EQ(f.geometry().size(), c.placed.size());
        EXPECT_EQ(f.geometry().topLeft(), c.placed.topLeft());
    }
}

TEST_F(FrameHost, TellsTheFrameAndTakesItsCaption)
{
    g_frameEvents.clear();
    HostedFrame::Name = QStringLiteral("frameChargePlans");
    {
        TfrmFramer f(nullptr, FrameClassOf<HostedFrame>());
        ASSERT_NE(f.Frame(), nullptr);
        EXPECT_EQ(f.Frame()->parentWidget()->window(), &f);
        f.show();
        QApplication::processEvents();
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Планы платежей..."));
        EXPECT_EQ(g_frameEvents, QStringList({"activate", "caption"}));
    }
    EXPECT_EQ(g_frameEvents, QStringList({"activate", "caption", "deactivate"}));
}

TEST_F(FrameHost, EscapeAndMinimise)
{
    HostedFrame::Name = QStringLiteral("frameEsc");
    {
        TfrmFramer f(nullptr, FrameClassOf<HostedFrame>());
        WhenReady(&f, [&] { return f.isVisible() && f.IsModal(); }, [&] { QTest::keyClick(&f, Qt::Key_Escape); });
        EXPECT_EQ(f.ShowModal(), mrCancel);
    }
    {
        TfrmFramer f(nullptr, FrameClassOf<HostedFrame>());
        f.SetCloseByEscape(false);
        f.show();
        QTest::keyClick(&f, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(f.isVisible());
    }
    // Minimising a host minimises the other windows of the program too.
    TBaseForm main;
    main.show();
    TfrmFramer f(nullptr, FrameClassOf<HostedFrame>());
    f.show();
    QApplication::processEvents();
    f.showMinimized();
    QApplication::processEvents();
    EXPECT_TRUE(main.isMinimized());
}

TEST_F(FrameHost, ConfiguredFontAppliesToSizeableWindows)
{
    Ini("[forms]\nfont=\"DejaVu Sans\",13\n");
    TfrmTNTSizeable plain;
    HostedFrame::Name = QString();
    TfrmFramer host(nullptr, FrameClassOf<HostedFrame>());
    for (QWidget *w : {static_cast<QWidget *>(&plain), static_cast<QWidget *>(&host)}) {
        EXPECT_EQ(w->font().family(), QStringLiteral("DejaVu Sans"));
        EXPECT_EQ(w->font().pointSize(), 13);
    }
}

TEST_F(FrameHost, FrameHostShot)
{
    HostedFrame::Name = QStringLiteral("frameShot");
    TfrmFramer f(nullptr, FrameClassOf<HostedFrame>());
    auto *label = new QLabel(QStringLiteral("Рамка, размещённая в окне"), f.Frame());
    label->move(20, 20);
    f.TntStatusBar1->showMessage(QStringLiteral("Готово"));
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("clients_frame_host"));
}

} // namespace
