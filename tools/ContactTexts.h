#pragma once
// Contact datagrams as logging programs send them: an XML contact record or
// ADIF-tagged text built from a set of fields, and generated distinct contacts.

#include <QByteArray>
#include <QString>

struct ContactFields
{
    QString mycall = QStringLiteral("OWNCALL");
    QString call = QStringLiteral("DXCALL");
    QString mode = QStringLiteral("CW");
    QString band = QStringLiteral("20m");
    QString freq;
    QString snt = QStringLiteral("599");
    QString rcv = QStringLiteral("599");
    QString timestamp; // "yyyy-MM-dd HH:mm:ss"; empty: the current UTC time
    QString operatorCall;
    QString grid;
    QString contest;
};

enum class ContactFormat { Xml, Adif };

QByteArray contactDatagram(const ContactFields &fields, ContactFormat format);

// Contact number `index` of a burst: the worked callsign is unique per index.
QByteArray burstDatagram(const ContactFields &base, ContactFormat format, int index);
