#pragma once
// Writer of the binary metadata form "XMB1", the exact counterpart of ReadXMBDocument. The build
// tool compiles the text documents with it into the resource every program carries.
//
// The dictionary lists the names in the order they first occur (pre-order: a node's tag name,
// then its attribute names, then its children); the index width follows from its size. A node
// record sets only the flag bits of what the node has, so a tree read back writes the same bytes.

#include "base/xml_document.h"

#include <QIODevice>

// Writes the whole document or raises: a header string over 255 bytes, more than 65535
// attributes or children on one node, nodes nested deeper than the reader takes, a stream that
// does not take the bytes. Nothing is written when the document cannot be encoded.
void WriteXMBDocument(const TbuXMLDocument &Document, QIODevice *Stream);
