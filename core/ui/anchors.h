#pragma once
// The edges a pop-up is anchored to: where it grows from and which of its edges resize it.

#include <QFlags>

enum TAnchorKind : quint8 { akLeft = 0x1, akTop = 0x2, akRight = 0x4, akBottom = 0x8 };
Q_DECLARE_FLAGS(TAnchors, TAnchorKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAnchors)
