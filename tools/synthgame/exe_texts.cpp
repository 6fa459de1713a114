/*
 * Holds one constant table that serves two users. The executable writer walks it through
 * exe_texts(), converts each text to Windows-1254 and stores it at the row's address less the
 * image base and the section start. caption_of() searches the same rows by component and gives the
 * fallback, never the stored text. Rows must stay in ascending address order, because the writer
 * refuses a text that begins before the previous one ends. Room is counted in converted bytes:
 * Künye is six bytes in UTF-8 but five in the image.
 */
#include "tools/synthgame/exe_texts.h"

#include <array>

namespace kvr::synth {

namespace {

using K = ExeTextKind;
// The address is that of the first character; the eight bytes before it hold the reference count
// and the length, and a zero follows the text. These header bytes shorten the room of the row
// before. From 0x517AA4 to the next such row at 0x517AB8 there are 20 bytes, less 8 for the next
// header and 1 for the zero, so the text there may have at most 11 bytes.
constexpr K kL = K::kLengthPrefixed;
// The address is that of the length byte, and the characters start one byte later. The 21 bytes of
// the text at 0x532EEC therefore lie from 0x532EED to 0x532F01. The writer allows 1 to 255 bytes
// and claims no closing zero.
constexpr K kS = K::kShort;
// The text starts at the address itself and claims one zero after it. Dikkat at 0x517378 takes
// seven bytes and ends just before 0x51737F; the next row starts at 0x517380, so one more letter
// would still fit, but not two.
constexpr K kZ = K::kZeroTerminated;

// clang-format off
constexpr std::array kTexts = {
    ExeText{0x50671C, kL, "Üçüncü Bölge: Raylıova (", ""},
    ExeText{0x5169D4, kL, "Yaşadığınız ili yazın", "Lütfen oturduğunuz şehri girin"},
    ExeText{0x5169FC, kL, "Soyisminizi yazın", "Lütfen soyadınızı girin"},
    ExeText{0x516A1C, kL, "İsminizi yazın", "Lütfen adınızı girin"},
    ExeText{0x517378, kZ, "Dikkat", "Uyari"},
    ExeText{0x517380, kZ, "Ehliyet sınavını geçemediniz. Yeniden deneyin.",
            "Oyuna baslamak icin gerekli sürücü belgesini alamadiniz. Lutfen tekrar deneyin."},
    ExeText{0x517A48, kL, "Resme tıklayıp başlayın...", "Başlamak için resme tıklayın..."},
    ExeText{0x517A70, kL, "Formu eksiksiz doldurun...", "Lütfen formu doldurun..."},
    ExeText{0x517A94, kL, "İsim ", "Adın "},
    ExeText{0x517AA4, kL, "Soyisim ", "Soyadın "},
    ExeText{0x517AB8, kL, "Yaş ", "Yaşın "},
    ExeText{0x517AC8, kL, "İl ", "Şehir "},
    ExeText{0x517AD8, kL, "Sürücüler", "Sürücü Listesi"},
    ExeText{0x517AF0, kL, "1. Bölge", "Harita 1", "btHarita1"},
    ExeText{0x517B08, kL, "Bölge 2", "Harita 2", "btHarita2"},
    ExeText{0x517B18, kL, "Bölge 3", "Harita 3", "btHarita3"},
    ExeText{0x517B28, kL, "Bölge 4", "Harita 4", "btHarita4"},
    ExeText{0x517B40, kL, "Ehliyet Sınavı", "Sürücü Belgesi", "SpeedButton3"},
    ExeText{0x517B58, kL, "Bölgeler", "Haritalar", "SpeedButton4"},
    ExeText{0x517B6C, kL, "Künye", "Bilgi", "SpeedButton6"},
    ExeText{0x517B80, kL, "Kılavuz", "Yardım", "SpeedButton5"},
    ExeText{0x517B90, kL, "Şarkılar", "Müzik", "SpeedButton13"},
    ExeText{0x517BA8, kL, "Oturumu Kapat", "Çıkış", "SpeedButton12"},
    ExeText{0x517EAC, kL, "Bölgelere geçmeden önce \"Ehliyet Sınavı\" ile 10 sorudan en az ",
            "Oyunu oynayabilmek için önce \"Sürücü Belgesi\" düğmesine basarak 10 sorudan "},
    ExeText{0x517F00, kL, " soruyu bilmelisiniz.", " tanesini doğru yanıtlamalısın."},
    ExeText{0x517F20, kZ, "Dikkat!", "Uyarı"},
    ExeText{0x51825C, kL, "Oyunun Kısa Kılavuzu", "Nasıl Oynanır?", "Label17"},
    ExeText{0x518280, kL, "Levhalar ve puanlar", "Trafik Levhaları", "Label19"},
    ExeText{0x5182D4, kL,
            "Oyunu durdurup bir levhaya tıklayın. Levhanın anlamını doğru bilirseniz puan kazanır, "
            "yanlış bilirseniz puan kaybedersiniz.", ""},
    ExeText{0x5183B4, kL, "Işıklar", "Trafik Işıkları", "Label13"},
    ExeText{0x5183E8, kL, "Kırmızıda durun, yeşilde geçin", "Işık İhlali", "Label10"},
    ExeText{0x518428, kL,
            "Kırmızı ışıkta geçen araçlar puan kaybeder. Işık yanmadan yola çıkmayın.", ""},
    ExeText{0x5184D0, kL, "Çevre temizliği", "Çöp Atmak", "Label14"},
    ExeText{0x518514, kL,
            "Yola çöp atan sürücüyü durdurup tıklayın; doğru yanıt size puan getirir.", ""},
    ExeText{0x5185B8, kL, "Park kuralları", "Hatalı Park", "Label15"},
    ExeText{0x518600, kL,
            "Hastane önüne ve park yasağı olan yerlere aracınızı bırakmayın.", ""},
    ExeText{0x5186A8, kL, "Yayalar", "Yaya Geçidi", "Label18"},
    ExeText{0x5186D4, kL, "Yayalara yol verin", "Yaya İhlali", "Label16"},
    ExeText{0x51871C, kL,
            "Yaya geçidinde bekleyen yayalara yol verin; kırmızıda geçen yayaları bulup tıklayın.", ""},
    ExeText{0x521014, kL, "Dördüncü Bölge: Kuzeykent (", ""},
    ExeText{0x528CA0, kL, "İkinci Bölge: Martı Koyu (", ""},
    ExeText{kBuildMarkAddress, kL, "Harita Yükleniyor", "Harita Yükleniyor"},
    ExeText{0x52D300, kL, "Birinci Bölge: Yeşilvadi (", ""},
    ExeText{0x52D340, kL, " - Gereken puan : ", " - Toplaman gereken puan : "},
    ExeText{0x52DBD4, kL, "F1 - Tuşlar\nF2 - Bölge Bilgisi\nF3 - Aç/Kapat",
            "F1 - Oyun Kontrolleri\nF2 - Bölüm Hakkında Bilgi\nF3 - Gizle/Göster"},
    ExeText{0x52DC20, kL, "Soru yanıtlamak için [BOŞLUK] tuşu...",
            "Soruları yanıtlamak için [BOŞLUK] tuşuna basın..."},
    ExeText{0x52DC5C, kL, "Yeni bölge için [F4] tuşuna basın...",
            "Sonraki bölüme geçmek için [F4] tuşuna basın..."},
    ExeText{0x52EA78, kL, "Oyun Kolu Açık", "Joystick Modu Açık"},
    ExeText{0x52EA94, kL, "Klavye Etkin", "Klavye Modu Açık"},
    ExeText{0x52F708, kL,
            "Ok tuşları - Sürüş\nBoşluk - Duraklat\nC - Kamera\nEsc - Çıkış", ""},
    ExeText{0x52F8C0, kL, "Süre sınırı : ", "Oyun süresi : "},
    ExeText{0x52F8FC, kL, "Hedef puan : ", "Toplaman gereken puan : "},
    ExeText{0x52F920, kL, "Işıklara ve levhalara uyun.", ""},
    ExeText{0x52F960, kL, "Yayalara yol verin.", ""},
    ExeText{0x52F99C, kL, "Hızınızı ayarlayın.", ""},
    ExeText{0x52F9D4, kL, "Çevreyi temiz tutun.", ""},
    ExeText{0x52FA04, kL, "Keyifli sürüşler!...", "İyi eğlenceler!..."},
    ExeText{0x532EEC, kS, "Kırmızı ışıkta geçti.", "Bu araç ışık ihlali yaptı."},
    ExeText{0x532F08, kS, "Aracın sigortası bitmiş.", "Bu aracın son muayene süresi geçmiş."},
    ExeText{0x532F30, kS, "Lastikleri eskimiş.", "Aracın farları kırık."},
    ExeText{0x532F48, kS, "Yola çöp atıyor.", "Bu araç etrafı kirletiyor."},
    ExeText{0x532F64, kS, "Kurala aykırı park etmiş.", "Bu araç yanlış park etmiş."},
    ExeText{0x532F80, kS, "Yaya kırmızıda karşıya geçti.", "Bu yaya kırmızı ışıkta geçti."},
    ExeText{0x532FA0, kS, "Yaya yolda koşarak geçiyordu.", "Bu yaya karşıdan karşıya geçerken koşuyordu."},
    ExeText{0x532FD0, kS, "Yaya yere kâğıt attı.", "Yaya etrafa çöp attı."},
    ExeText{0x533180, kS, "Oyundan ayrılmak istiyor musunuz?", "Oyundan çıkmak istediğinize emin misiniz?"},
    ExeText{0x5331AC, kS, " > Hayır, sürmeye devam.", " > Hayır, oyuna devam et."},
    ExeText{0x5331C8, kS, " > Evet, oyundan ayrılıyorum.", " > Evet, oyundan çıkmak istiyorum."},
    ExeText{0x5331F4, kS, "Aferin ! Bir seçim yapın...", "Tebrikler ! Devam etmek için seçiniz..."},
    ExeText{0x53321C, kS, ">> Sonucu sponsora gönder...", ">> Sonucu ORKAMET'ya yolla..."},
    ExeText{0x53323C, kS, " > Bu bölgede kal.", " > Bu haritaya devam et."},
    ExeText{0x533258, kS, " > Ayrıl.", " > Çıkış."},
    ExeText{0x533264, kS, " > Sıradaki bölgeye geç.", " > Bir sonraki haritaya geç."},
};
// clang-format on

}  // namespace

// The span and the views in it refer to constants and string literals, so they stay valid for the
// whole run and callers need not copy them.
std::span<const ExeText> exe_texts() { return kTexts; }

// Compares names exactly, case included, and returns the first match, so a component should label
// one row only. For btHarita1 the result is Harita 1, the fallback, while the image stores 1.
// Bölge at that row's address.
std::string_view caption_of(std::string_view component) {
    // Rows that label no component hold an empty name, which an empty argument would match.
    // Returning here keeps the result from depending on which of those rows comes first.
    if (component.empty()) return {};
    for (const ExeText& t : kTexts)
        if (t.component == component) return t.fallback;
    return {};
}

}  // namespace kvr::synth
