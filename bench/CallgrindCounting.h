#pragma once

// Counting under callgrind started with --collect-atstart=no: a bench switches the counting on
// and off around the work it measures and dumps the counts under a label of the case and its
// repeats, which bench/callgrind_counts.sh divides. Without valgrind's header both do nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define COUNT_UNDER_CALLGRIND() CALLGRIND_TOGGLE_COLLECT
#define DUMP_UNDER_CALLGRIND(label) CALLGRIND_DUMP_STATS_AT(label)
#else
#define COUNT_UNDER_CALLGRIND()
#define DUMP_UNDER_CALLGRIND(label)
#endif
