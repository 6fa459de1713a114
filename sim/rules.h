// Scoring of one attempt at a map: the scored driving events and how often
// they happened, the answers to the sign and misbehaving-car questions, the
// points, and the short Turkish notices shown on the head-up display.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvr {

class Rules {
public:
    // The scored driving events. Both enumerations have a fixed underlying
    // type, so any int32 value (say one read from a car's violation field) is
    // a valid value of the type; values outside the tables are handled below.
    enum class Event : std::int32_t {
        GreenLight = 0,
        SignalOk = 1,
        RedLight = 2,
        YellowLight = 3,
        FastIntoJunction = 4,
        Speeding = 5,
        SignalError = 6,
        HitCar = 7,
        HitPedestrian = 8,
        WrongWay = 9,
        PassedSchoolBus = 10,
        TooClose = 11,
        YieldRight = 12,
        YieldOncoming = 13,
        YieldLeft = 14,
        NeedlessHorn = 15,
        HospitalHorn = 16,
    };

    // The kinds of misbehaving computer cars the player can be asked about;
    // 0 means none. The game also passes 5 for a pedestrian who crossed at a
    // red light, which scores like any kind other than RanRedLight.
    enum class Violator : std::int32_t {
        RanRedLight = 1,
        Littering = 2,
        IllegalParking = 3,
    };

    struct Notice {
        std::string text;    // UTF-8, may hold line feeds, never empty
        double until = 0.0;  // shown while the simulation clock is below it
    };

    static constexpr int kEventCount = 17;
    // Events 0 to 11 are counted and reported; 12 to 16 only score.
    static constexpr int kCountedEvents = 12;
    static constexpr double kNoticeLifetime = 3.0;

    std::array<std::int32_t, kCountedEvents> count{};
    std::int32_t signs_right = 0;
    std::int32_t signs_wrong = 0;
    std::array<std::int32_t, 4> violator_right{};  // indexed by Violator, entry 0 unused
    std::array<std::int32_t, 4> violator_wrong{};
    std::int32_t score = 0;
    std::vector<Notice> notices;

    // Points of an event; 0 for a value outside the table.
    static int points(Event e);
    // The notice text of an event with its points, "<text> (<points>)";
    // empty for the two kept rules and for a value outside the table.
    static std::string message(Event e);

    // Scores the event, counts it when it is one of the counted ones, and
    // adds its notice from now for kNoticeLifetime seconds.
    void event(Event e, double now);
    // Adds a notice from now for kNoticeLifetime seconds; an empty text adds nothing.
    void push(std::string text, double now);
    // The same as push: the application's own notices.
    void notice(std::string text, double now);
    // Removes every notice whose time is up (until <= now).
    void expire(double now);

    // A sign question answered: right scores 20 x weight, wrong costs 10.
    void sign_answer(bool right, int weight, double now);
    // A question about a misbehaving car answered: right scores 100 for a car
    // that ran a red light and 60 for any other kind, wrong costs 10. Only the
    // kinds 1 to 3 are counted.
    void violator_answer(bool right, Violator kind, double now);

    // Prepares a retry of the same map: clears the attempt's counts, answers,
    // score and notices, but keeps the school-bus count, which covers every
    // attempt since the map was loaded.
    void reset_attempt();

    // The end-of-map performance text, with total as the printed total points.
    std::string report(int total) const;
};

}  // namespace kvr
