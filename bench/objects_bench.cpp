// Micro-benchmarks of the hot object operations: growing a sequence one
// element at a time, subscripting, and comparing.
#include <benchmark/benchmark.h>

#include "objects/allocator.h"
#include "objects/compare.h"
#include "objects/sequence_ops.h"

namespace {

// {1, 2, ..., n}
object counting(std::int32_t n) {
    SequenceBlock* s = new_sequence(n);
    for (std::int32_t i = 1; i <= n; ++i) elements(s)[i] = i;
    return make_sequence(s);
}

// s = append(s, i) on a sole holder, from {} to the range's length.
void BM_AppendGrowth(benchmark::State& state) {
    init_allocator();
    auto n = std::int32_t(state.range(0));
    for (auto _ : state) {
        object s = make_sequence(new_sequence(0));
        for (std::int32_t i = 0; i < n; ++i) append(&s, s, i);
        benchmark::DoNotOptimize(s);
        release_object(s);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendGrowth)->Arg(1000)->Arg(100000);

// sum += s[i] over the whole sequence with integer indexes.
void BM_SubscriptRead(benchmark::State& state) {
    init_allocator();
    auto n = std::int32_t(state.range(0));
    object s = counting(n);
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (std::int32_t i = 1; i <= n; ++i) sum += subscript(s, i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
    release_object(s);
}
BENCHMARK(BM_SubscriptRead)->Arg(1000);

// compare of two equal flat sequences held in different blocks (the walk
// reaches the end), and of two nested ones.
void BM_CompareFlat(benchmark::State& state) {
    init_allocator();
    auto n = std::int32_t(state.range(0));
    object a = counting(n), b = counting(n);
    for (auto _ : state) benchmark::DoNotOptimize(compare(a, b));
    state.SetItemsProcessed(state.iterations() * n);
    release_object(a);
    release_object(b);
}
BENCHMARK(BM_CompareFlat)->Arg(1000);

void BM_CompareNested(benchmark::State& state) {
    init_allocator();
    auto n = std::int32_t(state.range(0));
    auto rows = [n] {
        SequenceBlock* s = new_sequence(n);
        for (std::int32_t i = 1; i <= n; ++i) elements(s)[i] = counting(4);
        return make_sequence(s);
    };
    object a = rows(), b = rows();
    for (auto _ : state) benchmark::DoNotOptimize(compare(a, b));
    state.SetItemsProcessed(state.iterations() * n);
    release_object(a);
    release_object(b);
}
BENCHMARK(BM_CompareNested)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
