// TBhIo: the TwinCAT back end. It maps the symbols of a TwinCAT I/O configuration onto bit and
// counter numbers and reaches the tasks' process images over ADS (TAdsClient):
// - the I/O task's one-bit input symbols become bits 0-23, 48-71, 96-100 and its one-bit output
//   symbols bits 24-47, 72-95, in the order of their place in the image; symbols beyond the
//   bit table are left out (with a log line), and other bit numbers reach a spare bit;
// - counters task symbols whose comment holds "#Encoder" become counters 1, 3, 4, 5, 7, 8 …,
//   with clocks at 2, 6, 10 …; other numbers reach the spare counter 0.
// A run thread refreshes the inputs (waking the waits on a change) and reads the hardware
// counters; an output thread writes the output images again every OutputRefreshMs. A lost
// connection is retried every ReconnectMs; meanwhile inputs read 0. Failures are logged under
// "bhioe". While not connected every bit and counter behaves as simulated.
#pragma once

#include "io/bhioconfig.h"
#include "io/iodriver.h"

#include <QString>
#include <memory>

class TAdsTransport;

class TBhIo
{
public:
    // Makes the process's back end (replacing one made before; that one must be disconnected
    // and out of the driver table). `transport` defaults to TCP to the configured peer.
    static TBhIo &Create(const TBhIoConfig &config, std::unique_ptr<TAdsTransport> transport = nullptr);
    static TBhIo *Instance();
    // Disconnects and frees the back end (after the driver table stopped using it).
    static void Destroy();
    // The driver table whose entries call the process's back end.
    static TIoDriver Driver();

    ~TBhIo();
    TBhIo(const TBhIo &) = delete;
    TBhIo &operator=(const TBhIo &) = delete;

    // CreateDriver and DeleteDriver.
    bool Connect();
    void Disconnect();
    bool Connected() const;

    // What connecting found (for the I/O window and tests).
    struct TBitInfo
    {
        QString name;
        bool isInput = true;
        bool simulated = true;
        bool hasImage = false;
        int bitOffset = 0;
    };
    TBitInfo BitInfo(int32_t bit) const;
    int InputBitCount() const;
    int OutputBitCount() const;
    int CounterListSize() const;
    QString CounterKind(int32_t counter) const;
    QString CounterName(int32_t counter) const;
    const TBhIoConfig &Config() const;

    struct TState;
    TState &State() { return *d; }

private:
    TBhIo(const TBhIoConfig &config, std::unique_ptr<TAdsTransport> transport);
    std::unique_ptr<TState> d;
};
