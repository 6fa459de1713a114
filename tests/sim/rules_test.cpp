/*
 * Checks the scoring rules through the public members of Rules: events and answers go in, and the
 * tests read back the score, the counters, the notices and the report text. An event looks up its
 * points and message by its number, moves the score, may raise a counter and queues its message as
 * a notice. Time is passed in by the caller, so notices end only when expire is called with a late
 * enough time. Most tests build a new Rules for each case, because score, counters and notices all
 * accumulate.
 */
#include "sim/rules.h"

#include <gtest/gtest.h>

#include <string>

namespace kvr {
namespace {

using Event = Rules::Event;
using Violator = Rules::Violator;

// The 17 events are numbered 0 to 16, so 17 is the first value past the table and -1 the last one
// before it. Each penalty appears twice, as a number and inside the message text, so changing one
// means changing the other.
TEST(RulesTable, PointsAndMessagesOfEveryEvent) {
    const struct {
        Event event;
        int points;
        std::string message;
    } rows[] = {
        {Event::GreenLight, 2, ""},
        {Event::SignalOk, 2, ""},
        {Event::RedLight, -10, "Kırmızı Işıkta Geçtin (-10)"},
        {Event::YellowLight, -3, "Sarı Işıkta Geçtin (-3)"},
        {Event::FastIntoJunction, -3, "Kavşağa Hızlı Girdin (-3)"},
        {Event::Speeding, -9, "Hız Sınırlamasını Aştın (-9)"},
        {Event::SignalError, -3, "Sinyal Hatası Yaptın (-3)"},
        {Event::HitCar, -15, "Daha Dikkatli Ol (-15)"},
        {Event::HitPedestrian, -17, "Daha Dikkatli Ol (-17)"},
        {Event::WrongWay, -10, "Ters Yöne Girdin (-10)"},
        {Event::PassedSchoolBus, -7, "Öğrenci İndiren Okul Taşıtını Solladın (-7)"},
        {Event::TooClose, -2, "Öndeki Araca Çok Yakınsın (-2)"},
        {Event::YieldRight, -4, "Kavşak Kuralını İhlal Ettin\nSağdan Gelen Aracın Geçmesi Gerekirdi (-4)"},
        {Event::YieldOncoming, -4, "Kavşak Kuralını İhlal Ettin\nKarşıdan Gelen Aracın Geçmesi Gerekirdi (-4)"},
        {Event::YieldLeft, -4, "Kavşak Kuralını İhlal Ettin\nSoldan Gelen Aracın Geçmesi Gerekirdi (-4)"},
        {Event::NeedlessHorn, -3, "Nedensiz Yere Korna Çalıyorsun (-3)"},
        {Event::HospitalHorn, -5, "Hastanenin Yanından Geçerken Korna Çaldın (-5)"},
        // Values outside the table score nothing and say nothing.
        {static_cast<Event>(-1), 0, ""},
        {static_cast<Event>(17), 0, ""},
        {static_cast<Event>(1000000), 0, ""},
    };
    for (const auto& r : rows) {
        // The number identifies the failing row, which matters for values that have no enumerator.
        const int e = static_cast<int>(r.event);
        EXPECT_EQ(Rules::points(r.event), r.points) << "event " << e;
        EXPECT_EQ(Rules::message(r.event), r.message) << "event " << e;
    }
}

// An event's number is also its index into count, but only the lower numbers have a counter:
// TooClose is 11 and has one, while YieldOncoming and HospitalHorn score and give a notice without
// one. Numbers outside the table must leave everything as it was.
TEST(RulesEvent, ScoresCountsAndAddsItsNotice) {
    const struct {
        Event event;
        int counted;  // index into count, or -1
        bool notice;
    } rows[] = {
        {Event::GreenLight, 0, false},   {Event::SignalOk, 1, false},     {Event::RedLight, 2, true},
        {Event::PassedSchoolBus, 10, true}, {Event::TooClose, 11, true}, {Event::YieldOncoming, -1, true},
        {Event::HospitalHorn, -1, true}, {static_cast<Event>(17), -1, false}, {static_cast<Event>(-5), -1, false},
    };
    for (const auto& r : rows) {
        Rules rules;
        rules.event(r.event, 4.5);
        EXPECT_EQ(rules.score, Rules::points(r.event));
        // Checking every counter, not just the expected one, also catches an event that raises a
        // neighbour's.
        for (int i = 0; i < Rules::kCountedEvents; ++i)
            EXPECT_EQ(rules.count[i], i == r.counted ? 1 : 0) << "event " << static_cast<int>(r.event) << " count " << i;
        if (r.notice) {
            // An assertion that ends the test here keeps the next lines from indexing an empty
            // list.
            ASSERT_EQ(rules.notices.size(), 1u);
            EXPECT_EQ(rules.notices[0].text, Rules::message(r.event));
            // 4.5 plus the three seconds a notice lives. These values are exact in binary, so
            // comparing for equality is sound.
            EXPECT_EQ(rules.notices[0].until, 7.5);
        } else {
            EXPECT_TRUE(rules.notices.empty());
        }
    }
}

TEST(RulesNotices, LiveThreeSecondsAndGoExactlyAtTheirEnd) {
    Rules rules;
    rules.event(Event::RedLight, 10.0);
    ASSERT_EQ(rules.notices.size(), 1u);
    EXPECT_EQ(rules.notices[0].text, "Kırmızı Işıkta Geçtin (-10)");
    EXPECT_EQ(rules.notices[0].until, 13.0);
    // The end time itself counts as expired: at 12.999 the notice is still there, at 13.0 it is
    // gone.
    rules.expire(12.999);
    EXPECT_EQ(rules.notices.size(), 1u);
    rules.expire(13.0);
    EXPECT_TRUE(rules.notices.empty());
}

// Events, push and notice all append to one list. Two equal texts stay two entries, and an empty
// text adds none, so the six calls below leave four notices.
TEST(RulesNotices, KeepTheirOrderAndAreNeverMerged) {
    Rules rules;
    rules.event(Event::HitCar, 1.0);
    rules.event(Event::HitCar, 1.0);
    rules.push("Işıklar", 1.0);
    rules.notice("Gölgeler: açık", 2.0);
    rules.push("", 2.0);
    rules.notice("", 2.0);
    ASSERT_EQ(rules.notices.size(), 4u);
    EXPECT_EQ(rules.notices[0].text, "Daha Dikkatli Ol (-15)");
    EXPECT_EQ(rules.notices[1].text, "Daha Dikkatli Ol (-15)");
    EXPECT_EQ(rules.notices[2].text, "Işıklar");
    EXPECT_EQ(rules.notices[3].text, "Gölgeler: açık");
    EXPECT_EQ(rules.notices[3].until, 5.0);
    // Entry 7 is HitCar. Two hits give 2 * -15 = -30, so push and notice leave the score alone.
    EXPECT_EQ(rules.count[7], 2);
    EXPECT_EQ(rules.score, -30);

    rules.expire(4.0);  // the three from 1.0 go together, the later one stays
    ASSERT_EQ(rules.notices.size(), 1u);
    EXPECT_EQ(rules.notices[0].text, "Gölgeler: açık");
}

// A right answer is worth 20 times the weight, so weight 3 gives 60 and weight 0 gives nothing but
// still counts as right. A wrong answer costs 10 whatever the weight.
TEST(RulesAnswers, SignAnswersScoreByWeight) {
    const struct {
        bool right;
        int weight;
        int score, right_count, wrong_count;
    } rows[] = {
        {true, 3, 60, 1, 0},
        {true, 1, 20, 1, 0},
        {true, 0, 0, 1, 0},
        {false, 3, -10, 0, 1},
        {false, 0, -10, 0, 1},
    };
    for (const auto& r : rows) {
        Rules rules;
        rules.sign_answer(r.right, r.weight, 1.0);
        EXPECT_EQ(rules.score, r.score) << r.right << " " << r.weight;
        EXPECT_EQ(rules.signs_right, r.right_count);
        EXPECT_EQ(rules.signs_wrong, r.wrong_count);
        // Answers take a time as events do, but queue no notice.
        EXPECT_TRUE(rules.notices.empty());
    }
}

TEST(RulesAnswers, ViolatorAnswersScoreByKindAndCountOnlyKnownKinds) {
    const struct {
        bool right;
        int kind;
        int score;
    } rows[] = {
        {true, 1, 100}, {true, 2, 60},   {true, 3, 60},   {false, 1, -10}, {false, 2, -10}, {false, 3, -10},
        // 0, the pedestrian kind 5 and any other value: scored like a kind
        // other than a red-light runner, never counted.
        {true, 0, 60},  {true, 5, 60},   {false, 5, -10}, {true, -1, 60},  {false, 4, -10}, {true, 1000, 60},
    };
    for (const auto& r : rows) {
        Rules rules;
        rules.violator_answer(r.right, static_cast<Violator>(r.kind), 1.0);
        EXPECT_EQ(rules.score, r.score) << r.right << " kind " << r.kind;
        for (int k = 0; k < 4; ++k) {
            // Entry 0 exists but stays zero, since only kinds 1 to 3 are counted. Kind 5 or -1
            // still changes the score, yet must not touch any entry.
            const bool counted = k == r.kind && k >= 1;
            EXPECT_EQ(rules.violator_right[k], counted && r.right ? 1 : 0) << "kind " << r.kind << " entry " << k;
            EXPECT_EQ(rules.violator_wrong[k], counted && !r.right ? 1 : 0) << "kind " << r.kind << " entry " << k;
        }
        EXPECT_TRUE(rules.notices.empty());
    }
}

// Fills every kind of state first, so that each check after the reset starts from something
// nonzero: the score stands at 55 and four notices are waiting.
TEST(RulesResetAttempt, KeepsOnlyTheSchoolBusCount) {
    Rules rules;
    rules.event(Event::PassedSchoolBus, 1.0);
    rules.event(Event::PassedSchoolBus, 2.0);
    rules.event(Event::RedLight, 3.0);
    rules.event(Event::GreenLight, 3.0);
    rules.event(Event::NeedlessHorn, 3.0);
    rules.sign_answer(true, 2, 3.0);
    rules.sign_answer(false, 2, 3.0);
    rules.violator_answer(true, Violator::Littering, 3.0);
    rules.violator_answer(false, Violator::IllegalParking, 3.0);

    rules.reset_attempt();

    // Entry 10 is PassedSchoolBus, the one counter that carries over into the next attempt.
    for (int i = 0; i < Rules::kCountedEvents; ++i) EXPECT_EQ(rules.count[i], i == 10 ? 2 : 0) << "count " << i;
    EXPECT_EQ(rules.signs_right, 0);
    EXPECT_EQ(rules.signs_wrong, 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rules.violator_right[k], 0);
        EXPECT_EQ(rules.violator_wrong[k], 0);
    }
    EXPECT_EQ(rules.score, 0);
    EXPECT_TRUE(rules.notices.empty());

    // The kept count goes on from 2 rather than starting again.
    rules.event(Event::PassedSchoolBus, 4.0);
    EXPECT_EQ(rules.count[10], 3);
}

// With no answers the totals are zero. The fractions are written as text, not divided, so they
// read 0/0.
TEST(RulesReport, EmptyAttemptShowsZeroFractions) {
    const std::string report = Rules{}.report(0);
    EXPECT_NE(report.find("   Hatalı Davranan Araç Yakalama: 0/0\n"), std::string::npos);
    EXPECT_NE(report.find("   Tabelalara Doğru Yanıt Verme: 0/0\n"), std::string::npos);
    EXPECT_NE(report.find("   Hatalı Davranan Aracı Yanlış Yakalama: 0/0\n"), std::string::npos);
    EXPECT_NE(report.find("   Tabelalara Yanlış Yanıt Verme: 0/0\n"), std::string::npos);
}

// Compares the whole text, so wording, indentation, line order and the missing final line break
// are all fixed. Several events occur a different number of times, which exposes swapped counters.
// YieldLeft and HospitalHorn have no line of their own.
TEST(RulesReport, GoldenText) {
    Rules rules;
    const Event events[] = {Event::GreenLight,      Event::GreenLight, Event::GreenLight,       Event::SignalOk,
                            Event::RedLight,        Event::YellowLight, Event::YellowLight,     Event::FastIntoJunction,
                            Event::Speeding,        Event::Speeding,   Event::Speeding,         Event::Speeding,
                            Event::SignalError,     Event::HitCar,     Event::HitPedestrian,    Event::WrongWay,
                            Event::PassedSchoolBus, Event::TooClose,   Event::TooClose,         Event::YieldLeft,
                            Event::HospitalHorn};
    for (Event e : events) rules.event(e, 0.0);
    rules.violator_answer(true, Violator::RanRedLight, 0.0);
    rules.violator_answer(true, Violator::IllegalParking, 0.0);
    rules.violator_answer(false, Violator::Littering, 0.0);
    // Were this answer counted, the violator fractions below would be out of 4 instead of 3.
    rules.violator_answer(true, static_cast<Violator>(5), 0.0);  // not counted
    rules.sign_answer(true, 1, 0.0);
    rules.sign_answer(false, 1, 0.0);
    rules.sign_answer(false, 1, 0.0);

    // The total printed is the argument, not the object's own score, which is 98 at this point.
    // Each fraction is over right plus wrong answers: two violators caught and one missed give 2/3
    // and 1/3.
    EXPECT_EQ(rules.report(-1234),
              "PERFORMANSIN\n"
              " TOPLAM PUAN: -1234\n"
              "\n"
              "DOĞRULARIN:\n"
              "   Yeşil Işıkta Geçme: 3\n"
              "   Doğru Sinyal Verme: 1\n"
              "   Hatalı Davranan Araç Yakalama: 2/3\n"
              "   Tabelalara Doğru Yanıt Verme: 1/3\n"
              "\n"
              "HATALARIN:\n"
              "   Kırmızı Işıkta Geçme: 1\n"
              "   Sarı Işıkta Geçme: 2\n"
              "   Kavşağa Hızlı Girme: 1\n"
              "   Hız Sınırı İhlal Etme: 4\n"
              "   Yanlış Sinyal Verme: 1\n"
              "   Araca Çarpma: 1\n"
              "   Yayaya Çarpma: 1\n"
              "   Ters Yöne Girme: 1\n"
              "   Okul Taşıtını Sollama: 1\n"
              "   Öndeki Araca Çok Yaklaşma: 2\n"
              "   Hatalı Davranan Aracı Yanlış Yakalama: 1/3\n"
              "   Tabelalara Yanlış Yanıt Verme: 2/3\n"
              "\n"
              "   Devam Etmek İçin [ENTER] Tuşuna Basın...");
}

}  // namespace
}  // namespace kvr
