#pragma once
// A metadata document as the bytes of its text form and of its binary form XMB1.
#include "base/xml_document.h"
#include "containers/xmb_writer.h"

#include <QBuffer>
#include <QByteArray>

namespace bvxtest {

inline QByteArray AsText(const TbuXMLDocument &doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    doc.SaveToStream(&buffer);
    return buffer.data();
}

inline QByteArray AsXMB(const TbuXMLDocument &doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteXMBDocument(doc, &buffer);
    return buffer.data();
}

} // namespace bvxtest
