#pragma once
// Decoding of one contact text: the XML contact record, the ADIF-named tagged
// text and the band table. Pure functions, safe on any thread.

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The direct children of an XML document's root, in document order, as read
// by the stream reader.
struct XmlContactDocument
{
    struct Child
    {
        QString name;                // as written, namespace prefix included
        std::optional<QString> text; // trimmed; none when it holds child elements
    };
    bool wellFormed = false;
    QList<Child> children;
};

// Parses `S` as one complete document. Documents with a DOCTYPE are refused,
// so no entity is ever declared, fetched or expanded.
XmlContactDocument parseXmlContactDocument(QStringView S);

bool IsXmlContactInfo(QStringView S);

// The root element's name as written, namespace prefix included; empty when
// the text reaches no start element.
QString xmlRootName(QStringView S);

// The trimmed text of the first direct child of the root named `NodeName`
// (exact case, with or without namespace prefix); empty when absent or when
// the document is unreadable. No value when that child holds child elements.
std::optional<QString> XmlGetText(const XmlContactDocument &Doc, const QString &NodeName);

// True when the record was read and MyCall, Call_ and Mode are all non-empty.
bool ParseContactInfoXML(QStringView S, QString &MyCall, QString &Call_, QString &Mode, QString &BandOrFreq,
                         QString &TimeStamp, QString &Snt, QString &Rcv, QString &Grid,
                         QString &OperatorCall);

// The value after the first tag whose name starts with `tagName` (no case),
// up to the next "<" or ">", untrimmed; empty when absent.
QString getTagValue(QStringView str, const QString &tagName);

// Band name or band in MHz to the band's frequency in kHz; empty when unknown.
// "10" is 10.1 MHz, "10m" the 10 m band.
QString frequencyByBand(const QString &band);
