#pragma once

namespace tw {

struct Machine;

// What a press of play does when no player is there to receive it.
class IdlePlayController {
public:
    explicit IdlePlayController(const Machine& machine);

    void handle();

private:
    const Machine& machine_;
};

} // namespace tw
