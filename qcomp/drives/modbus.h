// TModbus: the Modbus RTU master of one RS-485 line (functions 0x03 and 0x10 on holding
// registers). One lock per line is held for a whole transaction, retries included, so the
// user-interface thread, positioning, logic programs and the watchdog never interleave frames.
//
// TPadBefore / TPadBeforeByTime: the pacing hooks called around every try. TModBusSlave: one
// slave address on a line with its enabled and simulated flags and the last error text.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "drives/com485.h"

class TCommError;
// The error types "me" Modbus error and "md" Modbus debug.
TCommError *ModbusErrorType();
TCommError *ModbusDebugType();

// Modbus CRC-16 (polynomial 0xA001 reflected, start 0xFFFF); sent low byte first. The CRC of
// a frame with its CRC appended is 0.
quint16 ModbusCrc16(const QByteArray &bytes);
QByteArray WithCrc(const QByteArray &frame);
// Exception texts: 1 "Illegal function", 2 "Illegal data address", 33 "Illegal value",
// 34 "Can not change during run", other "Unknown".
QString ModbusExceptionText(int code);
// 3 "Read register", 16 "Write register".
QString ModbusFunctionName(int function);

class TPadBefore
{
public:
    virtual ~TPadBefore() = default;
    virtual void Before(int slave) { (void)slave; }
    virtual void After(int slave) { (void)slave; }
    virtual QString Text() const { return QString(); }
};

// Keeps frames apart by time measured from the end of the previous transaction: at least
// "Min dt sending" between any two, and "Min dt same" (when 0 or more) between two to the
// same slave. The gaps are kept to the tenth of a millisecond, not to whole milliseconds.
class TPadBeforeByTime : public TPadBefore
{
public:
    TPadBeforeByTime();

    // NaN: the parameter is missing ("Min dt sending" then counts 0.01 s).
    void SetMinDt(double seconds) { minDt_.store(seconds); }
    double MinDt() const { return minDt_.load(); }
    void SetMinDtSame(double seconds) { minDtSame_.store(seconds); }
    double MinDtSame() const { return minDtSame_.load(); }
    // The clock in seconds (ClockValue by default) and the sleep; tests give their own.
    void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }
    void SetSleep(std::function<void(double seconds)> sleep) { sleep_ = std::move(sleep); }

    void Before(int slave) override;
    void After(int slave) override;
    QString Text() const override;
    double LastGap() const { return gap_; }

private:
    std::function<double()> clock_;
    std::function<void(double)> sleep_;
    std::atomic<double> minDt_;
    std::atomic<double> minDtSame_;
    double lastEnd_ = -1e9;
    double lastCheck_ = 0;
    double gap_ = 0;
    int lastSlave_ = -1;
};

// What a line asks of its watchdog; the base does nothing.
class TWatchDogS
{
public:
    virtual ~TWatchDogS() = default;
    virtual void Reset() {}
    virtual void Pause() {}
    virtual void Continue() {}
    virtual void SetNext(int inverter) { (void)inverter; }
};

// The line lock: recursive, and handed over in the order of asking. A thread that sends frame
// after frame (a positioning loop) takes the line again at once after each transaction; with a
// plain mutex it gets it before a thread that has been waiting wakes up, so a stop from the
// window could wait behind any number of foreign frames. Here it waits behind the one in hand.
class TLineLock
{
public:
    void lock();
    void unlock();
    bool try_lock();
    // Threads waiting for their turn (for tests).
    int Waiting();

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::thread::id owner_;
    int depth_ = 0;
    unsigned long next_ = 0;    // the ticket of the next thread that asks
    unsigned long serving_ = 0; // the ticket whose turn it is
};

class TModbus
{
public:
    explicit TModbus(std::unique_ptr<TPadBefore> pacing = nullptr);
    ~TModbus();
    TModbus(const TModbus &) = delete;
    TModbus &operator=(const TModbus &) = delete;

    TCom485 &Com() { return com_; }
    bool Open() { return com_.Open(); }
    bool IsOpen() const { return com_.Opened(); }
    int Port() const { return com_.Port(); }
    void SetPort(int port) { com_.SetPort(port); }

    TPadBefore *Pacing() const { return pacing_.get(); }
    // "Nr of resends"; negative: the parameter is missing (one try).
    void SetResends(double resends) { resends_.store(resends); }
    double Resends() const { return resends_.load(); }
    // The line's watchdog (may be none); it is reset after every good write.
    void SetWatchDog(TWatchDogS *watchDog) { watchDog_.store(watchDog); }
    TWatchDogS *WatchDog() const { return watchDog_.load(); }
    void SetNext(int inverter);

    // Each takes the line lock for the whole transaction; `error` receives the outcome text
    // (empty after a good one). Reads give 0 on failure.
    bool WriteReg(int slave, int reg, quint16 v, QString &error);
    bool WriteReg2(int slave, int reg, quint16 v1, quint16 v2, QString &error);
    bool ReadReg(int slave, int reg, quint16 &v, QString &error);
    bool ReadReg2(int slave, int reg, quint16 &v1, quint16 &v2, QString &error);

    // For a caller that needs several transactions without another thread in between.
    TLineLock &LineLock() { return lock_; }
    // Tries sent in the last transaction (for tests and the benchmark).
    int LastTries() const { return lastTries_; }

private:
    bool Transaction(int slave, const QByteArray &request, int expected, QByteArray &reply, QString &error,
                     quint16 v1, quint16 v2);
    bool RunTries(int slave, const QByteArray &request, int expected, QByteArray &reply);

    TCom485 com_;
    TLineLock lock_;
    std::unique_ptr<TPadBefore> pacing_;
    std::atomic<double> resends_{-1};
    std::atomic<TWatchDogS *> watchDog_{nullptr};
    int nesting_ = 0;
    int lastTries_ = 0;
};

class TModBusSlave
{
public:
    explicit TModBusSlave(TModbus *line = nullptr, int slave = 1) : line_(line), slave_(slave) {}

    TModbus *Line() const { return line_.load(); }
    void SetLine(TModbus *line) { line_.store(line); }
    int Slave() const { return slave_.load(); }
    void SetSlave(int slave) { slave_.store(slave); }
    bool Enabled() const { return enabled_.load(); }
    void SetEnabled(bool on) { enabled_.store(on); }
    bool Simulated() const { return simulated_.load(); }
    void SetSimulated(bool on) { simulated_.store(on); }
    QString ErrorText() const;
    void SetErrorText(const QString &text);

    // False without any traffic when simulated.
    bool WriteReg(int reg, quint16 v);
    bool WriteReg2(int reg, quint16 v1, quint16 v2);
    // True without traffic and without touching the outputs when simulated.
    bool ReadReg(int reg, quint16 &v);
    bool ReadReg2(int reg, quint16 &v1, quint16 &v2);
    // A line is set, the slave is simulated or its port is open, the address is 0 or more,
    // and it is enabled.
    bool IsUsable() const;

private:
    std::atomic<TModbus *> line_;
    std::atomic<int> slave_;
    std::atomic<bool> enabled_{true};
    std::atomic<bool> simulated_{false};
    mutable std::mutex errorMutex_;
    QString error_;
};
