#pragma once
// The message boxes a test provokes: while a SinkGuard lives, every box is recorded in
// Boxes::seen and answered with its answer instead of being shown.
#include "base/message_sink.h"

#include <QList>

namespace bvxtest {

struct Boxes
{
    static inline QList<TMessageBoxRequest> seen;
    static inline int answer = IDNO;
    static int sink(TMessageBoxRequest &r)
    {
        seen.append(r);
        return answer;
    }
};

struct SinkGuard
{
    TMessageSink old;
    explicit SinkGuard(int answer) : old(SetMessageSink(&Boxes::sink))
    {
        Boxes::seen.clear();
        Boxes::answer = answer;
    }
    ~SinkGuard() { SetMessageSink(old); }
    SinkGuard(const SinkGuard &) = delete;
    SinkGuard &operator=(const SinkGuard &) = delete;
};

} // namespace bvxtest
