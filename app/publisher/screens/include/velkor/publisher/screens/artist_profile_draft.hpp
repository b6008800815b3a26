#pragma once
// The edit sheet's private copy of one artist profile: its fields as typed,
// its links as rows keyed by platform in code point order, and the add row.
// Nothing reaches the store until the screen saves the copy.

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "velkor/publisher/publisher_models.hpp"
#include "velkor/publisher/screens/artist_profile_rules.hpp"

namespace velkor::publisher::screens {

// The copy's links, one row per platform key.
class SocialLinkRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("an edit sheet's links")
  public:
    enum Role { KeyRole = Qt::UserRole + 1, LabelRole, UrlRole };
    explicit SocialLinkRows(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const SocialLinks& links() const { return links_; }
    void reset(SocialLinks links);
    // Stores `url` under `key`: a new row in its place, or the row's URL.
    void put(const std::string& key, const std::string& url);
    // Removes the key's row; false when there is none.
    bool remove(const std::string& key);

  private:
    int rowOf(const std::string& key) const;
    SocialLinks links_;
};

class ArtistProfileDraft : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the artist profiles screen for its edit sheet")
    Q_PROPERTY(QString profileId READ profileId CONSTANT FINAL)
    Q_PROPERTY(QString artistName READ artistName WRITE setArtistName NOTIFY artistNameChanged FINAL)
    Q_PROPERTY(QString website READ website WRITE setWebsite NOTIFY websiteChanged FINAL)
    Q_PROPERTY(velkor::publisher::screens::SocialLinkRows* socialLinks READ socialLinks CONSTANT FINAL)
    Q_PROPERTY(QString newLinkKey READ newLinkKey WRITE setNewLinkKey NOTIFY newLinkKeyChanged FINAL)
    Q_PROPERTY(QString newLinkValue READ newLinkValue WRITE setNewLinkValue NOTIFY
                   newLinkValueChanged FINAL)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged FINAL)
    Q_PROPERTY(bool canAddLink READ canAddLink NOTIFY canAddLinkChanged FINAL)
    Q_PROPERTY(bool showsNoLinks READ showsNoLinks NOTIFY showsNoLinksChanged FINAL)

  public:
    explicit ArtistProfileDraft(ArtistProfile profile, QObject* parent = nullptr);

    QString profileId() const { return QString::fromStdString(profile_.id); }
    QString artistName() const { return artistName_; }
    QString website() const { return website_; }
    SocialLinkRows* socialLinks() { return &links_; }
    QString newLinkKey() const { return newLinkKey_; }
    QString newLinkValue() const { return newLinkValue_; }
    // Save: while the name, trimmed, is not empty.
    bool canSave() const { return !sheetTrim(artistName_).isEmpty(); }
    // The add button: while the platform, trimmed, is not empty.
    bool canAddLink() const { return !sheetTrim(newLinkKey_).isEmpty(); }
    // "No social links added yet": no links and nothing typed as a platform.
    bool showsNoLinks() const { return links_.links().empty() && newLinkKey_.isEmpty(); }

    void setArtistName(const QString& name);
    void setWebsite(const QString& website);
    void setNewLinkKey(const QString& key);
    void setNewLinkValue(const QString& value);

    // The add row: the trimmed, lower-cased platform and the trimmed URL,
    // both required, stored (replacing the same key), then both fields
    // cleared; otherwise nothing changes.
    Q_INVOKABLE void addLink();
    Q_INVOKABLE void removeLink(const QString& key);
    // A row's URL field: every edit written under its key, "" included.
    Q_INVOKABLE void setLinkURL(const QString& key, const QString& url);

    // The copy as it stands, untrimmed.
    ArtistProfile profile() const;

  signals:
    void artistNameChanged();
    void websiteChanged();
    void newLinkKeyChanged();
    void newLinkValueChanged();
    void canSaveChanged();
    void canAddLinkChanged();
    void showsNoLinksChanged();

  private:
    // Runs `change`, then announces the derived flags that moved.
    template <class F>
    void changing(F&& change);

    ArtistProfile profile_;
    QString artistName_;
    QString website_;
    SocialLinkRows links_;
    QString newLinkKey_;
    QString newLinkValue_;
};

}  // namespace velkor::publisher::screens
