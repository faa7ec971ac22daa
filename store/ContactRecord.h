#pragma once
// The contact record: the twelve text fields of one contact, as decoded from a
// datagram, stored as a row of [logs] and sent to the live server.

#include <QString>

struct ContactRecord
{
    QString contest;
    QString datetime;
    QString from; // own callsign
    QString to;   // worked callsign
    QString frequency;
    QString mode;
    QString RSTRecv;
    QString RSTSent;
    QString EXCRecv;
    QString EXCSent;
    QString operatorCall; // column [operator]; `operator` is a C++ keyword
    QString grid;
};

// A row of [logs]: its id and the contact.
struct StoredContact
{
    qint64 id = 0;
    ContactRecord contact;
};
