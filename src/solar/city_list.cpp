// The built-in list of prefectural capitals and the parse of its lines.
#include "solar/city_list.h"

#include "base/text_utils.h"

namespace umbrant {

// Holds the places as text lines and cuts a line into a name and latitude texts. FindCity parses
// the lines in list order until a name matches, so a lookup gets the same fallback texts as a
// direct parse.
const std::vector<std::string>& DesignCityList() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<std::string> list = {
        "基準  ,36°00′", "北海道,43°04′", "青森  ,40°49′", "岩手  ,39°42′", "宮城  ,38°16′", "秋田  ,39°43′",
        "山形  ,38°14′", "福島  ,37°45′", "茨城  ,36°22′", "栃木  ,36°34′", "群馬  ,36°23′", "埼玉  ,35°51′",
        "千葉  ,35°36′", "東京  ,35°40′", "神奈川,35°27′", "新潟  ,37°54′", "富山  ,36°42′", "金沢  ,36°34′",
        "福井  ,36°04′", "山梨  ,35°40′", "長野  ,36°39′", "岐阜  ,35°23′", "静岡  ,34°58′", "愛知  ,35°11′",
        "三重  ,34°44′", "滋賀  ,35°00′", "京都  ,35°01′", "大阪  ,34°41′", "兵庫  ,34°41′", "奈良  ,34°41′",
        "和歌山,34°13′", "鳥取  ,35°30′", "島根  ,35°28′", "岡山  ,34°39′", "広島  ,34°24′", "山口  ,34°11′",
        "徳島  ,34°04′", "香川  ,34°20′", "愛媛  ,33°50′", "高知  ,33°33′", "福岡  ,33°36′", "佐賀  ,33°15′",
        "長崎  ,32°44′", "熊本  ,32°47′", "大分  ,33°14′", "宮崎  ,31°54′", "鹿児島,31°36′", "沖縄  ,26°12′",
    };
    return list;
}

CityLatitude ParseCityLine(std::string_view line) {
    CityLatitude c;
    // Without a comma, find gives npos and the whole line becomes the name.
    c.name = TrimText(line.substr(0, line.find(',')));
    c.degrees = TextBetween(",", "°", line);
    if (c.degrees.empty()) c.degrees = "36";
    c.minutes = TextBetween("°", "′", line);
    if (c.minutes.empty()) c.minutes = "00";
    // The built-in lines end at the minute mark: "東京  ,35°40′" gives "35", "40" and, by the
    // fallback, "00".
    c.seconds = TextBetween("′", "″", line);
    if (c.seconds.empty()) c.seconds = "00";
    return c;
}

std::optional<CityLatitude> FindCity(std::string_view name) {
    // Trimmed like the listed names, so a padded name still matches.
    const std::string wanted = TrimText(name);
    for (const std::string& line : DesignCityList()) {
        CityLatitude c = ParseCityLine(line);
        if (c.name == wanted) return c;
    }
    return std::nullopt;
}

}  // namespace umbrant
