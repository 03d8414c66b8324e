// The built-in list of places and their latitudes offered in the latitude box.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace umbrant {

// Lines of the form "東京  ,35°40′": a place name padded to three full-width characters,
// a comma, degrees, "°", two-digit minutes and "′" (seconds and "″" may follow).
const std::vector<std::string>& DesignCityList();

struct CityLatitude {
    std::string name;
    std::string degrees;  // texts as the latitude fields receive them
    std::string minutes;
    std::string seconds;
};

// Splits a city line into its name and the three latitude fields; empty fields become
// "36", "00" and "00".
CityLatitude ParseCityLine(std::string_view line);

// The city of the built-in list whose name (without padding) equals name.
std::optional<CityLatitude> FindCity(std::string_view name);

}  // namespace umbrant
