#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Bounds on the markup of a song file in XML, checked before Qt's stream
// reader sees it: the reader's check for repeated attribute names takes time
// that grows with the square of an element's attributes, and nesting beyond
// any song's needs only costs time and memory.
constexpr int MaxXmlDepth = 256;
constexpr int MaxXmlAttributes = 64;

struct XmlBoundsProblem
{
    qint64 line = 0; // of the element that passes a bound, from 1
    QString why; // the system's message, without the file's name
};

// The first element of bytes (an XML file as read: UTF-16 when it says so
// by its first bytes, else any encoding that keeps ASCII as it is) nested
// deeper than MaxXmlDepth or with more than MaxXmlAttributes attributes;
// nothing when there is none. Malformed markup is left to the reader. Takes
// time in proportion to the size.
std::optional<XmlBoundsProblem> XmlBoundsProblemIn(const QByteArray &bytes);
