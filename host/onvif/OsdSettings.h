#pragma once
// The transmitter's three on-screen texts (date, time and free text) as the
// media services show them, read from and written to the camera's advanced
// parameters: a position (0: not shown), a format for the date and the
// time, the free text. A write sends what changed and commits it; the
// caller holds the camera's change lock.

#include <optional>
#include <string>
#include <vector>

#include "sdk/BaseCameraManager.h"

namespace qvhost {

class OsdSettings {
public:
    enum class Kind { Date, Time, Text };

    // The transmitter's positions: 0 none, 1 left top, 2 left centre, 3
    // left bottom, 4 right top, 5 right centre, 6 right bottom.
    static constexpr int kPositions = 7;

    struct Item {
        Kind kind = Kind::Text;
        int position = 0;
        int format = 0; // the date's or the time's format index
        std::string text; // the free text's
    };

    static const char* token(Kind kind);
    static std::optional<Kind> kind(const std::string& token);
    static constexpr Kind kKinds[] = { Kind::Date, Kind::Time, Kind::Text };

    // All three, or nothing when the camera gives no value for one of them.
    static std::optional<std::vector<Item>> read(const qvcip::BaseCameraManager3& camera);
    // Why the item cannot be shown (its text breaks the display-text rule,
    // a position or format out of range), or empty.
    static std::string problem(const Item& item);
    // Writes what differs from now and commits it; what the camera refused,
    // or empty. took (when given) gets the parameters written and committed.
    static std::string write(qvcip::BaseCameraManager3& camera, const Item& now, const Item& wanted,
        std::vector<std::pair<std::string, std::string>>* took = nullptr);

    // The formats in the services' words, by index.
    static const std::vector<std::string>& dateFormats();
    static const std::vector<std::string>& timeFormats();
};

} // namespace qvhost
