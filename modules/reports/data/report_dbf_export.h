#pragma once
// The DBF export of prepared pages: a dBase III table (CP1251) with one record per text row of
// the pages and one character field per column ("F1", "F2", ...), each as wide as its longest
// text, at most 254 characters.

#include "report/report_render.h"

void ExportDbf(const TrPreparedPages &Pages, const QString &FileName, const TrExportOptions &Options = {},
               const TrExportProgress &Progress = {});
// Offers it among the engine's export filters ("TrDbfExport", old name "TfrxDBFExport").
void RegisterDbfExport();
