#pragma once
// The states of the two status lamps (inbound UDP, outbound TCP); the main
// window decides how each state looks.

namespace Lamp {
enum State {
    Idle,         // nothing happened yet
    Received,     // a datagram was buffered
    Ok,           // all well
    Disconnected, // no live server connection
    LoginRefused  // the live server refused a stored login; a new one is needed
};
} // namespace Lamp
