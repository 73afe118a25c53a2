#include "core/reconnect_schedule.h"

#include <array>

namespace kavro {

namespace {

using std::chrono::milliseconds;

// About ten seconds of quick tries cover a restart; then 2, 4, 8 and every 10 s.
constexpr std::array kSchedule{
    milliseconds(250),  milliseconds(500),  milliseconds(1000), milliseconds(1000),
    milliseconds(1000), milliseconds(1000), milliseconds(1000), milliseconds(1000),
    milliseconds(1000), milliseconds(1000), milliseconds(2000), milliseconds(4000),
    milliseconds(8000),
};
constexpr milliseconds kCap(10000);

}  // namespace

milliseconds ReconnectDelay(int attempt) {
    if (attempt < 0) {
        return kSchedule.front();
    }
    if (static_cast<std::size_t>(attempt) < kSchedule.size()) {
        return kSchedule[static_cast<std::size_t>(attempt)];
    }
    return kCap;
}

}  // namespace kavro
