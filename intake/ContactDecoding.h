#pragma once
// Decoding of one contact text: the XML contact record, the ADIF-named tagged
// text and the band table. Pure functions, safe on any thread.

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The root element of an XML document and its direct children, in document
// order, as read by the stream reader. A document that is not well-formed
// keeps what was read before the fault (to name the contact it was).
struct XmlContactDocument
{
    struct Child
    {
        QString name;                // as written, namespace prefix included
        std::optional<QString> text; // trimmed; none when it holds child elements
    };
    bool wellFormed = false;
    QString root; // as written, namespace prefix included; empty when none was read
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
// the document is not well-formed. No value when that child holds child elements.
std::optional<QString> XmlGetText(const XmlContactDocument &Doc, const QString &NodeName);

// True when the record was read and MyCall, Call_ and Mode are all non-empty.
// When the record was read but one of those three is empty, the outputs hold
// what was read.
bool ParseContactInfoXML(QStringView S, QString &MyCall, QString &Call_, QString &Mode, QString &BandOrFreq,
                         QString &TimeStamp, QString &Snt, QString &Rcv, QString &Grid,
                         QString &OperatorCall);

// The value after the first tag whose name starts with `tagName` (no case),
// up to the next "<" or ">", untrimmed; empty when absent.
QString getTagValue(QStringView str, const QString &tagName);

// Band name or band in MHz to the band's frequency in kHz; empty when unknown.
// "10" is 10.1 MHz, "10m" the 10 m band.
QString frequencyByBand(const QString &band);
