#pragma once
// What the catalogue's detail panel shows for one published track and the
// name of the profile it was published under, without Quick: the identity
// lines, the detail rows under their conditions, the figures, the badge and
// the texts naming the publishing site.

#include <QtQml/qqmlregistration.h>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>
#include <string>
#include <vector>

#include "velkor/publisher/publisher_models.hpp"

namespace velkor::publisher::catalogue {

struct CatalogueDetailRow {
    QString label;
    QString value;
    bool operator==(const CatalogueDetailRow&) const = default;
};

class CatalogueDetailFaces {
    Q_GADGET
    QML_VALUE_TYPE(catalogueDetailFaces)
    Q_PROPERTY(QString trackId MEMBER trackId FINAL)
    Q_PROPERTY(QString artworkUrl MEMBER artworkUrl FINAL)
    Q_PROPERTY(QString artworkName MEMBER artworkName FINAL)
    Q_PROPERTY(QString title MEMBER title FINAL)
    // The profile name (blue) or the artist (secondary); "" for no line.
    Q_PROPERTY(QString byline MEMBER byline FINAL)
    Q_PROPERTY(QString bylineRole MEMBER bylineRole FINAL)
    // "" for no line.
    Q_PROPERTY(QString album MEMBER album FINAL)
    // Each a map of "label" and "value".
    Q_PROPERTY(QVariantList detailRows READ detailRowList FINAL)
    Q_PROPERTY(QVariantList statRows READ statRowList FINAL)
    Q_PROPERTY(bool hasLossless MEMBER hasLossless FINAL)
    Q_PROPERTY(QString viewOnText MEMBER viewOnText FINAL)
    Q_PROPERTY(QString unpublishHelp MEMBER unpublishHelp FINAL)
  public:
    QString trackId;
    QString artworkUrl;
    QString artworkName;
    QString title;
    QString byline;
    QString bylineRole;
    QString album;
    std::vector<CatalogueDetailRow> detailRows;
    std::vector<CatalogueDetailRow> statRows;
    bool hasLossless = false;
    QString viewOnText;
    QString unpublishHelp;

    QVariantList detailRowList() const;
    QVariantList statRowList() const;
    bool operator==(const CatalogueDetailFaces&) const = default;
};

// "%d:%02d" of the whole seconds, minutes not wrapped into hours; "--:--"
// for a value that is not finite or past 64-bit seconds.
QString catalogueDurationText(double seconds);

// `siteName`: the publishing site's display name; `locale`: the published date's.
CatalogueDetailFaces catalogueDetailFaces(const CatalogueTrack& track,
                                          const std::optional<std::string>& profileName,
                                          const QString& siteName, const QLocale& locale);

}  // namespace velkor::publisher::catalogue
