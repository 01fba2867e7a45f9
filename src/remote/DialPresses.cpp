/*
 * Checks the tick count of one dial turn and converts it into a key action and a bounded number of
 * presses, keeping the original count beside them.
 */
#include "remote/DialPresses.h"

#include <algorithm>
#include <limits>

std::optional<DialPresses::Turn> DialPresses::Rotate(const json& payload) {
    const auto ticks = payload.find("ticks");  // end() for a payload that is no object
    if (ticks == payload.end() || !ticks->is_number_integer()) {
        return std::nullopt;
    }
    constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
    // An unsigned value is compared as unsigned: read as signed, 18446744073709551615 would become
    // -1 and pass for one counter-clockwise tick.
    const bool inRange =
        ticks->is_number_unsigned()
            ? ticks->get<std::uint64_t>() <= static_cast<std::uint64_t>(kHighest)
            : ticks->get<std::int64_t>() >= kLowest && ticks->get<std::int64_t>() <= kHighest;
    if (!inRange) {
        return std::nullopt;
    }
    Turn turn;
    turn.ticks = ticks->get<std::int64_t>();
    turn.action = turn.ticks < 0 ? kCounterClockwiseAction : kClockwiseAction;
    const std::int64_t count = turn.ticks < 0 ? -turn.ticks : turn.ticks;
    // For -60 ticks: 50 presses of volume-down, capped.
    turn.capped = count > kMaxPresses;
    turn.presses = static_cast<int>(std::min<std::int64_t>(count, kMaxPresses));
    return turn;
}
