// TNamedSharedMemory: a block of memory shared by every process that opens the same name
// (POSIX shared memory). The first process creates it zero-filled; later ones open it. The
// block outlives its processes on this platform, so its users must cope with contents left by
// a process that ended without cleaning up.
#pragma once

#include <QString>
#include <cstddef>

class TNamedSharedMemory
{
public:
    TNamedSharedMemory() = default;
    ~TNamedSharedMemory();
    TNamedSharedMemory(const TNamedSharedMemory &) = delete;
    TNamedSharedMemory &operator=(const TNamedSharedMemory &) = delete;

    // Creates or opens the block; false (with ErrorText) when neither works.
    bool Open(const QString &name, std::size_t size);
    void Close();
    // Removes the name, so that the next Open creates a new block (tests, clean-up).
    static void Remove(const QString &name);

    void *Data() const { return data_; }
    bool Created() const { return created_; }
    QString ErrorText() const { return error_; }
    // The system's name for a given name ("/ilvo-" + the name with blanks as '_').
    static QString SystemName(const QString &name);

private:
    void *data_ = nullptr;
    std::size_t size_ = 0;
    bool created_ = false;
    QString error_;
};
