// Work shared out among the cores: a loop cut into parts, each part on its own thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace umbrant {

// The parts worth cutting a loop of `items` items into: `wanted` parts, or with `wanted` 0 one per
// core (at most four; one when the machine tells nothing of its cores); never a part of fewer than
// `leastPerPart` items.
inline unsigned PartsFor(std::size_t items, std::size_t leastPerPart, unsigned wanted) {
    // The system is asked once: the answer may take a file read.
    static const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    const unsigned parts = wanted > 0 ? wanted : cores;
    const std::size_t byItems = std::max<std::size_t>(1, items / std::max<std::size_t>(leastPerPart, 1));
    return static_cast<unsigned>(std::min<std::size_t>(parts, byItems));
}

// Calls work(part) for every part from 0 to parts - 1, part 0 on the calling thread and each
// other on a thread of its own, and returns when all are done. What a part throws is thrown here
// (the first part's, when several throw) once every part has ended.
template <class Work>
void RunInParts(unsigned parts, Work work) {
    if (parts <= 1) {
        work(0u);
        return;
    }
    std::vector<std::exception_ptr> errors(parts);
    auto guarded = [&](unsigned part) {
        try {
            work(part);
        } catch (...) {
            errors[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    unsigned started = 1;
    try {
        threads.reserve(parts - 1);
        for (; started < parts; ++started) threads.emplace_back(guarded, started);
    } catch (...) {
        // No more threads to be had: the parts left run here.
    }
    guarded(0);
    for (unsigned part = started; part < parts; ++part) guarded(part);
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace umbrant
