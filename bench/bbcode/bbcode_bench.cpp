// The markup parser on 512 KiB inputs, each beside a plain byte scan of the same input: the
// parse/scan ratio of the adversarial input ("[a=x" repeated) must stay close to that of prose.
#include "libs/bbcode/parser.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstddef>
#include <string>

namespace {

// A parse of the adversarial input builds a node tree of about 26 MB. With the allocator's
// defaults the heap gives that back to the system after each parse and the next parse faults it
// in again page by page, which under a virtual machine took two thirds of the time and hid the
// parser's own growth. Freed memory stays in the process, so each repetition times the parser.
const bool heap_kept = [] {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    return true;
}();

constexpr std::size_t SIZE = 524288;

std::string repeat_to_size(const std::string& unit, std::size_t size = SIZE) {
    std::string out;
    out.reserve(size);
    while (out.size() + unit.size() <= size)
        out += unit;
    out.append(size - out.size(), ' ');
    return out;
}

const std::string& input(int kind) {
    static const std::string prose = repeat_to_size(
        "The lantern swung in the wind above the door of the inn, and the rain ran down the old stones. ");
    static const std::string markup =
        repeat_to_size("[b]Iron[/b] sword, [color=#c0c0c0]worn[/color] [i]but[/i] "
                       "[url=web:example]sharp[/url] [size=10]x[/size] ");
    static const std::string adversarial = repeat_to_size("[a=x");
    static const std::string adversarial_quarter = repeat_to_size("[a=x", SIZE / 4);
    switch (kind) {
    case 0:
        return prose;
    case 1:
        return markup;
    case 2:
        return adversarial;
    default:
        return adversarial_quarter;
    }
}

void BM_Parse(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto nodes = norrick_bbcode::bbcode_parse(text, {});
        benchmark::DoNotOptimize(nodes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The baseline: one pass over every byte, counting brackets.
void BM_Scan(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t brackets = 0;
        for (char c : text)
            brackets += c == '[';
        benchmark::DoNotOptimize(brackets);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// 0 prose, 1 dense markup, 2 "[a=x" repeated; 3 the same on a quarter of the size, so that the
// growth with size shows (linear: a quarter of the time).
BENCHMARK(BM_Parse)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scan)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
