#pragma once
// The one routing object of a studio window: the window's copy of the routing
// graph, the routable tracks and the bus meters, polled while routing is
// shown; the pane's focus and effect selection; and the edits, checked here
// and sent to the engine strictly in call order. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/studio/routing/routing_model.hpp"

namespace velkor::studio {

using engine_client::StudioChannelMeter;
using engine_client::StudioEngineProtocol;

struct StudioRoutingSeams {
    foundation::Scheduler* scheduler = nullptr;  // the process-wide one when null
};

class StudioRoutingController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The studio window makes the routing controller.")
    Q_PROPERTY(QString focus READ focusText NOTIFY focusChanged)
    Q_PROPERTY(QString selectedFxID READ selectedFxIDText WRITE setSelectedFxIDText NOTIFY
                   selectedFxIDChanged)
    Q_PROPERTY(QString lastRefusal READ lastRefusalText NOTIFY lastRefusalChanged)
    Q_PROPERTY(bool routingReadable READ routingReadable NOTIFY routingReadableChanged)
    Q_PROPERTY(bool tracksAddressable READ tracksAddressable NOTIFY tracksAddressableChanged)

  public:
    static constexpr double kPollSeconds = 0.1;

    explicit StudioRoutingController(std::shared_ptr<StudioEngineProtocol> engine,
                                     StudioRoutingSeams seams = {}, QObject* parent = nullptr);
    ~StudioRoutingController() override;

    StudioEngineProtocol& engine() const { return *engine_; }

    // ---- polling ----
    // Starts the poll loop unless `pollTask` is set. The window stops it by
    // cancelling `pollTask` and clearing the field.
    Q_INVOKABLE void startPolling();
    // Cancels the loop and clears `pollTask`, as the window does.
    Q_INVOKABLE void stopPolling();
    bool isPolling() const { return static_cast<bool>(pollTask) && !pollTask.done(); }
    foundation::MainTask pollTask;
    // One read of the engine: snapshot, the track ids, the graph.
    QFuture<void> reload();

    // ---- what the pane reads ----
    const StudioRoutingState& state() const { return model_.state; }
    const std::vector<StudioRoutingTrack>& tracks() const { return model_.tracks; }
    bool tracksAddressable() const { return tracksAddressable_; }
    bool routingReadable() const { return routingReadable_; }
    const std::unordered_map<StudioNodeRef, StudioChannelMeter, StudioNodeRefHash>& nodeMeters()
        const {
        return nodeMeters_;
    }
    const StudioNodeRef& focus() const { return focus_; }
    void setFocus(StudioNodeRef ref);
    const std::optional<std::string>& selectedFxID() const { return selectedFxID_; }
    void setSelectedFxID(std::optional<std::string> id);
    const std::optional<StudioFxChainDrag>& chainDrag() const { return chainDrag_; }
    void setChainDrag(std::optional<StudioFxChainDrag> drag);
    const std::optional<std::string>& lastRefusal() const { return lastRefusal_; }
    void setLastRefusal(std::optional<std::string> text);
    const StudioRoutingModel& model() const { return model_; }

    QString focusText() const;
    QString selectedFxIDText() const;
    void setSelectedFxIDText(const QString& id);
    QString lastRefusalText() const;

    // ---- hosts, names and checks ----
    bool hostExists(const StudioNodeRef& ref) const { return model_.hostExists(ref); }
    std::vector<StudioNodeRef> hosts() const { return model_.hosts(); }
    std::string displayName(const StudioNodeRef& ref) const { return model_.displayName(ref); }
    std::string routingSummary(const StudioNodeRef& ref) const {
        return model_.routingSummary(ref);
    }
    std::optional<std::string> connectionRefusal(const StudioNodeRef& from,
                                                 const StudioNodeRef& to) const {
        return model_.connectionRefusal(from, to);
    }
    std::optional<std::string> sidechainRefusal(const StudioNodeRef& source,
                                                const StudioNodeRef& host) const {
        return model_.sidechainRefusal(source, host);
    }
    std::optional<std::vector<StudioNodeRef>> cyclePath(const StudioNodeRef& origin,
                                                        const StudioNodeRef& destination) const {
        return model_.cyclePath(origin, destination);
    }

    // ---- edits ----
    std::optional<std::string> addBus(StudioRouteNodeKind kind, const std::string& name);
    void removeNode(const std::string& id);
    void setNodeGain(const std::string& id, double gainDB);
    void connect(const StudioNodeRef& from, const StudioNodeRef& to);
    void disconnect(const std::string& edgeID);
    void setEdge(const std::string& edgeID, double level, StudioTap tap);
    void setEdgeLevel(const std::string& edgeID, double level);
    void setEdgeTap(const std::string& edgeID, StudioTap tap);
    std::optional<std::string> addFx(const StudioNodeRef& host, StudioFxKind kind);
    void removeFx(const StudioNodeRef& host, const std::string& id);
    void moveFx(const StudioNodeRef& host, const std::string& id, int toIndex);
    void setFxParam(const StudioNodeRef& host, const std::string& id, const std::string& key,
                    double value);
    void clearFxParam(const StudioNodeRef& host, const std::string& id, const std::string& key);
    void setFxBypass(const StudioNodeRef& host, const std::string& id, bool bypassed);
    void setSidechain(const StudioNodeRef& host, const std::string& id,
                      const StudioNodeRef& source);
    void clearSidechain(const StudioNodeRef& host, const std::string& id);
    void beginChainDrag(const std::string& fxID, double x, const StudioFxChainLayout& layout);
    void endChainDrag();

    // Queues one edit for the engine (the palette's way too); `mint` is the
    // id it reserved, handed back when the engine refuses the edit.
    void dispatch(StudioRoutingCommand command, StudioRoutingMint mint = {});
    // Whether edits are still waiting or on their way.
    bool dispatching() const { return static_cast<bool>(drain_) && !drain_.done(); }

  signals:
    void stateChanged();
    void tracksChanged();
    void tracksAddressableChanged();
    void routingReadableChanged();
    void nodeMetersChanged();
    void focusChanged();
    void selectedFxIDChanged();
    void chainDragChanged();
    void lastRefusalChanged();

  private:
    struct Queued {
        StudioRoutingCommand command;
        StudioRoutingMint mint;
    };
    foundation::Scheduler& scheduler() const;
    foundation::MainTask pollLoop();
    foundation::MainTask runReload(QPromise<void> promise);
    foundation::MainTask drainQueue();
    void apply(const StudioRoutingEdit& edit);
    void setTracks(std::vector<StudioRoutingTrack> tracks);
    void setState(StudioRoutingState state);

    std::shared_ptr<StudioEngineProtocol> engine_;
    StudioRoutingSeams seams_;
    StudioRoutingModel model_;
    bool tracksAddressable_ = false;
    bool routingReadable_ = false;
    std::unordered_map<StudioNodeRef, StudioChannelMeter, StudioNodeRefHash> nodeMeters_;
    StudioNodeRef focus_ = engine_client::StudioNodeRefs::master();
    std::optional<std::string> selectedFxID_;
    std::optional<StudioFxChainDrag> chainDrag_;
    std::optional<std::string> lastRefusal_;
    std::deque<Queued> queue_;
    foundation::MainTask drain_;
};

}  // namespace velkor::studio
