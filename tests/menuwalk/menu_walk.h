#pragma once
// The walk of a program's menus: every item of the menu bar, submenus included, is looked at as
// a user finds it. A shown and enabled item is triggered and must do something a user sees: a
// window, dialog or message box opens, a URL is handed to the desktop, a checked state, a tab
// or page, the window's title or status text, or the set of shown widgets of the main window
// changes. A disabled item must be disabled by a rule of its own (an update handler that decides
// it, over a command it would run), never because nothing stands behind it. An item that does
// nothing, an empty submenu, and an item whose command ends in "class not found", a missing
// database object or a database syntax error are dead: each is listed with its program and path.
//
// Modal dialogs and popups are closed by a timer as soon as they show; new windows are closed
// after their item; questions are answered "No", so that nothing is confirmed.
//
// The walk runs on a 1,280x800 screen (small_screen.h): the main window, every window and every
// dialog an item opens must fit it, by its least size and by where it opens.
#include "message_boxes.h"
#include "small_screen.h"

#include "ui/actions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <functional>

namespace bvxtest {

// What the desktop was asked to open.
class TUrlRecorder : public QObject
{
    Q_OBJECT
public:
    TUrlRecorder()
    {
        for (const char *scheme : {"http", "https", "file", "mailto", "brovix"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    ~TUrlRecorder() override
    {
        for (const char *scheme : {"http", "https", "file", "mailto", "brovix"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    int Count = 0;
public slots:
    void Open(const QUrl &) { ++Count; }
};

class TMenuWalker
{
public:
    TMenuWalker(QWidget *AMain, const QString &AProgram) : FMain(AMain), FProgram(AProgram)
    {
        FCloser.setInterval(20);
        QObject::connect(&FCloser, &QTimer::timeout, [this] { CloseModal(); });
    }

    // Answers a login prompt the item raised (a reconnect); true when it did.
    std::function<bool()> AnswerLogin;
    // Run before each item with its path: puts the window into the state the item needs.
    std::function<void(const QString &Path)> BeforeItem;
    // Paths (program-less, " > " joined) not triggered: items that end the program. They must
    // still have a command.
    QStringList NotTriggered;
    // How many statements the program's session has sent so far: a refresh command ("Обновить
    // ...") shows data read anew, which over unchanged data a test sees only as the reads.
    std::function<int()> Statements;

    QStringList Dead; // "<program>: <path>: <why>"
    QStringList Log;  // every item with what it did
    int Triggered = 0;

    void Walk()
    {
        auto *main = qobject_cast<QMainWindow *>(FMain.data());
        const bool quit = QApplication::quitOnLastWindowClosed();
        QApplication::setQuitOnLastWindowClosed(false);
        SinkGuard sink(IDNO);
        FCloser.start();
        if (const QString fit = WindowFitsScreen(FMain); !fit.isEmpty())
            Dead << FProgram + QStringLiteral(": the main window ") + fit;
        if (main && main->menuBar())
            for (QAction *top : main->menuBar()->actions())
                Item(top, {});
        else if (FMain)
            // A window without a menu bar: its command buttons are its menu.
            for (QAbstractButton *b : FMain->findChildren<QAbstractButton *>())
                if (b->isVisible())
                    Button(b);
        FCloser.stop();
        QApplication::setQuitOnLastWindowClosed(quit);
    }

private:
    struct TState
    {
        QSet<QWidget *> Windows;
        QSet<QWidget *> Shown;
        QList<int> Pages;
        QString Title, Status, Clipboard;
        QList<int> Texts;    // the lengths of the main window's text panes
        QStringList Fields; // the texts of its edit fields
        int Boxes = 0, Modals = 0, Urls = 0, Statements = 0;
        bool Checked = false;
    };

    static QString Caption(const QAction *A) { return A->text().remove(QLatin1Char('&')); }

    void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
    }

    TState State(const QAction *A) const
    {
        TState s;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMenu *>(w))
                s.Windows.insert(w);
        if (FMain) {
            for (QWidget *w : FMain->findChildren<QWidget *>())
                if (!w->isWindow() && w->isVisible())
                    s.Shown.insert(w);
            for (QTabWidget *t : FMain->findChildren<QTabWidget *>())
                s.Pages << t->currentIndex();
            for (QStackedWidget *t : FMain->findChildren<QStackedWidget *>())
                s.Pages << t->currentIndex();
            for (QPlainTextEdit *t : FMain->findChildren<QPlainTextEdit *>())
                s.Texts << t->document()->characterCount();
            for (QTextEdit *t : FMain->findChildren<QTextEdit *>())
                s.Texts << t->document()->characterCount();
            for (QLineEdit *t : FMain->findChildren<QLineEdit *>())
                s.Fields << t->text();
            s.Title = FMain->windowTitle();
            if (auto *m = qobject_cast<QMainWindow *>(FMain.data()); m && m->statusBar())
                s.Status = m->statusBar()->currentMessage();
        }
        s.Clipboard = QApplication::clipboard()->text();
        s.Boxes = Boxes::seen.size();
        s.Modals = FModals;
        s.Urls = FUrls.Count;
        s.Statements = Statements ? Statements() : 0;
        s.Checked = A && A->isChecked();
        return s;
    }

    // What changed between two states, in words; empty when nothing did.
    QStringList Effects(const TState &Before, const TState &After) const
    {
        QStringList e;
        if (After.Modals > Before.Modals)
            e << QStringLiteral("dialog ") + FLastModal;
        if (After.Boxes > Before.Boxes)
            e << QStringLiteral("message \"%1\"").arg(Boxes::seen.value(After.Boxes - 1).Text.left(80));
        for (QWidget *w : After.Windows)
            if (!Before.Windows.contains(w))
                e << QStringLiteral("window %1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
        if (FMain && !FMain->isVisible())
            e << QStringLiteral("closed the main window");
        if (After.Urls > Before.Urls)
            e << QStringLiteral("opened a URL");
        if (After.Checked != Before.Checked)
            e << QStringLiteral("checked state");
        if (After.Pages != Before.Pages)
            e << QStringLiteral("page");
        if (After.Texts != Before.Texts)
            e << QStringLiteral("text");
        if (After.Fields != Before.Fields)
            e << QStringLiteral("fields");
        if (After.Title != Before.Title)
            e << QStringLiteral("title");
        if (After.Status != Before.Status)
            e << QStringLiteral("status text");
        if (After.Clipboard != Before.Clipboard)
            e << QStringLiteral("clipboard");
        if (After.Shown != Before.Shown)
            e << QStringLiteral("shown widgets");
        if (FRefresh && After.Statements > Before.Statements)
            e << QStringLiteral("read the data anew");
        return e;
    }

    // A message that says the command has nothing behind it, or a broken statement.
    static bool Broken(const QString &Text)
    {
        static const QRegularExpression re(
            QStringLiteral("Class \\S+ not found|Field \\S+ not found|is not a (data frame|widget)|not implemented|не реализован"
                           "|does not exist|не существует|syntax error|синтаксическая ошибка"),
            QRegularExpression::CaseInsensitiveOption);
        return re.match(Text).hasMatch();
    }

    static int Receivers(QAction *A)
    {
        // QObject::receivers is protected: reached through a member pointer, never by casting the
        // action to a type it is not.
        struct TPeek : QAction
        {
            using QObject::receivers;
        };
        int (QObject::*receivers)(const char *) const = &TPeek::receivers;
        return (A->*receivers)(SIGNAL(triggered(bool))) + (A->*receivers)(SIGNAL(toggled(bool)));
    }

    // Whether anything stands behind the item.
    static bool HasCommand(QAction *A)
    {
        if (auto *b = qobject_cast<TbvxAction *>(A))
            return bool(b->OnExecute) || Receivers(A) > 1; // one is its own Execute
        return Receivers(A) > 0;
    }

    void Fail(const QString &Path, const QString &Why) { Dead << FProgram + QStringLiteral(": ") + Path + QStringLiteral(": ") + Why; }

    void Item(QAction *A, QStringList Path)
    {
        if (A->isSeparator())
            return;
        if (auto *b = qobject_cast<TbvxAction *>(A))
            b->Update();
        if (!A->isVisible())
            return; // not offered to this user
        Path << Caption(A);
        const QString path = Path.join(QStringLiteral(" > "));
        if (QMenu *m = A->menu()) {
            QMetaObject::invokeMethod(m, "aboutToShow");
            Settle();
            int shown = 0;
            QList<QPointer<QAction>> items;
            for (QAction *sub : m->actions())
                items << sub;
            for (QAction *sub : m->actions()) {
                if (auto *b = qobject_cast<TbvxAction *>(sub))
                    b->Update();
                if (!sub->isSeparator() && sub->isVisible())
                    ++shown;
            }
            if (!shown)
                Fail(path, QStringLiteral("an empty submenu"));
            // An item may rebuild its menu (a refreshed list): the items gone are not walked.
            for (const QPointer<QAction> &sub : items)
                if (sub)
                    Item(sub, Path);
            return;
        }
        if (!A->isEnabled()) {
            auto *b = qobject_cast<TbvxAction *>(A);
            if (!HasCommand(A))
                Fail(path, QStringLiteral("disabled, with no command behind it"));
            else if (b && !b->OnUpdate)
                Fail(path, QStringLiteral("disabled by no rule of its own"));
            else
                Log << path + QStringLiteral(": disabled by its rule");
            return;
        }
        if (!HasCommand(A)) {
            Fail(path, QStringLiteral("no command behind it"));
            return;
        }
        if (NotTriggered.contains(path)) {
            Log << path + QStringLiteral(": not triggered, has a command");
            return;
        }
        FRefresh = Caption(A).startsWith(QStringLiteral("Обновить"));
        Run(path, [A] { A->trigger(); }, A);
        FRefresh = false;
    }

    void Button(QAbstractButton *B)
    {
        const QString path = B->text().isEmpty() ? B->toolTip() : B->text();
        if (!B->isEnabled()) {
            Log << path + QStringLiteral(": disabled");
            return;
        }
        Run(path, [B] { B->click(); }, nullptr, B);
    }

    void Run(const QString &Path, const std::function<void()> &Do, QAction *AAction, QAbstractButton *B = nullptr)
    {
        QPointer<QAction> A = AAction;
        QPointer<QMenu> menu;
        if (A)
            for (QObject *o : A->associatedObjects())
                if (auto *m = qobject_cast<QMenu *>(o))
                    menu = m;
        const int menuItems = menu ? menu->actions().size() : 0;
        if (BeforeItem)
            BeforeItem(Path);
        Settle();
        TState before = State(A);
        // BROVIX_MENUWALK_TRACE=1 names each item before it runs, for a walk that crashes.
        if (qEnvironmentVariableIsSet("BROVIX_MENUWALK_TRACE"))
            fprintf(stderr, "menuwalk: %s\n", qPrintable(Path));
        const bool checked = B && B->isChecked();
        Do();
        ++Triggered;
        Settle();
        TState after = State(A);
        if (AAction && !A)
            after.Checked = before.Checked;
        QStringList e = Effects(before, after);
        if (AAction && (!A || (menuItems && (!menu || menu->actions().size() != menuItems))))
            e << QStringLiteral("rebuilt its menu");
        if (B && B->isChecked() != checked)
            e << QStringLiteral("checked state");
        for (int i = before.Boxes; i < Boxes::seen.size(); ++i)
            if (Broken(Boxes::seen[i].Text))
                Fail(Path, QStringLiteral("broken: ") + Boxes::seen[i].Text.left(200));
        if (!FBrokenModal.isEmpty()) {
            Fail(Path, QStringLiteral("broken: ") + FBrokenModal);
            FBrokenModal.clear();
        }
        for (const QString &fit : std::as_const(FModalFit))
            Fail(Path, fit);
        FModalFit.clear();
        for (QWidget *w : after.Windows)
            if (!before.Windows.contains(w))
                if (const QString fit = WindowFitsScreen(w); !fit.isEmpty())
                    Fail(Path, QStringLiteral("its window \"%1\" ").arg(w->windowTitle()) + fit);
        if (e.isEmpty())
            Fail(Path, QStringLiteral("nothing visible happened"));
        // A window the user cannot tell by its title: a class name or the framer's default.
        static const QRegularExpression className(QStringLiteral("^(T[a-z]+[A-Z]\\w*|Framer|Form\\d*)$"));
        for (QWidget *w : after.Windows)
            if (!before.Windows.contains(w) && className.match(w->windowTitle()).hasMatch())
                Fail(Path, QStringLiteral("its window is titled \"%1\"").arg(w->windowTitle()));
        if (!FModalTitle.isEmpty() && className.match(FModalTitle).hasMatch())
            Fail(Path, QStringLiteral("its dialog is titled \"%1\"").arg(FModalTitle));
        FModalTitle.clear();
        Log << Path + QStringLiteral(": ") + e.join(QStringLiteral(", "));
        // Back to where the walk was: new windows closed, the main window shown.
        for (QWidget *w : after.Windows)
            if (!before.Windows.contains(w) && w != FMain.data())
                w->close();
        if (FMain && !FMain->isVisible())
            FMain->show();
        Settle();
    }

    void CloseModal()
    {
        if (AnswerLogin && AnswerLogin()) {
            ++FModals;
            FLastModal = QStringLiteral("login");
            return;
        }
        if (QWidget *p = QApplication::activePopupWidget()) {
            p->close();
            return;
        }
        QWidget *m = QApplication::activeModalWidget();
        if (!m)
            return;
        if (m != FLastModalWidget) {
            FLastModalWidget = m;
            FTries = 0;
            ++FModals;
            FLastModal = QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(m->metaObject()->className()), m->windowTitle());
            FModalTitle = m->windowTitle();
            if (const QString fit = WindowFitsScreen(m); !fit.isEmpty())
                FModalFit << QStringLiteral("its dialog \"%1\" ").arg(m->windowTitle()) + fit;
            // A dialog that shows an error as its text (an error dialog of its own).
            for (QWidget *w : m->findChildren<QWidget *>())
                if (const QVariant t = w->property("text"); t.isValid() && Broken(t.toString()))
                    FBrokenModal = t.toString().left(200);
        }
        // A dialog that refuses to be cancelled is hidden, which ends its loop too.
        if (++FTries > 10)
            m->hide();
        else if (auto *d = qobject_cast<QDialog *>(m))
            d->reject();
        else
            m->close();
    }

    QPointer<QWidget> FMain;
    QString FProgram;
    QTimer FCloser;
    TUrlRecorder FUrls;
    int FModals = 0;
    QString FLastModal, FBrokenModal, FModalTitle;
    QStringList FModalFit;
    QPointer<QWidget> FLastModalWidget;
    int FTries = 0;
    bool FRefresh = false;
};

} // namespace bvxtest
