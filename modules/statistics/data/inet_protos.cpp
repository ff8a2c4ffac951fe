/*
 * Gives the short name and the description of an Internet protocol by its number, from a table
 * built into the program. Both public functions go through the same search, so they agree on which
 * numbers are known. Nothing here changes at run time, and the functions can be called from
 * several threads at once.
 */
#include "statistics/data/flow_search.h"

namespace {

// One line of the table. The texts are string literals that live as long as the program, so the
// struct owns nothing and copying it is cheap.
struct TInetProto
{
    // The number is stored because it is not the position: the table has no 55 to 60, so protocol
    // 61 sits at index 55.
    int Proto;
    // Plain ASCII, as both are read as Latin-1. Either may be empty but not null: 61, 63, 68 and
    // 99 have only a remark, 0 only a name.
    const char *Name, *Remark;
};

// The assigned Internet protocol numbers 0 to 100 that have a keyword.
constexpr TInetProto kInetProtos[] = {
    {0, "0", ""},
    {1, "ICMP", "Internet Control Message"},
    {2, "IGMP", "Internet Group Management"},
    {3, "GGP", "Gateway-to-Gateway"},
    {4, "IP", "IP in IP (encapsulation)"},
    {5, "ST", "Stream"},
    {6, "TCP", "Transmission Control Protocol"},
    {7, "CBT", "CBT"},
    {8, "EGP", "Exterior Gateway Protocol"},
    {9, "IGP", "any private interior gateway"},
    {10, "BBN-RCC-MON", "BBN RCC Monitoring"},
    {11, "NVP-II", "Network Voice Protocol"},
    {12, "PUP", "PUP"},
    {13, "ARGUS", "ARGUS"},
    {14, "EMCON", "EMCON"},
    {15, "XNET", "Cross Net Debugger"},
    {16, "CHAOS", "Chaos"},
    {17, "UDP", "User Datagram Protocol"},
    {18, "MUX", "Multiplexing"},
    {19, "DCN-MEAS", "DCN Measurement Subsystems"},
    {20, "HMP", "Host Monitoring"},
    {21, "PRM", "Packet Radio Measurement"},
    {22, "XNS-IDP", "XEROX NS IDP"},
    {23, "TRUNK-1", "Trunk-1"},
    {24, "TRUNK-2", "Trunk-2"},
    {25, "LEAF-1", "Leaf-1"},
    {26, "LEAF-2", "Leaf-2"},
    {27, "RDP", "Reliable Data Protocol"},
    {28, "IRTP", "Internet Reliable Transaction"},
    {29, "ISO-TP4", "ISO Transport Protocol Class 4"},
    {30, "NETBLT", "Bulk Data Transfer Protocol"},
    {31, "MFE-NSP", "MFE Network Services Protocol"},
    {32, "MERIT-INP", "MERIT Internodal Protocol"},
    {33, "SEP", "Sequential Exchange Protocol"},
    {34, "3PC", "Third Party Connect Protocol"},
    {35, "IDPR", "Inter-Domain Policy Routing Protocol"},
    {36, "XTP", "XTP"},
    {37, "DDP", "Datagram Delivery Protocol"},
    {38, "IDPR-CMTP", "IDPR Control Message Transport Proto"},
    {39, "TP++", "TP++ Transport Protocol"},
    {40, "IL", "IL Transport Protocol"},
    {41, "SIP", "Simple Internet Protocol"},
    {42, "SDRP", "Source Demand Routing Protocol"},
    {43, "SIP-SR", "SIP Source Route"},
    {44, "SIP-FRAG", "SIP Fragment"},
    {45, "IDRP", "Inter-Domain Routing Protocol"},
    {46, "RSVP", "Reservation Protocol"},
    {47, "GRE", "General Routing Encapsulation"},
    {48, "MHRP", "Mobile Host Routing Protocol"},
    {49, "BNA", "BNA"},
    {50, "SIPP-ESP", "SIPP Encap Security Payload"},
    {51, "SIPP-AH", "SIPP Authentication Header"},
    {52, "I-NLSP", "Integrated Net Layer Security TUBA"},
    {53, "SWIPE", "IP with Encryption"},
    {54, "NHRP", "NBMA Next Hop Resolution Protocol"},
    {61, "", "any host internal protocol"},
    {62, "CFTP", "CFTP"},
    {63, "", "any local network"},
    {64, "SAT-EXPAK", "SATNET and Backroom EXPAK"},
    {65, "KRYPTOLAN", "Kryptolan"},
    {66, "RVD", "MIT Remote Virtual Disk Protocol"},
    {67, "IPPC", "Internet Pluribus Packet Core"},
    {68, "", "any distributed file system"},
    {69, "SAT-MON", "SATNET Monitoring"},
    {70, "VISA", "VISA Protocol"},
    {71, "IPCV", "Internet Packet Core Utility"},
    {72, "CPNX", "Computer Protocol Network Executive"},
    {73, "CPHB", "Computer Protocol Heart Beat"},
    {74, "WSN", "Wang Span Network"},
    {75, "PVP", "Packet Video Protocol"},
    {76, "BR-SAT-MON", "Backroom SATNET Monitoring"},
    {77, "SUN-ND", "SUN ND PROTOCOL-Temporary"},
    {78, "WB-MON", "WIDEBAND Monitoring"},
    {79, "WB-EXPAK", "WIDEBAND EXPAK"},
    {80, "ISO-IP", "ISO Internet Protocol"},
    {81, "VMTP", "VMTP"},
    {82, "SECURE-VMTP", "SECURE-VMTP"},
    {83, "VINES", "VINES"},
    {84, "TTP", "TTP"},
    {85, "NSFNET-IGP", "NSFNET-IGP"},
    {86, "DGP", "Dissimilar Gateway Protocol"},
    {87, "TCF", "TCF"},
    {88, "IGRP", "IGRP"},
    {89, "OSPFIGP", "OSPFIGP"},
    {90, "Sprite-RPC", "Sprite RPC Protocol"},
    {91, "LARP", "Locus Address Resolution Protocol"},
    {92, "MTP", "Multicast Transport Protocol"},
    {93, "AX.25", "AX.25 Frames"},
    {94, "IPIP", "IP-within-IP Encapsulation Protocol"},
    {95, "MICP", "Mobile Internetworking Control Pro."},
    {96, "SCC-SP", "Semaphore Communications Sec. Pro."},
    {97, "ETHERIP", "Ethernet-within-IP Encapsulation"},
    {98, "ENCAP", "Encapsulation Header"},
    {99, "", "any private encryption scheme"},
    {100, "GMTP", "GMTP"},
};

// Returns a pointer into the constant table, which the caller must not free, or null for a number
// that is not there, such as 57, 101 or a negative one.
const TInetProto *Find(int AProto)
{
    // A plain scan of fewer than a hundred lines, so the table needs no sorting; were a number
    // entered twice, the first line would win.
    for (const TInetProto &p : kInetProtos)
        if (p.Proto == AProto)
            return &p;
    return nullptr;
}

} // namespace

// An empty answer has two meanings: 57 is not in the table, while 61 is there without a name. A
// caller that shows the name needs a fallback for both, for example the number itself.
QString InetProtoName(int AProto)
{
    const TInetProto *p = Find(AProto);
    // An unknown number gives a null QString and a nameless one an empty QString; isEmpty() is
    // true for both, isNull() only for the first.
    return p ? QString::fromLatin1(p->Name) : QString();
}

// Works as InetProtoName does, but the gaps differ: 0 has a name and no remark, 61 a remark and no
// name. So an empty remark does not mean that the name is empty too.
QString InetProtoRemark(int AProto)
{
    const TInetProto *p = Find(AProto);
    return p ? QString::fromLatin1(p->Remark) : QString();
}
