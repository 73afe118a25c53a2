// Throughput of what every start-up does with the downloaded list: decoding, and
// cutting and splitting the text into entries. Figures are MB/s of input.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "core/base64.h"
#include "core/station_list.h"
#include "core/text_codec.h"

namespace {

constexpr qsizetype kBodySize = 1 << 20;

// A list text whose encoding fills a body of exactly 1 MiB: Korean and Latin names,
// typical stream addresses, a comment now and then.
QByteArray ListText() {
    QByteArray text;
    const qsizetype wanted = (kBodySize - kavro::kIgnoredLeadingChars) / 4 * 3;
    for (int i = 0; text.size() < wanted; ++i) {
        if (i % 50 == 0) {
            text += "# group " + QByteArray::number(i / 50) + "\r\n";
        }
        text += (i % 2 ? "라디오 방송 " : "Radio Station ") + QByteArray::number(i) +
                "|http://stream" + QByteArray::number(i % 7) + ".example.com:8000/live/" +
                QByteArray::number(i) + ".mp3\r\n";
    }
    text.truncate(wanted);
    // Ends on a whole line, so parsing reports no index error.
    text.truncate(text.lastIndexOf('\n') + 1);
    return text;
}

QByteArray Body() {
    return "~~~" + kavro::EncodeText(ListText());
}

void SetThroughput(benchmark::State& state, qsizetype bytes) {
    const auto total = static_cast<int64_t>(state.iterations()) * bytes;
    state.SetBytesProcessed(total);
    state.counters["MB"] =
        benchmark::Counter(static_cast<double>(total) / 1e6, benchmark::Counter::kIsRate);
    state.counters["input_bytes"] = static_cast<double>(bytes);
}

void DecodeText(benchmark::State& state) {
    const QByteArray encoded = Body().sliced(kavro::kIgnoredLeadingChars);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kavro::DecodeText(encoded));
    }
    SetThroughput(state, encoded.size());
}
BENCHMARK(DecodeText);

void EncodeText(benchmark::State& state) {
    const QByteArray text = ListText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kavro::EncodeText(text));
    }
    SetThroughput(state, text.size());
}
BENCHMARK(EncodeText);

void ParseStationList(benchmark::State& state) {
    const QByteArray text = ListText();
    qsizetype entries = 0;
    for (auto _ : state) {
        const kavro::ParsedStationList parsed = kavro::ParseStationList(text);
        entries = parsed.entries.size();
        benchmark::DoNotOptimize(parsed);
    }
    SetThroughput(state, text.size());
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(ParseStationList);

// The whole way from the body as downloaded to the texts the picker shows.
void BodyToDisplayedEntries(benchmark::State& state) {
    const QByteArray body = Body();
    for (auto _ : state) {
        const kavro::ParsedStationList parsed =
            kavro::ParseStationList(kavro::DecodeStationListBody(body));
        for (const kavro::StationEntry& entry : parsed.entries) {
            benchmark::DoNotOptimize(kavro::DisplayText(entry.name));
            benchmark::DoNotOptimize(kavro::DisplayText(entry.url));
        }
    }
    SetThroughput(state, body.size());
}
BENCHMARK(BodyToDisplayedEntries);

}  // namespace

BENCHMARK_MAIN();
