// L'Ecuyer's combined multiplicative generator and `rand`.
#include "objects/random.h"

#include <ctime>

#include "objects/arithmetic.h"
#include "objects/failure.h"
#include "platform/c_library.h"
#include "platform/cp866.h"

namespace {

// Both seeds stay in 1 ... 2^31 - 1 once drawn from; 0 means "not seeded".
std::int32_t seed1 = 0;
std::int32_t seed2 = 0;
bool seeded_by_program = false;

constexpr MessagePair kDirectBelowOne = {"argument to rand() must be >= 1", "аргумент для rand() должен быть >= 1"_cp866};
constexpr MessagePair kBelowOne = {"argument to rand must be >= 1", "аргумент функции rand() должен быть >= 1"_cp866};
constexpr MessagePair kAboveMax = {"argument to rand must be <= 1073741823",
                                   "аргумент функции rand() должен быть <= 1073741823"_cp866};

// One multiplicative step s <- a * s mod m without overflow (Schrage's
// method: m = a * q + r with r < q). The arithmetic is C's truncating
// division, which keeps every intermediate inside 32 bits for any seed.
std::int32_t step(std::int32_t s, std::int32_t a, std::int32_t q, std::int32_t r, std::int32_t m) {
    s = a * (s % q) - r * (s / q);
    return s <= 0 ? s + m : s;
}

// A seed word that comes out 0 becomes 1.
std::int32_t or_one(std::int64_t s) {
    std::int32_t low = std::int32_t(std::uint32_t(s));
    return low == 0 ? 1 : low;
}

std::uint32_t draw() {
    seed1 = step(seed1, 40014, 53668, 12211, 2147483563);
    seed2 = step(seed2, 40692, 52774, 3791, 2147483399);
    return ((std::uint32_t(seed2) >> 14) & 0xFFFF) | ((std::uint32_t(seed1) >> 15) << 16);
}

}  // namespace

void seed_random_from_clock() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    seed1 = or_one(std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000);  // the tick count, 32 bits
    std::time_t t = std::time(nullptr);
    std::tm local;
    localtime_r(&t, &local);
    seed2 = or_one(local.tm_yday * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    draw();
}

void set_random_seed(std::int32_t s) {
    seed1 = or_one(std::int64_t(s) + 1);
    seed2 = or_one(998 - std::int64_t(s));
    seeded_by_program = true;
}

std::uint32_t next_random() {
    if (seed1 == 0 || seed2 == 0) {
        if (seeded_by_program) {
            if (seed1 == 0) seed1 = 123456;
            if (seed2 == 0) seed2 = 9999;
        } else {
            seed_random_from_clock();
        }
    }
    return draw();
}

object integer_rand(object a, object) {
    if (a < 1) ReportFailure(kBelowOne);
    return object(next_random() % std::uint32_t(a)) + 1;
}

object double_rand(double x, double) {
    if (!(x >= 1.0)) ReportFailure(kBelowOne);
    if (x > 1073741823.0) ReportFailure(kAboveMax);
    return object(next_random() % std::uint32_t(x)) + 1;
}

object rand(object x) {
    if (is_integer(x)) {
        if (x < 1) ReportFailure(kDirectBelowOne);
        return integer_rand(x);
    }
    return apply_unary(RAND, x);
}
