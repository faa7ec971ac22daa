#pragma once
// The benchmark's parts and the figures each hands to the summary of goals.

#include <QString>

// Per-thread CPU time of the calling thread, in nanoseconds.
qint64 threadCpuNs();

struct IntakeFigures
{
    double mainThreadUsPerContact = 0; // 10k burst, window shown
    qint64 lost1k = -1;
    qint64 lost10k = -1;
    double drainRate = 0;
    double plainRate = 0;
    double drainRatio = 0;         // median of the rounds' drain / plain
    qint64 killLostOrDoubled = -1; // contacts arrived >= 0.2 s before a kill -9
};

struct UploadFigures
{
    double queryMsAt200k = 0;
    double uploadRate = 0; // contacts per second, one profile
};

struct WaitingFigures
{
    double openMs = 0; // the contacts window on 200,000 stored contacts
};

IntakeFigures runIntakeBench(const QString &dir);
UploadFigures runUploadBench(const QString &dir);
WaitingFigures runWaitingBench(const QString &dir);
