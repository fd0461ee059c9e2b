// SPDX-License-Identifier: GPL-3.0-or-later
// The texts' way into a content block, for one generation: checked and built from
// bytes encoded once by the core, against the earlier way that ran each text
// through Qt's codec three times (size, marks, block).
#include "contentblock.h"
#include "core/generator/showprogram.h"
#include "showtexts.h"
#include "textcheck.h"
#include "textcodec.h"

#include <benchmark/benchmark.h>

namespace {

// Encoded once, checked and built on those bytes (GenerateShow's way).
void BM_EncodeOnce(benchmark::State &state)
{
    const amor::ShowTexts &texts = amor::DefaultTexts();
    for (auto _ : state) {
        const amor::gen::EncodedTexts encoded = amor::EncodeForShow(texts);
        benchmark::DoNotOptimize(amor::gen::CheckTexts(encoded));
        benchmark::DoNotOptimize(amor::block::Build(encoded.bytes));
    }
}
BENCHMARK(BM_EncodeOnce)->Unit(benchmark::kMicrosecond);

// Through Qt's codec for the size, again for the marks, and a third time for the block.
void BM_EncodeThrice(benchmark::State &state)
{
    const amor::ShowTexts &texts = amor::DefaultTexts();
    for (auto _ : state) {
        bool fault = false;
        for (const auto &[key, text] : amor::TextsInBlockOrder(texts))
            fault = fault || amor::EncodedSize(*text) > amor::kMaxTextBytes || amor::ContainsBlockControl(*text)
                    || text->contains(QChar(0));
        benchmark::DoNotOptimize(fault);
        benchmark::DoNotOptimize(amor::BuildContentBlock(texts));
    }
}
BENCHMARK(BM_EncodeThrice)->Unit(benchmark::kMicrosecond);

// The codec alone: the core's, from UTF-16 by way of UTF-8, against Qt's.
void BM_CodecCore(benchmark::State &state)
{
    const amor::ShowTexts &texts = amor::DefaultTexts();
    for (auto _ : state)
        benchmark::DoNotOptimize(amor::EncodeForShow(texts));
}
BENCHMARK(BM_CodecCore)->Unit(benchmark::kMicrosecond);

void BM_CodecQt(benchmark::State &state)
{
    const amor::ShowTexts &texts = amor::DefaultTexts();
    for (auto _ : state)
        for (const auto &[key, text] : amor::TextsInBlockOrder(texts))
            benchmark::DoNotOptimize(amor::EncodeText(*text));
}
BENCHMARK(BM_CodecQt)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
