// The export's files in each format version: version 1.0, versions 1.1 to 1.3 and version 2.0
// (see sorm_export.h).
#include "interception/data/sorm_export.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

#include "interception/data/sorm_export_parts.h"

using namespace sormexport;

namespace {

int Part20(TCol20 C)
{
    return C == cGor ? 0 : C == cUl ? 1 : C == cDom ? 2 : C == cKor ? 3 : 4;
}

} // namespace

void TSormExport::Run10(TSormExportResult &R, const TSormProgress &Progress)
{
    const QString day = FormatExportDate(FToday, QStringLiteral("yyyymmdd"));
    const QString today = FormatExportDate(FToday);
    QSet<QString> used;
    for (int i = 0; i < FClients.size(); ++i) {
        const TClient &c = FClients.at(i);
        if (Progress)
            Progress(c.Code, i);
        ++R.Clients;
        if (!FClientsWithContracts.contains(c.Id))
            continue;
        const QList<const TWire *> rows = Rows(c.Id, QChar());
        if (rows.isEmpty())
            continue;
        QString name;
        for (int counter = 0;; ++counter) {
            name = QDir(FParams.Folder).filePath(MakeFileNamePrefix(counter, c.Code) + day
                                                 + (c.Physical ? u'F' : u'U') + QStringLiteral(".txt"));
            if (!used.contains(name))
                break;
        }
        used.insert(name);
        TExportFile file(name);
        R.Files << name;
        const QStringList &columns = Columns10(c.Physical);
        file.Line(columns.join(u','));
        for (const TWire *row : rows) {
            const TWire &w = *row;
            const auto k = FContracts.constFind(w.ContractId);
            if (k == FContracts.constEnd()) {
                ++R.Skipped;
                continue;
            }
            const TContract &contract = *k;
            QStringList values;
            for (const QString &col : columns) {
                QString v;
                if (col == QLatin1String("MOB_NUM"))
                    v = w.Phone;
                else if (col == QLatin1String("ABONENT")) {
                    v = ClientParam(c.Id, QStringLiteral("SORM_ABONENT"));
                    if (v.isEmpty())
                        v = c.Name;
                } else if (col == QLatin1String("ABREV")) {
                    v = ClientParam(c.Id, QStringLiteral("SORM_ABREV"));
                    if (v.isEmpty())
                        v = c.Code;
                } else if (col == QLatin1String("DOV_PERSON")) {
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_DOV_PERSON"));
                    if (v.isEmpty())
                        v = contract.ManagerName;
                } else if (col == QLatin1String("PASSPORT"))
                    v = IdentityDocument(c.Id, w.ContractId);
                else if (col == QLatin1String("PHONE") || col == QLatin1String("FAX")) {
                    const QString kind = col;
                    for (const QString &code : {QStringLiteral("SORM_") + kind, QStringLiteral("WORK.") + kind,
                                                QStringLiteral("C_") + kind}) {
                        v = ClientParam(c.Id, code);
                        if (!v.isEmpty())
                            break;
                    }
                } else if (col == QLatin1String("MAIL")) {
                    v = ClientParam(c.Id, QStringLiteral("SORM_MAIL"));
                    if (v.isEmpty())
                        v = ClientParam(c.Id, QStringLiteral("EMAIL"));
                } else if (col == QLatin1String("ADDR")) {
                    // One formatting: a parameter's text as it stands, the stored address decoded.
                    const QString p = ClientParam(c.Id, QStringLiteral("SORM_ADDR"));
                    v = !p.isEmpty() ? Address(p, QString(), true, false) : Address(c.LegalAddress, QString(), false, false);
                } else if (col == QLatin1String("DOST_PHONE"))
                    v = ClientParam(c.Id, QStringLiteral("SORM_DOST_PHONE"));
                else if (col == QLatin1String("DOST_FAX"))
                    v = ClientParam(c.Id, QStringLiteral("SORM_DOST_FAX"));
                else if (col == QLatin1String("DOST_MAIL"))
                    v = ClientParam(c.Id, QStringLiteral("SORM_MAIL"));
                else if (col == QLatin1String("ADDR_UST")) {
                    QString p = WireParam(w.WireId, QStringLiteral("SORM_ADDR_UST_TEL"));
                    if (p.isEmpty())
                        p = ContractParam(w.ContractId, QStringLiteral("SORM_ADDR_UST"));
                    v = !p.isEmpty() ? Address(p, QString(), true, false) : Address(c.PostalAddress, QString(), false, false);
                } else if (col == QLatin1String("DOST_ADDR")) {
                    v = ClientParam(c.Id, QStringLiteral("SORM_DOST_ADDR"));
                    if (v.isEmpty())
                        v = Address(c.PostalAddress, QString(), false, false);
                } else if (col == QLatin1String("CONTR_DATE")) {
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_CONTR_DATE"));
                    if (v.isEmpty())
                        v = FormatExportDate(contract.BeginDt);
                } else if (col == QLatin1String("CONTR_NUM")) {
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_CONTR_NUM"));
                    if (v.isEmpty())
                        v = contract.Name;
                } else if (col == QLatin1String("STATUS"))
                    v = Status(w);
                else if (col == QLatin1String("ACT_DATE"))
                    v = today;
                else if (col == QLatin1String("FD"))
                    v = FormatExportDate(w.BeginDt);
                else if (col == QLatin1String("TD"))
                    v = FormatExportDate(w.EndDt);
                else if (col == QLatin1String("WRITER") || col == QLatin1String("PAYER")) {
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_") + col);
                    if (v.isEmpty())
                        v = c.Name;
                }
                values << v;
            }
            file.Line(ExportRow(values, QStringLiteral(","), qmAlways));
            ++R.Rows;
        }
        file.Flush();
    }
}

void TSormExport::Run1x(TSormExportResult &R, const TSormProgress &Progress)
{
    const bool v11 = FParams.Version == sv11;
    const QString prefix = v11 ? QStringLiteral("7") + LocalPrefix().mid(1) : LocalPrefix().mid(1);
    const QString dateFormat = v11 ? QString() : QStringLiteral("yyyy-mm-dd");
    const bool clearIfStandard = !v11, keepRawUst = !v11;
    const QString divider = FParams.Divider;
    const QString name = QDir(FParams.Folder).filePath(SafeFileNamePart(ExportCode()).left(3)
                                                       + FormatExportDate(FToday, QStringLiteral("yyyymmdd"))
                                                       + QStringLiteral("A.txt"));
    TExportFile file(name);
    R.Files << name;
    const QStringList &columns = Columns1x(v11);
    file.Line(columns.join(divider));
    const QString today = FormatExportDate(FToday, dateFormat);
    auto date = [&](const QDateTime &D) { return FormatExportDate(D, dateFormat); };

    for (int i = 0; i < FClients.size(); ++i) {
        const TClient &c = FClients.at(i);
        if (Progress)
            Progress(c.Code, i);
        ++R.Clients;
        if (!FClientsWithContracts.contains(c.Id))
            continue;
        const TClientName nameParts = c.Physical ? SplitClientName(c.Name) : TClientName();
        const TClientContactInfo contact = ContactInfo(c.Id);
        auto byName = [&](const QString &Text) {
            if (!Text.isEmpty())
                return SplitClientName(Text);
            if (c.Physical)
                return SplitClientName(c.Name);
            TClientName n;
            n.FullName = c.Name;
            return n;
        };
        for (const TWire *row : Rows(c.Id, u'T')) {
            const TWire &w = *row;
            const auto k = FContracts.constFind(w.ContractId);
            if (k == FContracts.constEnd()) {
                ++R.Skipped;
                continue;
            }
            const TContract &contract = *k;
            const TClientName payer = byName(ContractParam(w.ContractId, QStringLiteral("SORM_PAYER")));
            const TClientName signer = byName(
                ContractParam(w.ContractId, c.Physical ? QStringLiteral("SORM_WRITER") : QStringLiteral("SORM_DOV_PERSON")));
            QString remembered;
            QStringList values;
            for (const QString &col : columns) {
                QString v;
                const QString mask = PartMask(col);
                if (!mask.isEmpty() && !col.startsWith(QLatin1String("DOST_PHONE"))) {
                    v = remembered.isEmpty() ? QString() : Address(remembered, mask, false, false);
                } else if (col == QLatin1String("FORMA_FLAG"))
                    v = c.Physical ? QStringLiteral("1") : QStringLiteral("0");
                else if (col == QLatin1String("ID_CLI"))
                    v = QString::number(c.Id);
                else if (col == QLatin1String("TEL_ABC") || col == QLatin1String("TEL_DEF") || col == QLatin1String("TEL"))
                    v = prefix + w.Phone;
                else if (col == QLatin1String("TEL_GROUP"))
                    v = w.Phone;
                else if (col == QLatin1String("FAX_FLAG") || col == QLatin1String("DATA_FLAG")
                         || col == QLatin1String("ROAMING_FLAG") || col == QLatin1String("FAX_ON")
                         || col == QLatin1String("DATA_ON") || col == QLatin1String("ROAMING_ON")
                         || col == QLatin1String("GROUP_PH"))
                    v = QStringLiteral("0");
                else if (col == QLatin1String("INTER_CITY_FLAG") || col == QLatin1String("INTER_CNTR_FLAG")
                         || col == QLatin1String("INTER_ON")) {
                    v = WireParam(w.WireId, QStringLiteral("IS_OPEN_MG_MN"));
                    if (v.isEmpty())
                        v = QStringLiteral("0");
                } else if (col == QLatin1String("ACCOUNT"))
                    v = FDebitAccounts.value(c.Id);
                else if (col == QLatin1String("ABN_F") || col == QLatin1String("ABN_I") || col == QLatin1String("ABN_O")) {
                    const QChar part = col.at(4);
                    v = ClientParam(c.Id, QStringLiteral("SORM_CL_") + part);
                    if (v.isEmpty() && c.Physical)
                        v = part == u'F' ? nameParts.LastName : part == u'I' ? nameParts.FirstName : nameParts.Patronomic;
                } else if (col == QLatin1String("ABN_DOC") || col == QLatin1String("PASSPORT"))
                    v = IdentityDocument(c.Id, w.ContractId);
                else if (col == QLatin1String("ORG") || col == QLatin1String("ABONENT")) {
                    if (col == QLatin1String("ABONENT") || !c.Physical) {
                        v = ClientParam(c.Id, QStringLiteral("SORM_ABONENT"));
                        if (v.isEmpty())
                            v = c.Name;
                    }
                } else if (col == QLatin1String("ABREV")) {
                    v = ClientParam(c.Id, QStringLiteral("SORM_ABREV"));
                    if (v.isEmpty())
                        v = c.Code;
                } else if (col == QLatin1String("DOV_PERSON")) {
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_DOV_PERSON"));
                    if (v.isEmpty())
                        v = contract.ManagerName;
                } else if (col == QLatin1String("PAYER_F"))
                    v = payer.LastName;
                else if (col == QLatin1String("PAYER_I"))
                    v = payer.FirstName;
                else if (col == QLatin1String("PAYER_O"))
                    v = payer.Patronomic;
                else if (col == QLatin1String("PAYER_FIRM") || col == QLatin1String("PAYER"))
                    v = payer.FullName;
                else if (col == QLatin1String("PAYER_DOC"))
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_PAYER_DOCS"));
                else if (col == QLatin1String("DOGOVOR_F"))
                    v = signer.LastName;
                else if (col == QLatin1String("DOGOVOR_I"))
                    v = signer.FirstName;
                else if (col == QLatin1String("DOGOVOR_O"))
                    v = signer.Patronomic;
                else if (col == QLatin1String("DOGOVOR_DOC"))
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_PASSPORT"));
                else if (col == QLatin1String("DATE_PERSON"))
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_DATE_PERSON"));
                else if (col == QLatin1String("CONTACT_F"))
                    v = contact.Name.LastName;
                else if (col == QLatin1String("CONTACT_I"))
                    v = contact.Name.FirstName;
                else if (col == QLatin1String("CONTACT_O"))
                    v = contact.Name.Patronomic;
                else if (col == QLatin1String("CONTACT"))
                    v = contact.Name.FullName;
                else if (col == QLatin1String("CONTACT_BDAY"))
                    v = FormatExportDate(contact.BirthDate, dateFormat);
                else if (col == QLatin1String("PHONE"))
                    v = JoinNotEmpty({ClientParam(c.Id, QStringLiteral("SORM_PHONE")),
                                      ClientParam(c.Id, QStringLiteral("WORK.PHONE")),
                                      ClientParam(c.Id, QStringLiteral("C_PHONE")), contact.phone});
                else if (col == QLatin1String("FAX"))
                    v = JoinNotEmpty({ClientParam(c.Id, QStringLiteral("SORM_FAX")),
                                      ClientParam(c.Id, QStringLiteral("WORK.FAX")),
                                      ClientParam(c.Id, QStringLiteral("C_FAX")), contact.fax});
                else if (col == QLatin1String("EMAIL"))
                    v = JoinNotEmpty({ClientParam(c.Id, QStringLiteral("SORM_MAIL")),
                                      ClientParam(c.Id, QStringLiteral("EMAIL")), contact.mail});
                else if (col == QLatin1String("ADDR")) {
                    remembered.clear();
                    if (!c.Physical) {
                        remembered = ClientParam(c.Id, QStringLiteral("SORM_ADDR"));
                        if (remembered.isEmpty())
                            remembered = LegalAddress(c, false);
                        if (remembered.isEmpty())
                            remembered = PostalAddress(c, false);
                        v = Address(remembered, QString(), true, clearIfStandard);
                    }
                } else if (col == QLatin1String("DOST")) {
                    remembered.clear();
                    if (c.Physical) {
                        remembered = ClientParam(c.Id, QStringLiteral("SORM_DOST_ADDR"));
                        if (remembered.isEmpty())
                            remembered = PostalAddress(c, false);
                        if (remembered.isEmpty())
                            remembered = LegalAddress(c, false);
                        v = Address(remembered, QString(), true, clearIfStandard);
                    }
                } else if (col == QLatin1String("UST")) {
                    remembered = WireParam(w.WireId, QStringLiteral("SORM_ADDR_UST_TEL"));
                    if (remembered.isEmpty())
                        remembered = ContractParam(w.ContractId, QStringLiteral("SORM_ADDR_UST"));
                    if (remembered.isEmpty())
                        remembered = PostalAddress(c, false);
                    v = Address(remembered, QString(), keepRawUst, clearIfStandard);
                } else if (col == QLatin1String("DOST_PHONE"))
                    v = ClientParam(c.Id, QStringLiteral("SORM_DOST_PHONE"));
                else if (col == QLatin1String("DOST_FAX"))
                    v = ClientParam(c.Id, QStringLiteral("SORM_DOST_FAX"));
                else if (col == QLatin1String("DOST_EMAIL"))
                    v = ClientParam(c.Id, QStringLiteral("SORM_DOST_MAIL"));
                else if (!c.Physical && col == QLatin1String("BANK"))
                    v = ClientParam(c.Id, QStringLiteral("BANK_NAME"));
                else if (!c.Physical && col == QLatin1String("BANK_ADDR"))
                    v = ClientParam(c.Id, QStringLiteral("ADR_K"));
                else if (!c.Physical && col == QLatin1String("SCHET"))
                    v = ClientParam(c.Id, QStringLiteral("BANK_R_ACCOUNT"));
                else if (!c.Physical && col == QLatin1String("INN"))
                    v = ClientParam(c.Id, QStringLiteral("C_INN"));
                else if (!c.Physical && col == QLatin1String("BIK"))
                    v = ClientParam(c.Id, QStringLiteral("BANK_BIK"));
                else if (!c.Physical && col == QLatin1String("OKPO"))
                    v = ClientParam(c.Id, QStringLiteral("BANK_OKPO"));
                else if (!c.Physical && col == QLatin1String("OKONX"))
                    v = ClientParam(c.Id, QStringLiteral("BANK_OKONH"));
                else if (col == QLatin1String("CONTR_DATE")) {
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_CONTR_DATE"));
                    if (v.isEmpty())
                        v = date(contract.BeginDt);
                } else if (col == QLatin1String("CONTR_NUM")) {
                    v = ContractParam(w.ContractId, QStringLiteral("SORM_CONTR_NUM"));
                    if (v.isEmpty())
                        v = contract.Name;
                } else if (col == QLatin1String("CONTR_END"))
                    v = date(contract.EndDt);
                else if (col == QLatin1String("STATUS"))
                    v = Status(w);
                else if (col == QLatin1String("STOP_DATE"))
                    v = date(w.EndDt);
                else if (col == QLatin1String("ACTIVATE_DATE"))
                    v = date(w.BeginDt);
                else if (col == QLatin1String("ACT_DATE"))
                    v = today;
                values << v;
            }
            file.Line(ExportRow(values, divider, qmAlways));
            ++R.Rows;
        }
    }
    file.Flush();
}

void TSormExport::Run20(TSormExportResult &R, const TSormProgress &Progress)
{
    const QStringList names = FileNames20();
    const QString divider = FParams.Divider;
    const bool req = FParams.BankRequisites;
    std::unique_ptr<TExportFile> files[3];
    QList<TCol20> cols[3];
    QStringList colNames[3];
    for (int i = 0; i < 3; ++i) {
        for (const QString &name : Columns20(i)) {
            if (!req && name.compare(QLatin1String("REQ"), Qt::CaseInsensitive) == 0)
                continue;
            cols[i] << Col20(name);
            colNames[i] << name;
        }
        if (FParams.ExportObject != soAll && FParams.ExportObject != i + 1)
            continue;
        files[i] = std::make_unique<TExportFile>(names.at(i));
        R.Files << names.at(i);
        files[i]->Line(colNames[i].join(divider));
    }
    const QString today = FormatExportDate(FToday, QStringLiteral("yyyymmdd"));
    const QString dayFormat = QStringLiteral("yyyymmdd");
    auto date = [&](const QDateTime &D) { return FormatExportDate(D, dayFormat); };
    const QChar kinds[3] = {u'E', u'I', u'T'};
    const TAddressTexts none;

    // What a client's rows share, made once per client; what a contract's rows share, once per
    // contract.
    struct TClientTexts
    {
        QString Client, ClF, ClI, ClO, Inn, Contact, Req;
        TAddressTexts Legal, Postal;
        bool HasLegal = false, HasPostal = false;
    };
    struct TContractTexts
    {
        qint64 Id = 0;
        QString Passport, Number, Date;
    };
    // A client has a few contracts.
    QList<TContractTexts> contractTexts;
    // The resources' parameters of the rows with their defaults, looked up once.
    struct TCode
    {
        QString Code, Default;
    };
    auto code = [&](const QString &Code) { return TCode{Code, FDefaults.Value(Code)}; };
    const TCode sluzh = code(QStringLiteral("SORM_SLUZH")), login = code(QStringLiteral("SORM_LOGIN")),
                accType = code(QStringLiteral("SORM_ACC_TYPE")), tarif = code(QStringLiteral("SORM_TARIF")),
                nominal = code(QStringLiteral("NOMINAL")), speed = code(QStringLiteral("SPEED")),
                tel = code(QStringLiteral("SORM_TEL")), ustTel = code(QStringLiteral("SORM_ADDR_UST_TEL")),
                notes = code(QStringLiteral("SORM_NOTES"));
    // The resources' dates mostly repeat: the last one's text is kept.
    struct TLastDate
    {
        QDateTime Date;
        QString Text_;
        bool Made = false;
        const QString &Text(const QDateTime &D, const QString &Format)
        {
            if (!Made || D != Date) {
                Date = D;
                Text_ = FormatExportDate(D, Format);
                Made = true;
            }
            return Text_;
        }
    } begins, ends;
    // The divider is one character (Check), one byte in the code page.
    const char dividerByte = ExportLine(divider).at(0);
    QString note;
    for (int n = 0; n < FClients.size(); ++n) {
        const TClient &c = FClients.at(n);
        if (Progress)
            Progress(c.Code, n);
        ++R.Clients;
        if (!FClientsWithContracts.contains(c.Id))
            continue;
        TClientTexts ct;
        {
            const TClientName nameParts = c.Physical ? SplitClientName(c.Name) : TClientName();
            auto either = [&](const QString &Code, const QString &Fallback) {
                const QString v = ClientParam(c.Id, Code);
                return v.isEmpty() ? Fallback : v;
            };
            ct.Client = either(QStringLiteral("SORM_ABONENT"), c.Name);
            ct.ClF = either(QStringLiteral("SORM_CL_F"), nameParts.LastName);
            ct.ClI = either(QStringLiteral("SORM_CL_I"), nameParts.FirstName);
            ct.ClO = either(QStringLiteral("SORM_CL_O"), nameParts.Patronomic);
            ct.Inn = ClientParam(c.Id, QStringLiteral("C_INN"));
            if (ct.Inn.isEmpty())
                ct.Inn = ClientParam(c.Id, QStringLiteral("cl_inn"));
            ct.Contact = ClientParam(c.Id, QStringLiteral("SORM_CONTACT"));
            if (ct.Contact.isEmpty())
                ct.Contact = ClientContacts(c.Id);
            if (req)
                ct.Req = BankRequisites(c.Id);
            // The residence (ADDRESS) and the legal address (JUR_ADR), by the address mode.
            for (int legal = 0; legal < 2; ++legal) {
                if (FParams.AddressMode != amAll && c.Physical == bool(legal))
                    continue;
                QString current = ClientParam(c.Id, QStringLiteral("SORM_ADDR"));
                if (current.isEmpty())
                    current = legal ? LegalAddress(c, false) : PostalAddress(c, false);
                if (current.isEmpty())
                    current = legal ? PostalAddress(c, false) : LegalAddress(c, false);
                if (current.isEmpty())
                    continue;
                (legal ? ct.Legal : ct.Postal) = AddressTexts(current);
                (legal ? ct.HasLegal : ct.HasPostal) = true;
            }
        }
        contractTexts.resize(0);
        for (int i = 0; i < 3; ++i) {
            if (!files[i])
                continue;
            for (const TWire *row : Rows(c.Id, kinds[i])) {
                const TWire &w = *row;
                // Only the IP file splits its addresses.
                QStringView st[4], en[4];
                if (i == 1)
                    IPParts(w.Phone, st, en);
                const auto k = FContracts.constFind(w.ContractId);
                if (k == FContracts.constEnd()) {
                    ++R.Skipped;
                    continue;
                }
                const TContract &contract = *k;
                const TContractTexts *kt = nullptr;
                for (const TContractTexts &t : contractTexts)
                    if (t.Id == w.ContractId)
                        kt = &t;
                if (!kt) {
                    TContractTexts t;
                    t.Id = w.ContractId;
                    t.Passport = IdentityDocument(c.Id, w.ContractId);
                    t.Number = ContractParam(w.ContractId, QStringLiteral("SORM_CONTR_NUM"));
                    if (t.Number.isEmpty())
                        t.Number = contract.Name;
                    t.Date = ContractParam(w.ContractId, QStringLiteral("SORM_CONTR_DATE"));
                    if (t.Date.isEmpty())
                        t.Date = date(contract.BeginDt);
                    contractTexts << t;
                    kt = &contractTexts.constLast();
                }
                const TContractTexts &kts = *kt;
                // The address whose parts the next columns take.
                const TAddressTexts *texts = nullptr;
                TAddressTexts ustan;
                // Straight into the file's bytes: the line is never made as a text.
                QByteArray &bytes = files[i]->Bytes();
                const qsizetype lineStart = bytes.size();
                bool first = true;
                auto put = [&](QStringView V) {
                    AppendQuotedExportValue(bytes, V, first ? 0 : dividerByte);
                    first = false;
                };
                const TSormParams::TList *wireList = FWireParams.Of(w.WireId);
                auto wireParam = [&](const TCode &Code) -> const QString & {
                    if (wireList)
                        if (const QString *v = TSormParams::Find(*wireList, Code.Code))
                            return *v;
                    return Code.Default;
                };
                auto wireParamOr = [&](const TCode &Code, const QString &Fallback) -> const QString & {
                    const QString &v = wireParam(Code);
                    return v.isEmpty() ? Fallback : v;
                };
                // A line cut by an exception is not left half in the file.
                try {
                    for (TCol20 col : cols[i]) {
                        switch (col) {
                        case cPhone: put(w.Phone); break;
                        case cIP1S: put(st[0]); break;
                        case cIP2S: put(st[1]); break;
                        case cIP3S: put(st[2]); break;
                        case cIP4S: put(st[3]); break;
                        case cIP1E: put(en[0]); break;
                        case cIP2E: put(en[1]); break;
                        case cIP3E: put(en[2]); break;
                        case cIP4E: put(en[3]); break;
                        case cSluzh: put(wireParamOr(sluzh, w.Remark)); break;
                        case cLogin: put(wireParam(login)); break;
                        case cClient: put(ct.Client); break;
                        case cClF: put(ct.ClF); break;
                        case cClI: put(ct.ClI); break;
                        case cClO: put(ct.ClO); break;
                        case cInn: put(ct.Inn); break;
                        case cPassport: put(kts.Passport); break;
                        case cNoContr: put(kts.Number); break;
                        case cContact: put(ct.Contact); break;
                        case cReq: put(ct.Req); break;
                        case cAccType: put(wireParam(accType)); break;
                        case cTarif: {
                            const QString &v = wireParam(tarif);
                            if (v.isEmpty())
                                put(JoinNotEmpty({wireParam(nominal), wireParam(speed)}));
                            else
                                put(v);
                            break;
                        }
                        case cTel: put(wireParam(tel)); break;
                        case cDtContr: put(kts.Date); break;
                        case cJurAdr:
                            texts = ct.HasLegal ? &ct.Legal : nullptr;
                            put(texts ? texts->Full : none.Full);
                            break;
                        case cAddress:
                            texts = ct.HasPostal ? &ct.Postal : nullptr;
                            put(texts ? texts->Full : none.Full);
                            break;
                        case cUstan: {
                            QString current = wireParam(ustTel);
                            if (current.isEmpty())
                                current = ContractParam(w.ContractId, QStringLiteral("SORM_ADDR_UST"));
                            if (current.isEmpty())
                                current = ClientParam(c.Id, QStringLiteral("SORM_ADDR_UST_CL"));
                            if (current.isEmpty())
                                current = PostalAddress(c, false);
                            texts = nullptr;
                            if (!current.isEmpty()) {
                                ustan = AddressTexts(current);
                                texts = &ustan;
                            }
                            put(texts ? texts->Full : none.Full);
                            break;
                        }
                        case cGor:
                        case cUl:
                        case cDom:
                        case cKor:
                        case cKv: put(texts ? texts->Parts[Part20(col)] : none.Full); break;
                        case cStatus: put(Status(w)); break;
                        case cDtVkl: put(begins.Text(w.BeginDt, dayFormat)); break;
                        case cDtEnd: put(ends.Text(w.EndDt, dayFormat)); break;
                        case cDtAct: put(today); break;
                        case cNote:
                            note.truncate(0);
                            for (const QString *part : {&wireParam(notes), &w.Remark, &contract.Remark, &c.Remark})
                                if (!part->isEmpty()) {
                                    if (!note.isEmpty())
                                        note += u' ';
                                    note += *part;
                                }
                            put(note);
                            break;
                        case cEmpty: put(QStringView()); break;
                        }
                    }
                } catch (...) {
                    bytes.truncate(lineStart);
                    throw;
                }
                files[i]->EndLine();
                ++R.Rows;
            }
        }
    }
    for (auto &f : files)
        if (f)
            f->Flush();
}
