#pragma once
// A track list's choices: the category, the rating within it and the sort
// order, each with the text shown for it. The track list query acts on them;
// the texts also key its remembered answer, so no two cases of one choice may
// share a text.

#include <array>
#include <optional>
#include <string_view>

namespace velkor::library {

class TrackListChoices {
  public:
    enum class FilterType { all, artist, album, genre, rating };
    enum class RatingFilter { all, five, fourPlus, threePlus, unrated };
    enum class SortOption {
        dateNewest,
        dateOldest,
        nameAZ,
        nameZA,
        ratingHigh,
        ratingLow,
        durationLong,
        durationShort,
    };

    static constexpr std::string_view rawValue(FilterType f) {
        switch (f) {
            case FilterType::all: return "All Tracks";
            case FilterType::artist: return "By Artist";
            case FilterType::album: return "By Album";
            case FilterType::genre: return "By Genre";
            case FilterType::rating: return "By Rating";
        }
        return {};
    }

    static constexpr std::string_view rawValue(RatingFilter r) {
        switch (r) {
            case RatingFilter::all: return "All";
            case RatingFilter::five: return "5\u2605";
            case RatingFilter::fourPlus: return "4\u2605+";
            case RatingFilter::threePlus: return "3\u2605+";
            case RatingFilter::unrated: return "Unrated";
        }
        return {};
    }

    static constexpr std::string_view rawValue(SortOption s) {
        switch (s) {
            case SortOption::dateNewest: return "Date (Newest)";
            case SortOption::dateOldest: return "Date (Oldest)";
            case SortOption::nameAZ: return "Name (A-Z)";
            case SortOption::nameZA: return "Name (Z-A)";
            case SortOption::ratingHigh: return "Rating (High)";
            case SortOption::ratingLow: return "Rating (Low)";
            case SortOption::durationLong: return "Duration (Long)";
            case SortOption::durationShort: return "Duration (Short)";
        }
        return {};
    }

    // The case whose text is exactly `raw`, or none.
    template <class Choice>
    static constexpr std::optional<Choice> fromRawValue(std::string_view raw) {
        for (Choice c : allCases<Choice>())
            if (rawValue(c) == raw) return c;
        return std::nullopt;
    }

    // Every case of one choice in the order a list of them shows.
    template <class Choice>
    static constexpr auto allCases();
};

template <>
constexpr auto TrackListChoices::allCases<TrackListChoices::FilterType>() {
    using F = FilterType;
    return std::array{F::all, F::artist, F::album, F::genre, F::rating};
}

template <>
constexpr auto TrackListChoices::allCases<TrackListChoices::RatingFilter>() {
    using R = RatingFilter;
    return std::array{R::all, R::five, R::fourPlus, R::threePlus, R::unrated};
}

template <>
constexpr auto TrackListChoices::allCases<TrackListChoices::SortOption>() {
    using S = SortOption;
    return std::array{S::dateNewest, S::dateOldest,  S::nameAZ,       S::nameZA,
                      S::ratingHigh, S::ratingLow, S::durationLong, S::durationShort};
}

}  // namespace velkor::library
