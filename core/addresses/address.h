#pragma once
// The postal address: the in-memory record, the stored address string kept in the address
// columns of the database, and the display texts made from them.
//
// The stored string has three shapes: empty (no address); the legacy form, eight fields joined
// by BEL characters (schemas without normalized addresses); and the decimal id of a row of the
// addresses table (schemas with get_address_id). Decoding in normalized mode still reads legacy
// strings, so rows written before the schema was normalized stay readable.

#include "addresses/address_services.h"
#include "addresses/house_rec.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

struct TAddress
{
    qint64 AddressId = 0;    // addresses.address_id, 0 = none
    QString ZipCode;          // as typed
    qint64 CountryID = 0;    // chosen in the city/street chooser; never stored
    qint64 CityID = 0;
    qint64 StreetID = 0;
    qint64 PlaceID = 0;      // kind of premises (flat, office ...)
    QString House;            // house as one text: "12 2 А", "Дом 12, Корпус 2"
    QString Room;             // flat or office number
    QString NonStdAddr;       // free text; when not empty the address is non-standard
    QString Remark;           // may hold line breaks
    THouseRec HouseRec;
    QString FiasAOGuid;       // FIAS address object (street or settlement)
    QString FiasAOIds;
    QString FiasHouseGuid;    // empty when no FIAS house was chosen
    QString FiasHouseId;
    QString FiasPostalCode;
    QString FiasHouse;
    THouseRec FiasHouseRec;
    QString CityStreetDisplayName; // region, city and street ready for display
};

// Class methods only; never instantiated.
class TbvxAddress
{
public:
    TbvxAddress() = delete;

    // Field separator of the legacy form.
    static constexpr QChar LegacySeparator = QChar(0x0007);
    static const QString &DefaultFormat();
    static const QString &NoSuchAddressIdText(); // "Несуществующий идентификатор адреса: "
    static const QString &ExchangeSection();     // settings section of the copied address

    static const TAddress &EmptyAddress();

    // The session's services; the address code does not own them.
    static void SetServices(const TbvxAddressServices &services);
    static const TbvxAddressServices &Services();

    // Stored string -> record. A normalized id without a row is shown through the
    // application's exception handler and gives the empty address; a database error while
    // reading it raises, so that no caller takes a lost connection for an empty address.
    static void Decode(const QString &AddressStr, TAddress &Addr);
    // Record -> stored string; in normalized mode a procedure finds or creates the row (no
    // commit). Database errors raise.
    static QString Encode(const TAddress &Addr);
    // With AFull the empty address; else only the parts a dialog reads back from its controls.
    static void Clear(TAddress &Addr, bool AFull);
    static void Copy(TAddress &Dst, const TAddress &Src);
    static bool IsValid(const QString &AddressStr);
    static bool IsEmpty(const TAddress &Addr);
    static bool IsEmpty(const QString &AddressStr);

    // Splits a house text into number, building and letter; a text that cannot be split stays
    // whole in AHouse.
    static void SplitHouse(const QString &ASrcHouse, QString &AHouse, QString &AHome, QString &ACorpus,
                           QString &ALitera);
    static QString ConcatHouse(const QString &AHome, const QString &ACorpus, const QString &ALitera);

    // Address modes of the connected schema, asked each time.
    static bool AddressesNormalized();
    static bool AddressesUseFias();
    static bool AddressesUseFiasOnly();
    static bool NeedBackwardCompatibility();
    static bool HouseIsRequired();

    // Formatting by a mask of the codes "ZLGCSPHhklORnr" ("/" escapes, braces group, "^M" is a
    // line break); an empty mask is the default one.
    static QString Format(const TAddress &Addr, const QString &AFormat = QString());
    // The server's display text of an address row.
    static QString Format(qint64 AddressId);
    // Brings the rows of the ids among the stored strings into memory in few selects, so that a
    // column of addresses formats without a select per row.
    static void Prefetch(const QStringList &AddressStrs);
    static QString Format(const QString &AddressStrOrId);
    // A cell of a column of stored strings: the first id whose text is not known yet brings in
    // the texts of the whole column (AColumn) at once, so a grid prints without a select a row.
    // AJoinedText, when given, is the server's text of that id that the grid's own query read
    // beside it (a join on addresses): it is the cell, with no lookup at all.
    static QString FormatInColumn(const QString &AddressStr, const std::function<QStringList()> &AColumn,
                                  const QString *AJoinedText = nullptr);
    // An id in normalized mode prints the server's text; the mask is not applied to it.
    static QString Format(const QString &AddressStr, const QString &AFormat);
    // Directory ids found missing print as "?" without being asked for again until their
    // directory changes; this forgets them at once.
    static void ForgetMissingDirectoryRows();
    // The database's formatting (bvx_fmt.address); errors of the call raise.
    static QString FormatDB(const QString &AddressStr);

    // Address exchange between records: the stored string goes through the settings store,
    // the text to the clipboard, so that foreign clipboard contents never become an address.
    static void SaveToClipboard(const QString &AddressStr, const QString &AddressFmt);
    static QString LoadFromClipboardStr();
    static QString LoadFromClipboardFmt();

    // The decimal address id a stored string holds, when the whole string is one.
    static bool TryStrToAddressId(const QString &AddressStr, qint64 &AddressId);
};

// Installs services for a scope and puts the previous ones back at its end.
class TbvxAddressServicesScope
{
public:
    explicit TbvxAddressServicesScope(const TbvxAddressServices &services);
    ~TbvxAddressServicesScope();
    TbvxAddressServicesScope(const TbvxAddressServicesScope &) = delete;
    TbvxAddressServicesScope &operator=(const TbvxAddressServicesScope &) = delete;

private:
    TbvxAddressServices FPrevious;
};
