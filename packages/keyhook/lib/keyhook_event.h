#pragma once

namespace quorvel {

// One press of a system-wide hotkey.
struct KeyhookEvent {
    int id;  // the id the hotkey was registered with
};

}  // namespace quorvel
