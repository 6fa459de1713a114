// The closing text after the last map: its Turkish lines exactly, with the
// score code and total of the session.
#include "app/game_hud.h"

#include <gtest/gtest.h>

#include "gamedata/userdata.h"

namespace kvr {
namespace {

TEST(GameHudTest, ClosingTextCarriesTheScoreCodeAndTotal) {
    for (const int total : {0, 455, -20}) {
        const std::string expected =
            "Anahtar = " + score_key(total) + "\nToplam Puanın = " + std::to_string(total) +
            "\n\nTebrikler! Tüm kuralları uygulayıp yeterli\npuanları topladın. Şimdi yukarıda yazan\n"
            "anahtar kelimeni not edip \nwww.velmorakavrel.com.tr/puan\ninternet adresinde uygun bölüme girip "
            "puanını kaydedebilir,\nsıralamada üst sıralarda yer alırsan Orkamet'dan sürpriz\narmağanlar "
            "kazanabilirsin.";
        EXPECT_EQ(closing_text(total), expected) << total;
    }
    EXPECT_NE(closing_text(455), closing_text(456));
}

}  // namespace
}  // namespace kvr
