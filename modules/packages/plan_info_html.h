#pragma once
// The plan block of a package detail or a service: the class and accounting type, the link that
// opens the plan picker (target "1") and the plan group with its plans, as HTML. Every shown value
// is escaped. Containers the info does not carry are taken from the session's database.

#include "tariffs/data/plan_routines.h"

#include <QString>

QString PlanInfoToHtml(const TPlanInfo &PI, bool AReadOnly, bool AWholePage);

// Only the group part of the block (the group row and its plans); "( Группа планов не найдена )"
// when the group is gone, empty without a group. APlanColumns (a ';'-list) replaces the kind's
// usual plan columns.
QString PlanGroupInfoToHtml(const TPlanInfo &PI, bool AWholePage, const QString &APlanColumns = QString());

// The caption of a plan or group column (the metadata's, else a fixed one for the plan columns).
QString PlanColumnCaption(TbuField *F);
