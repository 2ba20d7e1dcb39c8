// The ordering of objects behind `compare`, `equal`, find and match.
//
// Every atom sorts before every sequence; atoms compare as doubles (an
// unordered pair, that is a NaN, gives -1); sequences compare element by
// element, a shorter prefix first. Operands are borrowed.
#pragma once

#include "objects/object.h"

// -1, 0 or 1 for any two objects, to any depth of nesting.
int compare_objects(object a, object b);

inline int compare(object a, object b) {
    if (is_integer(a) && is_integer(b)) return (a > b) - (a < b);
    return compare_objects(a, b);
}

// The `equal` built-in: identical words answer at once.
inline bool equal(object a, object b) {
    if (a == b) return true;
    if (is_integer(a) && is_integer(b)) return false;
    return compare_objects(a, b) == 0;
}
