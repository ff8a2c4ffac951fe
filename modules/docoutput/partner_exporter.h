#pragma once
// The partner operators' exports of the chosen documents (Sovintel, detailed or summed, Arctel,
// Ekvant, TTK, Komstar and Bylain): the options, the checks of the documents, the folder, the files written all or none
// and the closing report of the files and of the incomplete rows. Nothing is written to the
// database and the session's work is neither committed nor rolled back.

#include "docoutput/data/partner_export.h"
#include "docoutput/partner_export_dialog.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;
class TbuDBConnection;

class TPartnerExporter
{
public:
    explicit TPartnerExporter(QWidget *AParent);

    // True when the files were written and the report shown; false when the user cancelled a
    // dialog. A failed check throws its message before anything is written. ASummary: the asked
    // values of the summarising Sovintel export, or null for the detailed files.
    bool Run(TbuDBConnection *ADB, TPartnerKind AKind, const QList<qint64> &AIds, const QString &AOperCode,
             const QString &AOperFormat, const TSovSummaryParams *ASummary = nullptr);

    // The options of the Sovintel and Bylain exports; false on cancel. Defaults to TfrmExportSovintelOptions.
    std::function<bool(const QString &AOperFormat, const QDate &AWorkDate, TPartnerExportOptions &AOptions)> AskOptions;
    // The folder for the files, starting at AStart; empty on cancel.
    std::function<QString(const QString &ACaption, const QString &AStart)> ChooseFolder;
    std::function<void(const QString &ACaption, const QString &AHtml)> ShowReport;

    // The folder chosen last in this run of the program, shared by the partner exports.
    static QString LastFolder;
};
