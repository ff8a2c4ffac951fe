#pragma once
// The regular expression (POSIX extended) that the collector's search applies to its output
// lines: 13 fields separated by "|" (start, end, router, sender, receiver, sender and receiver
// interface, sender and receiver autonomous system, protocol, sender and receiver port, bytes).
// The expression describes the first 12 fields, each followed by the separator.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

struct TFlowFilterInputs
{
    QString SenderIPs, ReceiverIPs;   // comma lists of ranges and patterns
    QString SenderIntf, ReceiverIntf; // a value or a comma list
    QString SenderAS, ReceiverAS;
    QString Protocol;
};

namespace FlowFilter {

using TOctets = std::array<int, 4>;

QString BuildRecordFilter(const TFlowFilterInputs &AInputs);
QString AppendColumnFilter(const QString &AExpr, const QString &AField);
QString EscapeFieldPattern(const QString &AText);
QString IPListToRegex(const QString &AText);
QString IPPatternToRegex(const QString &AItem);
// True for a range ("a-b" or "a/n"); raises "Invalid IP Address" or "Неправильно введен IP: "
// with the item for one that does not read, and the latter for a range whose low end is above
// its high end.
bool ParseIPRange(const QString &AItem, uint32_t &ALow, uint32_t &AHigh);
QString IPRangeToRegex(uint32_t ALow, uint32_t AHigh);
QString OctetRangeToRegex(const TOctets &L, const TOctets &H, int p);
QString NumRangeToRegex(const QString &x, const QString &y);
QString CharRangeClass(QChar a, QChar b);
QString TakeUntilChar(const QString &AText, int &APos, QChar AStop);

} // namespace FlowFilter
