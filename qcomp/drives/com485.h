// TCom485: one RS-485 line's serial port on a POSIX terminal device. Port number n is the
// device that the site maps to it in the settings (section "ComPorts", key "COM" + n), by
// default /dev/ttyS + (n - 1). Any thread may use the port; the Modbus line's lock keeps
// whole transactions apart, and the writing and reading flags refuse a second use anyway.
//
// The port's time-outs keep their meaning in milliseconds: a read waits at most "Read total
// constant" + "Read total multiplier" x bytes, and at most "Read interval" between two bytes
// once the first has come; a write at most the write constant + multiplier x bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

struct TCom485Settings
{
    int port = 1;
    int baud = 9600;
    int readInterval = 100;
    int readTotalMultiplier = 20;
    int readTotalConstant = 500;
    int writeTotalMultiplier = 20;
    int writeTotalConstant = 500;
    bool setDtrBefore = false;
    bool clearDtrAfter = false;
    bool setPriorityTC = false;
    bool waitTxEmpty = false;
    bool waitSendChars = false;
    bool setRtsBefore = false;
    bool clearRtsAfter = false;
    int stopBits = 0; // 0 one, 1 one and a half, 2 two
    int parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
};

// Texts of the settings window's boxes and the numbers they stand for; an unknown text gives
// "1" stop bit and no parity.
int StopBitsFromText(const QString &text);
int ParityFromText(const QString &text);
QString StopBitsText(int stopBits);
QString ParityText(int parity);

// The device of port n: the site's "ComPorts" mapping, else /dev/ttyS + (n - 1).
QString ComDevicePath(int port);

class TCom485
{
public:
    TCom485();
    ~TCom485();
    TCom485(const TCom485 &) = delete;
    TCom485 &operator=(const TCom485 &) = delete;

    // Settings take effect at the next Open; changing the port or the baud rate while the
    // port is open reopens it.
    TCom485Settings Settings() const;
    void SetSettings(const TCom485Settings &settings);
    int Port() const;
    void SetPort(int port);
    int Baud() const;
    void SetBaud(int baud);
    // A device used instead of the settings' mapping (empty: the mapping).
    void SetDevice(const QString &device);
    QString Device() const;

    bool ShowErrors() const { return showErrors_; }
    void SetShowErrors(bool on) { showErrors_ = on; }
    // Who answers "Error opening COM" (Abort/Retry): true retries. Unset, the prompt service
    // asks when called on the GUI thread; elsewhere nothing is asked.
    void SetAskRetry(std::function<bool(const QString &)> ask) { askRetry_ = std::move(ask); }

    // Replaces the terminal settings step (tests: a device whose settings fail).
    void SetLineSettingsOverride(std::function<bool(int fd, QString &error)> apply) { applyOverride_ = std::move(apply); }

    bool Open();
    void Close();
    bool Opened() const { return fd_.load() >= 0; }
    bool InUse() const { return writing_.load() || reading_.load(); }
    int InCount() const;
    int ResponseTime() const { return 0; }
    bool TimedOut() const { return timedOut_.load(); }
    // The device the port has open now, or tried last.
    QString OpenedDevice() const;

    // Writes a frame; with "Wait send chars" reads back its echo; with an expected reply reads
    // and compares that too.
    bool Write(const QByteArray &frame, const QByteArray &expectedReply = QByteArray());
    // Up to n bytes within the time-outs.
    QByteArray Read(int n);
    // Reads until the last bytes equal the pattern; when reading stops first, the first 10
    // bytes received. `found` tells which.
    QByteArray ReadUntil(const QByteArray &pattern, bool *found = nullptr);
    // Drops what waits in both queues.
    void Purge();

    // The log prefix "Com485-<port>:".
    QString LogPrefix() const;

private:
    QByteArray ReadRaw(int n);
    bool ApplyLineSettings(int fd, QString &error);
    void ReadEcho(const QByteArray &sent);
    void SetModemLine(int bit, bool on);
    void LogError(const QString &text) const;
    void LogDebug(const QString &text) const;
    bool DebugOn() const;

    mutable std::mutex settingsMutex_;
    TCom485Settings settings_;
    QString device_;
    QString openedDevice_;
    std::atomic<int> fd_{-1};
    std::atomic<bool> writing_{false};
    std::atomic<bool> reading_{false};
    std::atomic<bool> timedOut_{false};
    bool showErrors_ = true;
    std::function<bool(const QString &)> askRetry_;
    std::function<bool(int, QString &)> applyOverride_;
};

// Bytes as hex pairs separated by blanks ("01 03 00 00").
QString HexBytes(const QByteArray &bytes);
