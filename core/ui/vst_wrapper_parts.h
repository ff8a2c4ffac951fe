// What the tree wrapper's files share: the navigation keys, the screen's measures, a field's grid
// view and the colours. Internal to the wrapper.
#pragma once

#include "ui/vst_wrapper.h"

#include "base/global_config.h"
#include "base/xml_document.h"
#include "containers/captions.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/application.h"
#include "ui/tree_grid_helpers.h"
#include "ui/wrapper_tools.h"

#include <QCollator>
#include <QRegularExpression>
#include <QSet>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vstwrapper {

inline bool IsNavigationKey(int Key)
{
    switch (Key) {
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home:
    case Qt::Key_Left: case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

inline int ScreenPpi()
{
    const QScreen *S = QGuiApplication::primaryScreen();
    return S ? qRound(S->logicalDotsPerInch()) : 96;
}

inline int WorkAreaWidth()
{
    const QScreen *S = QGuiApplication::primaryScreen();
    return S ? S->availableGeometry().width() : 1024;
}

// The view:grid element of a field that applies to a grid id (the first one for an empty id).
inline TbuXMLNode *GridView(TbuField *F, const QString &Id, bool IgnoreCase)
{
    TbuXMLNode *N = F ? F->DOMNode() : nullptr;
    if (!N)
        return nullptr;
    for (int i = 0; i < N->ChildrenCount(); ++i) {
        TbuXMLNode *C = N->GetChild(i);
        if (!C->IsElement("view:grid"))
            continue;
        if (Id.isEmpty())
            return C;
        const QString CId = QString::fromUtf8(C->AttrByName("id", QByteArray()));
        if (CId.compare(Id, IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
            return C;
    }
    return nullptr;
}

inline QColor ToQ(TColor C) { return ColorToQColor(C); }

inline TColor Blend(TColor Filter, TColor C, quint8 Factor)
{
    const QColor F = ToQ(Filter), B = ToQ(C);
    const double W = Factor / 255.0;
    const auto Mix = [W](int A, int Bv) { return int(std::nearbyint(A * W + Bv * (1 - W))); };
    return QColorToColor(QColor(Mix(F.red(), B.red()), Mix(F.green(), B.green()), Mix(F.blue(), B.blue())));
}

} // namespace vstwrapper
