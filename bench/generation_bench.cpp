// SPDX-License-Identifier: GPL-3.0-or-later
// Generation (build the block, copy and patch the image, write it through a
// temporary file) against a plain write of the same number of bytes to the same
// folder.
#include "generation.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

const amor::ShowTexts kTexts{QStringLiteral("我爱你\r\n一生一世"), QStringLiteral("爱你的XXX"),
                             QStringLiteral("牵你的手"), QStringLiteral("玫瑰花好看吗?")};

void BM_Generate(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    for (auto _ : state) {
        const auto r = amor::GenerateShow(kTexts, [&] { return folder; });
        if (!r)
            state.SkipWithError("generation failed");
    }
    state.SetBytesProcessed(state.iterations() * amor::CarriedShowImage().size());
}
BENCHMARK(BM_Generate)->Unit(benchmark::kMillisecond);

void BM_PlainWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray bytes(amor::CarriedShowImage().size(), 'x');
    const QString path = dir.filePath(QStringLiteral("amor.exe"));
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            state.SkipWithError("write failed");
        f.close();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

// The same plain write, but safe: through a temporary file flushed to disk and
// renamed into place, as generation writes.
void BM_SafeWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray bytes(amor::CarriedShowImage().size(), 'x');
    const QString path = dir.filePath(QStringLiteral("amor.exe"));
    for (auto _ : state) {
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_SafeWrite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
