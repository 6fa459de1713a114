// bilgi.html of the synthetic game folder: a short help page of our own.
#include "tools/synthgame/config_files.h"

namespace kvr::synth {

std::string make_help_document() {
    return "<!DOCTYPE html>\n"
           "<html lang=\"tr\">\n"
           "<head><meta charset=\"utf-8\"><title>Velmora Kavrel - Bilgi</title></head>\n"
           "<body>\n"
           "<h1>Velmora Kavrel</h1>\n"
           "<p>Önce bir sürücü seçin ya da yeni bir sürücü oluşturun.</p>\n"
           "<p>Haritalara geçmeden önce sürücü belgesi sınavını geçmelisiniz.</p>\n"
           "<p>Trafik kurallarına uyun, yayalara yol verin, levhalara dikkat edin.</p>\n"
           "</body>\n"
           "</html>\n";
}

}  // namespace kvr::synth
