#pragma once
// The boxes of the user-interface layer a test of the control-list and RADIUS windows provokes:
// while the guard lives each box is recorded and answered with the guard's answer.
#include "ui/message_dialog.h"

#include <QList>

struct BoxAnswers
{
    QList<TMessageBoxRequest> seen;
    int answer;
    TMessageBoxHandler old;
    explicit BoxAnswers(int AAnswer) : answer(AAnswer)
    {
        old = SetMessageBoxHandler([this](TMessageBoxRequest &r) {
            seen << r;
            return answer;
        });
    }
    ~BoxAnswers() { SetMessageBoxHandler(old); }
    BoxAnswers(const BoxAnswers &) = delete;
    BoxAnswers &operator=(const BoxAnswers &) = delete;
};
