#pragma once
// The assistant route card at the end of "Primary Model": how the assistant
// would run with the store as it stands, or why it cannot and the ways out.
// Made and handed out by the page, which asks for the route again whenever
// a store field or a download moves; the assistant's own endpoint and model
// (user-defaults keys of their own) are followed here. GUI thread only.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "velkor/settings/ai/local_models.hpp"

namespace velkor::ai_settings {
class LLMProviderSettings;
}

namespace velkor::settings::ai {

class VantorelRouteCardPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page")
    Q_PROPERTY(bool routeRefused READ routeRefused NOTIFY routeChanged FINAL)
    Q_PROPERTY(QString routeText READ routeText NOTIFY routeChanged FINAL)
    Q_PROPERTY(QString routeHeadline READ routeHeadline NOTIFY routeChanged FINAL)
    Q_PROPERTY(QString routeDetail READ routeDetail NOTIFY routeChanged FINAL)
    // One {"title", "detail"} per offer.
    Q_PROPERTY(QVariantList routeOffers READ routeOffers NOTIFY routeChanged FINAL)

  public:
    explicit VantorelRouteCardPresenter(QObject* parent = nullptr);
    ~VantorelRouteCardPresenter() override;

    // The store the route is read from; set by the page with its own.
    void setSettings(ai_settings::LLMProviderSettings* settings);

    const RouteCardFace& routeFace() const { return route_; }
    bool routeRefused() const { return route_.refused; }
    QString routeText() const { return route_.text; }
    QString routeHeadline() const { return route_.headline; }
    QString routeDetail() const { return route_.detail; }
    QVariantList routeOffers() const { return route_.offers; }

  public slots:
    // The route asked of the assistant's router again.
    void refreshRoute();

  signals:
    void routeChanged();

  private:
    QPointer<ai_settings::LLMProviderSettings> settings_;
    QMetaObject::Connection defaultsLink_;
    RouteCardFace route_;
};

}  // namespace velkor::settings::ai
