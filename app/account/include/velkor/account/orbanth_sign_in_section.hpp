#pragma once
// What the account section of the assistant pane shows, derived from the
// pane's `OrbanthAccountModel`: the body (signed in, waiting or signed out),
// the account's figures, where the assistant points, the model resolution's
// notice or chooser, and which controls act. QML only lays these out.
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velkor/account/orbanth_account_model.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/account/vantorel_model_catalog.hpp"

namespace velkor::account {

// The resolution view's content for one state of the reconciliation.
struct ResolutionFaces {
    enum class Kind { nothing, checking, notice, chooser };
    Kind kind = Kind::nothing;
    std::string icon;      // notice and chooser headline
    std::string text;      // checking line or notice
    std::string headline;  // chooser
    std::string detail;    // chooser
    std::vector<VantorelGatewayModel> candidates;  // chooser
    // The menu of every served model (chooser, and only when there are any).
    bool showMenu = false;
    std::string menuTitle;
    std::vector<std::pair<std::string, std::string>> menuItems;  // id, label
    bool operator==(const ResolutionFaces&) const = default;
};

ResolutionFaces resolutionFaces(bool reconciling,
                                const std::optional<VantorelModelResolution>& r,
                                const std::vector<VantorelGatewayModel>& allModels);
// The faces as the resolution view reads them: "kind" ("nothing", "checking",
// "notice", "chooser"), "icon", "text", "headline", "detail", "candidates"
// ({id, isFree, priceLabel}), "showMenu", "menuTitle", "menuItems" ({id, label}).
QVariantMap resolutionMap(const ResolutionFaces& faces);
// The display name (the id when it is empty), then " — FREE" or " — " and the price.
std::string menuLabel(const VantorelGatewayModel& model);
// "Credits: $%.2f" in the C locale, whatever the user's.
std::string creditsText(double credits);

class OrbanthSignInSectionPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* account READ account WRITE setAccount NOTIFY accountChanged FINAL)
    // Whether the section is on screen: each showing refreshes the status once.
    Q_PROPERTY(bool showing READ showing WRITE setShowing NOTIFY showingChanged FINAL)
    Q_PROPERTY(QString body READ body NOTIFY changed FINAL)
    Q_PROPERTY(QString firstRow READ firstRow NOTIFY changed FINAL)
    Q_PROPERTY(QString tierText READ tierText NOTIFY changed FINAL)
    Q_PROPERTY(QString creditsLine READ creditsLine NOTIFY changed FINAL)
    Q_PROPERTY(bool showOverride READ showOverride NOTIFY changed FINAL)
    Q_PROPERTY(QString pointedText READ pointedText NOTIFY changed FINAL)
    Q_PROPERTY(QString overrideText READ overrideText NOTIFY changed FINAL)
    Q_PROPERTY(QString userCode READ userCode NOTIFY changed FINAL)
    Q_PROPERTY(bool showOpenPage READ showOpenPage NOTIFY changed FINAL)
    Q_PROPERTY(QString error READ error NOTIFY changed FINAL)
    Q_PROPERTY(bool signInEnabled READ signInEnabled NOTIFY changed FINAL)
    Q_PROPERTY(bool testEnabled READ testEnabled NOTIFY changed FINAL)
    Q_PROPERTY(bool probing READ probing NOTIFY changed FINAL)
    Q_PROPERTY(QVariantMap outcome READ outcome NOTIFY changed FINAL)
    Q_PROPERTY(QVariantMap resolution READ resolution NOTIFY changed FINAL)

  public:
    explicit OrbanthSignInSectionPresenter(QObject* parent = nullptr);
    ~OrbanthSignInSectionPresenter() override;

    QObject* account() const { return account_.data(); }
    void setAccount(QObject* account);
    bool showing() const { return showing_; }
    void setShowing(bool showing);

    QString body() const;  // "signedIn", "waiting" or "signedOut"
    QString firstRow() const;
    QString tierText() const;
    QString creditsLine() const;
    bool showOverride() const { return override_; }
    QString pointedText() const;
    QString overrideText() const;
    QString userCode() const;
    bool showOpenPage() const;
    QString error() const;
    bool signInEnabled() const;
    bool testEnabled() const;
    bool probing() const;
    QVariantMap outcome() const;
    QVariantMap resolution() const;
    ResolutionFaces faces() const;

    Q_INVOKABLE void signIn();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void openSignInPage();
    Q_INVOKABLE void useAccountGateway();
    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void testConnection();
    Q_INVOKABLE void signOut();

    // The showing's status refresh (tests).
    const foundation::MainTask& refresh() const { return refresh_; }

  signals:
    void accountChanged();
    void showingChanged();
    void changed();

  private:
    void recomputeOverride();
    void startRefresh();

    QPointer<OrbanthAccountModel> account_;
    bool showing_ = false;
    bool override_ = false;
    foundation::MainTask refresh_;
};

}  // namespace velkor::account
