/*
 * Carries a version check from network request to published offer. checkForUpdates() lets one
 * request run at a time; when its reply finishes, finish() sorts the outcome and passes a decoded
 * document to decide(), which sets the offer that the properties show. skipVersion() withdraws
 * that offer and downloadUpdate() opens its address, so both work on what the last decision left
 * in latest_. The last check time, the skipped version and the startup switch are kept in the user
 * defaults and so outlast the process. State changes are announced through the single changed()
 * signal.
 */
#include "velkor/shell/core/update_checker.hpp"

#include <QDateTime>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/http_exchange.hpp"
#include "velkor/foundation/print_line.hpp"
#include "velkor/foundation/json_read.hpp"

#ifndef VELKOR_VERSION
#define VELKOR_VERSION ""
#endif
#ifndef VELKOR_UPDATE_URL
#define VELKOR_UPDATE_URL "https://velkor.studio/api/version.json"
#endif
#ifndef VELKOR_DOWNLOAD_HOSTS
// Comma-separated and matched as whole names, so an entry for a domain does not cover its
// subdomains; each one needs its own entry.
#define VELKOR_DOWNLOAD_HOSTS \
    "velkor.studio,downloads.velkor.studio,storage.googleapis.com,github.com"
#endif

namespace velkor::shell::core {

// The five text fields are required, though an empty text passes; keys not read here are ignored.
// The first problem found ends the decoding, so a caller never gets a half-filled VersionInfo.
std::expected<VersionInfo, std::string> VersionInfo::decode(const QByteArray& body) {
    // The interface's nesting limit before Qt's parser builds anything.
    if (!foundation::json_depth_within(std::string_view(body.constData(), body.size())))
        return std::unexpected(
            "The data couldn't be read because it isn't in the correct format. (JSON nesting is "
            "deeper than " +
            std::to_string(foundation::kMaxJsonDepth) + " levels)");
    QJsonParseError err;
    QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError)
        return std::unexpected(
            "The data couldn't be read because it isn't in the correct format. (" +
            err.errorString().toStdString() + ")");
    if (!doc.isObject())
        return std::unexpected(
            std::string("The data couldn't be read because it isn't in the correct format."));
    QJsonObject o = doc.object();
    VersionInfo v;
    struct Field {
        const char* key;
        std::string* out;
    };
    for (Field f : {Field{"version", &v.version}, Field{"build", &v.build},
                    Field{"releaseNotes", &v.releaseNotes}, Field{"downloadURL", &v.downloadURL},
                    Field{"releaseDate", &v.releaseDate}}) {
        // Tested apart from the type check below because value() gives an undefined value for an
        // absent key, which would otherwise be reported as "not text".
        if (!o.contains(f.key))
            return std::unexpected(
                std::string("The data couldn't be read because it is missing \"") + f.key + "\".");
        if (!o.value(f.key).isString())
            return std::unexpected(std::string("The data couldn't be read because \"") + f.key +
                                   "\" is not text.");
        *f.out = o.value(f.key).toString().toStdString();
    }
    // An absent key and an explicit null both mean there is no minimum; a number such as 2 is
    // refused rather than converted.
    QJsonValue m = o.value("minimumVersion");
    if (m.isString())
        v.minimumVersion = m.toString().toStdString();
    else if (!m.isUndefined() && !m.isNull())
        return std::unexpected(
            std::string("The data couldn't be read because \"minimumVersion\" is not text."));
    return v;
}

// Splits at the dots and drops each piece that is not a whole number, without keeping its place:
// "1.x.3" gives {1, 3}, "v2.1" gives {1} and "1..2" gives {1, 2}.
std::vector<int64_t> versionComponents(const std::string& text) {
    std::vector<int64_t> out;
    size_t start = 0;
    // The <= allows one more pass when the text is empty or ends in a dot; that piece is empty and
    // adds nothing, and start then moves past the end and stops the loop.
    while (start <= text.size()) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos) dot = text.size();
        std::string_view piece(text.data() + start, dot - start);
        if (!piece.empty()) {
            // An optional sign, then base-10 digits only, within 64 bits.
            std::string_view d = piece;
            bool negative = d.front() == '-';
            if (d.front() == '+' || d.front() == '-') d.remove_prefix(1);
            bool digits = !d.empty() && std::all_of(d.begin(), d.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
            if (digits) {
                // from_chars accepts a minus but not a plus, so a negative number is parsed with
                // its sign and a positive one without. Keeping the minus also lets the lowest
                // 64-bit value fit.
                std::string_view parse = negative ? piece : d;
                int64_t n = 0;
                auto [p, ec] = std::from_chars(parse.data(), parse.data() + parse.size(), n);
                // A number beyond 64 bits is dropped like any other unreadable piece, not cut to
                // the limit.
                if (ec == std::errc() && p == parse.data() + parse.size()) out.push_back(n);
            }
        }
        start = dot + 1;
    }
    return out;
}

// Compares number by number, not as text: "1.10" is above "1.9" because 10 > 9. The shorter list
// is filled up with zeros, so "1.2" equals "1.2.0".
std::strong_ordering compareVersions(const std::string& a, const std::string& b) {
    auto x = versionComponents(a), y = versionComponents(b);
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        int64_t p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        if (p != q) return p <=> q;
    }
    return std::strong_ordering::equal;
}

std::optional<std::string> rawHost(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority =
        url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // User information ends at the last @, so the host is what follows that one.
    if (size_t at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    // An IPv6 address has colons of its own, so it is cut after its closing bracket instead of at
    // the first colon: "[::1]:80" gives "[::1]".
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        authority = authority.substr(0, close == std::string::npos ? authority.size() : close + 1);
    } else if (size_t colon = authority.find(':'); colon != std::string::npos) {
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) return std::nullopt;
    return authority;
}

UpdateChecker::UpdateChecker(UpdateCheckerSeams seams, QObject* parent)
    : QObject(parent), seams_(std::move(seams)) {
    // A manager made here is a child of this object and goes with it; one passed in stays with its
    // owner.
    network_ = seams_.network ? seams_.network : new QNetworkAccessManager(this);
    QString built = QStringLiteral(VELKOR_VERSION);
    currentVersion_ = seams_.currentVersion.value_or(built.isEmpty() ? QString("0.0.0") : built);
    updateURL_ = seams_.updateURL.value_or(QUrl(QStringLiteral(VELKOR_UPDATE_URL)));
    if (seams_.allowedHosts) {
        allowedHosts_ = *seams_.allowedHosts;
    } else {
        for (const QString& h :
             QStringLiteral(VELKOR_DOWNLOAD_HOSTS).split(QChar(','), Qt::SkipEmptyParts))
            allowedHosts_.insert(h.toStdString());
    }
    // A stored value that is missing or not a number leaves lastChecked_ empty, which counts as
    // never checked, so the next startup check is not held back.
    QVariant last = defaults().value(lastCheckKey);
    bool ok = false;
    double t = last.toDouble(&ok);
    if (last.isValid() && ok) lastChecked_ = t;
    autoCheck_ = defaults().boolValue(autoCheckKey, true);
}

foundation::UserDefaults& UpdateChecker::defaults() const {
    return seams_.defaults ? *seams_.defaults : foundation::app_defaults();
}
foundation::Scheduler& UpdateChecker::scheduler() const {
    return seams_.scheduler ? *seams_.scheduler : foundation::app_scheduler();
}

void UpdateChecker::print(const std::string& line) const {
    foundation::print_line(seams_.print, line);
}

void UpdateChecker::setAutoCheckOnStartup(bool on) {
    // Stored before the comparison, so a choice equal to the default is still written down.
    defaults().setValue(autoCheckKey, on);
    if (on == autoCheck_) return;
    autoCheck_ = on;
    emit changed();
}

QString UpdateChecker::latestVersionText() const {
    return latest_ ? QString::fromStdString(latest_->version) : QString();
}
QString UpdateChecker::releaseNotes() const {
    return latest_ ? QString::fromStdString(latest_->releaseNotes) : QString();
}
QString UpdateChecker::lastCheckedText() const {
    if (!lastChecked_) return "Never checked for updates";
    // If the clock was set back since the last check the difference is negative; it then shows as
    // 0 seconds.
    double ago = std::max(0.0, scheduler().wallSeconds() - *lastChecked_);
    // Each step rounds down: 5400 seconds give 5400 / 3600 = 1.5, shown as "1 hours".
    QString span = ago < 60      ? QString("%1 seconds").arg(int(ago))
                   : ago < 3600  ? QString("%1 minutes").arg(int(ago / 60))
                   : ago < 86400 ? QString("%1 hours").arg(int(ago / 3600))
                                 : QString("%1 days").arg(int(ago / 86400));
    return "Last checked: " + span + " ago";
}

// The startup check: it runs when the switch is on and the last completed check is at least 43200
// seconds (12 hours) old, or there was none. checkNow() bypasses both conditions.
void UpdateChecker::checkForUpdatesIfNeeded() {
    if (!autoCheck_) return;
    if (lastChecked_ && scheduler().wallSeconds() - *lastChecked_ < autoCheckInterval) return;
    checkForUpdates(true);
}

// The future carries no result and finishes after a failed check too; the outcome is read from the
// properties.
QFuture<void> UpdateChecker::checkForUpdates(bool) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // A second call does not join the running check: its future is already finished when it is
    // returned.
    if (isChecking_) {
        print("[UpdateChecker] Check already in progress, skipping duplicate request");
        promise->finish();
        return future;
    }
    isChecking_ = true;
    emit changed();
    QNetworkRequest request = foundation::http_request(updateURL_, {});
    // Qt's own policy, as the check always had: redirects followed, never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(seams_.transferTimeoutMs);
    if (seams_.ssl) request.setSslConfiguration(*seams_.ssl);
    QNetworkReply* reply = network_->get(request);
    // The lambda's copy of the shared pointer keeps the promise alive until the reply ends. With
    // this as context, the slot is not called once the checker is destroyed.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, promise] { finish(reply, promise); });
    return future;
}

namespace {

// Failures that say this computer has no way out (no name service, no route),
// which is a state of the machine, not a fault of the update service.
bool no_network(QNetworkReply::NetworkError e) {
    switch (e) {
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
            return true;
        // Other failures, such as a refused connection or a timeout, are logged by finish() as
        // errors.
        default:
            return false;
    }
}

}  // namespace

void UpdateChecker::finish(QNetworkReply* reply, std::shared_ptr<QPromise<void>> promise) {
    // Deletion waits for the event loop because this runs inside the reply's own signal and the
    // body is still to be read.
    reply->deleteLater();
    QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError && !statusAttr.isValid() &&
        no_network(reply->error())) {
        // Offline at start-up is common: one warning, and the next start asks again.
        foundation::log_line("[WARN] [UpdateChecker] Not checked: no network (" +
                             reply->errorString().toStdString() + ")");
    } else if (reply->error() != QNetworkReply::NoError && !statusAttr.isValid()) {
        // Qt also sets error() for statuses such as 404, so the missing status is what marks a
        // failure before any HTTP answer; answers with a status go on to the next branch.
        foundation::AppLog::error("[UpdateChecker] Failed: " + reply->errorString().toStdString());
    } else if (int status = statusAttr.isValid() ? statusAttr.toInt() : -1; status != 200) {
        foundation::AppLog::error("[UpdateChecker] Server returned HTTP " + std::to_string(status));
    } else if (reply->error() != QNetworkReply::NoError) {
        // A 200 whose body broke off on the way.
        foundation::AppLog::error("[UpdateChecker] Failed: " + reply->errorString().toStdString());
    } else if (auto info = VersionInfo::decode(reply->readAll()); !info) {
        foundation::AppLog::error("[UpdateChecker] Failed: " + info.error());
    } else {
        // Only a document that decodes counts as a check. After a failure the old time stays, so
        // the 12-hour wait does not start anew.
        lastChecked_ = scheduler().wallSeconds();
        defaults().setValue(lastCheckKey, *lastChecked_);
        decide(*info);
    }
    // Cleared before the signal and the promise, so whoever reacts to either can start another
    // check at once.
    isChecking_ = false;
    emit changed();
    promise->finish();
}

void UpdateChecker::decide(const VersionInfo& info) {
    const std::string current = currentVersion_.toStdString();
    auto older = [&](const std::string& v) { return compareVersions(current, v) < 0; };
    // Comes before the skip test, so a skipped version cannot hide a mandatory update. With 1.0.0
    // running, a minimum of 1.5.0 and 2.0.0 on offer, 2.0.0 becomes mandatory even if it was
    // skipped.
    if (info.minimumVersion && !info.minimumVersion->empty() && older(*info.minimumVersion)) {
        mandatory_ = true;
        updateAvailable_ = true;
        // A skip holds for the exact text only: having skipped "2.0" does not silence "2.0.0",
        // although the two compare as equal.
        latest_ = info;
    } else if (auto skipped = defaults().stringValue(skipVersionKey);
               older(info.version) && skipped && skipped->toStdString() == info.version) {
        mandatory_ = false;
    } else if (older(info.version)) {
        mandatory_ = false;
        updateAvailable_ = true;
        latest_ = info;
    } else {
        mandatory_ = false;
        updateAvailable_ = false;
        latest_.reset();
    }
}

void UpdateChecker::skipVersion() {
    if (mandatory_) {
        print("[UpdateChecker] Cannot skip a mandatory update");
        return;
    }
    // The version must be stored before latest_ is reset below, as it is read from there.
    if (latest_) defaults().setValue(skipVersionKey, QString::fromStdString(latest_->version));
    updateAvailable_ = false;
    latest_.reset();
    emit changed();
}

void UpdateChecker::downloadUpdate() {
    if (!latest_) {
        print("[UpdateChecker] Download failed: no latest version or download URL available");
        return;
    }
    const std::string& text = latest_->downloadURL;
    QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (text.empty() || !url.isValid() || url.scheme().isEmpty()) {
        print("[UpdateChecker] Download failed: invalid URL '" + text + "'");
        return;
    }
    // The match is against the host as written, upper and lower case included.
    auto host = rawHost(text);
    // Only a secure web address on one of the maker's hosts reaches the browser:
    // another scheme on an allowed host (smb://, file://) could run anything.
    bool https = text.rfind("https://", 0) == 0;
    if (host && https && allowedHosts_.contains(*host)) {
        if (seams_.openURL)
            seams_.openURL(url);
        else
            QDesktopServices::openUrl(url);
        return;
    }
    if (host && !https && allowedHosts_.contains(*host)) {
        print("[UpdateChecker] Download blocked: '" + text + "' is not an https address");
        return;
    }
    // Also reached when the address has no host, which is printed as "nil".
    print("[UpdateChecker] Download blocked: host '" + host.value_or("nil") + "' not in allowlist");
}

}  // namespace velkor::shell::core
