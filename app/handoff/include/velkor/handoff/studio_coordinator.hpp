#pragma once
// The one application-wide object through which the workspaces hand work to
// each other: the selected tab, the pending hand-offs, the play/pause hooks
// of the Stems and Studio tabs, and the stem separator. A writer sets the
// pending field first, then the tab; the consumer clears the field before it
// acts. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/engine_client/records.hpp"
#include "velkor/foundation/app_tab.hpp"
#include "velkor/library/track.hpp"

namespace velkor::handoff {

using backend::BackendViewModel;
using engine_client::StudioLandingRequest;
using engine_client::StudioStemImportRequest;
// The tab tags, which the coordinator's selected tab holds.
using foundation::AppTab;

class StudioCoordinator final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the application")
    Q_PROPERTY(
        int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged FINAL)
    Q_PROPERTY(bool hasPendingLanding READ hasPendingLanding NOTIFY pendingLandingChanged FINAL)
    Q_PROPERTY(
        bool hasPendingStemImport READ hasPendingStemImport NOTIFY pendingStemImportChanged FINAL)

  public:
    static constexpr const char* openStudioTabArgument = "--open-studio-tab";

    // `arguments`: the process's launch arguments.
    explicit StudioCoordinator(const QStringList& arguments, QObject* parent = nullptr);

    int selectedTab() const { return selectedTab_; }
    void setSelectedTab(int tag);
    void setSelectedTab(AppTab tab) { setSelectedTab(int(tab)); }
    bool isTabSelected(AppTab tab) const { return selectedTab_ == int(tab); }

    const std::optional<BackendViewModel::MusicParameters>& pendingParameters() const {
        return pendingParameters_;
    }
    void setPendingParameters(std::optional<BackendViewModel::MusicParameters> p);
    const std::optional<QUuid>& pendingStemSessionID() const { return pendingStemSessionID_; }
    void setPendingStemSessionID(std::optional<QUuid> id);
    const std::optional<StudioLandingRequest>& pendingLanding() const { return pendingLanding_; }
    void setPendingLanding(std::optional<StudioLandingRequest> r);
    bool hasPendingLanding() const { return pendingLanding_.has_value(); }
    const std::optional<StudioStemImportRequest>& pendingStemImport() const {
        return pendingStemImport_;
    }
    void setPendingStemImport(std::optional<StudioStemImportRequest> r);
    bool hasPendingStemImport() const { return pendingStemImport_.has_value(); }

    // Play/pause hooks: true when the hook handled the request.
    std::function<bool()> stemTransportToggle;
    std::function<bool()> dawTransportToggle;
    // Set once at start-up, never cleared.
    backend::StemSeparating* stemSeparator = nullptr;

    void openStudioWithParameters(BackendViewModel::MusicParameters parameters);
    // `audioDirectory`: the data folder's audio folder.
    void openInStudio(const library::Track& track, const QString& audioDirectory);
    void openStemSessions(std::optional<QUuid> sessionID);
    void openStemsInStudio(StudioStemImportRequest request);

    static StudioLandingRequest landingRequest(const library::Track& track,
                                               const QString& audioDirectory);
    // The bracketed tags of the lyrics, capitalised, in order.
    static std::vector<std::string> sectionTags(const std::optional<std::string>& lyrics);

  signals:
    void selectedTabChanged();
    void pendingParametersChanged();
    void pendingStemSessionIDChanged();
    void pendingLandingChanged();
    void pendingStemImportChanged();

  private:
    int selectedTab_ = 0;
    std::optional<BackendViewModel::MusicParameters> pendingParameters_;
    std::optional<QUuid> pendingStemSessionID_;
    std::optional<StudioLandingRequest> pendingLanding_;
    std::optional<StudioStemImportRequest> pendingStemImport_;
};

}  // namespace velkor::handoff
