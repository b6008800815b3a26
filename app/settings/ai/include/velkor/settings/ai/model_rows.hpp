#pragma once
// The AI settings page's two model lists as list models keyed by model id:
// the on-device chat models (a fixed list of eleven rows, each refreshed in
// place) and the generation engine's language models the back end lists
// (sorted by id; a new list lands as removals, insertions and changed rows).
// Only rows whose face changed are signalled. GUI thread only.

#include <QAbstractListModel>
#include <QString>

#include <functional>
#include <vector>

namespace velkor::settings::ai {

// One on-device chat model row as the page draws it.
struct MlxModelRowFace {
    enum class Status { download, downloading, downloaded };
    QString id;
    QString name;
    QString description;
    QString size;
    QString capability;
    bool operatesStudio = false;
    bool recommended = false;
    Status status = Status::download;
    // While downloading: the back end's progress text, else "Downloading...".
    QString progressLine;
    bool progressIsText = false;
    bool operator==(const MlxModelRowFace&) const = default;
};

// One listed generation language model.
struct AvailableModelRowFace {
    QString id;
    QString name;
    QString description;
    QString size;  // "3.5GB"
    bool installed = false;
    bool isDownloading = false;
    // What the setup wizard's rows show beside (the page leaves them as they are).
    bool recommended = false;
    bool selected = false;
    QString memoryNeed;     // "needs 16 GB", or empty
    QString progressLine;   // while this row downloads
    bool progressIsText = false;
    bool downloadEnabled = true;
    bool operator==(const AvailableModelRowFace&) const = default;
};

// Whether the row of id `a` comes before the row of id `b`; ids are unique.
using ModelRowOrder = std::function<bool(const QString& a, const QString& b)>;
// QString::compare, case-sensitive (UTF-16 code units).
bool modelIdBefore(const QString& a, const QString& b);

class MlxModelRows final : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        DescriptionRole,
        SizeRole,
        CapabilityRole,
        OperatesRole,
        RecommendedRole,
        StatusRole,  // "download", "downloading", "downloaded"
        ProgressLineRole,
        ProgressIsTextRole,
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<MlxModelRowFace>& rows() const { return rows_; }
    // The rows in this order; the first call inserts them, later ones change
    // the rows whose face moved.
    void apply(std::vector<MlxModelRowFace> next);

  private:
    std::vector<MlxModelRowFace> rows_;
};

class AvailableModelRows final : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        DescriptionRole,
        SizeRole,
        InstalledRole,
        DownloadingRole,
        RecommendedRole,
        SelectedRole,
        MemoryNeedRole,
        ProgressLineRole,
        ProgressIsTextRole,
        DownloadEnabledRole,
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<AvailableModelRowFace>& rows() const { return rows_; }
    QStringList ids() const;
    // `next` sorted by `before` (by id when empty), ids unique. Rows held in
    // another order (the order itself changed) go first, then come back.
    void apply(const std::vector<AvailableModelRowFace>& next, const ModelRowOrder& before = {});

  private:
    std::vector<AvailableModelRowFace> rows_;
};

}  // namespace velkor::settings::ai
