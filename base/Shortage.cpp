/*
 * Each point has an atomic count of passes: TShortage sets it, RunsShort takes one off, and
 * MayRunShort turns that answer into an exception.
 */
#include "base/Shortage.h"

#include <atomic>
#include <cerrno>
#include <limits>
#include <new>
#include <system_error>

namespace {
// The passes left to run short at each point.
std::atomic<int> Passes[static_cast<int>(TShortagePoint::Count)] = {};

std::atomic<int>& PassesAt(TShortagePoint point) { return Passes[static_cast<int>(point)]; }
} // namespace

bool RunsShort(TShortagePoint point) {
    std::atomic<int>& passes = PassesAt(point);
    int left = passes.load(std::memory_order_relaxed);
    // A failed exchange reloads left: of two threads after one last pass, one gets it and the
    // other sees 0.
    while (left > 0 && !passes.compare_exchange_weak(left, left - 1))
        ;
    return left > 0;
}

void MayRunShort(TShortagePoint point) {
    if (!RunsShort(point))
        return;
    if (point == TShortagePoint::ThreadStart)
        throw std::system_error(EAGAIN, std::generic_category());
    throw std::bad_alloc();
}

TShortage::TShortage(TShortagePoint point, int passes) : Point(point) {
    // A negative count becomes the largest int, counted down like the rest.
    PassesAt(point) = passes < 0 ? std::numeric_limits<int>::max() : passes;
}

TShortage::~TShortage() { PassesAt(Point) = 0; }
