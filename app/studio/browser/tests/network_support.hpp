/*
 * Builds the fixture and the canned replies that tests of the catalogue client and the downloader
 * share. Server and transport both draw on one process-wide certificate, so the TLS handshake
 * between them can succeed. Client and downloader use the same transport, and the JSON helpers
 * nest: asset records go into a pack detail, which json_ok turns into a Reply for the server to
 * hand out.
 */
#pragma once
// The sounds service's loopback double over TLS (a certificate made at test
// time, trusted by injection) with a catalogue, pack details and downloads.

#include <QSslCertificate>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "test_support.hpp"
#include "velkor/studio/browser/sounds_client.hpp"
#include "velkor/studio/browser/sounds_downloader.hpp"
#include "velkor/testing/endpoint_double.hpp"

namespace velkor::studio::browser {

using velkor::testing::EndpointDouble;
using velkor::testing::Reply;

inline const velkor::testing::TlsFiles& test_certificate() {
    // Static, so one certificate serves every fixture in the process; dir comes first because
    // files is made inside it.
    static TempDir dir;
    static velkor::testing::TlsFiles files = velkor::testing::make_certificate(dir.path().string());
    return files;
}

// Member order is construction order: base reads the server's port, and client and downloader are
// handed the transport built before them.
struct SoundsService {
    EndpointDouble server{test_certificate()};
    std::shared_ptr<StudioSoundsNetworkTransport> transport =
        std::make_shared<StudioSoundsNetworkTransport>(
            QSslCertificate::fromPath(QString::fromStdString(test_certificate().cert)));
    QUrl base = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.port()));
    StudioSoundsCatalogClient client{transport, base};
    StudioSoundsDownloader downloader{transport, client};
};

inline Reply json_ok(const nlohmann::json& body) {
    return velkor::testing::json_reply(body.dump());
}

inline nlohmann::json wire_asset(const std::string& id, const std::string& sku, bool free = true) {
    nlohmann::json a = {{"id", id}, {"sku", sku}, {"title", sku}, {"kind", "loop"}, {"bpm", 120}};
    // An asset with no access object decodes as not free, so false stands for a paid sound.
    if (free) a["access"] = {{"type", "free"}};
    return a;
}

inline nlohmann::json detail(const std::string& slug, const std::string& title,
                             nlohmann::json assets) {
    nlohmann::json pack = {{"id", slug + "-id"}, {"slug", slug}, {"title", title}};
    nlohmann::json data = {{"pack", pack}, {"assets", std::move(assets)}};
    return nlohmann::json{{"data", data}};
}

// A file body with status, optional Content-Length and extra headers, in pieces.
inline Reply file_reply(int status, const std::string& body, bool withLength = true,
                        const std::string& extra = "", std::size_t pieces = 1) {
    Reply r;
    r.head =
        "HTTP/1.1 " + std::to_string(status) + (status == 206 ? " Partial Content" : " OK") +
        "\r\nContent-Type: audio/wav\r\n" +
        (withLength ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : std::string()) +
        extra + "Connection: close\r\n\r\n";
    // Rounds up, so 150000 bytes in 7 pieces gives a step of 21429 and no eighth piece.
    const std::size_t step = (body.size() + pieces - 1) / std::max<std::size_t>(pieces, 1);
    for (std::size_t at = 0; at < body.size(); at += step)
        r.pieces.push_back(body.substr(at, step));
    return r;
}

}  // namespace velkor::studio::browser
