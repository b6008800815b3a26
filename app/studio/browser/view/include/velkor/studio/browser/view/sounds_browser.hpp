/*
 * Declares a list model that QML shows as the sounds panel, with a smaller one for the packs on
 * offer. The presenter holds little state itself: the filter and the assets live in the folder
 * model, downloads in the get-more model and playback in the player. User actions enter through
 * the invokable methods and the writable properties, while the getters read state back from those
 * objects. Grouped change signals tell QML which properties to read again.
 */
#pragma once
// The sounds panel's presenter: the visible sounds of the folder model as
// rows keyed by asset id, the filter chips, the empty note and its folder
// button, the audition with its failure, and the get-more section (packs,
// account key, Stop, Update tempos). QML only lays it out.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>

#include <memory>

#include "velkor/studio/browser/sound_audition.hpp"
#include "velkor/studio/browser/sounds_models.hpp"

namespace velkor::studio {
class StudioViewModel;
class StudioSoundPicker;
}  // namespace velkor::studio

namespace velkor::studio::browser {

// The rows of the get-more section, a flat list replaced as a whole through setPacks. The
// presenter owns one instance and hands it to QML as its packs property.
class StudioSoundPacksModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
  public:
    // The numbers follow from the order, starting at 257 for SlugRole. The presenter's own roles
    // start at 257 too, so a role number means something only together with its model.
    enum Role { SlugRole = Qt::UserRole + 1, TitleRole, CountRole, CountTextRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& = {}) const override { return int(packs_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setPacks(std::vector<StudioSoundsCatalogPack> packs);
    // Refers to the model's own vector, so pointers to its elements should not be kept across a
    // setPacks call.
    const std::vector<StudioSoundsCatalogPack>& packs() const { return packs_; }

  private:
    std::vector<StudioSoundsCatalogPack> packs_;
};

class StudioSoundsBrowser : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* viewModel READ viewModelObject WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(QObject* picker READ pickerObject WRITE setPicker NOTIFY pickerChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY filterChanged)
    Q_PROPERTY(bool clearShown READ clearShown NOTIFY filterChanged)
    // "all", "hits", "loops" or "stems": the chip that is on.
    Q_PROPERTY(QString kindChip READ kindChip NOTIFY filterChanged)
    Q_PROPERTY(bool inTempo READ inTempo NOTIFY filterChanged)
    Q_PROPERTY(bool inKey READ inKey NOTIFY filterChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY folderChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY folderChanged)
    Q_PROPERTY(bool chooseFolderShown READ chooseFolderShown NOTIFY folderChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY playerChanged)
    Q_PROPERTY(QString auditioningID READ auditioningID NOTIFY playerChanged)
    // The get-more section.
    Q_PROPERTY(bool showGet READ showGet NOTIFY getChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY getChanged)
    Q_PROPERTY(bool working READ working NOTIFY getChanged)
    Q_PROPERTY(bool keyRowShown READ keyRowShown NOTIFY getChanged)
    Q_PROPERTY(QString keyPlaceholder READ keyPlaceholder CONSTANT)
    Q_PROPERTY(bool temposEnabled READ temposEnabled NOTIFY getChanged)
    Q_PROPERTY(bool temposEmphasised READ temposEmphasised NOTIFY getChanged)
    Q_PROPERTY(QAbstractListModel* packs READ packs CONSTANT)

  public:
    // A new role also needs its name in roleNames and its value in data before QML can use it.
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        MetaRole,
        PathRole,
        AuditioningRole,
        DragTextRole,
        ExistsRole
    };

    // The panel's own folder model (from the stored sounds folder), audible
    // player and get-more model over the network.
    explicit StudioSoundsBrowser(QObject* parent = nullptr);
    // Any of them injected; an injected folder model is never scanned first.
    StudioSoundsBrowser(StudioSoundsVaultModel* injected, StudioSoundsGetModel* injectedGet,
                        std::unique_ptr<StudioSoundAuditionPlayer> player, QObject* parent);
    ~StudioSoundsBrowser() override;

    int rowCount(const QModelIndex& = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QObject* viewModelObject() const;
    // Takes a plain QObject to match the declared property type; StudioViewModel is only forward
    // declared in this header.
    void setViewModel(QObject* vm);
    QObject* pickerObject() const;
    void setPicker(QObject* picker);
    QString query() const;
    void setQuery(const QString& q);
    // Read from the folder model's filter, not from a copy kept here, so the clear button cannot
    // disagree with the filter in use.
    bool clearShown() const { return !vault_->filter().query.empty(); }
    QString kindChip() const;
    bool inTempo() const { return vault_->filter().inTempo; }
    bool inKey() const { return vault_->filter().inKey; }
    QString summary() const;
    QString emptyMessage() const;
    bool chooseFolderShown() const;
    QString failure() const;
    QString auditioningID() const;
    bool showGet() const { return showGet_; }
    QString statusLine() const;
    bool working() const;
    bool keyRowShown() const;
    // The property is CONSTANT and has no change signal, so the text must stay the same for the
    // life of the object.
    QString keyPlaceholder() const;
    bool temposEnabled() const;
    // Depends on the folder's assets but is announced by getChanged, so a change in the assets has
    // to emit that signal as well as folderChanged.
    bool temposEmphasised() const { return !vault_->assets().empty(); }
    // The pointer stays the same for the presenter's whole life; only the rows behind it change,
    // and the packs model announces those itself.
    QAbstractListModel* packs() { return &packs_; }

    // These three dereference without a null test, so they rely on the constructors having set the
    // pointers.
    StudioSoundsVaultModel& vault() { return *vault_; }
    StudioSoundsGetModel& getModel() { return *get_; }
    StudioSoundAuditionPlayer& player() { return *player_; }

    // The panel is shown: project tempo and key followed, the first scan.
    Q_INVOKABLE void start();
    Q_INVOKABLE void clearQuery() { setQuery(QString()); }
    // One entry for both sorts of chip: "all", "hits", "loops" and "stems" choose the kind,
    // "inTempo" and "inKey" are the switches.
    Q_INVOKABLE void clickChip(const QString& chip);
    // Rows count within the visible list, so a row number kept across a filter change may point at
    // another sound.
    Q_INVOKABLE void audition(int row);
    Q_INVOKABLE void loadIntoSampler(int row);
    Q_INVOKABLE void chooseFolder();
    Q_INVOKABLE void toggleGet();
    Q_INVOKABLE void saveKey(const QString& draft);
    Q_INVOKABLE void getPack(const QString& slug);
    Q_INVOKABLE void stopDownload();
    Q_INVOKABLE void refreshTempos();

  signals:
    void viewModelChanged();
    void pickerChanged();
    // Serves the query, the clear button, the kind chip and both switches together, so one
    // emission refreshes them all.
    void filterChanged();
    void folderChanged();
    void playerChanged();
    void getChanged();

  private:
    // Takes a whole filter by value, so a caller can copy the current one, change a single field
    // and pass it on.
    void writeFilter(StudioSoundFilter f);
    void syncProject();
    void onFolder();
    void onPlayer();
    const StudioSoundAsset* at(int row) const;

    // The own pointers hold models the panel made for itself, while vault_ and get_ are the plain
    // pointers the methods work through. An injected model is not owned and must outlive the
    // panel. Members are destroyed in reverse order, so the player goes before the panel's own
    // models.
    std::unique_ptr<StudioSoundsVaultModel> ownVault_;
    std::unique_ptr<StudioSoundsGetModel> ownGet_;
    StudioSoundsVaultModel* vault_ = nullptr;
    StudioSoundsGetModel* get_ = nullptr;
    std::unique_ptr<StudioSoundAuditionPlayer> player_;
    bool injected_ = false;
    // Both become null by themselves when the object they point to is deleted, so test them before
    // each use.
    QPointer<studio::StudioViewModel> vm_;
    QPointer<studio::StudioSoundPicker> picker_;
    QMetaObject::Connection snapshotConnection_;
    // An empty optional compares unequal to any held value, so the first real tempo or key counts
    // as a change.
    std::optional<double> lastBPM_;
    std::optional<std::string> lastKey_;
    bool started_ = false;
    std::optional<std::string> shownAuditioning_;
    bool showGet_ = false;
    StudioSoundPacksModel packs_;
};

}  // namespace velkor::studio::browser
