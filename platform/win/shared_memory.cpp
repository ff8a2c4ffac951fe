#include "win/shared_memory.h"

#include "ground/codepage.h"
#include "ground/exceptions.h"
#include "win/runtime_names.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using bvxwin::SystemErrorMessage;

namespace {

struct SysError
{
    int err;
};

int Flock(int fd, int op)
{
    int rc;
    do
        rc = flock(fd, op);
    while (rc != 0 && errno == EINTR);
    return rc;
}

// Opens (creating when missing) a file of this user with mode 0600; never follows a link.
int OpenPrivateFile(const QByteArray &path)
{
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw SysError{errno};
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        throw SysError{EACCES};
    }
    if ((st.st_mode & 0777) != 0600)
        fchmod(fd, 0600);
    return fd;
}

// Serialises the open and close bookkeeping of one named object between all its users.
class TGuard
{
public:
    explicit TGuard(const QByteArray &objectPath) : m_fd(OpenPrivateFile(objectPath + ".guard"))
    {
        if (Flock(m_fd, LOCK_EX) != 0) {
            const int err = errno;
            close(m_fd);
            throw SysError{err};
        }
    }
    ~TGuard() { close(m_fd); }
    TGuard(const TGuard &) = delete;
    TGuard &operator=(const TGuard &) = delete;

private:
    int m_fd;
};

// Registers a handle as a holder of the named object (call under its guard). Created is set
// when no other handle held it.
int OpenHolder(const QByteArray &path, bool &created)
{
    const int fd = OpenPrivateFile(path);
    if (Flock(fd, LOCK_EX | LOCK_NB) == 0) {
        created = true;
    } else if (errno == EWOULDBLOCK) {
        created = false;
    } else {
        const int err = errno;
        close(fd);
        throw SysError{err};
    }
    if (Flock(fd, LOCK_SH) != 0) {
        const int err = errno;
        close(fd);
        throw SysError{err};
    }
    return fd;
}

// Drops a holder (call under the guard); the last one removes the file.
void CloseHolder(const QByteArray &path, int fd)
{
    if (Flock(fd, LOCK_EX | LOCK_NB) == 0)
        unlink(path.constData());
    close(fd);
}

} // namespace

// One per mutex name and process: the threads of the process meet at the recursive mutex,
// the processes at the flock of the lock file.
struct TSharedMemory::TNamedMutex
{
    QByteArray path;
    std::recursive_mutex inproc;
    int lockFd = -1;
    int depth = 0;
    std::atomic<std::thread::id> owner{};

    ~TNamedMutex()
    {
        if (lockFd >= 0)
            close(lockFd);
    }
};

namespace {

std::shared_ptr<TSharedMemory::TNamedMutex> ProcessMutex(const QByteArray &path)
{
    // Made on first use: blocks may be opened while static objects are still being built.
    static std::mutex registryLock;
    static std::map<QByteArray, std::weak_ptr<TSharedMemory::TNamedMutex>> registry;
    std::lock_guard lock(registryLock);
    auto &slot = registry[path];
    if (auto existing = slot.lock())
        return existing;
    auto m = std::make_shared<TSharedMemory::TNamedMutex>();
    m->path = path;
    // The lock file is never removed: removing a lock file lets two processes lock two files.
    m->lockFd = OpenPrivateFile(path + ".lock");
    slot = m;
    return m;
}

} // namespace

TSharedMemory::TSharedMemory(const QString &ASharedName, int32_t ASize, bool CreateLocker)
    : FName(ASharedName), FSize(ASize), FIsCreated(true)
{
    auto fail = [&](const char *format, int err) {
        throw Exception(QString::fromLatin1(format).arg(FName, SystemErrorMessage(err)));
    };
    try {
        if (ASharedName.isEmpty() || ASize <= 0)
            throw SysError{EINVAL};
        FMapPath = bvxwin::RuntimePath("shm", ASharedName);
    } catch (const SysError &e) {
        fail("Error create file mapping \"%1\": %2", e.err);
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("Error create file mapping \"%1\": %2").arg(FName, e.Message()));
    }

    try {
        // The mapping's guard is held until the mutex is open too, so that another opener
        // sees both or neither.
        TGuard guard(FMapPath);
        bool created = false;
        try {
            FMapHandle = OpenHolder(FMapPath, created);
            if (created) {
                // A file left by a process that died keeps its old bytes: start from zeros.
                if (ftruncate(FMapHandle, 0) != 0 || ftruncate(FMapHandle, ASize) != 0)
                    throw SysError{errno};
                FViewSize = ASize;
            } else {
                struct stat st;
                if (fstat(FMapHandle, &st) != 0)
                    throw SysError{errno};
                FViewSize = st.st_size;
            }
        } catch (const SysError &e) {
            fail("Error create file mapping \"%1\": %2", e.err);
        }
        FIsCreated = created;

        void *p = FViewSize > 0
                      ? mmap(nullptr, size_t(FViewSize), PROT_READ | PROT_WRITE, MAP_SHARED, FMapHandle, 0)
                      : MAP_FAILED;
        if (p == MAP_FAILED)
            fail("Error map view of named file mapping: \"%1\": %2", FViewSize > 0 ? errno : EINVAL);
        FPtr = p;

        if (CreateLocker) {
            bool mutexCreated = false;
            try {
                FMutPath = bvxwin::RuntimePath("mtx", FName + QStringLiteral("_$MT"));
                TGuard mutexGuard(FMutPath);
                FMutHolder = OpenHolder(FMutPath, mutexCreated);
                FMutHandle = ProcessMutex(FMutPath);
            } catch (const SysError &e) {
                fail("Error create mutex: \"%1\": %2", e.err);
            } catch (const Exception &e) {
                throw Exception(QStringLiteral("Error create mutex: \"%1\": %2").arg(FName, e.Message()));
            }
            if (mutexCreated != FIsCreated)
                throw Exception(QStringLiteral("Desincronize shared memory: \"%1\"").arg(FName));
        }
    } catch (...) {
        Cleanup();
        throw;
    }
}

TSharedMemory::~TSharedMemory()
{
    Cleanup();
}

void TSharedMemory::Cleanup()
{
    if (FPtr) {
        munmap(FPtr, size_t(FViewSize));
        FPtr = nullptr;
    }
    if (FMapHandle < 0 && FMutHolder < 0)
        return;
    try {
        TGuard guard(FMapPath);
        if (FMutHolder >= 0) {
            TGuard mutexGuard(FMutPath);
            CloseHolder(FMutPath, FMutHolder);
            FMutHolder = -1;
        }
        if (FMapHandle >= 0) {
            CloseHolder(FMapPath, FMapHandle);
            FMapHandle = -1;
        }
    } catch (...) {
        // Without the guard the files stay behind; the next creator starts them afresh.
    }
    if (FMutHolder >= 0)
        close(FMutHolder);
    if (FMapHandle >= 0)
        close(FMapHandle);
    FMutHolder = FMapHandle = -1;
    FMutHandle.reset();
}

int32_t TSharedMemory::Usable() const
{
    return int32_t(std::min<int64_t>(FSize, FViewSize));
}

bool TSharedMemory::Lock()
{
    if (!FMutHandle)
        return false;
    TNamedMutex &m = *FMutHandle;
    m.inproc.lock();
    if (m.depth == 0) {
        if (Flock(m.lockFd, LOCK_EX) != 0) {
            const int err = errno;
            m.inproc.unlock();
            throw Exception(QStringLiteral("Error Wait Mutex Release \"%1\": %2").arg(FName, SystemErrorMessage(err)));
        }
        m.owner = std::this_thread::get_id();
    }
    ++m.depth;
    return true;
}

void TSharedMemory::Unlock()
{
    if (!FMutHandle)
        return;
    TNamedMutex &m = *FMutHandle;
    if (m.owner.load() != std::this_thread::get_id() || m.depth <= 0)
        throw Exception(QStringLiteral("System Error. Code: %1.\n%2").arg(EPERM).arg(SystemErrorMessage(EPERM)));
    int err = 0;
    if (--m.depth == 0) {
        m.owner = std::thread::id();
        if (Flock(m.lockFd, LOCK_UN) != 0)
            err = errno;
    }
    m.inproc.unlock();
    if (err)
        throw Exception(QStringLiteral("System Error. Code: %1.\n%2").arg(err).arg(SystemErrorMessage(err)));
}

namespace {

// Unlocks on every way out.
class TLockScope
{
public:
    explicit TLockScope(TSharedMemory &m) : m_m(m) { m_locked = m_m.Lock(); }
    ~TLockScope()
    {
        if (m_locked) {
            try {
                m_m.Unlock();
            } catch (...) {
            }
        }
    }

private:
    TSharedMemory &m_m;
    bool m_locked;
};

} // namespace

int TSharedMemory::Write(const void *Buffer, int Size)
{
    if (!Buffer || !FPtr || Size <= 0)
        return 0;
    const int count = std::min<int>(Size, Usable());
    TLockScope lock(*this);
    memcpy(FPtr, Buffer, size_t(count));
    return count;
}

int TSharedMemory::Read(void *Buffer, int Size)
{
    if (!Buffer || !FPtr || Size <= 0)
        return 0;
    const int count = std::min<int>(Size, Usable());
    TLockScope lock(*this);
    memcpy(Buffer, FPtr, size_t(count));
    return count;
}

int TSharedMemory::WriteStr(const QString &Str)
{
    QByteArray bytes = ToAnsi(Str);
    // The QByteArray carries its 0 byte just past size().
    return Write(bytes.constData(), int(bytes.size()) + 1);
}

QString TSharedMemory::ReadStr()
{
    if (!FPtr)
        return QString();
    TLockScope lock(*this);
    const auto *p = static_cast<const char *>(FPtr);
    const int limit = Usable();
    const void *zero = memchr(p, 0, size_t(limit));
    const int length = zero ? int(static_cast<const char *>(zero) - p) : limit;
    if (length <= 0)
        return QString();
    QByteArray bytes(length, Qt::Uninitialized);
    Read(bytes.data(), length);
    return FromAnsi(bytes);
}
