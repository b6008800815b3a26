#pragma once
// How the sounds library reaches the sounds service: a transport over Qt's
// network access on a worker thread of its own (no disk cache, cookies in
// memory, redirects only within the base's origin, TLS always verified), and
// the catalogue client over it. Every call blocks its caller (a job on the
// thread pool) until the answer, and a cancel aborts the transfer under way.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QUrl>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkor/studio/browser/sounds_cancel.hpp"
#include "velkor/studio/browser/sounds_catalog.hpp"

namespace velkor::studio::browser {

struct StudioSoundsRequest {
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    double inactivitySeconds = 60;  // no byte for this long aborts the transfer
};

struct StudioSoundsResponse {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::optional<std::string> header(const std::string& lowerName) const;
};

// The body of a streamed reply in chunks of 65,536 bytes (the last shorter).
class StudioSoundsStream {
  public:
    virtual ~StudioSoundsStream() = default;
    // The next chunk; none at the end of the body; an error when it failed.
    virtual SoundsResult<std::optional<QByteArray>> next() = 0;
};

// Cuts arriving bytes into chunks of exactly `size` bytes, the rest at the end.
class ChunkAssembler {
  public:
    explicit ChunkAssembler(qsizetype size = 65536) : size_(size) {}
    // Chunks completed by these bytes.
    std::vector<QByteArray> add(const QByteArray& bytes);
    // What is left, if anything.
    std::optional<QByteArray> finish();

  private:
    qsizetype size_;
    QByteArray pending_;
};

class StudioSoundsTransport {
  public:
    virtual ~StudioSoundsTransport() = default;
    // The whole body with the response.
    virtual SoundsResult<std::pair<StudioSoundsResponse, QByteArray>> data(
        const StudioSoundsRequest& request, const StudioSoundsCancel* cancel) = 0;
    // The response once its head arrived; the status is the caller's to check.
    virtual SoundsResult<std::pair<StudioSoundsResponse, std::unique_ptr<StudioSoundsStream>>>
    stream(const StudioSoundsRequest& request, StudioSoundsCancel* cancel) = 0;
};

// The one implementation: Qt's network access on a thread named
// "velkor-sounds-net". `trusted` adds certificate authorities; a positive
// `inactivityCap` shortens every request's inactivity time-out (tests).
class StudioSoundsNetworkTransport final : public StudioSoundsTransport {
  public:
    explicit StudioSoundsNetworkTransport(QList<QSslCertificate> trusted = {},
                                          double wholeSeconds = 3600, double inactivityCap = 0);
    ~StudioSoundsNetworkTransport() override;
    SoundsResult<std::pair<StudioSoundsResponse, QByteArray>> data(
        const StudioSoundsRequest& request, const StudioSoundsCancel* cancel) override;
    SoundsResult<std::pair<StudioSoundsResponse, std::unique_ptr<StudioSoundsStream>>> stream(
        const StudioSoundsRequest& request, StudioSoundsCancel* cancel) override;

    struct Worker;

  private:
    std::unique_ptr<Worker> worker_;
};

// `base` with these path segments appended, percent-escaped; a "/" inside a
// segment adds a level, as a path addition does.
QUrl sounds_url(const QUrl& base, const std::vector<std::string>& segments);

class StudioSoundsCatalogClient {
  public:
    StudioSoundsCatalogClient(std::shared_ptr<StudioSoundsTransport> transport, QUrl base);

    const QUrl& base() const { return base_; }
    StudioSoundsTransport& transport() const { return *transport_; }

    SoundsResult<std::vector<StudioSoundsCatalogPack>> packs(
        long long page, const StudioSoundsCancel* cancel = nullptr) const;
    SoundsResult<StudioSoundsCatalogPack> pack(const std::string& slug,
                                               const StudioSoundsCancel* cancel = nullptr) const;
    SoundsResult<std::vector<StudioSoundsCatalogPack>> allPacks(
        long long pageLimit, const StudioSoundsCancel* cancel = nullptr) const;
    static SoundsResult<void> check(const StudioSoundsResponse& response);

  private:
    std::shared_ptr<StudioSoundsTransport> transport_;
    QUrl base_;
};

}  // namespace velkor::studio::browser
