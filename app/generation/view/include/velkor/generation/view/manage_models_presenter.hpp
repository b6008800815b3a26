#pragma once
// The "Models" settings page without Quick: which generation models and
// stem-separation weights are on disk and how much they take, their downloads
// (through the one DownloadManager), removals behind a confirmation, and
// reveal in the file browser. The page's state is its own; sizes come from a
// background scan whose latest result wins and is kept for the process, keyed
// by the ACE-Step folder, so showing the page again costs no scan. GUI thread.

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/foundation/file_reveal.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/generation/models/generation_model_store.hpp"

namespace velkor::backend {
class DownloadManager;
}

namespace velkor::generation::view {

// One scan's result (private to the page's source).
struct ScanSnapshot;

// Where the page's scan runs, off the GUI thread.
class ScanExecutor {
  public:
    virtual ~ScanExecutor() = default;
    // Runs `work` elsewhere; the future finishes once it has run.
    virtual QFuture<void> run(std::function<void()> work) = 0;
};

// QtConcurrent on a thread pool (the process's global one by default).
class PoolScanExecutor final : public ScanExecutor {
  public:
    explicit PoolScanExecutor(QThreadPool* pool = nullptr) : pool_(pool) {}
    QFuture<void> run(std::function<void()> work) override;
    static PoolScanExecutor& shared();

  private:
    QThreadPool* pool_;
};

// A byte count in decimal multiples with one decimal at most, the C locale's
// digits ("1.5 GB", "3 MB", "0 bytes").
QString modelBytesText(int64_t bytes);
// A size estimate as read aloud: every "~" becomes "about ".
QString aboutEstimate(const QString& estimate);
// `text` shortened to `maxChars` characters by an ellipsis in its middle.
QString elideMiddle(const QString& text, int maxChars);

// The item-model base, declared to this module's type description (this Qt's
// own modules do not describe it to the QML tooling).
struct ManageModelsItemModelForeign {
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};

// One row per generation model of the fixed list, keyed by model id; a change
// redraws only the rows whose face changed.
class ManageModelsRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page")
  public:
    enum Role {
        ModelIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        DescriptionRole,
        IsDefaultRole,
        InstalledRole,
        DownloadingRole,
        StatusRole,         // "installed", "downloading" or "idle": the dot
        SizeEstimateRole,   // "about 1.5 GB"
        OnDiskRole,         // "On disk: 1.5 GB", or empty
        FolderPathRole,     // the installed folder, or empty
        FolderTextRole,     // the same, shortened in the middle
        ActionRole,         // "downloading", "installed" or "download"
        ActionEnabledRole,  // Download or Remove can be pressed
    };
    struct Face {
        QString modelId, displayName, description;
        bool isDefault = false, installed = false, downloading = false;
        QString status, sizeEstimate, onDisk, folderPath, folderText, action;
        bool actionEnabled = false;
        bool operator==(const Face&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes the new faces (same ids in the same order after the first call).
    void update(std::vector<Face> faces);
    const std::vector<Face>& faces() const { return faces_; }
    // Emitted rows, for the tests of what a change redraws.
    int changedRowsSignalled() const { return changedRows_; }

  private:
    std::vector<Face> faces_;
    int changedRows_ = 0;
};

class ManageModelsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's LLMProviderSettings (source of the ACE-Step folder).
    Q_PROPERTY(QObject* settings READ settingsObject WRITE setSettingsObject NOTIFY changed FINAL)
    Q_PROPERTY(velkor::generation::view::ManageModelsRows* rows READ rows CONSTANT FINAL)

    // The page's own state.
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed FINAL)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY changed FINAL)
    Q_PROPERTY(int scanToken READ scanToken NOTIFY changed FINAL)
    Q_PROPERTY(bool stemInstalled READ stemInstalled NOTIFY changed FINAL)
    Q_PROPERTY(qint64 stemSize READ stemSize NOTIFY changed FINAL)
    Q_PROPERTY(int stemFileCount READ stemFileCount NOTIFY changed FINAL)
    Q_PROPERTY(QString pendingGenRemove READ pendingGenRemoveId NOTIFY changed FINAL)
    Q_PROPERTY(bool showGenRemoveConfirm READ showGenRemoveConfirm NOTIFY changed FINAL)
    Q_PROPERTY(bool showStemRemoveConfirm READ showStemRemoveConfirm NOTIFY changed FINAL)
    Q_PROPERTY(bool hasActionMessage READ hasActionMessage NOTIFY changed FINAL)
    Q_PROPERTY(QString actionMessage READ actionMessageText NOTIFY changed FINAL)
    Q_PROPERTY(bool actionIsError READ actionIsError NOTIFY changed FINAL)

    // Texts and facts the page shows, derived here.
    Q_PROPERTY(qint64 totalManagedBytes READ totalManagedBytes NOTIFY changed FINAL)
    Q_PROPERTY(QString usageText READ usageText NOTIFY changed FINAL)
    Q_PROPERTY(bool showsModelRows READ showsModelRows NOTIFY changed FINAL)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed FINAL)
    Q_PROPERTY(bool progressSpinning READ progressSpinning NOTIFY changed FINAL)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed FINAL)
    Q_PROPERTY(bool anyDownloading READ anyDownloading NOTIFY changed FINAL)
    Q_PROPERTY(QString stemSizeEstimate READ stemSizeEstimate CONSTANT FINAL)
    Q_PROPERTY(QString stemOnDisk READ stemOnDisk NOTIFY changed FINAL)
    Q_PROPERTY(QString stemPath READ stemPath NOTIFY changed FINAL)
    Q_PROPERTY(QString stemPathText READ stemPathText NOTIFY changed FINAL)
    Q_PROPERTY(bool genConfirmShown READ genConfirmShown NOTIFY changed FINAL)
    Q_PROPERTY(QString genConfirmMessage READ genConfirmMessage NOTIFY changed FINAL)
    Q_PROPERTY(QString stemConfirmMessage READ stemConfirmMessage NOTIFY changed FINAL)

  public:
    // What the page reads of the world; unset members are the application's own.
    struct Seams {
        backend::DownloadManager* downloads = nullptr;  // DownloadManager::shared()
        models::ModelStoreSeam store;                   // its `downloads` is set from the above
        ScanExecutor* executor = nullptr;               // PoolScanExecutor::shared()
        foundation::FileRevealSeam reveal;
    };
    // The seams of pages made without any (from QML); null: the application's.
    static void installDefaultSeams(const Seams* seams);
    // Forgets the process-wide scan result (a forced refresh does the same).
    static void forgetCachedScan();

    // Paths longer than this are shortened in the middle on the page.
    static constexpr int kPathCharacters = 96;

    explicit ManageModelsPresenter(QObject* parent = nullptr);
    ManageModelsPresenter(const Seams& seams, QObject* parent = nullptr);
    ~ManageModelsPresenter() override;

    QObject* settingsObject() const { return settings_; }
    void setSettingsObject(QObject* settings);
    void setSettings(ai_settings::LLMProviderSettings* settings) { setSettingsObject(settings); }
    ManageModelsRows* rows() { return &rows_; }

    bool loaded() const { return loaded_; }
    bool isScanning() const { return isScanning_; }
    int scanToken() const { return scanToken_; }
    const std::map<std::string, bool>& genInstalled() const { return genInstalled_; }
    const std::map<std::string, int64_t>& genSizes() const { return genSizes_; }
    bool stemInstalled() const { return stemInstalled_; }
    qint64 stemSize() const { return stemSize_; }
    int stemFileCount() const { return stemFileCount_; }
    const std::optional<ai_settings::LLMSettingsView::DiTModelInfo>& pendingGenRemove() const {
        return pendingGenRemove_;
    }
    QString pendingGenRemoveId() const;
    bool showGenRemoveConfirm() const { return showGenRemoveConfirm_; }
    bool showStemRemoveConfirm() const { return showStemRemoveConfirm_; }
    const std::optional<QString>& actionMessage() const { return actionMessage_; }
    bool hasActionMessage() const { return actionMessage_.has_value(); }
    QString actionMessageText() const { return actionMessage_.value_or(QString()); }
    bool actionIsError() const { return actionIsError_; }

    qint64 totalManagedBytes() const;
    QString usageText() const;
    bool showsModelRows() const { return !aceStepPath().empty(); }
    bool showsProgress() const;
    bool progressSpinning() const;
    QString progressText() const;
    bool anyDownloading() const;
    QString stemSizeEstimate() const { return QStringLiteral("about 80 MB"); }
    QString stemOnDisk() const;
    QString stemPath() const;
    QString stemPathText() const { return elideMiddle(stemPath(), kPathCharacters); }
    bool genConfirmShown() const { return showGenRemoveConfirm_ && pendingGenRemove_.has_value(); }
    QString genConfirmMessage() const;
    QString stemConfirmMessage() const;

    // Starts a scan or applies the kept one; each showing calls it unforced,
    // the refresh buttons forced.
    Q_INVOKABLE void refresh(bool force);
    // A row's Remove: asks first.
    Q_INVOKABLE void requestGenRemove(const QString& modelId);
    // The model alert's buttons; closing it any other way is Cancel.
    Q_INVOKABLE void cancelGenRemove();
    Q_INVOKABLE void confirmGenRemove();
    Q_INVOKABLE void requestStemRemove();
    Q_INVOKABLE void cancelStemRemove();
    Q_INVOKABLE void confirmStemRemove();
    // A row's Download.
    Q_INVOKABLE void download(const QString& modelId);
    Q_INVOKABLE void revealInFinder(const QString& path);

    void performGenRemove(const ai_settings::LLMSettingsView::DiTModelInfo& model);
    void performStemRemove();

  signals:
    void changed();

  private:
    struct Face;
    std::string aceStepPath() const;
    backend::DownloadManager& downloads() const;
    void apply(const ScanSnapshot& s);
    foundation::MainTask runScan(std::vector<std::string> ids, std::string path, int token);
    // Recomputes the faces and signals what changed.
    void publish();
    Face face() const;
    std::vector<ManageModelsRows::Face> rowFaces() const;

    Seams seams_;
    QPointer<ai_settings::LLMProviderSettings> settings_;
    QMetaObject::Connection settingsConnection_;
    ManageModelsRows rows_;

    std::map<std::string, bool> genInstalled_;
    std::map<std::string, int64_t> genSizes_;
    bool stemInstalled_ = false;
    int64_t stemSize_ = 0;
    int stemFileCount_ = 0;
    bool loaded_ = false;
    bool isScanning_ = false;
    int scanToken_ = 0;
    std::optional<ai_settings::LLMSettingsView::DiTModelInfo> pendingGenRemove_;
    bool showGenRemoveConfirm_ = false;
    bool showStemRemoveConfirm_ = false;
    std::optional<QString> actionMessage_;
    bool actionIsError_ = false;

    std::unique_ptr<Face> lastFace_;
};

}  // namespace velkor::generation::view
