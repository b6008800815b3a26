/*
 * Turns loosely shaped JSON objects into the publisher's record types, and a library track into a
 * candidate for publishing. The factories that take a JSONObject read it through a few lookup
 * helpers, which accept several spellings of a key and fall back to a default, so a missing or
 * mistyped field gives a sparser record and not a failure. A candidate is checked by
 * preflightCheck, which lists issues and leaves the candidate as it was. PublishStatus holds one
 * state at a time and derives its display text, and for a live release its track address, from
 * that state.
 */
#include "velkor/publisher/publisher_models.hpp"

#include <cctype>
#include <cmath>
#include <initializer_list>

#include "velkor/foundation/date_text.hpp"
#include "velkor/foundation/json_read.hpp"
#include "velkor/library/track_json.hpp"

namespace velkor::publisher {

namespace {

using foundation::JSONValue;
using Keys = std::initializer_list<const char*>;

// The value of the first listed key that holds a T.
template <class T>
const T* first(const JSONObject& o, Keys keys) {
    // A key that holds another kind is passed over and the next spelling tried: with trackId as a
    // number and track_id as "a", reading text gives "a". The pointer leads into the object, so it
    // is good only while that object lives unchanged.
    for (const char* key : keys) {
        const auto it = o.find(key);
        if (it == o.end()) continue;
        if (const T* v = std::get_if<T>(&it->second.value)) return v;
    }
    return nullptr;
}

// The value of the first listed key present at all, whatever its kind.
const JSONValue* firstPresent(const JSONObject& o, Keys keys) {
    // The search ends at the first spelling that exists, even if its value is null or of an
    // unwanted kind; later spellings are then not consulted. Callers have to test the kind
    // themselves.
    for (const char* key : keys)
        if (const auto it = o.find(key); it != o.end()) return &it->second;
    return nullptr;
}

// The fallback serves only when no listed key holds a text. An empty text that was sent is kept as
// it is.
std::string text(const JSONObject& o, Keys keys, std::string fallback = {}) {
    const std::string* s = first<std::string>(o, keys);
    return s ? *s : std::move(fallback);
}

// Keeps "not sent" apart from "sent empty", which text() folds into one empty string.
std::optional<std::string> optionalText(const JSONObject& o, Keys keys) {
    const std::string* s = first<std::string>(o, keys);
    return s ? std::optional(*s) : std::nullopt;
}

// A missing number and a sent 0 look the same to the caller. Digits sent as text do not count as a
// number and give 0 too.
double number(const JSONObject& o, Keys keys) {
    const double* d = first<double>(o, keys);
    return d ? *d : 0;
}

// Toward zero; a number that is not finite or whose whole part does not fit
// 64 bits counts as absent (converting it would be undefined, not a value).
std::optional<std::int64_t> truncated(double d) {
    // NaN has to be stopped here: both range comparisons below are false for it, so it would reach
    // the cast.
    if (!std::isfinite(d)) return std::nullopt;
    const double t = std::trunc(d);
    // The bounds differ on purpose: -2^63 fits 64 bits and 2^63 does not. The largest 64-bit value
    // has no exact double and rounds up to 2^63, hence >= at the top. Within the range, -3.9
    // becomes -3.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
    return std::int64_t(t);
}

// 12.9 gives 12; a number that is missing, not finite or too large gives 0.
std::int64_t integer(const JSONObject& o, Keys keys) {
    const double* d = first<double>(o, keys);
    return d ? truncated(*d).value_or(0) : 0;
}

// A text id is kept even when empty; only one that is missing or of another kind is replaced.
std::string idOrFresh(const JSONObject& o, Keys keys) {
    const std::string* s = first<std::string>(o, keys);
    return s ? *s : freshIdText();
}

// An internet date-time, with fractional seconds or without; an offset or "Z" is required.
std::optional<QDateTime> internetDate(const std::string& s) {
    // Without a zone Qt reads local time: an internet date-time always carries one.
    const auto zoned = [&] {
        // Twenty characters are the shortest full form, YYYY-MM-DDThh:mm:ssZ. The length test must
        // come first, since it also covers the reads at index 10 and at six from the end.
        if (s.size() < 20 || s[10] != 'T') return false;
        if (s.back() == 'Z') return true;
        // An offset fills the last six characters, as in +02:00: the sign first and the colon
        // three places on. The form +0200 without a colon is refused.
        const std::size_t at = s.size() - 6;
        return (s[at] == '+' || s[at] == '-') && s[at + 3] == ':';
    };
    if (!zoned()) return std::nullopt;
    const QString t = QString::fromStdString(s);
    // The first format that gives a valid date wins. A text that passed the zone test but names no
    // real date, such as month 13, fails both and ends as nullopt.
    for (Qt::DateFormat f : {Qt::ISODateWithMs, Qt::ISODate}) {
        const QDateTime d = QDateTime::fromString(t, f);
        if (d.isValid()) return d;
    }
    return std::nullopt;
}

// A credits text in the library's own credit form: the whole array or nothing.
std::optional<std::vector<library::Credit>> storedCredits(const std::string& s) {
    auto json = foundation::read_json(s);
    if (!json || !json->is_array()) return std::nullopt;
    std::vector<library::Credit> out;
    out.reserve(json->size());
    for (const auto& element : *json) {
        auto c = library::decodeRecord<library::Credit>(element);
        // One element that does not decode discards those already read, so a partial list is not
        // mistaken for the full one.
        if (!c) return std::nullopt;
        out.push_back(std::move(*c));
    }
    return out;
}

// Credits sent as a real array are read leniently: elements that are not objects, or have no name,
// are skipped and the rest keep their order. Each credit gets a new random id, so reading the same
// array twice gives different ids.
std::vector<library::Credit> sentCredits(const JSONValue::Array& a) {
    std::vector<library::Credit> out;
    for (const JSONValue& element : a) {
        const auto* o = std::get_if<JSONObject>(&element.value);
        if (!o) continue;
        library::Credit c{QUuid::createUuid(), text(*o, {"name"}), text(*o, {"role"}),
                          text(*o, {"displayName", "display_name"})};
        if (c.name.empty()) continue;
        out.push_back(std::move(c));
    }
    return out;
}

// The kind of the "credits" value picks the reader: a text is parsed as JSON in the library's
// form, an array is read element by element. A text that cannot be decoded is no array either, so
// it ends in the empty list.
std::vector<library::Credit> creditsOf(const JSONObject& o) {
    const auto it = o.find("credits");
    if (it == o.end()) return {};
    if (const auto* s = std::get_if<std::string>(&it->second.value))
        if (auto stored = storedCredits(*s)) return std::move(*stored);
    if (const auto* a = std::get_if<JSONValue::Array>(&it->second.value)) return sentCredits(*a);
    return {};
}

// A Boolean counts only under the first spelling present. Otherwise the first text under any
// spelling must be exactly "true"; "TRUE", "1" and plain numbers mean false.
bool explicitFlag(const JSONObject& o) {
    const Keys keys{"isExplicit", "is_explicit", "explicit"};
    if (const JSONValue* v = firstPresent(o, keys))
        if (const bool* b = std::get_if<bool>(&v->value)) return *b;
    const std::string* s = first<std::string>(o, keys);
    return s && *s == "true";
}

// A number is cut to its whole part, so 127.9 becomes "127", while a text passes unchanged and
// "127.9" stays as it is. A number beyond 64 bits, or any other kind, gives an empty text.
std::string bpmText(const JSONObject& o) {
    const auto it = o.find("bpm");
    if (it == o.end()) return {};
    if (const double* d = std::get_if<double>(&it->second.value)) {
        const auto whole = truncated(*d);
        return whole ? std::to_string(*whole) : std::string();
    }
    if (const auto* s = std::get_if<std::string>(&it->second.value)) return *s;
    return {};
}

// Cut and not rounded: 0.5 gives "50" and 0.999 gives "99", so unfinished work does not show as
// 100. A fraction that is not finite gives "0".
QString wholePercent(double fraction) {
    return QString::number(truncated(fraction * 100).value_or(0));
}

// Whether nothing is left once white space and line breaks are trimmed. Plain
// ASCII is decided here; text with other characters asks Qt, which knows
// every Unicode space.
bool blank(const std::string& s) {
    bool ascii = true;
    for (const char c : s) {
        // A byte outside ASCII only notes that Qt must decide. The scan goes on because a visible
        // ASCII character further along settles the answer without a conversion.
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            continue;
        }
        // The cast is needed because isspace is undefined for negative values other than EOF,
        // which a plain char can hold.
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    }
    // An empty string never enters the loop and so counts as blank.
    return ascii || QString::fromStdString(s).trimmed().isEmpty();
}

}  // namespace

// A match without a similarity gets 0, which lies below the 0.85 that publishTrack asks for, so it
// cannot stop a release. "Unknown" replaces a missing title, not an empty one.
DuplicateMatch DuplicateMatch::from(const JSONObject& o) {
    return {idOrFresh(o, {"track_id", "trackId"}), text(o, {"title"}, "Unknown"),
            text(o, {"artist"}), number(o, {"similarity"})};
}

// std::visit picks the overload for the state held. Each state needs its own overload here, so one
// added to the variant must get a text as well. The locale is held by reference, which is enough
// because the visitor lives only for this call.
QString PublishStatus::statusText(const QLocale& locale) const {
    struct Texts {
        const QLocale& locale;
        QString operator()(const Converting& c) const {
            return QStringLiteral("Converting ") + wholePercent(c.progress) + '%';
        }
        QString operator()(const DuplicateWarning& d) const {
            // One match reads "Possible duplicate (1 match)", three read "(3 matches)"; %2 takes
            // the plural ending.
            const std::size_t n = d.matches.size();
            return QStringLiteral("Possible duplicate (%1 match%2)")
                .arg(n)
                .arg(n == 1 ? QString() : QStringLiteral("es"));
        }
        QString operator()(const Uploading& u) const {
            return QStringLiteral("Uploading ") + wholePercent(u.progress) + '%';
        }
        QString operator()(const Published& p) const {
            // Only the presence of a schedule is tested, not the clock: the text stays "Scheduled
            // for" after that time has passed.
            if (!p.scheduledAt) return QStringLiteral("Published");
            return QStringLiteral("Scheduled for ") +
                   foundation::dateText(*p.scheduledAt, foundation::DateStyle::medium,
                                        foundation::TimeStyle::short_, locale);
        }
        QString operator()(const Failed& f) const {
            return QStringLiteral("Failed: ") + QString::fromStdString(f.message);
        }
        QString operator()(const Unpublished&) const { return QStringLiteral("Ready"); }
        QString operator()(const Fingerprinting&) const {
            return QStringLiteral("Fingerprinting...");
        }
        QString operator()(const CheckingDuplicates&) const {
            return QStringLiteral("Checking duplicates...");
        }
        QString operator()(const ReadyToPublish&) const {
            return QStringLiteral("Ready to publish");
        }
    };
    return std::visit(Texts{locale}, value);
}

// Only a release published without a schedule has an address; a scheduled one gives nullopt, like
// every other state.
std::optional<QString> PublishStatus::trackURL(const QUrl& site) const {
    const auto* p = std::get_if<Published>(&value);
    if (!p || p->scheduledAt) return std::nullopt;
    QString base = site.toString(QUrl::FullyEncoded);
    // Removes however many slashes end the site address, so that exactly one stands before
    // "track".
    while (base.endsWith('/'))
        base.chop(1);
    return base + QStringLiteral("/track/") + QString::fromStdString(p->slug);
}

// Copies the track's values into fields of the candidate and keeps the whole track beside them,
// since later steps still need its file names and generation parameters. Missing texts become
// empty, which publishParameters mostly leaves out, while tempo and key stay optional so that
// "unknown" is not confused with a value.
PublishCandidate PublishCandidate::from(const library::Track& t) {
    PublishCandidate c;
    c.id = t.id;
    c.sourceTrack = t;
    c.title = t.title;
    c.genre = t.genre.value_or("");
    c.artist = t.artist.value_or("");
    c.album = t.album.value_or("");
    c.lyrics = t.lyrics.value_or("");
    c.bpm = t.bpm;
    c.musicalKey = t.key;
    c.duration = t.duration;
    c.description = t.caption;
    c.backstory = t.originalPrompt.value_or("");
    c.mood = t.mood.value_or("");
    if (t.topicTags) {
        for (std::size_t i = 0; i < t.topicTags->size(); ++i) {
            // The separator goes before every tag but the first: "a" and "b" become "a, b", with
            // nothing trailing.
            if (i) c.tags += ", ";
            c.tags += (*t.topicTags)[i];
        }
    }
    c.credits = t.credits.value_or(std::vector<library::Credit>{});
    c.isrc = t.isrc.value_or("");
    return c;
}

// Collects every issue instead of stopping at the first, and leaves it to the caller to act on the
// severities. Issue ids are made anew on each call, so they cannot be used to compare two checks.
PreflightResult PublishCandidate::preflightCheck() const {
    PreflightResult r{id, title, {}};
    auto add = [&](const char* field, std::string message, PreflightSeverity severity) {
        r.issues.push_back({QUuid::createUuid(), field, std::move(message), severity});
    };
    if (blank(title)) add("Title", "Title is required", PreflightSeverity::error);
    if (blank(artist)) add("Artist", "Artist is required", PreflightSeverity::error);
    if (blank(genre))
        add("Genre", "Genre recommended for discoverability", PreflightSeverity::warning);
    // Artwork is looked up on the source track, as the candidate's copied fields do not include
    // it.
    if (!sourceTrack.customArtworkFileName)
        add("Artwork", "No custom artwork \u2014 procedural art will be used",
            PreflightSeverity::info);
    // Durations are in seconds. Exactly 10 and exactly 600 raise nothing; 9.9 is reported as "9s",
    // and 659 as "10m" because the minutes are cut, not rounded.
    if (duration < 10) {
        add("Duration",
            "Track is very short (" + std::to_string(truncated(duration).value_or(0)) + "s)",
            PreflightSeverity::warning);
    } else if (duration > 600) {
        add("Duration",
            "Track is over 10 minutes (" + std::to_string(truncated(duration / 60).value_or(0)) +
                "m)",
            PreflightSeverity::warning);
    }
    return r;
}

// Without a default branch a compiler can warn when a new error has no text here. A value outside
// the listed ones gives an empty string.
QString describe(PublishError error) {
    switch (error) {
        case PublishError::notAuthenticated:
            return QStringLiteral("Not authenticated. Please log in.");
        case PublishError::tokenExpired:
            return QStringLiteral("Session expired. Please log in again.");
    }
    return {};
}

// An empty object still gives a track: texts are empty, numbers 0, visibility "public" and
// language "en". Where two spellings both hold a usable value, the one listed first wins.
CatalogueTrack CatalogueTrack::from(const JSONObject& o) {
    CatalogueTrack t;
    t.trackId = text(o, {"trackId", "track_id"});
    t.trackSlug = text(o, {"trackSlug", "track_slug"});
    t.title = text(o, {"title"});
    t.genre = text(o, {"genre"});
    t.artist = text(o, {"artist"});
    t.album = text(o, {"album"});
    t.bpm = bpmText(o);
    t.musicalKey = text(o, {"musicalKey", "musical_key"});
    t.duration = number(o, {"duration"});
    t.lyrics = text(o, {"lyrics"});
    t.studioTrackId = text(o, {"studioTrackId", "studio_track_id"});
    t.playCount = integer(o, {"playCount", "play_count"});
    t.rating = number(o, {"rating"});
    // Only the first text is read: a second key is no second chance.
    if (const std::string* s = first<std::string>(o, {"publishedAt", "published_at"}))
        t.publishedAt = internetDate(*s);
    // These two stay optional, so a track without a profile or parent differs from one whose id
    // was sent empty.
    t.artistProfileId = optionalText(o, {"artistProfileId", "artist_profile_id"});
    t.parentTrackId = optionalText(o, {"parentTrackId", "parent_track_id"});
    t.audioUrl = text(o, {"audioUrl", "audio_url"});
    t.pageUrl = text(o, {"pageUrl", "page_url"});
    t.artworkUrl = text(o, {"artworkUrl", "artwork_url"});
    t.artworkThumbUrl = text(o, {"artworkThumbUrl", "artwork_thumb_url"});
    // Only a real Boolean sets the flag; otherwise the member keeps the value it was constructed
    // with.
    if (const JSONValue* v = firstPresent(o, {"hasLossless", "has_lossless"}))
        if (const bool* b = std::get_if<bool>(&v->value)) t.hasLossless = *b;
    t.description = text(o, {"description"});
    t.backstory = text(o, {"backstory"});
    t.backstoryVisibility = text(o, {"backstoryVisibility", "backstory_visibility"}, "public");
    t.subgenre = text(o, {"subgenre"});
    t.mood = text(o, {"mood"});
    t.energy = number(o, {"energy"});
    t.language = text(o, {"language"}, "en");
    t.isExplicit = explicitFlag(o);
    t.tags = text(o, {"tags"});
    t.credits = creditsOf(o);
    t.isrc = text(o, {"isrc"});
    return t;
}

ArtistProfile ArtistProfile::from(const JSONObject& o) {
    ArtistProfile p{text(o, {"id"}), text(o, {"artistName", "artist_name"}), text(o, {"website"}),
                    {}};
    // Links whose value is not text are dropped one by one, and a value that is not an object
    // gives no links at all.
    if (const JSONValue* v = firstPresent(o, {"socialLinks", "social_links"}))
        if (const auto* links = std::get_if<JSONObject>(&v->value))
            for (const auto& [name, url] : *links)
                if (const auto* s = std::get_if<std::string>(&url.value))
                    p.socialLinks.emplace(name, *s);
    return p;
}

// The date stays the text that was sent; it is neither parsed nor checked.
SaleTransaction SaleTransaction::from(const JSONObject& o) {
    return {idOrFresh(o, {"id"}), text(o, {"date"}), text(o, {"trackTitle", "track_title"}),
            number(o, {"amount"}), text(o, {"buyer"})};
}

PayoutRecord PayoutRecord::from(const JSONObject& o) {
    return {idOrFresh(o, {"id"}), text(o, {"date"}), number(o, {"amount"}), text(o, {"status"})};
}

// The totals are taken as sent and not added up from topTracks, so the two need not agree.
SalesSummary SalesSummary::from(const JSONObject& o) {
    SalesSummary s{number(o, {"totalRevenue", "total_revenue"}),
                   integer(o, {"totalSales", "total_sales"}),
                   {}};
    if (const JSONValue* v = firstPresent(o, {"topTracks", "top_tracks"}))
        if (const auto* a = std::get_if<JSONValue::Array>(&v->value))
            for (const JSONValue& element : *a)
                if (const auto* t = std::get_if<JSONObject>(&element.value))
                    s.topTracks.push_back({idOrFresh(*t, {"id", "track_id"}), text(*t, {"title"}),
                                           integer(*t, {"sales"}), number(*t, {"revenue"})});
    return s;
}

// As in SalesSummary, the sums are read and not computed from the chart's entries.
EarningsSummary EarningsSummary::from(const JSONObject& o) {
    EarningsSummary e{number(o, {"totalEarned", "total_earned"}),
                      number(o, {"thisMonth", "this_month"}),
                      number(o, {"lastMonth", "last_month"}),
                      number(o, {"balance"}),
                      number(o, {"pendingPayouts", "pending_payouts"}),
                      {}};
    // The month's text also serves as the entry's id, so two entries for the same month share one.
    // Elements that are not objects are skipped.
    if (const JSONValue* v = firstPresent(o, {"chartData", "chart_data"}))
        if (const auto* a = std::get_if<JSONValue::Array>(&v->value))
            for (const JSONValue& element : *a)
                if (const auto* m = std::get_if<JSONObject>(&element.value))
                    e.chartData.push_back(
                        {idOrFresh(*m, {"month"}), text(*m, {"month"}), number(*m, {"amount"})});
    return e;
}

// A count of 0 can mean either none or not sent.
CatalogSummary CatalogSummary::from(const JSONObject& o) {
    return {integer(o, {"trackCount", "track_count"}), integer(o, {"albumCount", "album_count"}),
            integer(o, {"profileCount", "profile_count"}),
            text(o, {"fingerprintStatus", "fingerprint_status"}),
            text(o, {"provenanceStatus", "provenance_status"})};
}

}  // namespace velkor::publisher
