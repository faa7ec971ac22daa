#pragma once
// The contact record: the twelve text fields of one contact, as stored in
// table logs, and the " - QSO: [" line that reports a stored contact.

#include <QString>

struct ContactRecord
{
    QString strContest;
    QString strDatetime;
    QString strFrom;
    QString strTo;
    QString strFrequency;
    QString strMode;
    QString strRSTRecv;
    QString strRSTSent;
    QString strEXCRecv;
    QString strEXCSent;
    QString strOperator;
    QString strGrid;

    // Datetime, own and worked callsign, frequency, mode and both reports.
    bool hasRequiredFields() const;
};

QString qsoLine(const ContactRecord &record);
