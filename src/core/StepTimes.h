#pragma once

// studio::steptimes: the calling thread's CPU time spent in named steps of
// a 2D run (field paint, robots, panels, telemetry, commands, the World's
// steps), summed while a reader on that thread has turned it on (the
// benchmarks do). Off, as in the studio, a step costs one thread-local
// test. A step inside another is counted to the inner one only.

namespace studio::steptimes {

enum class Step {
    FieldPaint, // the canvas paint, its robots and overlays left out
    Robots,     // measuring and painting the robots and start markers
    Panels,     // the task and readings panel, its graphs and screens
    Telemetry,  // the World's snapshots and robot records
    Commands,   // the command server's reads, commands and replies
    WorldSteps, // the clock's advances of the World
    Count
};

// Turns the sums on (cleared) or off for the calling thread only.
void setEnabled(bool enabled);
// Milliseconds summed for the step on the calling thread.
double totalMs(Step step);

class Scope;
namespace detail {
extern thread_local bool on;
void enter(Scope &scope);
void leave(Scope &scope);
} // namespace detail

// Counts its lifetime to the step while the sums are on.
class Scope
{
public:
    explicit Scope(Step step)
        : step(step)
    {
        if (detail::on)
            detail::enter(*this);
    }
    ~Scope()
    {
        if (active)
            detail::leave(*this);
    }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    friend void detail::enter(Scope &);
    friend void detail::leave(Scope &);
    Step step;
    bool active = false;
    long long startNs = 0;
    Scope *outer = nullptr;
};

} // namespace studio::steptimes
