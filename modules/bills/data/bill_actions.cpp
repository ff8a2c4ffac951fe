/*
 * Decides from the values in TInput alone which commands are enabled and visible, and provides the
 * document predicates and the number search used alongside. HasCode() looks through a document's
 * state codes; the predicates combine it with StornoBillId and the type code, and Apply() joins
 * them with the rights and the selection into a table keyed by action name. Nothing is kept
 * between calls, so an answer is only as fresh as the input it was given.
 */
#include "bills/data/bill_actions.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
// Answers false for a null document, which lets the storno predicates take the focused document
// without a check of their own.
bool HasCode(const TBillSearch::TBill *R, const char *ACode)
{
    if (!R)
        return false;
    for (const QString &c : R->StateCodes)
        if (c.compare(QLatin1String(ACode), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

bool TBillActions::IsStorned(const TBillSearch::TBill *R) { return HasCode(R, "STORNED"); }
// A storned document whose replacement was made.
bool TBillActions::IsStornoReplaced(const TBillSearch::TBill *R) { return HasCode(R, "STORNO_REPLACED"); }
bool TBillActions::IsStornoBill(const TBillSearch::TBill *R) { return R && R->StornoBillId != 0; }
bool TBillActions::IsStornoAffected(const TBillSearch::TBill *R) { return IsStorned(R) || IsStornoBill(R); }
// Meant to be dropped by Narrow(), so it is the negative of "storned and not yet replaced". For no
// document it is true, because IsStorned() is then false.
bool TBillActions::IsNotReplaceable(const TBillSearch::TBill *R) { return !IsStorned(R) || IsStornoReplaced(R); }
bool TBillActions::IsBaseDocType(const TBillSearch::TBill *R)
{
    return R && R->StornoBillId == 0 && R->DocTypeCode != QLatin1String("BILL_CORR");
}

int TBillActions::FindNumber(const QStringList &ANumbers, const QString &AText, int AAfter)
{
    // Both sides are put in upper case, so the comparison ignores case in the mask and in the
    // plain search.
    const QString text = AText.trimmed().toUpper();
    if (text.isEmpty())
        return -1;
    const bool mask = text.contains(u'*') || text.contains(u'?');
    QRegularExpression re;
    if (mask) {
        QString pattern;
        // Characters other than the two wildcards are escaped and match only themselves: "A.1?"
        // becomes "A\.1." and finds "A.15" but not "AB15".
        for (const QChar c : text)
            pattern += c == u'*' ? QStringLiteral(".*") : c == u'?' ? QStringLiteral(".")
                                                                     : QRegularExpression::escape(QString(c));
        // Anchoring makes the mask cover the whole number: "12*" finds "125" but not "A125".
        re.setPattern(QRegularExpression::anchoredPattern(pattern));
    }
    // The search does not wrap round: after row 4 it looks from row 5 to the end. The max() keeps
    // an AAfter below -1 from giving a negative index.
    for (int i = std::max(AAfter + 1, 0); i < ANumbers.size(); ++i) {
        const QString n = ANumbers[i].toUpper();
        // Without this the mask "*" would stop at documents that have no number.
        if (n.isEmpty())
            continue;
        if (mask ? re.match(n).hasMatch() : n.contains(text))
            return i;
    }
    return -1;
}

QList<TBillSearch::TBill> TBillActions::Narrow(const QList<TBillSearch::TBill> &ABills,
                                               bool (*ADrop)(const TBillSearch::TBill *))
{
    QList<TBillSearch::TBill> out;
    for (const TBillSearch::TBill &b : ABills)
        if (!ADrop(&b))
            out << b;
    return out;
}

QHash<QString, TBillActions::TState> TBillActions::Apply(const TInput &AInput)
{
    QHash<QString, TState> s;
    const TBillSearch::TBill *rec = AInput.Rec;
    const bool Rec = rec != nullptr;
    // A focused document counts as a selection, so commands tested with Sel may run while rec is
    // null, but only when rows are selected.
    const bool Sel = Rec || AInput.HasSelectedRows;
    const TRights &R = AInput.Rights;
    const auto on = [&](const char *AName, bool AEnabled) { s[QLatin1String(AName)] = TState{AEnabled, true}; };
    // The storno tests look at every document a command takes, not only the focused one: a mark
    // set on the whole selection must not reach a storned document that happens not to be focused.
    const auto anyOf = [&](bool (*AP)(const TBillSearch::TBill *)) {
        // The focused document is tested as well, even if Selected does not contain it.
        if (AP(rec))
            return true;
        for (const TBillSearch::TBill *b : AInput.Selected)
            if (AP(b))
                return true;
        return false;
    };
    const bool affected = anyOf(IsStornoAffected);
    const bool storned = anyOf(IsStorned);

    for (const char *a : {"acExport", "acExportXML", "acExport1C", "acExport1CDOS", "acExportSov", "acExportArc",
                          "acExportSovSummary"})
        on(a, AInput.HasRows && R.Export);
    on("acDeliveryReport", Rec && R.Export);
    on("acDeliveryReport2", Rec && R.Export);
    // The -1 tests come from the meaning "no such type": a schema lacking either type never offers
    // a correction.
    on("acCorrBill", Rec && AInput.InvoiceTypeId != -1 && rec->DocTypeId == AInput.InvoiceTypeId && AInput.CorrTypeId != -1 &&
                         !IsStornoAffected(rec));
    s[QStringLiteral("seNumCopies")] = TState{false, false};
    on("acPrintBill", Sel);
    on("acPreviewBill", Sel);
    on("acContractInfo2", R.ContractView);
    on("acContractInfo", Rec && R.ContractView);
    on("acRefresh", true);
    on("acSetup", true);
    on("acResetFilter", true);
    on("acSelectAll", AInput.HasRows);
    on("acNewBill", R.New);
    on("acDuplicate", Rec && R.New && !affected);
    on("acEditBill", Rec && R.Edit && !IsStornoAffected(rec));
    on("acViewBill", Rec && R.View);
    // Only a storned document blocks these two; one that is itself a storno may still be
    // registered.
    on("acRegisterBills", Rec && R.Edit && !storned);
    on("acUnregisterBills", Rec && R.Edit && !storned && R.Unreg);
    for (const char *a : {"acSendToClient", "acClearSendToClient", "TBXSubmenuItem2", "TBXSubmenuItem3",
                          "tbsiMarkReturned", "acClientReceived", "acClearClientReceived", "acSendBills",
                          "acClearExported"})
        on(a, Rec && R.Edit && !affected);
    on("acDelBill", Sel && R.Delete && !IsStornoBill(rec));
    on("acNumerateBills", Sel && R.Numerate && !affected);
    on("acDoBillCorrection", Sel && R.DoBillCorrect && !affected);
    on("acNumerateRefBills", Sel && R.Numerate && !affected);
    on("acClearBillNumbers", Sel && R.Numerate && !affected);
    // Needs a focused document even though Sel may hold without one, since IsStorned() is false
    // for null.
    on("acReplaceStornedBills", Sel && R.ReplaceStorned && IsStorned(rec) && !IsStornoReplaced(rec) &&
                                    IsBaseDocType(rec) && AInput.StornoFeature);
    on("acTotal", true);
    on("acRebill", Sel && R.Rebill && !affected);
    // Rec stands first so that rec is not dereferenced when nothing is focused.
    on("acViewLog", Rec && !rec->IsManual);
    on("acByServices", Rec && !rec->IsManual && IsBaseDocType(rec));
    on("acMakeDuplicate", Sel && !affected);
    on("acNumerators", R.Numerators);
    on("acReportParams", R.ReportParams);
    s[QStringLiteral("acMakeBillFiles")] = TState{AInput.HasBillFileTypes && !AInput.Selected.isEmpty(), AInput.HasBillFileTypes};
    s[QStringLiteral("acSendBillsJT")] = TState{AInput.HasSendBillsOpts && !AInput.Selected.isEmpty(), AInput.HasSendBillsOpts};
    // These two entries exclude each other: HasSendBillsOpts decides which one is shown.
    s[QStringLiteral("tbiSendBills")] = TState{true, !AInput.HasSendBillsOpts};
    s[QStringLiteral("tbsiSendBillsJT")] = TState{true, AInput.HasSendBillsOpts};
    // Starts false for an empty list; a single document that cannot be returned then disables both
    // commands for the whole selection.
    bool returnable = !AInput.Selected.isEmpty();
    for (const TBillSearch::TBill *b : AInput.Selected)
        if (!b->CanBeReturned) {
            returnable = false;
            break;
        }
    on("acMarkReturned", returnable);
    on("acUnmarkReturned", returnable);
    s[QStringLiteral("acImportBills")] = TState{R.ImportBills, R.ImportBills};
    return s;
}
