/*
 * Fetches the free sounds of one pack into its folder in the vault, one after another, and adds
 * those that arrived to the vault's index. A sound grows in a ".part" file beside its final name,
 * so a later run can continue a broken transfer with a Range request, and it takes the ".wav" name
 * after the verifier accepts it. Trouble with a single sound becomes an outcome and the loop goes
 * on; trouble with the pack lookup, sign-in, folder or index, or a cancellation, ends the run with
 * an error. The index is merged last because it needs the finished list of outcomes.
 */
#include "velkor/studio/browser/sounds_downloader.hpp"

#include <chrono>
#include <cstdio>

#include "velkor/foundation/plain_name.hpp"
#include "velkor/studio/browser/sounds_index.hpp"

namespace velkor::studio::browser {

namespace fs = std::filesystem;

std::vector<StudioSoundsAssetOutcome> StudioSoundsPackOutcome::succeeded() const {
    std::vector<StudioSoundsAssetOutcome> out;
    for (const auto& o : outcomes)
        if (o.succeeded()) out.push_back(o);
    return out;
}

std::vector<StudioSoundsAssetOutcome> StudioSoundsPackOutcome::failed() const {
    std::vector<StudioSoundsAssetOutcome> out;
    for (const auto& o : outcomes)
        if (!o.succeeded()) out.push_back(o);
    return out;
}

// With 3 successes and 1 failure this reads "Got 3 of 4 sounds from ...", followed by the count of
// failures; the total is the sum of both groups.
std::string StudioSoundsPackOutcome::summary() const {
    const auto s = (long long)succeeded().size();
    const auto f = (long long)failed().size();
    const auto n = [](long long v) { return std::to_string(v); };
    if (f == 0) return "Got " + n(s) + " sound" + (s == 1 ? "" : "s") + " from " + packTitle + ".";
    if (s > 0)
        return "Got " + n(s) + " of " + n(s + f) + " sounds from " + packTitle + ". " + n(f) +
               " failed and " + (f == 1 ? "was" : "were") + " set aside.";
    return "Could not get " + packTitle + ". " + n(f) + " file" + (f == 1 ? "" : "s") + " failed.";
}

// Strict decimal parser: an empty text, a lone sign, a space or any other non-digit gives nullopt.
// "+12" gives 12, "12 " gives nullopt.
std::optional<std::int64_t> declared_length(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        // Tested before multiplying, because signed overflow is undefined. The largest v let
        // through is 922337203685477579, and ten times that plus 9 still fits. The bound is
        // slightly strict: the last few values up to INT64_MAX are refused as well.
        if (v > (INT64_MAX - 9) / 10) return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

StudioSoundsDownloader::StudioSoundsDownloader(std::shared_ptr<StudioSoundsTransport> transport,
                                               StudioSoundsCatalogClient client)
    : transport_(std::move(transport)), client_(std::move(client)) {}

namespace {
// A missing file counts as 0 bytes, which downloadOne reads as nothing to resume.
std::int64_t size_or_zero(const fs::path& p) {
    std::error_code ec;
    const auto s = fs::file_size(p, ec);
    return ec ? 0 : std::int64_t(s);
}
}  // namespace

// Reports trouble in the outcome's verification instead of returning an error, so one bad sound
// does not stop the pack.
StudioSoundsAssetOutcome StudioSoundsDownloader::downloadOne(const StudioSoundsCatalogAsset& asset,
                                                             const std::string& packSlug,
                                                             const fs::path& vault,
                                                             const std::string& token,
                                                             StudioSoundsCancel* cancel) const {
    using V = StudioSoundsVerification;
    StudioSoundsAssetOutcome out;
    out.assetID = asset.id;
    out.relativePath = packSlug + "/" + asset.sku + ".wav";
    // The sku names a file in the pack's folder: anything else could reach outside it.
    if (!foundation::isPlainName(asset.sku) || !foundation::isPlainName(packSlug)) {
        out.verification = V::notAudio("its name is not a plain file name");
        return out;
    }
    const fs::path final = vault / packSlug / (asset.sku + ".wav");
    // The suffix goes after the whole name, as in "kick.wav.part", in the same folder, so the
    // later rename does not cross directories.
    fs::path partial = final;
    partial += ".part";
    std::error_code ec;

    // A sound already in place is verified again and, if good, returned without a request;
    // resumedFrom then equals its full size. A bad one is removed so that it is fetched anew.
    if (fs::exists(final, ec)) {
        const auto check = StudioSoundsVerifier::verify(final, std::nullopt);
        if (check.isOk()) {
            out.bytes = out.resumedFrom = size_or_zero(final);
            out.verification = check;
            return out;
        }
        fs::remove(final, ec);
    }
    const std::int64_t partialSize = size_or_zero(partial);

    StudioSoundsRequest request;
    request.url = sounds_url(client_.base(), {"api", "sounds", "assets", asset.id, "download"});
    request.headers.emplace_back("Authorization",
                                 QByteArray("Bearer ") + QByteArray::fromStdString(token));
    // Offsets count from zero, so with 1000 bytes on disk "bytes=1000-" asks for the first missing
    // byte onward.
    if (partialSize > 0)
        request.headers.emplace_back(
            "Range", QByteArray("bytes=") + QByteArray::number(qint64(partialSize)) + "-");
    request.inactivitySeconds = 60;

    auto opened = transport_->stream(request, cancel);
    if (!opened) {
        out.resumedFrom = partialSize;
        out.verification = V::notAudio("the download could not start");
        return out;
    }
    auto& [response, body] = *opened;
    if (response.status < 200 || response.status > 299) {
        out.resumedFrom = partialSize;
        out.verification = V::notAudio("the service answered " + std::to_string(response.status));
        return out;
    }
    std::int64_t start = 0;
    // 206 means the body holds just the requested rest. Any other success status carries a body
    // from the beginning, and appending that to the old bytes would corrupt the file, so the
    // partial is dropped and start stays 0.
    if (partialSize > 0 && response.status == 206) {
        start = partialSize;
    } else {
        fs::remove(partial, ec);
    }
    out.resumedFrom = start;
    std::optional<std::int64_t> declared;
    // The length of a 206 answer covers the remainder, so the kept bytes are added: 1000 on disk
    // plus 500 announced makes 1500. A missing or unparsable header leaves declared empty.
    if (auto cl = response.header("content-length"))
        if (auto n = declared_length(*cl)) declared = *n + start;

    std::FILE* file = std::fopen(partial.c_str(), "ab");
    if (!file) {
        out.verification = V::notAudio("a file could not be written");
        return out;
    }
    std::int64_t onDisk = start;
    // Shared exit for a broken body or a failed write. The partial file stays where it is, so the
    // next call can resume from it.
    auto shortFile = [&] {
        out.bytes = onDisk;
        out.verification = V::shortOfDeclaredLength(declared.value_or(onDisk), onDisk);
        return out;
    };
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return shortFile();
    }
    for (;;) {
        auto chunk = body->next();
        // Two levels of emptiness: no outer value means the transfer broke, while an empty inner
        // value is the regular end of the body.
        if (!chunk) {
            std::fclose(file);
            return shortFile();
        }
        if (!*chunk) break;
        const QByteArray& bytes = **chunk;
        const std::size_t wrote =
            std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file);
        onDisk += std::int64_t(wrote);
        if (wrote != std::size_t(bytes.size())) {
            std::fclose(file);
            return shortFile();
        }
    }
    // Closing flushes buffered bytes, so a full disk may show up here first. It must come before
    // the verifier reads the file.
    if (std::fclose(file) != 0) return shortFile();
    body.reset();
    out.bytes = onDisk;

    // Tested as the ".wav" it becomes, so a body cut short without a
    // declared length, or an error page sent with 200, is not taken as a sound.
    const auto check = StudioSoundsVerifier::verify(partial, declared, final);
    if (!check.isOk()) {
        out.verification = check;
        // Complete but unacceptable bytes go to quarantine under the sound's relative path; they
        // are not kept for resuming as a short transfer is.
        out.quarantinedAt = quarantine(vault, out.relativePath, partial);
        return out;
    }
    fs::rename(partial, final, ec);
    out.verification = ec ? V::notAudio("it could not be moved into place") : check;
    return out;
}

SoundsResult<StudioSoundsPackOutcome> StudioSoundsDownloader::download(
    const std::string& packSlug, const fs::path& vault, const std::optional<std::string>& token,
    const std::function<void(const StudioSoundsProgress&)>& onProgress,
    const CancelHandle& cancel) const {
    StudioSoundsPackOutcome result;
    result.ranOnMainThread = on_main_thread();
    auto pack = client_.pack(packSlug, cancel.get());
    if (!pack) return std::unexpected(pack.error());
    if (!token || token->empty()) return std::unexpected(StudioSoundsError::notSignedIn());
    std::vector<StudioSoundsCatalogAsset> free;
    for (const auto& a : pack->assets)
        if (a.isFree) free.push_back(a);
    if (free.empty()) return std::unexpected(StudioSoundsError::notEntitled(pack->title));
    // The slug names a folder inside the sounds folder: "..", "/" or a hidden name would not stay
    // there.
    if (!foundation::isPlainName(pack->slug))
        return std::unexpected(
            StudioSoundsError::badResponse("a pack name that is not a plain folder name"));
    std::error_code ec;
    fs::create_directories(vault / pack->slug, ec);
    if (ec || !fs::is_directory(vault / pack->slug, ec))
        return std::unexpected(
            StudioSoundsError::fileSystem("The folder for " + pack->title + " could not be made."));

    result.packSlug = pack->slug;
    result.packTitle = pack->title;
    const long long count = (long long)free.size();
    std::int64_t soFar = 0;
    for (long long i = 0; i < count; ++i) {
        // Stopping here skips the index merge below. Sounds already renamed stay on disk, and the
        // next run finds, verifies and indexes them.
        if (cancel && cancel->cancelled()) return std::unexpected(StudioSoundsError::cancelled());
        result.ranOnMainThread = result.ranOnMainThread || on_main_thread();
        if (onProgress) onProgress({pack->title, i, count, soFar, std::nullopt});
        result.outcomes.push_back(
            downloadOne(free[std::size_t(i)], pack->slug, vault, *token, cancel.get()));
        soFar += result.outcomes.back().bytes;
    }
    // The loop reports before a sound starts, so 3 sounds give 0, 1 and 2 of 3; this last call
    // gives 3 of 3.
    if (onProgress) onProgress({pack->title, count, count, soFar, std::nullopt});

    // These paths must match the keys that entries() builds, slug + "/" + sku + ".wav", or the
    // filter would drop good sounds.
    std::set<std::string> good;
    for (const auto& o : result.outcomes)
        if (o.succeeded()) good.insert(o.relativePath);
    const auto entries = StudioSoundsIndexExporter::entries(*pack, good);
    if (!entries.empty()) {
        if (auto merged =
                StudioSoundsIndexExporter::merge(entries, vault, std::chrono::system_clock::now());
            !merged)
            return std::unexpected(merged.error());
    }
    result.indexedCount = (long long)entries.size();
    return result;
}

}  // namespace velkor::studio::browser
