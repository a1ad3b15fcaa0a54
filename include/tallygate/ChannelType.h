#pragma once
#include <cstdint>

namespace tallygate {

// Any 32-bit value may be stored; everything but eLAN and eWAN has no route.
enum ChannelType : std::int32_t {
    eSDK = 0,
    eLAN = 1,
    eWAN = 2,
};

}  // namespace tallygate
