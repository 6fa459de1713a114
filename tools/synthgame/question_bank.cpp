// Data\SoruBank.dat of the synthetic game folder: a leading run of licence
// questions ("Ehliyet"), then one question per traffic-sign picture, numbered
// so that the sign with picture n asks question kLicenceQuestions + n. All
// texts are our own.
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "gamedata/bytes.h"
#include "gamedata/sorubank.h"
#include "gamedata/text.h"
#include "tools/synthgame/config_files.h"
#include "tools/synthgame/synthgame.h"

namespace kvr::synth {

namespace {

// Serves both the fixed questions and the templates, whose text has a {} for the place.
struct Item {
    const char* text;
    // The order is kept in the file, so the right answer is the first one of each record.
    const char* answers[3];  // right answer first
};

// Position sets the question number, from 1 to 24 here. The list must not be longer than
// kLicenceQuestions, or its numbers would run into those of the signs. These texts are not passed
// through the formatter, so braces would be stored as they are.
constexpr Item kLicence[] = {
    {"Kırmızı ışıkta ne yapılmalıdır?", {"Durulmalıdır", "Hızlanılmalıdır", "Korna çalınmalıdır"}},
    {"Sarı ışık yanınca sürücü ne yapmalıdır?", {"Durmaya hazırlanmalıdır", "Hızını artırmalıdır", "Şerit değiştirmelidir"}},
    {"Yaya geçidine yaklaşan sürücü ne yapmalıdır?", {"Yavaşlayıp yayalara yol vermelidir", "Korna çalarak geçmelidir", "Hızını artırmalıdır"}},
    {"Emniyet kemeri ne zaman takılmalıdır?", {"Her yolculukta", "Yalnızca otoyolda", "Yalnızca gece"}},
    {"Okul taşıtı öğrenci indirirken ne yapılmalıdır?", {"Durup beklenmelidir", "Hızla geçilmelidir", "Sollanmalıdır"}},
    {"Ambulans arkadan geldiğinde ne yapılmalıdır?", {"Sağa çekilip yol verilmelidir", "Hızlanılmalıdır", "Ani fren yapılmalıdır"}},
    {"Hastane bölgesinde hangisi yasaktır?", {"Korna çalmak", "Yavaş gitmek", "Sağdan gitmek"}},
    {"Kavşakta geçiş önceliği kimindir?", {"Kavşak içindeki aracın", "En hızlı aracın", "En büyük aracın"}},
    {"Hemzemin geçitte bariyer inerken ne yapılmalıdır?", {"Durulmalıdır", "Hızla geçilmelidir", "Bariyer kaldırılmalıdır"}},
    {"Park yasağı olan yere ne yapılmaz?", {"Araç park edilmez", "Yavaşlanmaz", "Işık yakılmaz"}},
    {"Sağa dönüşte hangi sinyal verilir?", {"Sağ sinyal", "Sol sinyal", "Dörtlü flaşör"}},
    {"Sollama hangi taraftan yapılır?", {"Soldan", "Sağdan", "Banketten"}},
    {"Yerleşim yeri içinde otomobilin hız sınırı kaç km/s'tir?", {"50", "90", "120"}},
    {"Gece karşıdan araç gelirken hangi far kullanılır?", {"Kısa far", "Uzun far", "Sis farı"}},
    {"Yağışlı havada takip mesafesi nasıl olmalıdır?", {"Artırılmalıdır", "Azaltılmalıdır", "Değişmemelidir"}},
    {"Alkollü araç kullanmak neye yol açar?", {"Kaza riskini artırır", "Dikkati artırır", "Yakıt tasarrufu sağlar"}},
    {"Trafik polisinin işareti ile ışık çelişirse hangisine uyulur?", {"Polisin işaretine", "Işığa", "Hiçbirine"}},
    {"Yaya kaldırımına araçla çıkmak nasıldır?", {"Yasaktır", "Serbesttir", "Gece serbesttir"}},
    {"Şerit değiştirmeden önce ne yapılmalıdır?", {"Aynalar kontrol edilip sinyal verilmelidir", "Korna çalınmalıdır", "Fren yapılmalıdır"}},
    {"Lastik diş derinliği azalınca ne olur?", {"Yol tutuş azalır", "Fren mesafesi kısalır", "Yakıt azalır"}},
    {"Dur levhası görülen yerde ne yapılır?", {"Tam durulur", "Yavaşlanır", "Hızlanılır"}},
    {"Trafik kazasında ilk olarak ne yapılmalıdır?", {"Kaza yeri güvenliğe alınmalıdır", "Olay yerinden ayrılınmalıdır", "Araçlar hemen çekilmelidir"}},
    {"Yol ver levhasında ne yapılır?", {"Ana yoldaki araçlara yol verilir", "Durmadan geçilir", "Geri gidilir"}},
    {"Çocuklar yola yakın oynuyorsa sürücü ne yapmalıdır?", {"Yavaşlayıp dikkatli olmalıdır", "Korna çalıp geçmelidir", "Hızlanmalıdır"}},
};

// Places for the questions on careful driving and following distance that
// fill the rest of the licence run.
constexpr const char* kPlaces[] = {"okul önünde", "hastane yanında", "köprü üzerinde", "tünel içinde",
                                   "virajda", "yokuş aşağı", "sisli havada", "buzlu yolda"};

// Each meaning does double duty: right answer for its own sign and wrong answer for two others.
struct Sign {
    const char* meaning;
    const char* category;
};

// Position ties an entry to its picture: entry 0 belongs to picture 1. Reordering changes which
// meaning a picture is given.
constexpr Sign kSigns[] = {
    {"Dur", "Trafik tanzim"},
    {"Yol ver", "Trafik tanzim"},
    {"Girişi olmayan yol", "Trafik tanzim"},
    {"Taşıt trafiğine kapalı yol", "Trafik tanzim"},
    {"Sağa dönülmez", "Trafik tanzim"},
    {"Sola dönülmez", "Trafik tanzim"},
    {"Geri dönülmez", "Trafik tanzim"},
    {"Öndeki taşıtı geçmek yasaktır", "Trafik tanzim"},
    {"Azami hız sınırlaması", "Trafik tanzim"},
    {"Park etmek yasaktır", "Trafik tanzim"},
    {"Duraklamak ve park etmek yasaktır", "Trafik tanzim"},
    {"Korna çalmak yasaktır", "Trafik tanzim"},
    {"İleri ve sağa mecburi yön", "Trafik tanzim"},
    {"Kavşakta dönel kavşak", "Trafik tanzim"},
    {"Yaya geçidi", "Tehlike uyarı"},
    {"Okul geçidi", "Tehlike uyarı"},
    {"Kontrolsüz demiryolu geçidi", "Tehlike uyarı"},
    {"Bariyerli demiryolu geçidi", "Tehlike uyarı"},
    {"Tehlikeli viraj", "Tehlike uyarı"},
    {"Kaygan yol", "Tehlike uyarı"},
    {"Yolda çalışma", "Tehlike uyarı"},
    {"Trafik ışıklarına yaklaşılıyor", "Tehlike uyarı"},
    {"Gevşek malzemeli yol", "Tehlike uyarı"},
    {"Daralan kaplama", "Tehlike uyarı"},
    {"Hastane", "Bilgi"},
    {"Park yeri", "Bilgi"},
    {"Otobüs durağı", "Bilgi"},
    {"Akaryakıt istasyonu", "Bilgi"},
    {"İlk yardım", "Bilgi"},
    {"Çıkmaz yol", "Bilgi"},
};
// The wrong answers sit 7 and 13 places further on, modulo this count. With 30 signs the three
// places always differ; a count that divides 6, 7 or 13 would make two of them meet.
constexpr int kSignCount = static_cast<int>(std::size(kSigns));

// One question before encoding. The texts are still UTF-8 here; put_short converts them when the
// record is written.
struct Record {
    std::int32_t number;
    std::string text;
    std::array<std::string, 3> answers;
    std::string category;
    std::uint8_t extra;
};

// Writes a length byte and the Windows-1254 bytes of `utf8` into an area of
// `capacity` bytes; the rest of the area keeps the filler it had.
void put_short(std::uint8_t* at, std::size_t capacity, const std::string& utf8) {
    // Converted before measuring, because the limit is in stored bytes: "Sağa dönülmez" is 16
    // bytes in UTF-8 but 13 in Windows-1254.
    const std::string bytes = utf8_to_cp1254(utf8);
    // The capacity leaves out the length byte and must not exceed 255, the most that byte can
    // hold. A text that is too long throws instead of running into the next field.
    if (bytes.size() > capacity) throw std::logic_error("synthetic question text too long: " + utf8);
    at[0] = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(at + 1, bytes.data(), bytes.size());
}

// Layout: the number at 0, four text fields of 256 bytes from 4, the category's 21 bytes at 1028
// and one extra byte at 1049. Each text field is a length byte plus its capacity, so 4 + 256 gives
// the next start, 260.
void append_record(std::vector<std::uint8_t>& file, const Record& r, Noise& noise) {
    // The record size must be at least 1050, since the filler loop and the fixed offsets below
    // reach that far.
    std::array<std::uint8_t, kSoruBankRecordSize> rec{};
    // Records of the game carry leftovers after each text; so do ours, so
    // that readers are seen to ignore them.
    for (std::size_t i = 0; i < 1050; ++i) rec[i] = static_cast<std::uint8_t>(noise.next() >> 24);
    // The fields are written after the filler, which would otherwise overwrite them.
    put_u32(rec, 0, static_cast<std::uint32_t>(r.number));
    put_short(&rec[4], 255, r.text);
    put_short(&rec[260], 255, r.answers[0]);
    put_short(&rec[516], 255, r.answers[1]);
    put_short(&rec[772], 255, r.answers[2]);
    // Only 20 bytes are available here, far fewer than for the texts, so a new category name has
    // to be short.
    put_short(&rec[1028], 20, r.category);
    rec[1049] = r.extra;
    // Nothing random goes past the extra byte: the rest of the record is zero.
    std::fill(rec.begin() + 1050, rec.end(), std::uint8_t{0});
    file.insert(file.end(), rec.begin(), rec.end());
}

}  // namespace

// Records are appended back to back with no file header, so the order of the three loops is the
// order in the file. Numbers run on without a gap from the fixed questions through the templates
// to the signs.
std::vector<std::uint8_t> make_sorubank() {
    std::vector<std::uint8_t> file;
    // One generator with a fixed seed serves all records, so each run gives the same file. Each
    // record takes 1050 draws, so its filler depends on its position and not on its text.
    Noise noise(0x50524B);
    int number = 0;
    for (const Item& item : kLicence) {
        ++number;
        append_record(file, {number, item.text, {item.answers[0], item.answers[1], item.answers[2]}, "Ehliyet", 1},
                      noise);
    }
    // Each place with each of the two questions, until the run is full.
    const Item kTemplates[2] = {
        {"Sürücü {} nasıl davranmalıdır?",
         {"Hızını azaltıp dikkatli sürmelidir", "Hızını artırmalıdır", "Sollama yapmalıdır"}},
        {"Sürücü {} takip mesafesini nasıl ayarlamalıdır?",
         {"Mesafe artırılmalıdır", "Öndeki araca yaklaşılmalıdır", "Mesafenin önemi yoktur"}},
    };
    // Starts where the fixed list stopped, and adds nothing if the run is already full. Even steps
    // take the first template and odd ones the second, while the place moves on every two steps: i
    // = 0 and 1 both use "okul önünde", i = 2 uses "hastane yanında". After 16 steps the pairs
    // repeat, with new numbers.
    for (std::size_t i = 0; number < kLicenceQuestions; ++i) {
        ++number;
        const Item& t = kTemplates[i % 2];
        // The template is picked at run time, so fmt cannot check it while compiling; each
        // template needs exactly one {}.
        append_record(file,
                      {number, fmt::format(fmt::runtime(t.text), kPlaces[(i / 2) % std::size(kPlaces)]),
                       {t.answers[0], t.answers[1], t.answers[2]}, "Ehliyet", 1},
                      noise);
    }
    for (int n = 1; n <= kSignQuestions; ++n) {
        // Wraps around when there are more questions than meanings: n = 31 uses entry 0 again,
        // though its text still differs by the number in it.
        const int i = (n - 1) % kSignCount;
        // For n = 1 the right answer is "Dur" and the wrong ones are entries 7 and 13. For n = 25,
        // entry 24, they wrap to entries 1 and 7. The extra byte cycles through 2, 3, 1 as n
        // grows, whereas licence questions always store 1.
        append_record(file,
                      {kLicenceQuestions + n,
                       fmt::format("Levha {}: Bu trafik işareti neyi bildirir?", n),
                       {kSigns[i].meaning, kSigns[(i + 7) % kSignCount].meaning, kSigns[(i + 13) % kSignCount].meaning},
                       kSigns[i].category,
                       static_cast<std::uint8_t>(1 + n % 3)},
                      noise);
    }
    return file;
}

}  // namespace kvr::synth
