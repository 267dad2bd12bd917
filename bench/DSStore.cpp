// Parse and serialise times of the largest sample .DS_Store.
#include "BenchSupport.h"

#include "settings/DSStore.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

namespace {

// Rounds per figure; the best round counts, so that a busy machine inflates it least.
const int timingRounds = qs::bench::runs(20);

// A store's raw bytes with the records parsed from them, so that parsing and serialising are timed
// on the same data.
struct Sample {
    QByteArray bytes;
    std::vector<qs::DSStoreRecord> records;
};

// The sample store with the most records.
Sample largestSample()
{
    const QDir folder(QString::fromStdString(qs::bench::fixturePath("dsstore")));
    Sample largest;
    // Without QDir::Hidden, names that begin with a dot are not listed, so a sample needs a name
    // in front of its extension.
    for (const QString& name : folder.entryList({QStringLiteral("*.DS_Store")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = file.readAll();
        auto records = qs::DSStore::parse(bytes);
        // Files that do not parse are passed over, and a tie keeps the earlier file. With no
        // usable sample the result stays empty.
        if (records && records->size() > largest.records.size())
            largest = {std::move(bytes), std::move(*records)};
    }
    return largest;
}

template <typename Work>
double bestMilliseconds(Work work)
{
    double best = std::numeric_limits<double>::infinity();
    // The rounds run one after another on the same input; starting from infinity lets the first
    // one set the figure.
    for (int round = 0; round < timingRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

const Sample& sample()
{
    // The samples are read and parsed once, at the first call; later calls get the same object.
    static const Sample largest = largestSample();
    return largest;
}

void BM_ParseLargest(benchmark::State& state)
{
    // DoNotOptimize keeps the compiler from dropping a result nobody reads.
    for (auto _ : state)
        benchmark::DoNotOptimize(qs::DSStore::parse(sample().bytes));
}
BENCHMARK(BM_ParseLargest)->Unit(benchmark::kMillisecond);

void BM_SerializeLargest(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(qs::DSStore::serialize(sample().records));
}
BENCHMARK(BM_SerializeLargest)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The library's own report comes first, then the same two operations are timed again for the
    // lines scripts read.
    qs::bench::runLibraryBenchmarks(argc, argv);

    std::printf("largest sample: %zu records, %lld bytes\n", sample().records.size(),
                static_cast<long long>(sample().bytes.size()));
    qs::bench::printTime("dsstore-parse-largest",
                         bestMilliseconds([] { benchmark::DoNotOptimize(qs::DSStore::parse(sample().bytes)); }));
    qs::bench::printTime("dsstore-serialize-largest",
                         bestMilliseconds([] { benchmark::DoNotOptimize(qs::DSStore::serialize(sample().records)); }));
    return 0;
}
