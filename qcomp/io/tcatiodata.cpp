/*
 * Keeps a copy of one TwinCAT task's input or output process image and exchanges it whole with the
 * task through the ADS client's read and write requests. Obtain sizes and fills the copy; until
 * that succeeds the copy is empty and every access misses. Reads from the input image refresh it
 * at most once per 0.1 ms, and each output setter writes the whole image back at once. One mutex
 * guards the image, the result code and the failing flag; Transfer, Result and the Locked helpers
 * expect the caller to hold it. Result reports a failing exchange once when it starts and once
 * when it recovers.
 */
#include "io/tcatiodata.h"

#include <QtEndian>
#include <cstring>

TTCatIoData::TTCatIoData(TAdsClient *client, const TAmsAddr &task, uint32_t group, int size,
                         const QString &what, TBhIoReport report)
    : client_(client), task_(task), group_(group), size_(size < 0 ? 0 : size), what_(what),
      report_(std::move(report))
{
}

bool TTCatIoData::Obtain()
{
    std::lock_guard lock(mutex_);
    // The copy is zero-filled to size_ bytes before the read; on failure it is cleared, so
    // Obtained stays false.
    image_.assign(size_t(size_), 0);
    if (!Transfer(true)) {
        image_.clear();
        return false;
    }
    return true;
}

bool TTCatIoData::Obtained() const
{
    std::lock_guard lock(mutex_);
    // A zero-size image stays empty even once obtained, so it counts as obtained when the last
    // result is 0, which Transfer sets for size 0.
    return !image_.empty() || (size_ == 0 && lastResult_ == 0);
}

uint32_t TTCatIoData::LastResult() const
{
    std::lock_guard lock(mutex_);
    return lastResult_;
}

bool TTCatIoData::Transfer(bool read)
{
    // A zero-size image never asks the task, and the exchange succeeds.
    if (size_ == 0) {
        Result(0);
        return true;
    }
    uint32_t rc;
    if (read) {
        QByteArray data;
        rc = client_->ReadReq(task_, group_, 0, uint32_t(size_), &data);
        // A reply of the wrong length counts as a failed read, and a failed read zeroes the
        // inputs.
        if (rc == 0 && data.size() != size_)
            rc = kAdsErrBadResponse;
        if (rc == 0)
            memcpy(image_.data(), data.constData(), size_t(size_));
        else
            std::fill(image_.begin(), image_.end(), 0); // no stale inputs
    } else {
        // Writes always send the whole image at offset 0.
        rc = client_->WriteReq(task_, group_, 0,
                               QByteArray(reinterpret_cast<const char *>(image_.data()), qsizetype(image_.size())));
    }
    Result(rc);
    return rc == 0;
}

void TTCatIoData::Result(uint32_t code)
{
    lastResult_ = code;
    // One line when the exchange starts failing and one when it works again, not one per cycle.
    if (code != 0 && !failing_) {
        failing_ = true;
        if (report_)
            report_(QStringLiteral("Beckhoff: Failed to exchange the ") + what_ + QStringLiteral(": ")
                    + AdsErrorText(code, code >= 0x740 ? client_->Transport().LastError() : QString()));
    } else if (code == 0 && failing_) {
        failing_ = false;
        if (report_)
            report_(QStringLiteral("Beckhoff: The ") + what_ + QStringLiteral(" is exchanged again"));
    }
}

bool TTCatIoData::Fits(int byte, int width) const
{
    // The sum is taken in size_t so that it cannot overflow. Example: with a 4-byte image
    // GetWord(3) needs bytes 3 and 4, does not fit, and gives 0.
    return byte >= 0 && width > 0 && size_t(byte) + size_t(width) <= image_.size();
}

template <typename T> T TTCatIoData::Read(int byte)
{
    std::lock_guard lock(mutex_);
    // For the input image this refreshes from the task under the same lock before the bytes are
    // copied.
    BeforeRead();
    if (!Fits(byte, int(sizeof(T))))
        return T();
    T value;
    memcpy(&value, image_.data() + byte, sizeof(T));
    // The image holds little-endian values, which are converted to host order here.
    return qFromLittleEndian(value);
}

bool TTCatIoData::GetBit(int byte, int bit)
{
    // A bit number outside 0 to 7 reads as false without touching the image.
    if (bit < 0 || bit > 7)
        return false;
    return (Read<uint8_t>(byte) >> bit) & 1;
}

uint8_t TTCatIoData::GetByte(int byte) { return Read<uint8_t>(byte); }
uint16_t TTCatIoData::GetWord(int byte) { return Read<uint16_t>(byte); }
uint32_t TTCatIoData::GetDWord(int byte) { return Read<uint32_t>(byte); }

double TTCatIoData::GetDouble(int byte)
{
    // The double is read as its 64-bit pattern, then copied into a double.
    const uint64_t bits = Read<uint64_t>(byte);
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

TTCatIODataInput::TTCatIODataInput(TAdsClient *client, const TAmsAddr &task, int size, TBhIoReport report)
    : TTCatIoData(client, task, kAdsGrpInputImage, size,
                  QStringLiteral("input image of task %1").arg(task.port), std::move(report))
{
}

bool TTCatIODataInput::UpdateLocked()
{
    // An unobtained image or a task with port 0 is not exchanged; the result reflects the last
    // exchange.
    if (image_.empty() || task_.port == 0)
        return lastResult_ == 0;
    const auto now = std::chrono::steady_clock::now();
    // lastRefresh_ starts at the clock's epoch, so the first call always reads; the time is taken
    // after the transfer, so a slow read delays the next one.
    if (now - lastRefresh_ > std::chrono::microseconds(100)) {
        Transfer(true);
        lastRefresh_ = std::chrono::steady_clock::now();
    }
    return lastResult_ == 0;
}

bool TTCatIODataInput::Update()
{
    std::lock_guard lock(mutex_);
    return UpdateLocked();
}

bool TTCatIODataInput::HasChanged()
{
    std::lock_guard lock(mutex_);
    UpdateLocked();
    // The first call on an obtained image reports a change, since seen_ starts empty.
    if (seen_ == image_)
        return false;
    seen_ = image_;
    return true;
}

TTCatIODataOutput::TTCatIODataOutput(TAdsClient *client, const TAmsAddr &task, int size, TBhIoReport report)
    : TTCatIoData(client, task, kAdsGrpOutputImage, size,
                  QStringLiteral("output image of task %1").arg(task.port), std::move(report))
{
}

bool TTCatIODataOutput::WriteLocked()
{
    // An unobtained output image writes nothing and reports failure.
    if (image_.empty())
        return false;
    return Transfer(false);
}

bool TTCatIODataOutput::Update()
{
    std::lock_guard lock(mutex_);
    return WriteLocked();
}

void TTCatIODataOutput::SetBit(int byte, int bit, bool value)
{
    if (bit < 0 || bit > 7)
        return;
    std::lock_guard lock(mutex_);
    if (!Fits(byte, 1))
        return;
    const uint8_t mask = uint8_t(1u << bit);
    // A failed write keeps the change in the image, and the next successful write sends it.
    // Example: SetBitAt(13, true) sets bit 5 of byte 1.
    image_[size_t(byte)] = value ? (image_[size_t(byte)] | mask) : (image_[size_t(byte)] & ~mask);
    WriteLocked();
}

template <typename T> void TTCatIODataOutput::Write(int byte, T value)
{
    std::lock_guard lock(mutex_);
    if (!Fits(byte, int(sizeof(T))))
        return;
    // The value is stored little-endian and the whole image is written through at once.
    const T le = qToLittleEndian(value);
    memcpy(image_.data() + byte, &le, sizeof(T));
    WriteLocked();
}

void TTCatIODataOutput::SetByte(int byte, uint8_t value) { Write(byte, value); }
void TTCatIODataOutput::SetWord(int byte, uint16_t value) { Write(byte, value); }
void TTCatIODataOutput::SetDWord(int byte, uint32_t value) { Write(byte, value); }

void TTCatIODataOutput::SetDouble(int byte, double value)
{
    uint64_t bits;
    // The double is written as its 64-bit pattern through the same checked write.
    memcpy(&bits, &value, sizeof bits);
    Write(byte, bits);
}
