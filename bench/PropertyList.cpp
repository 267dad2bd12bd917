// Parse throughput of the binary property-list reader on the largest sample list, and the
// time of one parse, printed as "time plist-parse-largest = … ms".

#include "BenchSupport.h"

#include "platform/foundation/PropertyList.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

// Runs of one parse timed for the printed figure; the best run is reported.
const int kTimedRuns = qs::bench::runs(30);

// Only a strictly larger file replaces the current choice, so the first of equals stays and empty
// files are never picked. The result is an empty string when nothing qualifies.
std::string largestBinaryList()
{
    std::string largest;
    std::uintmax_t largestSize = 0;
    for (const auto& entry : std::filesystem::directory_iterator(qs::bench::fixturePath("bplist"))) {
        if (entry.path().extension() != ".bplist" || entry.file_size() <= largestSize)
            continue;
        largest = entry.path().string();
        largestSize = entry.file_size();
    }
    return largest;
}

// The file is read on the first call and kept, so disk time stays out of later parses. A file that
// cannot be opened gives empty bytes, which main checks for.
const QByteArray& sample()
{
    static const QByteArray bytes = [] {
        QFile file(QString::fromStdString(largestBinaryList()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

void parseLargest(benchmark::State& state)
{
    const QByteArray& bytes = sample();
    for (auto _ : state) {
        auto value = qs::PropertyList::read(bytes);
        if (!value)
            state.SkipWithError("the sample list did not parse");
        benchmark::DoNotOptimize(value);
    }
    // Widening before multiplying keeps the byte total from overflowing int over many iterations.
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(parseLargest)->Unit(benchmark::kMillisecond);

void writeBinaryLargest(benchmark::State& state)
{
    // Parsed once outside the loop, so only writing is timed. The throughput counts the bytes of
    // the sample, not those written.
    const auto value = qs::PropertyList::read(sample());
    for (auto _ : state)
        benchmark::DoNotOptimize(qs::PropertyList::writeBinary(*value));
    state.SetBytesProcessed(int64_t(state.iterations()) * sample().size());
}
BENCHMARK(writeBinaryLargest)->Unit(benchmark::kMillisecond);

double bestParseMilliseconds()
{
    double best = 1e300;
    for (int run = 0; run < kTimedRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto value = qs::PropertyList::read(sample());
        benchmark::DoNotOptimize(value);
        // The clock is read while value is still alive, so freeing the parsed list is not part of
        // the figure.
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before any benchmark runs, since all of them depend on the sample.
    if (sample().isEmpty()) {
        std::fprintf(stderr, "no binary property list among the samples\n");
        return 1;
    }
    qs::bench::runLibraryBenchmarks(argc, argv);
    qs::bench::printTime("plist-parse-largest", bestParseMilliseconds());
    return 0;
}
