#pragma once
// The usage-record source card: its page rules, its template files, and the tree of IP address
// pools (a pool is the child of the pool whose network holds it). Its database work is
// TSourceRoutines.

#include "resources/data/source_routines.h"

#include <QString>

#include <vector>

// ---- IP pools ----

// A dotted IPv4 text as a 32-bit value, first part in the high byte; false when it is not one.
bool ParseIPv4(const QString &AText, quint32 &AValue);
QString IPv4Text(quint32 AValue);
// "a.b.c.d/len", or "a.b.c.d/m.m.m.m" when the mask is not contiguous.
QString IPNetText(quint32 AIp, quint32 AMask);

struct TIPPoolNode
{
    qint64 Id = 0;
    QString RouterIp, SubnetIp, Mask;
    // Computed: the parent pool (0 for none), the network, its mask and its text (empty when the
    // address or mask is not an IPv4 value: the pool then stays outside the tree).
    qint64 Pid = 0;
    quint32 Ip = 0, MaskValue = 0;
    QString Net;
};

// Fills Pid, Ip, MaskValue and Net of every pool. The address is SubnetIp when AUseSubnetIp,
// else RouterIp. Returns the pools' indexes in the order of network and mask.
std::vector<int> ComputeIPPoolTree(std::vector<TIPPoolNode> &APools, bool AUseSubnetIp);

// ---- page rules ----

// The IP pools page: an existing source of class 'I' whose protocol is N, O or S.
bool SourceIPPoolsPageVisible(bool AInserting, bool AContainerInUse, const QString &AServiceClass,
                              const QString &AProtocol);
// The access-list templates page: SourceACLPageVisible (resources/data/source_routines.h).

// ---- template files ----

// A template file: a byte-order mark chooses the encoding, else the system's; lines joined by
// line feeds. Raises when the file cannot be read.
QString ReadTemplateFile(const QString &APath);
// Written in UTF-16 with a byte-order mark. Raises when the file cannot be written.
void WriteTemplateFile(const QString &APath, const QString &AText);
