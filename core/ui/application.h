#pragma once
// The programs' application object. An exception that escapes an event handler reaches the
// session's exception handler (logged and shown to the user) instead of ending the program.

#include <QApplication>

#include <functional>

class TbvxApplication : public QApplication
{
public:
    TbvxApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs Deliver; an exception it raises goes to the session's exception handler (a plain error
// box when there is no session) and the event counts as not handled.
bool DeliverCatchingExceptions(const std::function<bool()> &Deliver);
