// Runs every part of the benchmark in one process and ends with the goals,
// each beside the figure of this run. Prints figures; not a test.

#include "Bench.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

// Returns the CPU time used by the calling thread alone, in nanoseconds. The benches subtract two
// calls made on the same thread, so the clock's origin does not matter.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

namespace {

// Prints one line per goal: the name padded to 48 columns, the figure with two decimals, its unit,
// and MISSED when the caller's comparison failed. The target text is only printed and is never
// compared.
void goal(const char *name, double figure, const char *unit, bool met, const char *target)
{
    std::printf("  %-48s %10.2f %-12s %s (goal %s)\n", name, figure, unit, met ? "met   " : "MISSED", target);
}

} // namespace

int main(int argc, char *argv[])
{
    // The log view is part of the main thread's work; it renders off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // With a directory argument, the temporary directory is created under it, with a random suffix
    // in place of the X's. Without one, QTemporaryDir uses the system temporary location. Either
    // way it is removed when dir goes out of scope at the end of main.
    QTemporaryDir dir(arguments.size() > 1 ? arguments.at(1) + QStringLiteral("/corvela-bench-XXXXXX")
                                           : QString());
    std::printf("working directory: %s\n", qPrintable(dir.path()));

    const IntakeFigures intake = runIntakeBench(dir.path());
    const UploadFigures upload = runUploadBench(dir.path());
    const WaitingFigures waiting = runWaitingBench(dir.path());

    // This is 1000 / 30 = 33.33 uploads per second. A measured 32 per second gives 0.96, which
    // meets the 0.95 goal.
    constexpr double PauseLimitPerSecond = 1000.0 / 30.0;
    const double ratio = intake.drainRatio;
    std::printf("\ngoals:\n");
    goal("main-thread CPU per stored contact, 10k burst", intake.mainThreadUsPerContact, "us",
         intake.mainThreadUsPerContact <= 25, "<= 25 us");
    goal("drain rate, datagram kept first / plain inserts", ratio, "", ratio >= 1.0, ">= 1.0");
    goal("lost or doubled on kill -9 >= 0.2 s after arrival", double(intake.killLostOrDoubled), "",
         intake.killLostOrDoubled == 0, "0");
    goal("contact query among 200,000 rows", upload.queryMsAt200k, "ms", upload.queryMsAt200k <= 1,
         "<= 1 ms");
    goal("datagrams lost, 1k burst", double(intake.lost1k), "", intake.lost1k == 0, "0");
    goal("datagrams lost, 10k burst", double(intake.lost10k), "", intake.lost10k == 0, "0");
    goal("upload rate / 33.3 per second", upload.uploadRate / PauseLimitPerSecond, "",
         upload.uploadRate / PauseLimitPerSecond >= 0.95, ">= 0.95");
    goal("open the contacts window on 200,000 contacts", waiting.openMs, "ms", waiting.openMs < 500,
         "< 500 ms");
    // Returns 0 whether goals were met or missed, so a missed goal shows only in the printed
    // lines.
    return 0;
}
