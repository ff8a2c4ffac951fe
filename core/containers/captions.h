#pragma once
// Captions and hints as windows, grids and editors show them, and the table and column
// references that hand-written SQL conditions use.

#include "containers/data_container.h"

// 0 "view:form", 1 "view:grid", 2 "view:reference-form", 3 none.
enum TbuViewKind { vkForm = 0, vkGrid = 1, vkReferenceForm = 2, vkNone = 3 };

QString StripAccelerators(const QString &S);
QString CaptionPlural(const QString &S);
QString CaptionSingular(const QString &S);
QString ResolveContainerCaption(TbuDataContainer *AContainer, int AKind, const QString &AId = QString());
QString ResolveFieldCaption(TbuField *AField, int AKind, bool AStripAccel, const QString &AId = QString());
QString ResolveFieldHint(TbuField *AField, int AKind, bool AUseCaption, const QString &AId = QString());
QString SQLTableRef(TbuDataContainer *AContainer, int AKind);
QString SQLFieldRef(TbuField *AField, int AKind);
