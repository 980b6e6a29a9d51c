// Round-trip scenarios measured three ways, batch by batch in the same
// process: through the library, on raw sockets, and on raw sockets making
// the calls the library makes (the reference row that shows where the gap
// comes from).
#pragma once

#include <vector>

#include "lib.h"
#include "raw.h"
#include "scenarios.h"

namespace bench {

// library_batch(lib::Pair&, trips) and raw_batch(raw::Pair&, trips,
// as_library) each give microseconds per round trip. Returns the figures
// in that order: library, raw, raw making the library's calls.
template <class LibraryBatch, class RawBatch>
std::vector<std::vector<double>> round_trips_three_ways(const Options& options, LibraryBatch library_batch,
                                                        RawBatch raw_batch) {
    const long trips = count_for(options, 10000, 300);
    const int rounds = rounds_for(options, 21, 5);
    lib::Pair lp = lib::connect_pair();
    raw::Pair rp = raw::connect_pair(true);
    auto figures = alternate(rounds, {[&] { return library_batch(lp, trips); },
                                      [&] { return raw_batch(rp, trips, false); },
                                      [&] { return raw_batch(rp, trips, true); }});
    lib::close_pair(lp);
    raw::close_pair(rp);
    return figures;
}

}  // namespace bench
