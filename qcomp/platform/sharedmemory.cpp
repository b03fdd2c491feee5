/*
 * Wraps POSIX shm_open and mmap. Open first tries to create the named object exclusively and opens
 * the existing one when that fails with EEXIST; it then grows the object to the size asked and
 * maps it read-write, remembering whether this process created it. Close unmaps. Remove unlinks
 * the name only; blocks already mapped stay until they are unmapped.
 */
#include "platform/sharedmemory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

TNamedSharedMemory::~TNamedSharedMemory() { Close(); }

QString TNamedSharedMemory::SystemName(const QString &name)
{
    QString n = name;
    // Every character other than a letter, digit or '-' becomes '_', slashes included, so the name
    // keeps only its leading '/'; "a b/c" gives "/ilvo-a_b_c".
    for (QChar &c : n)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return QStringLiteral("/ilvo-") + n;
}

bool TNamedSharedMemory::Open(const QString &name, std::size_t size)
{
    Close();
    const QByteArray sys = SystemName(name).toLocal8Bit();
    created_ = false;
    // O_EXCL makes creation succeed in only one process, which is how Created is decided.
    int fd = shm_open(sys.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        created_ = true;
    } else if (errno == EEXIST) {
        fd = shm_open(sys.constData(), O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // A block made by an older program may be smaller: it grows (zero-filled), never shrinks.
    struct stat st{};
    // ftruncate runs only when the object is smaller than asked.
    if (fstat(fd, &st) != 0 || (std::size_t(st.st_size) < size && ftruncate(fd, off_t(size)) != 0)) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    data_ = p;
    size_ = size;
    return true;
}

void TNamedSharedMemory::Close()
{
    if (data_)
        munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

void TNamedSharedMemory::Remove(const QString &name) { shm_unlink(SystemName(name).toLocal8Bit().constData()); }
