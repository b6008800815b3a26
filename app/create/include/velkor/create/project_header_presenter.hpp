#pragma once
// The workspace header's state: what its buttons read and whether each is
// enabled, the Generate button's words and two-second lock, the target,
// DiT and language-model menus with their items, the cloud status and the
// clear confirmation. Made by the workspace view and living as long as it,
// so a rebuilt header keeps its lock; it reads the stores the workspace
// holds and acts through the workspace's actions. GUI thread only; no Quick.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "velkor/create/enhanced_studio_presenter.hpp"
#include "velkor/foundation/main_task.hpp"

namespace velkor::create {

// How long a Generate click locks the button, in seconds.
inline constexpr double kGenerateCooldown = 2.0;
// How long a save to the library runs before its progress shows.
inline constexpr double kSaveProgressDelay = 0.5;

class ProjectHeaderPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::create::EnhancedStudioPresenter* workspace READ workspace WRITE
                   setWorkspace NOTIFY workspaceChanged FINAL)

    Q_PROPERTY(int selectedTracksCount READ selectedTracksCount NOTIFY selectedTracksCountChanged
                   FINAL)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged FINAL)
    Q_PROPERTY(bool importEnabled READ importEnabled NOTIFY importEnabledChanged FINAL)
    Q_PROPERTY(bool clearEnabled READ clearEnabled NOTIFY clearEnabledChanged FINAL)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY saveEnabledChanged FINAL)
    Q_PROPERTY(bool generateEnabled READ generateEnabled NOTIFY generateEnabledChanged FINAL)
    Q_PROPERTY(bool generateCooldown READ generateCooldown NOTIFY generateCooldownChanged FINAL)
    Q_PROPERTY(QString generateLead READ generateLead NOTIFY generateLeadChanged FINAL)
    Q_PROPERTY(QString generateTrail READ generateTrail NOTIFY generateTrailChanged FINAL)
    // The label's fill is orange while the queue works (else blue).
    Q_PROPERTY(bool generateAddsToQueue READ generateAddsToQueue NOTIFY generateAddsToQueueChanged
                   FINAL)
    Q_PROPERTY(int variantCount READ variantCount NOTIFY variantCountChanged FINAL)

    Q_PROPERTY(QString targetName READ targetName NOTIFY targetNameChanged FINAL)
    Q_PROPERTY(QString targetSymbol READ targetSymbol NOTIFY targetSymbolChanged FINAL)
    // {divider, text, mode} in menu order.
    Q_PROPERTY(QVariantList targetItems READ targetItems NOTIFY targetItemsChanged FINAL)
    Q_PROPERTY(bool showCloudStatus READ showCloudStatus NOTIFY showCloudStatusChanged FINAL)
    Q_PROPERTY(bool cloudKeyMissing READ cloudKeyMissing NOTIFY cloudKeyMissingChanged FINAL)

    Q_PROPERTY(QString ditLabel READ ditLabel NOTIFY ditLabelChanged FINAL)
    // {id, text, availability ("available", "unavailable", "unknown"), checked, enabled}.
    Q_PROPERTY(QVariantList ditItems READ ditItems NOTIFY ditItemsChanged FINAL)
    Q_PROPERTY(QString lmLabel READ lmLabel NOTIFY lmLabelChanged FINAL)
    // {id, text, checked}.
    Q_PROPERTY(QVariantList lmItems READ lmItems NOTIFY lmItemsChanged FINAL)

    // The import's file picker shows while this is true; it closes whatever the outcome.
    Q_PROPERTY(bool showingImportPicker READ showingImportPicker NOTIFY showingImportPickerChanged
                   FINAL)
    Q_PROPERTY(QStringList importNameFilters READ importNameFilters CONSTANT FINAL)

    // A save to the library still copying 0.5 s after its click.
    Q_PROPERTY(bool showSaveProgress READ showSaveProgress NOTIFY showSaveProgressChanged FINAL)
    Q_PROPERTY(bool showClearConfirmation READ showClearConfirmation WRITE
                   setShowClearConfirmation NOTIFY showClearConfirmationChanged FINAL)

  public:
    // The four actions the workspace hands the header; each empty one calls
    // the workspace's own.
    struct Actions {
        std::function<void()> onGenerate, onStop, onClear, onNewSong;
    };

    explicit ProjectHeaderPresenter(QObject* parent = nullptr);
    ~ProjectHeaderPresenter() override;

    EnhancedStudioPresenter* workspace() const { return workspace_.data(); }
    void setWorkspace(EnhancedStudioPresenter* w);
    void setActions(Actions a) { actions_ = std::move(a); }

    int selectedTracksCount() const { return face_.selectedTracksCount; }
    bool isGenerating() const { return face_.isGenerating; }
    bool importEnabled() const { return !face_.isGenerating; }
    bool clearEnabled() const { return face_.clearEnabled; }
    bool saveEnabled() const { return face_.saveEnabled; }
    bool showSaveProgress() const { return showSaveProgress_; }
    bool generateEnabled() const { return face_.generateEnabled; }
    bool generateCooldown() const { return cooldown_.has_value(); }
    QString generateLead() const { return face_.generateLead; }
    QString generateTrail() const { return face_.generateTrail; }
    bool generateAddsToQueue() const { return face_.isGenerating; }
    int variantCount() const { return face_.variantCount; }
    QString targetName() const { return face_.targetName; }
    QString targetSymbol() const { return face_.targetSymbol; }
    QVariantList targetItems() const { return face_.targetItems; }
    bool showCloudStatus() const { return face_.showCloudStatus; }
    bool cloudKeyMissing() const { return face_.cloudKeyMissing; }
    QString ditLabel() const { return face_.ditLabel; }
    QVariantList ditItems() const { return face_.ditItems; }
    QString lmLabel() const { return face_.lmLabel; }
    QVariantList lmItems() const { return face_.lmItems; }
    bool showClearConfirmation() const { return showClearConfirmation_; }
    void setShowClearConfirmation(bool v);

    // The buttons; each does nothing while its button is disabled.
    Q_INVOKABLE void generate();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void newSong();
    // Import: shows the picker; its outcome comes back through the three below.
    Q_INVOKABLE void importForAnalysis();
    bool showingImportPicker() const { return showingImportPicker_; }
    QStringList importNameFilters() const;
    // The picker's outcomes: files chosen (the first is imported, its analysis
    // written into the form's tempo and key), closed with none, or failed.
    Q_INVOKABLE void handleImportFiles(const QList<QUrl>& files);
    Q_INVOKABLE void handleImportCancelled();
    Q_INVOKABLE void handleImportError(const QString& description);
    // Every version marked Keep into the library (at once, on this thread):
    // the form's parameters to the session first, each kept track added and
    // filed by artist and album, lyric timing started for those with lyrics,
    // then one log line with the count.
    Q_INVOKABLE void saveSelectedToLibrary();
    // Clear Studio shows the confirmation; Discard All Tracks clears, Cancel
    // does nothing; either closes it.
    Q_INVOKABLE void requestClear();
    Q_INVOKABLE void discardAllTracks();
    Q_INVOKABLE void cancelClear();
    // The versions picker, the target menu (written into the settings, not
    // saved) and the two model menus.
    Q_INVOKABLE void setVariantCount(int count);
    Q_INVOKABLE void chooseTarget(const QString& mode);
    Q_INVOKABLE void chooseModel(const QString& id);
    Q_INVOKABLE void chooseLmModel(const QString& id);
    // Reads everything again (a menu about to open: the installed model
    // folders publish no change).
    Q_INVOKABLE void refresh();

  signals:
    void workspaceChanged();
    void selectedTracksCountChanged();
    void isGeneratingChanged();
    void importEnabledChanged();
    void clearEnabledChanged();
    void saveEnabledChanged();
    void showSaveProgressChanged();
    void generateEnabledChanged();
    void generateCooldownChanged();
    void generateLeadChanged();
    void generateTrailChanged();
    void generateAddsToQueueChanged();
    void variantCountChanged();
    void targetNameChanged();
    void targetSymbolChanged();
    void targetItemsChanged();
    void showCloudStatusChanged();
    void cloudKeyMissingChanged();
    void ditLabelChanged();
    void ditItemsChanged();
    void lmLabelChanged();
    void lmItemsChanged();
    void showClearConfirmationChanged();
    void showingImportPickerChanged();

  private:
    void closeImportPicker();
    static foundation::MainTask runImport(QPointer<ProjectHeaderPresenter> self, QString path);
    static foundation::MainTask runSave(QPointer<ProjectHeaderPresenter> self);
    void setShowSaveProgress(bool v);
    struct Face {
        int selectedTracksCount = 0;
        bool isGenerating = false;
        bool clearEnabled = false;
        bool saveEnabled = false;
        bool generateEnabled = false;
        QString generateLead, generateTrail;
        int variantCount = 1;
        QString targetName, targetSymbol;
        QVariantList targetItems;
        bool showCloudStatus = false;
        bool cloudKeyMissing = false;
        QString ditLabel;
        QVariantList ditItems;
        QString lmLabel;
        QVariantList lmItems;
    };
    Face compute() const;
    void attach();
    foundation::Scheduler& scheduler() const;

    QPointer<EnhancedStudioPresenter> workspace_;
    std::vector<QMetaObject::Connection> observers_;
    Actions actions_;
    Face face_;
    bool showClearConfirmation_ = false;
    bool showingImportPicker_ = false;
    // The lock's reset on the scheduler while it holds.
    std::optional<std::uint64_t> cooldown_;
    bool saving_ = false;  // a save's copies under way
    bool showSaveProgress_ = false;
    std::optional<std::uint64_t> saveProgressTimer_;
};

}  // namespace velkor::create
