// The pseudo-random generator behind `rand`: a combined multiplicative
// generator with two 32-bit seeds.
#pragma once

#include <cstdint>

#include "objects/object.h"

// The next 32-bit number. A zero seed is replaced first: by fixed values when
// the program has seeded the generator itself, otherwise by clock seeding.
std::uint32_t next_random();

// Seeds from the clock (the tick count and the second of the year) and
// discards one number; start-up calls it once.
void seed_random_from_clock();

// The program's own seed (machine_proc): the seeds become s + 1 and 998 - s,
// a zero replaced by 1, and the clock is no longer consulted.
void set_random_seed(std::int32_t s);

// rand(x) of the RAND opcode: an integer n >= 1 gives 1..n, an atom x with
// 1 <= x <= 1073741823 gives 1..trunc(x), a sequence gives the element-wise
// result. The result is owned by the caller.
object rand(object x);

// The RAND row of the operation table: the same for one integer or double
// element, with the messages of the element-wise path.
object integer_rand(object a, object = 0);
object double_rand(double x, double = 0.0);
