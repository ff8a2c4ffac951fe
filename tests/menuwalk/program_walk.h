#pragma once
// A program started by the demo administrator, as its users start it, and its menus walked
// (menu_walk.h) while its main window is up.
#include "menu_walk.h"
#include "program_start.h"

#include <QLineEdit>

#include <memory>

namespace bvxtest {

struct TProgramWalk
{
    QStringList Dead, Log;
    int Triggered = 0;
    bool Started = false;
    QString Boxes;
};

template <class TModule>
TProgramWalk WalkProgram(const QString &Program, const std::function<void(TMenuWalker &)> &Setup = {})
{
    TProgramWalk result;
    StartOptions options;
    options.While = [&] {
        QWidget *main = frmMain.data();
        if (!main || !main->isVisible())
            return;
        result.Started = true;
        TMenuWalker walker(main, Program);
        // A reconnect asks for the password again: it is typed as at the start.
        walker.AnswerLogin = [] {
            auto *splash = qobject_cast<TfrmSplash *>(DM ? DM->SplashForm() : nullptr);
            if (!splash || !splash->edPassword->isVisible() || splash->PwdState() != TfrmSplash::WAITING
                || !splash->edPassword->isEnabled())
                return false;
            splash->edPassword->setText(QString::fromStdString(kAdminPassword));
            QTest::keyClick(splash->edPassword, Qt::Key_Return);
            return true;
        };
        // The statements of the session, counted again on the connection a reconnect makes.
        // (The count outlives the walk: the session still sends statements as it closes.)
        auto statements = std::make_shared<int>(0);
        auto hooked = std::make_shared<TbuDBConnection *>(nullptr);
        const auto hook = [statements, hooked] {
            TbuDBConnection *db = DM ? DM->DBConnection() : nullptr;
            if (!db || db == *hooked)
                return;
            *hooked = db;
            db->OnEvent = [statements, old = db->OnEvent](TbuDBConnection *Sender, const TEventInfo &Info) {
                if (Info.Mode == emBefore)
                    ++*statements;
                if (old)
                    old(Sender, Info);
            };
        };
        hook();
        walker.Statements = [statements, hook] {
            hook();
            return *statements;
        };
        if (Setup)
            Setup(walker);
        walker.Walk();
        result.Dead = walker.Dead;
        result.Log = walker.Log;
        result.Triggered = walker.Triggered;
    };
    const ProgramStart s = StartProgram<TModule>(kAdminRole, kAdminPassword, options);
    result.Boxes = s.boxes;
    return result;
}

inline void ExpectNoDeadItems(const TProgramWalk &W)
{
    ASSERT_TRUE(W.Started) << W.Boxes.toStdString();
    if (qEnvironmentVariableIsSet("BROVIX_MENUWALK_TRACE"))
        fprintf(stderr, "%s\n", qPrintable(W.Log.join(QLatin1Char('\n'))));
    EXPECT_GT(W.Triggered, 0) << W.Log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(W.Dead.isEmpty()) << W.Dead.join(QLatin1Char('\n')).toStdString() << "\n--- walked:\n"
                                  << W.Log.join(QLatin1Char('\n')).toStdString();
}

} // namespace bvxtest
