/*
 * Turns driving events and answered questions into points, counters and timed Turkish notices for
 * one attempt. A constant table holds the points and text of each event, and both the score change
 * and the notice come from the same row. Notices enter the list by one path that drops empty text
 * and stamps an end time; they leave when the caller runs expire with the same clock. The closing
 * report prints the counters gathered on the way.
 */
#include "sim/rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace kvr {

namespace {

struct EventRow {
    int points;
    const char* text;  // nullptr: the event adds no notice
};

// Indexed by Rules::Event.
constexpr std::array<EventRow, Rules::kEventCount> kEvents{{
    {+2, nullptr},
    {+2, nullptr},
    {-10, "Kırmızı Işıkta Geçtin"},
    {-3, "Sarı Işıkta Geçtin"},
    {-3, "Kavşağa Hızlı Girdin"},
    {-9, "Hız Sınırlamasını Aştın"},
    {-3, "Sinyal Hatası Yaptın"},
    {-15, "Daha Dikkatli Ol"},
    {-17, "Daha Dikkatli Ol"},
    {-10, "Ters Yöne Girdin"},
    {-7, "Öğrenci İndiren Okul Taşıtını Solladın"},
    {-2, "Öndeki Araca Çok Yakınsın"},
    {-4, "Kavşak Kuralını İhlal Ettin\nSağdan Gelen Aracın Geçmesi Gerekirdi"},
    {-4, "Kavşak Kuralını İhlal Ettin\nKarşıdan Gelen Aracın Geçmesi Gerekirdi"},
    {-4, "Kavşak Kuralını İhlal Ettin\nSoldan Gelen Aracın Geçmesi Gerekirdi"},
    {-3, "Nedensiz Yere Korna Çalıyorsun"},
    {-5, "Hastanenin Yanından Geçerken Korna Çaldın"},
}};

// The enumeration can hold any int32, so the range is tested before indexing: 16 gives the last
// row, while 17 and -1 give nullptr, which the callers turn into 0 points and no text.
const EventRow* row_of(Rules::Event e) {
    const auto i = static_cast<std::int32_t>(e);
    if (i < 0 || i >= Rules::kEventCount) return nullptr;
    return &kEvents[static_cast<std::size_t>(i)];
}

}  // namespace

int Rules::points(Event e) {
    const EventRow* row = row_of(e);
    return row ? row->points : 0;
}

// Joins the row's text and its signed points, so RedLight gives "Kırmızı Işıkta Geçtin (-10)".
// GreenLight and SignalOk have a null text and give an empty string, which push drops.
std::string Rules::message(Event e) {
    const EventRow* row = row_of(e);
    if (!row || !row->text) return {};
    return fmt::format("{} ({})", row->text, row->points);
}

void Rules::event(Event e, double now) {
    score += points(e);
    const auto i = static_cast<std::int32_t>(e);
    // The array has 12 entries, so this test keeps events 12 to 16 and values outside the table
    // from indexing past it.
    if (i >= 0 && i < kCountedEvents) ++count[static_cast<std::size_t>(i)];
    push(message(e), now);
}

void Rules::push(std::string text, double now) {
    if (text.empty()) return;
    notices.push_back(Notice{std::move(text), now + kNoticeLifetime});
}

void Rules::notice(std::string text, double now) { push(std::move(text), now); }

void Rules::expire(double now) {
    // A notice pushed at 10.0 has until 13.0 and goes as soon as now reaches exactly 13.0.
    std::erase_if(notices, [now](const Notice& n) { return !(n.until > now); });
}

void Rules::sign_answer(bool right, int weight, double /*now*/) {
    if (right) {
        ++signs_right;
        score += 20 * weight;
    } else {
        ++signs_wrong;
        score -= 10;
    }
}

void Rules::violator_answer(bool right, Violator kind, double /*now*/) {
    if (right)
        score += kind == Violator::RanRedLight ? 100 : 60;
    else
        score -= 10;
    const auto i = static_cast<std::int32_t>(kind);
    // The points are already given by now. Kind 5 scores 60 or -10 like the others but would index
    // past the four entries, so it leaves here uncounted.
    if (i < 1 || i > 3) return;
    ++(right ? violator_right : violator_wrong)[static_cast<std::size_t>(i)];
}

void Rules::reset_attempt() {
    const std::int32_t school_bus = count[static_cast<std::size_t>(Event::PassedSchoolBus)];
    count.fill(0);
    count[static_cast<std::size_t>(Event::PassedSchoolBus)] = school_bus;
    signs_right = signs_wrong = 0;
    violator_right.fill(0);
    violator_wrong.fill(0);
    score = 0;
    notices.clear();
}

std::string Rules::report(int total) const {
    // With 3 right and 1 wrong, the report shows 3/4 among the right answers and 1/4 among the
    // mistakes.
    const std::int32_t r = violator_right[1] + violator_right[2] + violator_right[3];
    const std::int32_t w = violator_wrong[1] + violator_wrong[2] + violator_wrong[3];
    const std::int32_t signs = signs_right + signs_wrong;
    std::string out;
    auto add = std::back_inserter(out);
    fmt::format_to(add, "PERFORMANSIN\n TOPLAM PUAN: {}\n\nDOĞRULARIN:\n", total);
    // The literal indices here and below are Event values, so renumbering the enumeration means
    // changing these lines and the order of kEvents as well.
    fmt::format_to(add, "   Yeşil Işıkta Geçme: {}\n   Doğru Sinyal Verme: {}\n", count[0], count[1]);
    fmt::format_to(add, "   Hatalı Davranan Araç Yakalama: {}/{}\n", r, r + w);
    fmt::format_to(add, "   Tabelalara Doğru Yanıt Verme: {}/{}\n\nHATALARIN:\n", signs_right, signs);
    fmt::format_to(add, "   Kırmızı Işıkta Geçme: {}\n   Sarı Işıkta Geçme: {}\n", count[2], count[3]);
    fmt::format_to(add, "   Kavşağa Hızlı Girme: {}\n   Hız Sınırı İhlal Etme: {}\n", count[4], count[5]);
    fmt::format_to(add, "   Yanlış Sinyal Verme: {}\n   Araca Çarpma: {}\n", count[6], count[7]);
    fmt::format_to(add, "   Yayaya Çarpma: {}\n   Ters Yöne Girme: {}\n", count[8], count[9]);
    fmt::format_to(add, "   Okul Taşıtını Sollama: {}\n   Öndeki Araca Çok Yaklaşma: {}\n", count[10], count[11]);
    fmt::format_to(add, "   Hatalı Davranan Aracı Yanlış Yakalama: {}/{}\n", w, r + w);
    fmt::format_to(add, "   Tabelalara Yanlış Yanıt Verme: {}/{}\n\n", signs_wrong, signs);
    out += "   Devam Etmek İçin [ENTER] Tuşuna Basın...";
    return out;
}

}  // namespace kvr
