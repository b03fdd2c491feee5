// ADS read of a 1 KB process image over loopback against the test fixture: transactions per
// second and the time of one, through the same client the TwinCAT back end uses.
#include "io/adsclient.h"

#include "../tests/peers/ads/adsfixture.cpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main()
{
    using Clock = std::chrono::steady_clock;
    constexpr uint16_t kTask = 301;
    constexpr uint32_t kImage = 1024;

    TAdsFixture ads;
    std::string error;
    if (!ads.Start(&error)) {
        std::fprintf(stderr, "fixture: %s\n", error.c_str());
        return 1;
    }
    // One symbol of kImage bytes, which each timed read below requests in full.
    ads.AddSymbol(kTask, {"Inputs.Block", "BYTE", "", 0xF020, 0, kImage});

    TAdsClientOptions options;
    TAmsNetId::Parse(QStringLiteral("127.0.0.1.1.1"), &options.targetNetId);
    TAdsClient client(std::make_unique<TAdsTcpTransport>(QStringLiteral("127.0.0.1"), ads.Port(), 2000), options);
    // A zero from PortOpen ends the run with the transport's last error.
    if (client.PortOpen() == 0) {
        std::fprintf(stderr, "no connection: %s\n", qPrintable(client.Transport().LastError()));
        return 1;
    }
    const TAmsAddr task{options.targetNetId, kTask};
    QByteArray data;
    // Two hundred untimed reads come first, and their results are not checked.
    for (int i = 0; i < 200; ++i) // warm up
        client.ReadReq(task, kAdsGrpInputImage, 0, kImage, &data);

    std::vector<double> micros;
    // Reserving ahead keeps reallocation out of most of the timed reads.
    micros.reserve(200000);
    int failures = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(3);
    while (Clock::now() < end) {
        const auto t0 = Clock::now();
        // A read fails on a nonzero result or when other than 1,024 bytes come back; its time is
        // recorded either way.
        if (client.ReadReq(task, kAdsGrpInputImage, 0, kImage, &data) != 0 || data.size() != int(kImage))
            ++failures;
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(micros.begin(), micros.end());
    std::printf("ADS read of a %u-byte image over loopback: %zu reads in %.2f s\n", kImage, micros.size(), seconds);
    std::printf("  %.0f transactions/s, median %.1f us, p99 %.1f us, failures %d\n", double(micros.size()) / seconds,
                micros[micros.size() / 2], micros[size_t(0.99 * double(micros.size() - 1))], failures);
    ads.Stop();
    // Any failed read makes the exit code 1.
    return failures == 0 ? 0 : 1;
}
