#pragma once
// The partner operators' files read from the database: the operator's settings, the chosen
// documents' checks and the rows of the clients, bills and numbers files of the Sovintel and
// Arctel, Ekvant, TTK and Bylain layouts, detailed or summed, and Komstar's volumes, assignments
// and sales book. Everything is read with the documents and the operator
// bound; nothing is written or committed.

#include "docoutput/data/partner_files.h"

#include <QDate>
#include <QList>
#include <QString>

class TbuDBConnection;

enum class TPartnerKind { Sovintel, Arctel, Ekvant, TTK, Bylain, Komstar };

struct TPartnerOperator
{
    bool Found = false;
    QString Code, Name, BillPrefix, Format;
    qint64 ExportDocTypeId = 0; // 0 when not set
};

// The default code of a member: "SOVINTEL", "ARCTEL", "EKVANT", "TTK", "BYLAIN".
QString PartnerDefaultCode(TPartnerKind AKind);

// The session's work date.
QDate PartnerWorkDate(TbuDBConnection *ADB);

TPartnerOperator LoadPartnerOperator(TbuDBConnection *ADB, const QString &AOperCode);

// The document type that may go to the operator; throws the message of the member when none is set.
qint64 PartnerExportDocTypeId(TbuDBConnection *ADB, TPartnerKind AKind, const TPartnerOperator &AOper);

// The fields the checks read, in the chosen order.
QList<TPartnerDocument> LoadPartnerDocuments(TbuDBConnection *ADB, const QList<qint64> &AIds);

// The files of a member for the chosen documents: clients, bills and numbers, with their layouts.
// ASummary: empty for the detailed files, "summary" or "summary_by_export_code" for the summed
// bills file; the clients file of a summary is then one line of empty values (the asked values
// replace them).
QList<TPartnerFile> LoadPartnerFiles(TbuDBConnection *ADB, TPartnerKind AKind, const QList<qint64> &AIds,
                                     const QString &AOperCode, const QString &ASummary);

// The select of each file ("CUS", "BIL", "ANI", Bylain's "OAN"): :1 the documents' ids as an
// array, :2 (bills and Bylain's numbers) the operator's code. For tools that run the same rows
// elsewhere.
QString PartnerFileQuery(TPartnerKind AKind, const QString &AFileKind, const QString &ASummary);

// The columns of a file of a member; AKind "CUS", "BIL", "ANI", "OAN".
QList<TPartnerColumn> PartnerColumns(TPartnerKind AKind, const QString &AFileKind);
// The files a member writes, in order ("CUS", "BIL" and, but for Ekvant, its numbers file).
QStringList PartnerFileKinds(TPartnerKind AKind);
// Members that ask the options (separator, additional text, dates) before they run.
inline bool PartnerAsksOptions(TPartnerKind AKind) { return AKind == TPartnerKind::Sovintel || AKind == TPartnerKind::Bylain; }

// Komstar: whether the files go per kind of calls ("komstar_div_by_call_type" 1) and the view
// that replaces the volumes file ("komstar_volumes_by_call_types_view", empty for the standard one).
struct TKomstarSettings
{
    bool Split = false;
    QString VolumesView;
};
TKomstarSettings LoadKomstarSettings(TbuDBConnection *ADB);

// Komstar's files of the chosen documents for the period text APeriod ("2020_08"): the volumes by
// direction, the detailed assignment of claims and the sales book, named after their titles;
// with the split twice, the documents of the calls within the zone ("ВЗ") first, then the long
// distance ones ("МГМН"). A volumes view is read only when it is a view of this schema; it sees
// the documents through bvx_c1.chosen_bills() and the pass through bvx_c1.chosen_pass() (the
// params_tmp row of code 'd'), which are taken back before this returns.
QList<TPartnerFile> LoadKomstarFiles(TbuDBConnection *ADB, const QList<qint64> &AIds, const TKomstarSettings &ASettings,
                                     const QString &APeriod);
// The select of a Komstar file ("VOL", "DET", "SAL"): :1 the documents' ids as an array and,
// with ASplit, :2 the pass (the documents' doc_no, none counting as 0).
QString KomstarFileQuery(const QString &AFileKind, bool ASplit);
