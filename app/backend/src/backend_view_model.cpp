#include "velkor/backend/backend_view_model.hpp"

#include <QFuture>

namespace velkor::backend {

BackendViewModel::BackendViewModel(QObject* parent) : QObject(parent) {}

void BackendViewModel::start(Environment environment) {
    lastEnvironment_ = std::move(environment);
    intentionalShutdown_ = false;
    setStatus(kNotInThisBuild);
}

void BackendViewModel::stop() {
    intentionalShutdown_ = true;
    setStatus("Backend stopped");
}

QFuture<StemExportResult> BackendViewModel::exportStems(const std::string&, const std::string&) {
    return QtFuture::makeReadyFuture<StemExportResult>(
        std::unexpected(StemSeparationError{kNotInThisBuild}));
}

void BackendViewModel::setStatus(QString s) {
    if (s == status_) return;
    status_ = std::move(s);
    emit statusChanged();
}

DownloadManager& DownloadManager::shared() {
    static DownloadManager* manager = new DownloadManager();
    return *manager;
}

}  // namespace velkor::backend
