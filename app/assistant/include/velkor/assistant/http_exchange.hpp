#pragma once
// The assistant's clients speak through the interface's one HTTP exchange.

#include "velkor/foundation/http_exchange.hpp"

namespace velkor::assistant {

using foundation::http_exchange;
using foundation::HttpResult;
using foundation::HttpSeam;
using foundation::repaired_utf8;

// A request that verifies TLS with the seam's authorities and follows no redirect.
inline QNetworkRequest assistant_request(const QUrl& url, const HttpSeam& seam) {
    return foundation::http_request(url, seam);
}

}  // namespace velkor::assistant
