// TTCatIoData: one process image of a TwinCAT task, kept here and exchanged with the task over
// ADS (index group 0xF020 for inputs, 0xF030 for outputs, offset 0, the whole image). Every
// access is checked against the image: a read outside gives 0, a write outside goes nowhere.
// An image that could not be obtained stays empty, so reads give 0 and writes go nowhere.
#pragma once

#include "io/adsclient.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

using TBhIoReport = std::function<void(const QString &text)>;

class TTCatIoData
{
public:
    TTCatIoData(TAdsClient *client, const TAmsAddr &task, uint32_t group, int size, const QString &what,
                TBhIoReport report);
    virtual ~TTCatIoData() = default;
    TTCatIoData(const TTCatIoData &) = delete;
    TTCatIoData &operator=(const TTCatIoData &) = delete;

    // Gets the image's current contents from the task; false leaves it unobtained.
    bool Obtain();
    bool Obtained() const;
    int Size() const { return size_; }
    uint32_t LastResult() const;

    // Exchanges the image with the task; true when the exchange succeeded.
    virtual bool Update() = 0;

    bool GetBit(int byte, int bit);
    bool GetBitAt(int bitOffset) { return bitOffset >= 0 && GetBit(bitOffset / 8, bitOffset % 8); }
    uint8_t GetByte(int byte);
    uint16_t GetWord(int byte);
    uint32_t GetDWord(int byte);
    double GetDouble(int byte);

protected:
    // Called under the lock before a read: the input image refreshes itself.
    virtual void BeforeRead() {}
    bool Fits(int byte, int width) const;
    // Reads `length` bytes at `byte` into the image under the lock; false on failure.
    bool Transfer(bool read);
    void Result(uint32_t code);

    mutable std::mutex mutex_;
    std::vector<uint8_t> image_; // empty until obtained
    TAdsClient *const client_;
    const TAmsAddr task_;
    const uint32_t group_;
    const int size_;
    const QString what_;
    const TBhIoReport report_;
    uint32_t lastResult_ = kAdsErrPortNotOpen;
    bool failing_ = false;

private:
    template <typename T> T Read(int byte);
};

class TTCatIODataInput : public TTCatIoData
{
public:
    TTCatIODataInput(TAdsClient *client, const TAmsAddr &task, int size, TBhIoReport report);
    // Refreshes from the task, at most every 0.1 ms however often it is asked.
    bool Update() override;
    // Refreshes and tells whether any byte differs from the last check.
    bool HasChanged();

protected:
    void BeforeRead() override { UpdateLocked(); }

private:
    bool UpdateLocked();
    std::chrono::steady_clock::time_point lastRefresh_{};
    std::vector<uint8_t> seen_;
};

class TTCatIODataOutput : public TTCatIoData
{
public:
    TTCatIODataOutput(TAdsClient *client, const TAmsAddr &task, int size, TBhIoReport report);
    // Writes the whole image to the task.
    bool Update() override;

    // Each change is written through at once.
    void SetBit(int byte, int bit, bool value);
    void SetBitAt(int bitOffset, bool value) { if (bitOffset >= 0) SetBit(bitOffset / 8, bitOffset % 8, value); }
    void SetByte(int byte, uint8_t value);
    void SetWord(int byte, uint16_t value);
    void SetDWord(int byte, uint32_t value);
    void SetDouble(int byte, double value);

private:
    template <typename T> void Write(int byte, T value);
    bool WriteLocked();
};
