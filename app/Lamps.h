#pragma once
// Colours of the two status lamps (inbound UDP, outbound TCP), as ARGB.

#include <QtGlobal>

namespace Lamp {
using Colour = quint32; // ARGB
constexpr Colour Idle = 0xFFD0D0D0;        // grey: nothing happened yet
constexpr Colour Received = 0xFFE76E6A;    // red: a datagram was buffered
constexpr Colour Ok = 0xFFCBE59E;          // light green
constexpr Colour Disconnected = 0xFFA07AFF; // violet: no live server connection
} // namespace Lamp
