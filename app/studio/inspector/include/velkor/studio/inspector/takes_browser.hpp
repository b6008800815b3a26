#pragma once
// The takes browser's presenters: each row's texts and badge, the list model
// keyed by take id that a refresh updates in place, the filter chips, the
// row menus and the purge confirmation. Every action is the view model's.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <optional>
#include <string>
#include <vector>

#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

// "Revise · vocals · seed 34567 · turbo · bars 5-8"; the bars only with an
// adopted snapshot (`grid` set) and two different bounds.
std::string studio_take_meta_line(const StudioTakeBrowserItem& item,
                                  const std::optional<StudioBarGrid>& grid);

struct StudioTakeBadge {
    std::string text;   // "PURGED", "SOURCE", "IN MIX" or empty for none
    std::string token;  // the colour's token name
    bool operator==(const StudioTakeBadge&) const = default;
};
StudioTakeBadge studio_take_badge(const StudioTakeBrowserItem& item);

// Everything one row shows and says.
struct StudioTakeRowFace {
    std::string takeID;
    std::string title;
    std::string meta;
    StudioTakeBadge badge;
    std::string stemToken;
    bool offline = false;
    bool auditionable = false;
    std::string accessibleName;   // "Revise take, vocals, tighter"
    std::string accessibleValue;  // "purged", "landed song" or the status
    bool operator==(const StudioTakeRowFace&) const = default;
};
StudioTakeRowFace studio_take_row_face(const StudioTakeBrowserItem& item,
                                       const std::optional<StudioBarGrid>& grid);

// One entry of a row's menu, in order; a divider has an empty text.
struct StudioTakeMenuEntry {
    std::string text;
    std::string action;  // "preview", "moreLikeThis", "place", "purge"
    bool destructive = false;
    bool operator==(const StudioTakeMenuEntry&) const = default;
};
std::vector<StudioTakeMenuEntry> studio_take_menu(const StudioTakeBrowserItem& item,
                                                  bool clipSelected);

// The filtered rows, one per take id, in display order. An update inserts,
// removes and moves rows by id and signals only the rows whose face moved.
class StudioTakesListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the takes browser")
  public:
    enum Role {
        TakeIdRole = Qt::UserRole + 1,
        TitleRole,
        MetaRole,
        BadgeRole,
        BadgeColorRole,
        StemColorRole,
        OfflineRole,
        AuditionableRole,
        AccessibleNameRole,
        AccessibleValueRole,
    };
    explicit StudioTakesListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void update(std::vector<StudioTakeRowFace> rows);
    const std::vector<StudioTakeRowFace>& rows() const { return rows_; }

  private:
    std::vector<StudioTakeRowFace> rows_;
};

class StudioTakesBrowserPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The studio view model.
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged FINAL)
    Q_PROPERTY(velkor::studio::StudioTakesListModel* rows READ rows CONSTANT FINAL)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed FINAL)
    Q_PROPERTY(bool auditionableOnly READ auditionableOnly NOTIFY changed FINAL)
    Q_PROPERTY(bool regionOn READ regionOn NOTIFY changed FINAL)
    Q_PROPERTY(bool regionEnabled READ regionEnabled NOTIFY changed FINAL)
    // Empty while rows are shown.
    Q_PROPERTY(QString emptyNote READ emptyNote NOTIFY changed FINAL)
    Q_PROPERTY(bool purgeShown READ purgeShown NOTIFY changed FINAL)
    Q_PROPERTY(bool purgeConfirmShown READ purgeConfirmShown WRITE setPurgeConfirmShown NOTIFY
                   changed FINAL)

  public:
    explicit StudioTakesBrowserPresenter(QObject* parent = nullptr);

    StudioViewModel* model() const { return model_; }
    void setModel(StudioViewModel* m);
    QObject* modelObject() const { return model_; }
    void setModelObject(QObject* m) { setModel(qobject_cast<StudioViewModel*>(m)); }
    StudioTakesListModel* rows() { return &rows_; }
    QString search() const;
    void setSearch(const QString& v);
    bool auditionableOnly() const;
    bool regionOn() const;
    bool regionEnabled() const;
    QString emptyNote() const { return emptyNote_; }
    bool purgeShown() const { return purgeShown_; }
    bool purgeConfirmShown() const { return model_ && model_->purgeConfirmShown; }
    void setPurgeConfirmShown(bool v);

    Q_INVOKABLE void toggleAuditionable();
    Q_INVOKABLE void toggleRegion();
    // [{text, action, destructive}], a divider with an empty text.
    Q_INVOKABLE QVariantList menuFor(const QString& takeID) const;
    Q_INVOKABLE void act(const QString& action, const QString& takeID);
    Q_INVOKABLE void preview(const QString& takeID) { act("preview", takeID); }
    Q_INVOKABLE void confirmPurge();
    Q_INVOKABLE void refresh();

  signals:
    void modelChanged();
    void changed();

  private:
    const StudioTakeBrowserItem* item(const QString& takeID) const;
    std::optional<StudioBarGrid> currentGrid() const;
    // A poll's new snapshot changes the rows only when the bar grid moved.
    void snapshotMoved();
    // The selection changes only whether "This region" can be pressed.
    void selectionMoved();
    void publish(QString note, bool purge, StudioTakesFilter filter, bool regionEnabled);

    QPointer<StudioViewModel> model_;
    QMetaObject::Connection connections_[4];
    StudioTakesListModel rows_;
    QString emptyNote_;
    bool purgeShown_ = false;
    // What the chips and the search showed last, to signal a real change only.
    StudioTakesFilter shownFilter_;
    bool shownRegionEnabled_ = false;
    bool shownConfirm_ = false;
    std::optional<StudioBarGrid> shownGrid_;
};

}  // namespace velkor::studio
