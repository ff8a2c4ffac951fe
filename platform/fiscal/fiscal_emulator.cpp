/*
 * Simulates a slip-printing fiscal register in memory as a small state machine fed through a
 * property table. The caller sets input properties and runs Call, which looks for a planned fault
 * and otherwise hands the command to Execute; that checks the password and the mode, changes the
 * state and journals the step. A document goes from mode 2 (open shift) to 8 (open document), 15
 * (formed) and 14 (printing), then back to 2 through status reads. The mode and sheet properties
 * are refreshed by those status reads, not by the commands that change the state.
 */
#include "fiscal/fiscal_emulator.h"

#include "fiscal/fiscal_money.h"
#include "fiscal/fiscal_wrapper.h"

#include <QDateTime>
#include <QFile>

namespace {
// Call throws for a name that is not listed here, so a new branch in Execute also needs its entry
// in this table.
const char *const kMethods[] = {
    "GetShortECRStatus",     "GetDeviceMetrics",           "ShowProperties",           "ReadTable",
    "ClearSlipDocumentBuffer", "ConfigureSlipDocument",    "OpenFiscalSlipDocument",   "RegistrationOnSlipDocument",
    "CloseCheckOnSlipDocument", "PrintSlipDocument",       "CancelCheck",              "Beep",
    "PrintString",           "FeedDocument",               "CutCheck",                 "Fiscalization",
    "InitFM",                "WriteTable",                 "ResetSettings",            "SetSerialNumber",
    "WriteLicense",          "ReadLicense",                "GetECRStatus",             "ContinuePrint",
    "OpenSession",           "PrintReportWithoutCleaning", "PrintReportWithCleaning",
};

// A mode without its own text falls back to its number, so 5 reads "Режим 5".
QString ModeDescription(int AMode)
{
    switch (AMode) {
    case 2: return QStringLiteral("Открытая смена, 24 часа не кончились");
    case 3: return QStringLiteral("Открытая смена, 24 часа кончились");
    case 4: return QStringLiteral("Закрытая смена");
    case 8: return QStringLiteral("Открытый документ");
    case 14: return QStringLiteral("Печать подкладного документа");
    case 15: return QStringLiteral("Подкладной документ сформирован");
    default: return QStringLiteral("Режим %1").arg(AMode);
    }
}
} // namespace

// The starting value also fixes a property's type, which matters later: Set treats Summ and Price
// as money only while they hold text, and the script object chooses its conversions by the type it
// reads back.
TFiscalEmulator::TFiscalEmulator(const QString &AJournalFile) : m_journalFile(AJournalFile)
{
    for (const char *M : kMethods)
        m_methods << QString::fromLatin1(M);
    // Read-only: what the register reports.
    for (const char *P : {"ECRMode", "ECRAdvancedMode", "ResultCode", "MINValueOfField", "MAXValueOfField"})
        AddProp(QString::fromLatin1(P), 0, false);
    for (const char *P : {"ECRModeDescription", "ECRAdvancedModeDescription", "ResultCodeDescription", "UDescription",
                          "SerialNumberReadOnly"})
        AddProp(QString::fromLatin1(P), QString(), false);
    AddProp(QStringLiteral("SlipDocumentIsPresent"), false, false);
    AddProp(QStringLiteral("SlipDocumentIsMoving"), false, false);
    AddProp(QStringLiteral("Change"), QStringLiteral("0.0000"), false);
    // Written by the program.
    for (const char *P : {"Password", "TableNumber", "RowNumber", "FieldNumber", "OperationBlockFirstString",
                          "CheckType", "CopyType", "NumberOfCopies", "CopyOffset1", "CopyOffset2", "CopyOffset3",
                          "CopyOffset4", "CopyOffset5", "Department", "Tax1", "Tax2", "Tax3", "Tax4", "InfoType",
                          "ValueOfFieldInteger", "ComNumber", "BaudRate", "Timeout", "SysAdminPassword"})
        AddProp(QString::fromLatin1(P), 0);
    for (const char *P : {"Price", "Summ1", "Summ2", "Summ3", "Summ4"})
        AddProp(QString::fromLatin1(P), QStringLiteral("0.0000"));
    AddProp(QStringLiteral("Quantity"), 0.0);
    AddProp(QStringLiteral("DiscountOnCheck"), 0.0);
    AddProp(QStringLiteral("StringForPrinting"), QString());
    AddProp(QStringLiteral("SlipStringIntervals"), QString());
    AddProp(QStringLiteral("SerialNumber"), QStringLiteral("EMU00000001"));
    AddProp(QStringLiteral("IsClearUnfiscalInfo"), false);
    AddProp(QStringLiteral("Date"), QDateTime());
    // AddProp does not look for duplicates: a second entry would appear twice in Properties() and
    // take over the index, so names added above are skipped.
    for (const QString &P : FiscalLayoutPropertyNames())
        if (!Find(P))
            AddProp(P, 0);
    // Put rather than Set, because UDescription and MAXValueOfField are read-only to callers.
    Put(QStringLiteral("UDescription"), QStringLiteral("Эмулятор ФР Штрих-М"));
    Put(QStringLiteral("MAXValueOfField"), 255);
    Put(QStringLiteral("HeaderStringNumber"), 3);
    // Makes the mode and sheet properties match the members before the first status read.
    FillStatus();
}

// The index holds positions, not pointers, because appending may move the list's elements. The
// name must not be in the table yet.
void TFiscalEmulator::AddProp(const QString &AName, const QVariant &AValue, bool AWritable)
{
    m_index.insert(AName.toLower(), int(m_props.size()));
    m_props.append({AName, AValue, AWritable});
}

// Returns null for an unknown name. The pointer goes straight into m_props, so it must not be kept
// across an AddProp.
TFiscalEmulator::TProp *TFiscalEmulator::Find(const QString &AName)
{
    auto It = m_index.constFind(AName.toLower());
    return It == m_index.constEnd() ? nullptr : &m_props[*It];
}

const TFiscalEmulator::TProp *TFiscalEmulator::Find(const QString &AName) const
{
    auto It = m_index.constFind(AName.toLower());
    return It == m_index.constEnd() ? nullptr : &m_props[*It];
}

// Bypasses the read-only flag for the emulator's own results and silently ignores a name the table
// does not have.
void TFiscalEmulator::Put(const QString &AName, const QVariant &AValue)
{
    if (TProp *P = Find(AName))
        P->Value = AValue;
}

QList<IFiscalDriver::TPropertyInfo> TFiscalEmulator::Properties() const
{
    QList<TPropertyInfo> R;
    for (const auto &P : m_props)
        R.append({P.Name, P.Writable});
    return R;
}

QStringList TFiscalEmulator::Methods() const { return m_methods; }

QVariant TFiscalEmulator::Get(const QString &AName) const
{
    const TProp *P = Find(AName);
    if (!P)
        throw EFiscalError(QStringLiteral("Нет свойства %1").arg(AName));
    return P->Value;
}

void TFiscalEmulator::Set(const QString &AName, const QVariant &AValue)
{
    TProp *P = Find(AName);
    if (!P)
        throw EFiscalError(QStringLiteral("Нет свойства %1").arg(AName));
    if (!P->Writable)
        throw EFiscalError(QStringLiteral("Свойство %1 только для чтения").arg(P->Name));
    // Money is parsed and written back as text, so later reads get one uniform format whatever
    // form the caller used. Other values are stored as given, type included.
    if (P->Value.typeId() == QMetaType::QString && (AName.startsWith(QLatin1String("Summ"), Qt::CaseInsensitive) ||
                                                    AName.compare(QLatin1String("Price"), Qt::CaseInsensitive) == 0))
        P->Value = TFiscalMoney::Parse(AValue.toString()).ToString();
    else
        P->Value = AValue;
}

// The caller sees the change in SlipDocumentIsPresent and SlipDocumentIsMoving only after the next
// status command, whereas OpenFiscalSlipDocument checks m_present directly.
void TFiscalEmulator::InsertSheet(bool APresent, bool AMoving)
{
    m_present = APresent;
    m_moving = AMoving;
}

// A forced mode hides m_mode without replacing it; -1 brings back whatever m_mode holds by then.
int TFiscalEmulator::Mode() const { return m_forcedMode >= 0 ? m_forcedMode : m_mode; }

void TFiscalEmulator::FillStatus()
{
    Put(QStringLiteral("ECRMode"), Mode());
    Put(QStringLiteral("ECRModeDescription"), ModeDescription(Mode()));
    Put(QStringLiteral("ECRAdvancedMode"), 0);
    Put(QStringLiteral("ECRAdvancedModeDescription"), QStringLiteral("Бумага есть"));
    Put(QStringLiteral("SlipDocumentIsPresent"), m_present);
    Put(QStringLiteral("SlipDocumentIsMoving"), m_moving);
}

// Records the outcome in the properties and hands the code back, so a command can finish with a
// single return.
int TFiscalEmulator::Result(int ACode, const QString &ADescription)
{
    Put(QStringLiteral("ResultCode"), ACode);
    Put(QStringLiteral("ResultCodeDescription"), ADescription);
    return ACode;
}

// The file is opened and closed for each line, so a reader finds every finished step there while
// the emulator is still running. The time stamp goes only into the file; if the file cannot be
// opened, the line remains in memory.
void TFiscalEmulator::Write(const QString &ALine)
{
    m_journal << ALine;
    if (m_journalFile.isEmpty())
        return;
    QFile F(m_journalFile);
    if (F.open(QIODevice::Append | QIODevice::Text)) {
        F.write((QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + u'\t' + ALine + u'\n')
                    .toUtf8());
        F.close();
    }
}

int TFiscalEmulator::Call(const QString &AMethod)
{
    const QString Key = AMethod.toLower();
    bool Known = false;
    for (const auto &M : m_methods)
        Known = Known || M.toLower() == Key;
    if (!Known)
        throw EFiscalError(QStringLiteral("Нет метода %1").arg(AMethod));
    // Refused and failed calls are counted too, while unknown names never get here. ClearFaults
    // leaves the counts alone, so Occurrence refers to calls since the emulator was made, not
    // since the fault was added.
    const int N = ++m_calls[Key];
    const TFault *Fault = nullptr;
    // With Occurrence 2 and Times 2, calls 2 and 3 fail and call 4 works again. If several faults
    // cover the same call, the last one added wins.
    for (const auto &F : m_faults)
        if (F.Method.toLower() == Key && N >= F.Occurrence && N < F.Occurrence + F.Times)
            Fault = &F;
    int R = 0;
    // Execute is not reached, so mode and journal stay as they were. AfterCall is still told -1
    // before the exception leaves.
    if (Fault && Fault->Kind == fkThrow) {
        Result(-1, QStringLiteral("Нет связи"));
        if (AfterCall)
            AfterCall(AMethod, -1);
        throw EFiscalError(QStringLiteral("Драйвер ФР: нет связи с устройством"));
    }
    if (Fault && Fault->Kind == fkRefuse)
        R = Result(115, QStringLiteral("Команда не поддерживается в данном режиме"));
    else {
        R = Execute(Key);
        // The command has already taken effect here and only its code is replaced. A lost answer
        // to CloseCheckOnSlipDocument, for example, leaves a FISCAL line and mode 15 although the
        // caller gets -1, so a status read is needed to learn the true state.
        if (Fault && Fault->Kind == fkLoseAnswer)
            R = Result(-1, QStringLiteral("Нет связи"));
    }
    if (AfterCall)
        AfterCall(AMethod, R);
    return R;
}

// Expects the name in lower case, as Call passes it, because the comparisons below are exact.
int TFiscalEmulator::Execute(const QString &M)
{
    // Applies to every command, status reads included. Password starts at 0 and the expected value
    // at 1, so by default everything returns 79 until the caller sets it.
    if (Get(QStringLiteral("Password")).toInt() != m_operatorPassword)
        return Result(79, QStringLiteral("Неверный пароль"));
    // Taken once and including a forced mode, so the checks below see the mode in which the
    // command arrived.
    const int Mode = this->Mode();
    auto Wrong = [this] { return Result(115, QStringLiteral("Команда не поддерживается в данном режиме")); };
    auto Ok = [this] { return Result(0, QStringLiteral("Ошибок нет")); };
    if (M == QLatin1String("getshortecrstatus") || M == QLatin1String("getecrstatus")) {
        // The countdown is tested after the decrement, so with one poll the first read goes from 1
        // to 0 and still reports 14, and the second reaches -1 and ends printing. A forced mode
        // freezes the countdown.
        if (m_mode == 14 && m_forcedMode < 0 && --m_pollsLeft < 0) {
            m_mode = 2;
            m_present = m_moving = false;
        }
        // Stands after the end of printing on purpose of order: the read that returns to mode 2
        // removes the old sheet and, with auto insert, already reports the next one.
        if (m_autoInsert && m_mode == 2 && !m_present)
            m_present = m_moving = true;
        FillStatus();
        return Ok();
    }
    if (M == QLatin1String("getdevicemetrics") || M == QLatin1String("showproperties") || M == QLatin1String("beep"))
        return Ok();
    if (M == QLatin1String("readtable")) {
        Put(QStringLiteral("MINValueOfField"), 0);
        Put(QStringLiteral("MAXValueOfField"), 255);
        return Ok();
    }
    if (M == QLatin1String("clearslipdocumentbuffer") || M == QLatin1String("configureslipdocument"))
        return Mode == 2 ? Ok() : Wrong();
    if (M == QLatin1String("openfiscalslipdocument")) {
        // Auto insert acts only during a status read, so on a new emulator a status command or
        // InsertSheet has to come before the first document.
        if (Mode != 2 || !m_present)
            return Wrong();
        m_mode = 8;
        m_docTotal = 0;
        // The number is only provisional until the document closes, hence the + 1; a cancelled
        // document leaves its number to the next one.
        Write(QStringLiteral("OPEN\t%1").arg(m_docNo + 1));
        return Ok();
    }
    if (M == QLatin1String("registrationonslipdocument")) {
        if (Mode != 8)
            return Wrong();
        const TFiscalMoney Price = TFiscalMoney::Parse(Get(QStringLiteral("Price")).toString());
        const double Qty = Get(QStringLiteral("Quantity")).toDouble();
        // Each line is rounded to whole ten-thousandths before it is added: a price of 10.0000 is
        // 100000 units, and a quantity of 1.5 adds 150000.
        m_docTotal += qRound64(double(Price.Units()) * Qty);
        Write(QStringLiteral("REG\t%1\t%2\t%3\t%4\t%5")
                  .arg(m_docNo + 1)
                  .arg(Price.ToString())
                  .arg(Qty)
                  .arg(Get(QStringLiteral("Department")).toInt())
                  .arg(Get(QStringLiteral("StringForPrinting")).toString()));
        return Ok();
    }
    if (M == QLatin1String("closecheckonslipdocument")) {
        if (Mode != 8)
            return Wrong();
        qint64 Paid = 0;
        QStringList Sums;
        for (int K = 1; K <= 4; ++K) {
            const TFiscalMoney S = TFiscalMoney::Parse(Get(QStringLiteral("Summ%1").arg(K)).toString());
            Paid += S.Units();
            Sums << S.ToString();
        }
        // Too small a payment leaves mode 8 and the counters untouched, so the caller can raise
        // the sums and close again, or cancel.
        if (Paid < m_docTotal)
            return Result(69, QStringLiteral("Сумма всех типов оплаты меньше итога чека"));
        // With a total of 150000 units and 200000 paid, 50000 units are returned as change, that
        // is 5 in money.
        Put(QStringLiteral("Change"), TFiscalMoney::FromUnits(Paid - m_docTotal).ToString());
        m_mode = 15;
        ++m_docNo;
        ++m_fiscalCount;
        // The shift's takings grow only here, so open and cancelled documents never reach a
        // report.
        m_shiftTotal += m_docTotal;
        Write(QStringLiteral("FISCAL\t%1\t%2\t%3").arg(m_docNo).arg(TFiscalMoney::FromUnits(m_docTotal).ToString(),
                                                                    Sums.join(u'\t')));
        return Ok();
    }
    if (M == QLatin1String("printslipdocument")) {
        if (Mode != 15)
            return Wrong();
        // Printing ends through later status reads, so until enough of them have come the register
        // stays in mode 14 and refuses a new document.
        m_mode = 14;
        m_pollsLeft = m_printingPolls;
        ++m_printedCount;
        Write(QStringLiteral("PRINT\t%1").arg(m_docNo));
        return Ok();
    }
    if (M == QLatin1String("cancelcheck")) {
        // Once closed, a document is in mode 15 and can no longer be cancelled; printing it is the
        // way back to mode 2.
        if (Mode != 8)
            return Wrong();
        m_mode = 2;
        Write(QStringLiteral("CANCEL\t%1").arg(m_docNo + 1));
        return Ok();
    }
    // The shift: opened from a closed one; the X-report prints its takings and leaves it open,
    // the Z-report prints them, clears them and closes it.
    if (M == QLatin1String("opensession")) {
        // The emulator starts in mode 2 with its first shift already open, so this normally
        // succeeds only after a Z-report.
        if (Mode != 4)
            return Wrong();
        m_mode = 2;
        Write(QStringLiteral("SHIFT_OPEN\t%1").arg(m_shiftNo + 1));
        return Ok();
    }
    if (M == QLatin1String("printreportwithoutcleaning") || M == QLatin1String("printreportwithcleaning")) {
        if (Mode != 2 && Mode != 3)
            return Wrong();
        const bool Z = M == QLatin1String("printreportwithcleaning");
        Write(QStringLiteral("%1\t%2\t%3")
                  .arg(Z ? QStringLiteral("ZREPORT") : QStringLiteral("XREPORT"))
                  .arg(m_shiftNo + 1)
                  .arg(TFiscalMoney::FromUnits(m_shiftTotal).ToString()));
        // Clearing m_forcedMode lets a test that forces mode 3 (24 hours over) see the Z-report
        // really close the shift; otherwise Mode() would keep answering 3. The journal line above
        // is written first, while the number and takings are still those of the closing shift.
        if (Z) {
            ++m_shiftNo;
            m_shiftTotal = 0;
            m_mode = 4;
            m_forcedMode = -1;
        }
        return Ok();
    }
    // The rest (service and fiscal-memory commands) the emulator accepts without effect.
    Write(QStringLiteral("COMMAND\t%1").arg(M));
    // No mode is checked for these, so they succeed with a document open as well as with the shift
    // closed. The journal shows the lower-case name, such as "cutcheck".
    return Ok();
}
