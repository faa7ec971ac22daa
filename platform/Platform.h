#pragma once
// Operating-system services behind one small interface: single instance, the
// executable's file version and opening a URL. One backend file per platform.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class QObject;

namespace Platform {

// Holds a per-logon-session lock for as long as the object lives. The lock is
// released by the operating system when the process ends, also when it crashes.
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock(const QString &name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // True when this process holds the lock, false when another process does.
    bool acquired() const;
    // Why the lock could not be created at all (empty when it was).
    QString error() const;
    // The local-socket address beside the lock, private to the same user and
    // session, on which the running client hears a later start.
    QString handOverAddress() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

struct FileVersion
{
    quint16 major = 0;
    quint16 minor = 0;
    quint16 release = 0;
    quint16 build = 0;
};

// The four numbers of the running executable's file version.
FileVersion executableFileVersion();

// Asks the desktop to open a URL or a document. When the desktop's opener
// cannot be started or reports a failure, `onFailure` runs on the thread of
// `context` with the reason (never after `context` is gone).
void openWithShell(const QString &target, QObject *context = nullptr,
                   std::function<void(const QString &reason)> onFailure = {});

// A write beyond the file-size limit fails with an error instead of ending the
// process: a full store then fails an insert, and the contacts wait in memory.
void keepRunningPastFileSizeLimit();

// A write to a pipe whose reader has gone (stdout piped into `head`, a log
// collector restarted) fails with an error instead of ending the process.
void keepRunningWithoutAReader();

// Writes what the open file `descriptor` holds through to the disk. False
// with the reason in `error`.
bool syncToDisk(int descriptor, QString *error);
// Makes the files just created or renamed in `folder` last through a power
// cut; true where the file system needs nothing for that.
bool syncFolder(const QString &folder, QString *error);

} // namespace Platform
