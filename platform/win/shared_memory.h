#pragma once
// A small block of memory that the programs of one user open by name, optionally guarded by a
// named mutex.
//
// The block is a file of mode 0600 in the user's runtime folder, mapped with mmap. Each open
// handle holds a shared flock on it, so the first opener knows it created the block (and
// zeroes it, as a fresh mapping is zeroed) and the last one removes the file. The named mutex
// is an flock on a lock file plus an in-process recursive mutex: it belongs to a thread, the
// owning thread may take it again, and a process that dies releases it.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class TSharedMemory
{
public:
    // Opens the block ASharedName or creates it with ASize bytes; CreateLocker also opens or
    // creates the mutex ASharedName + "_$MT". Throws Exception with the system's reason.
    TSharedMemory(const QString &ASharedName, int32_t ASize, bool CreateLocker);
    ~TSharedMemory();
    TSharedMemory(const TSharedMemory &) = delete;
    TSharedMemory &operator=(const TSharedMemory &) = delete;

    // False when the block already existed (another handle holds it).
    bool IsCreated() const { return FIsCreated; }
    const QString &Name() const { return FName; }
    int32_t Size() const { return FSize; }

    // Copy min(Size, block size) bytes to or from the start of the block under the lock;
    // return the count, 0 for a null buffer.
    int Write(const void *Buffer, int Size);
    int Read(void *Buffer, int Size);
    // The 8-bit (ANSI) text with its 0 byte; cut to the block's size, losing the terminator,
    // when it does not fit.
    int WriteStr(const QString &Str);
    // The 8-bit text up to the first 0 byte or the end of the block.
    QString ReadStr();

    // Take and release the named mutex; Lock returns False at once when there is none.
    bool Lock();
    void Unlock();

    struct TNamedMutex;

private:
    void Cleanup();
    // The bytes that may be touched: never past the size asked for nor past the mapped view
    // (an existing block keeps the size its creator gave it).
    int32_t Usable() const;

    QString FName;
    int32_t FSize = 0;
    // Where the block and its mutex live, fixed when they are opened.
    QByteArray FMapPath;
    QByteArray FMutPath;
    int FMapHandle = -1;
    std::shared_ptr<TNamedMutex> FMutHandle;
    int FMutHolder = -1;
    void *FPtr = nullptr;
    int64_t FViewSize = 0;
    bool FIsCreated = false;
};
