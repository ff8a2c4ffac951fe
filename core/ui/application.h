#pragma once
// The programs' application object. An exception that escapes an event handler reaches the
// session's exception handler (logged and shown to the user) instead of ending the program.

#include <QApplication>

#include <functional>
#include <utility>

class QObject;

class TbvxApplication : public QApplication
{
public:
    TbvxApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Qt's own texts (standard buttons, context menus of edits, dialogs) in Russian, the language of
// the programs' screens; the constructor of TbvxApplication installs them. False when Qt's Russian
// translation is not installed (the texts stay English).
bool InstallQtRussianTexts(QCoreApplication *App);

// Runs Deliver; an exception it raises goes to the session's exception handler (a plain error
// box when there is no session) and the event counts as not handled.
bool DeliverCatchingExceptions(const std::function<bool()> &Deliver);

// Guarded dispatch: every entry from Qt into our code that is not an event delivered through
// TbvxApplication::notify (slots of direct connections, timers, idle work) runs under this, so
// that what escapes reaches the same handler and never unwinds through Qt.
void GuardedCall(const std::function<void()> &Proc);

// A callable that runs F under GuardedCall with the arguments it gets; for connect() and timers:
//   connect(button, &QPushButton::clicked, this, Guarded([this] { actOkExecute(); }));
template <class F>
auto Guarded(F Func)
{
    return [Func = std::move(Func)](auto &&...Args) {
        GuardedCall([&] { Func(std::forward<decltype(Args)>(Args)...); });
    };
}

// QTimer::singleShot under the guard; nothing runs when Context is gone by then.
void GuardedSingleShot(int Msec, QObject *Context, std::function<void()> Proc);
