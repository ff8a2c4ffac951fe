#pragma once
// The package chooser for screens that keep mode types of their own: the mode as its number
// (the order of TSelectTarPackMode), the id it carries, and the locked filters (an invalid
// value leaves a filter free). True with the chosen package in AId.

#include <QVariant>

class QWidget;

bool ChooseTarPackByMode(QWidget *AOwner, qint64 &AId, int AMode, qint64 AModeId, const QVariant &AStrictZoneGroupId,
                         const QVariant &AStrictTarPackGroupId);
