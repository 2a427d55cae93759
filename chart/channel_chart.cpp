/*
 * Stores row labels as fixed eight-byte slots beside a length byte, where a reserved length means
 * the row shows its own number, and builds QStrings from them on demand; also gives each series a
 * pane and axis side by where its unit first appears.
 */
#include "channel_chart.h"

#include <algorithm>

namespace tarvik {

void ChartRowLabels::reserve(std::size_t rows) {
    text_.reserve(rows);
    lengths_.reserve(rows);
}

void ChartRowLabels::resize(std::size_t rows) {
    text_.resize(rows);
    lengths_.resize(rows, 0);
}

void ChartRowLabels::appendText(std::string_view latin1) {
    // Longer text is cut; the zeroed slot keeps the unused bytes defined.
    const std::size_t length = std::min(latin1.size(), kMaxLength);
    std::array<char, kMaxLength> slot{};
    std::copy_n(latin1.begin(), length, slot.begin());
    text_.push_back(slot);
    lengths_.push_back(static_cast<std::uint8_t>(length));
}

void ChartRowLabels::appendRowNumber() {
    text_.push_back({});
    lengths_.push_back(kRowNumber);
}

std::vector<SeriesPlace> placesByUnit(std::span<const QString> units) {
    std::vector<QString> seen;
    std::vector<SeriesPlace> places;
    places.reserve(units.size());
    for (const QString& unit : units) {
        auto found = std::find(seen.begin(), seen.end(), unit);
        // A new unit gets index seen.size() before it is added, so index 3 gives pane 1, right.
        const auto index = static_cast<int>(found - seen.begin());
        if (found == seen.end()) seen.push_back(unit);
        places.push_back({index / 2, index % 2 == 1});
    }
    return places;
}

QString ChartRowLabels::at(std::size_t row) const {
    if (row < 1 || row > lengths_.size()) return {};
    const std::uint8_t length = lengths_[row - 1];
    if (length == kRowNumber) return QString::number(row);
    return QString::fromLatin1(text_[row - 1].data(), length);
}

}  // namespace tarvik
