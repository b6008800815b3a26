/*
 * Lets QML bind to a settings presenter and call its actions, holding no state beyond the
 * presenter it owns. Reads go through to the presenter each time a binding is evaluated, and edits
 * and actions go the same way. The forwarding methods emit nothing themselves, so a binding
 * refreshes only once `changed` is emitted.
 */
#pragma once
// The "MCP / API" pane's presenter as QML sees it. Made with no arguments,
// over the shared MCP control (or the seams a test installed).

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

#include <memory>

#include "velkor/assistant/studio_mcp_settings.hpp"

namespace velkor::studio {

// One `changed` signal serves every property not marked CONSTANT, so a single emission
// re-evaluates all bindings to them, however small the change. The CONSTANT texts have no
// notifier: they must stay the same for the object's life, or a bound view keeps the old text.
class StudioMCPSettingsController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioMCPSettingsController)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed FINAL)
    Q_PROPERTY(QString statusHeadline READ statusHeadline NOTIFY changed FINAL)
    Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY changed FINAL)
    Q_PROPERTY(QString healthSymbol READ healthSymbol NOTIFY changed FINAL)
    Q_PROPERTY(QColor healthColor READ healthColor NOTIFY changed FINAL)
    Q_PROPERTY(QString healthText READ healthText NOTIFY changed FINAL)
    Q_PROPERTY(QString note READ note NOTIFY changed FINAL)
    Q_PROPERTY(QString tokenText READ tokenText NOTIFY changed FINAL)
    Q_PROPERTY(bool hasToken READ hasToken NOTIFY changed FINAL)
    Q_PROPERTY(QString connectionLine READ connectionLine NOTIFY changed FINAL)
    Q_PROPERTY(bool enabledSetting READ enabledSetting NOTIFY changed FINAL)
    Q_PROPERTY(bool revealToken READ revealToken WRITE setRevealToken NOTIFY changed FINAL)
    Q_PROPERTY(QString portText READ portText WRITE setPortText NOTIFY changed FINAL)
    Q_PROPERTY(bool portChanged READ portChanged NOTIFY changed FINAL)
    Q_PROPERTY(bool showRotateConfirm READ showRotateConfirm NOTIFY changed FINAL)
    Q_PROPERTY(QString copiedLabel READ copiedLabel NOTIFY changed FINAL)
    Q_PROPERTY(bool busy READ busy NOTIFY changed FINAL)
    Q_PROPERTY(QString headerLine READ headerLine CONSTANT FINAL)
    Q_PROPERTY(QString helpCaption READ helpCaption CONSTANT FINAL)
    Q_PROPERTY(QString referenceCaption READ referenceCaption CONSTANT FINAL)

  public:
    // `parent` keeps its default because QML creates the element without arguments. `pane_` must
    // be set by the time this returns, since the forwarding methods dereference it.
    explicit StudioMCPSettingsController(QObject* parent = nullptr);
    // Borrowed: the reference is good only while this controller lives.
    assistant::StudioMCPSettingsPresenter& presenter() { return *pane_; }

    QColor statusColor() const { return pane_->face().dot; }
    QString statusHeadline() const { return pane_->face().headline; }
    // An absent detail reaches QML as "", so a view tests for empty text and cannot tell the two
    // apart; `note` and `copiedLabel` do the same.
    QString statusDetail() const { return pane_->face().detail.value_or(QString()); }
    QString healthSymbol() const { return pane_->face().healthSymbol; }
    QColor healthColor() const { return pane_->face().healthColor; }
    QString healthText() const { return pane_->face().healthText; }
    QString note() const { return pane_->note().value_or(QString()); }
    QString tokenText() const { return pane_->tokenText(); }
    bool hasToken() const { return pane_->hasToken(); }
    QString connectionLine() const { return pane_->connectionLine(); }
    // Read-only to QML: a switch bound to it reports the wanted state through `toggleSwitch`.
    bool enabledSetting() const { return pane_->enabledSetting(); }
    bool revealToken() const { return pane_->revealToken(); }
    void setRevealToken(bool v) { pane_->setRevealToken(v); }
    QString portText() const { return pane_->portText(); }
    // `applyPort` takes no argument, so the field's text has to arrive here before it is called.
    void setPortText(const QString& t) { pane_->setPortText(t); }
    bool portChanged() const { return pane_->portChanged(); }
    bool showRotateConfirm() const { return pane_->showRotateConfirm(); }
    QString copiedLabel() const { return pane_->copiedLabel().value_or(QString()); }
    bool busy() const { return pane_->busy(); }
    QString headerLine() const { return pane_->headerLine(); }
    QString helpCaption() const { return pane_->helpCaption(); }
    QString referenceCaption() const { return pane_->referenceCaption(); }

    Q_INVOKABLE void toggleSwitch(bool value) { pane_->toggleSwitch(value); }
    Q_INVOKABLE void applyPort() { pane_->applyPort(); }
    Q_INVOKABLE void generate() { pane_->generate(); }
    Q_INVOKABLE void copyToken() { pane_->copyToken(); }
    Q_INVOKABLE void copyConnectionLine() { pane_->copyConnectionLine(); }
    Q_INVOKABLE void requestRotate() { pane_->requestRotate(); }
    // `showRotateConfirm` cannot be written from QML, so a dialog reports both outcomes here,
    // false for a refusal.
    Q_INVOKABLE void answerRotate(bool rotate) { pane_->answerRotate(rotate); }
    Q_INVOKABLE void checkNow() { pane_->checkNow(); }
    Q_INVOKABLE void appeared() { pane_->appeared(); }
    Q_INVOKABLE void disappeared() { pane_->disappeared(); }

  signals:
    void changed();

  private:
    // Sole owner; the implicit destructor needs the complete type, hence the full include rather
    // than a forward declaration.
    std::unique_ptr<assistant::StudioMCPSettingsPresenter> pane_;
};

}  // namespace velkor::studio
