#pragma once
// What a track's row keeps of its own while the track is in the list: the
// provenance popover open, the certificate fetched for it, a fetch running,
// its preview downloading. The list model owns one per track id, so a row
// that scrolls out of view and back finds them again, and a track that
// leaves the list drops them. Every row of the track (a list row, an album
// row) shares the one record.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "velkor/backend/backend_calls.hpp"

namespace velkor::publisher::catalogue {

class CatalogueRowState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a track's row state, made by the list")
    Q_PROPERTY(bool showProvenance READ showProvenance WRITE setShowProvenance NOTIFY changed FINAL)
    Q_PROPERTY(bool isLoadingCert READ isLoadingCert NOTIFY changed FINAL)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY changed FINAL)
    Q_PROPERTY(bool hasCertificate READ hasCertificate NOTIFY changed FINAL)

  public:
    explicit CatalogueRowState(QObject* parent = nullptr) : QObject(parent) {}

    bool showProvenance() const { return showProvenance_; }
    void setShowProvenance(bool v) { set(showProvenance_, v); }
    bool isLoadingCert() const { return isLoadingCert_; }
    void setIsLoadingCert(bool v) { set(isLoadingCert_, v); }
    bool isStreaming() const { return isStreaming_; }
    void setIsStreaming(bool v) { set(isStreaming_, v); }
    const std::optional<backend::ProvenanceCertificate>& certificate() const { return certificate_; }
    bool hasCertificate() const { return certificate_.has_value(); }
    void setCertificate(std::optional<backend::ProvenanceCertificate> c) {
        if (c == certificate_) return;
        certificate_ = std::move(c);
        emit changed();
    }

  signals:
    void changed();

  private:
    void set(bool& field, bool v) {
        if (field == v) return;
        field = v;
        emit changed();
    }

    bool showProvenance_ = false;
    std::optional<backend::ProvenanceCertificate> certificate_;
    bool isLoadingCert_ = false;
    bool isStreaming_ = false;
};

}  // namespace velkor::publisher::catalogue
