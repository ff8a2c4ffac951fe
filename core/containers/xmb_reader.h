#pragma once
// Reader of the binary metadata form "XMB1": a header, a dictionary of every tag and attribute
// name, and the root node record, every list counted so that nothing is scanned for.
//
// The texts are stored as they were, 8-bit in the document's charset; nothing is converted.

#include "base/xml_document.h"

#include <QIODevice>

#include <memory>

// The bytes "XMB1" read as a little-endian integer.
inline constexpr quint32 XMBSignature = 0x31424D58;

// Nodes may nest this deep and no deeper, in both forms: a corrupt or hostile file must end in an
// error, not in a stack overflow here or in the recursive walks of the tree later.
inline constexpr int MetadataMaxNesting = 256;

// A new document read from the current position of Stream, which is left just after the root
// record. Raises "XML:BIN: Invalid Signature" for a wrong magic, "Stream read error" for a stream
// that ends early, the list index error for a name index outside the dictionary; nothing is
// returned then and nothing is left allocated.
std::unique_ptr<TbuXMLDocument> ReadXMBDocument(QIODevice *Stream);
