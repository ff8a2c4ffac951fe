#pragma once
// What the concrete grid wrapper keeps in each node of its tree (inside the wrapper only).
#include "ui/vst_wrapper.h"

struct TswVSTWrapper::TGroupInfo
{
    int Level = 0;
    QVariant Value;
    TbuRecord Rec = nullptr;
    QString Name;
    TAggrRec Aggr;
    qint64 Total = 0, Visible = 0;
};

struct TswVSTWrapper::TNodeData
{
    qint32 Type;
    TbuRecord Rec;
    TGroupInfo *Group;
};
