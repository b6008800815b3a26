#pragma once
// One version card: the version it shows (by id in the workspace's list),
// its title editing, its playback through the application's player, its keep
// mark on the version's staging track, and its export through the back end
// with the alert that reports it. GUI thread only, no Quick.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "velkor/create/clipboard_text.hpp"
#include "velkor/create/variant_list_model.hpp"
#include "velkor/foundation/file_reveal.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/generation/params/session_records.hpp"
#include "velkor/player/audio_player.hpp"

namespace velkor::backend {
class BackendViewModel;
}
namespace velkor::foundation {
class Scheduler;
}
namespace velkor::generation {
class SessionStore;
}
namespace velkor::library {
class FileStore;
}  // namespace velkor::library

namespace velkor::create {

class VariantCardPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::create::VariantListModel* variants READ variants WRITE setVariants NOTIFY
                   storesChanged FINAL)
    Q_PROPERTY(QString variantId READ variantId WRITE setVariantId NOTIFY storesChanged FINAL)
    // The stores, as the workspace view hands them on (typed in C++ through `Stores`).
    Q_PROPERTY(velkor::player::AudioPlayer* player READ player WRITE setPlayer NOTIFY storesChanged
                   FINAL)
    Q_PROPERTY(QObject* sessionStore READ sessionsObject WRITE setSessionsObject NOTIFY
                   storesChanged FINAL)
    Q_PROPERTY(QObject* backend READ backendObject WRITE setBackendObject NOTIFY storesChanged FINAL)
    Q_PROPERTY(QString shareTooltip READ shareTooltip CONSTANT FINAL)
    Q_PROPERTY(bool isEditingTitle READ isEditingTitle NOTIFY isEditingTitleChanged FINAL)
    Q_PROPERTY(bool isCurrentlyPlaying READ isCurrentlyPlaying NOTIFY playingChanged FINAL)
    Q_PROPERTY(bool hasStagingTrack READ hasStagingTrack NOTIFY keepChanged FINAL)
    Q_PROPERTY(bool keep READ keep WRITE setKeep NOTIFY keepChanged FINAL)
    Q_PROPERTY(QString keepTooltip READ keepTooltip NOTIFY keepChanged FINAL)
    Q_PROPERTY(bool showExportAlert READ showExportAlert NOTIFY exportAlertChanged FINAL)
    Q_PROPERTY(QString exportAlertMessage READ exportAlertMessage NOTIFY exportAlertChanged FINAL)
    Q_PROPERTY(QString exportedFilePath READ exportedFilePathValue NOTIFY exportAlertChanged FINAL)
    Q_PROPERTY(bool hasExportedFile READ hasExportedFile NOTIFY exportAlertChanged FINAL)

  public:
    // The stores a card reads and drives; each may be null (the card then does nothing with it).
    struct Stores {
        generation::SessionStore* sessions = nullptr;
        player::AudioPlayer* player = nullptr;
        backend::BackendViewModel* backend = nullptr;
        library::FileStore* files = nullptr;         // the shared data folder when null
        foundation::Scheduler* scheduler = nullptr;  // the process's clock when null
        foundation::FileRevealSeam reveal;           // the desktop's file browser when unset
    };

    explicit VariantCardPresenter(QObject* parent = nullptr);
    VariantCardPresenter(Stores stores, QObject* parent = nullptr);
    ~VariantCardPresenter() override;

    VariantListModel* variants() const { return variants_; }
    void setVariants(VariantListModel* model);
    QString variantId() const { return variantId_; }
    void setVariantId(const QString& id);
    void setStores(Stores stores);
    player::AudioPlayer* player() const { return stores_.player; }
    void setPlayer(player::AudioPlayer* player);
    QObject* sessionsObject() const;
    void setSessionsObject(QObject* store);
    QObject* backendObject() const;
    void setBackendObject(QObject* bridge);

    // The version shown, none while the id is not in the list.
    std::optional<generation::params::Variant> variant() const;
    std::optional<generation::params::StagingTrack> stagingTrack() const;

    // The disabled share placeholder's tooltip, from the build's site address.
    QString shareTooltip() const;
    bool isEditingTitle() const { return isEditingTitle_; }
    Q_INVOKABLE void startEditingTitle();
    // Every keystroke of the title field, written into the list at once.
    Q_INVOKABLE void setTitle(const QString& title);
    Q_INVOKABLE void finishEditingTitle();
    // "Copy Error": a failed version's whole message on the clipboard as plain text.
    Q_INVOKABLE bool copyError() const;

    bool isCurrentlyPlaying() const;
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void stop();

    bool hasStagingTrack() const { return stagingTrack().has_value(); }
    bool keep() const;
    void setKeep(bool keep);
    QString keepTooltip() const;

    bool showExportAlert() const { return showExportAlert_; }
    QString exportAlertMessage() const { return exportAlertMessage_; }
    const std::optional<QString>& exportedFilePath() const { return exportedFilePath_; }
    QString exportedFilePathValue() const { return exportedFilePath_.value_or(QString()); }
    bool hasExportedFile() const { return exportedFilePath_.has_value(); }
    // "WAV" or "FLAC"; returns at once.
    Q_INVOKABLE void exportVariant(const QString& format);
    // The alert's buttons: both close it; "Show in Files" reveals the file first.
    Q_INVOKABLE void showExportedFile();
    Q_INVOKABLE void dismissExportAlert();

  signals:
    void storesChanged();
    void isEditingTitleChanged();
    void playingChanged();
    void keepChanged();
    void exportAlertChanged();

  private:
    void watchStores();
    void finishExport(const QString& message, std::optional<QString> path);
    static foundation::MainTask runExport(QPointer<VariantCardPresenter> self, QString audioPath,
                                          QString outputPath, QString format);

    Stores stores_;
    QPointer<VariantListModel> variants_;
    QString variantId_;
    bool isEditingTitle_ = false;
    bool showExportAlert_ = false;
    QString exportAlertMessage_;
    std::optional<QString> exportedFilePath_;
    bool lastPlaying_ = false;
    bool lastKeep_ = true;
    bool lastHasTrack_ = false;
    std::vector<QMetaObject::Connection> watches_;
};

}  // namespace velkor::create
