#pragma once
// `VantorelInstructionState` for the field's QML: the row sets the binding's
// instruction, the field its text and focus; `committed` carries each text
// to hand to the pane.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "velkor/settings/midi/vantorel_instruction_state.hpp"

namespace velkor::settings_midi {

class VantorelInstructionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        QString instruction READ instruction WRITE setInstruction NOTIFY instructionChanged FINAL)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged FINAL)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged FINAL)
    Q_PROPERTY(QString lastCommitted READ lastCommitted NOTIFY draftChanged FINAL)

  public:
    explicit VantorelInstructionModel(QObject* parent = nullptr);

    QString instruction() const { return instruction_; }
    void setInstruction(const QString& instruction);
    QString draft() const { return QString::fromStdString(state_.draft()); }
    void setDraft(const QString& text);
    bool focused() const { return state_.focused(); }
    void setFocused(bool focused);
    QString lastCommitted() const { return QString::fromStdString(state_.lastCommitted()); }

    // Return in the field.
    Q_INVOKABLE void submit();

  signals:
    void instructionChanged();
    void draftChanged();
    void focusedChanged();
    void committed(const QString& text);

  private:
    // Runs a change of the state and signals what it changed.
    template <class F>
    void change(F&& f);

    QString instruction_;
    bool seeded_ = false;  // the first instruction is the field's starting text
    VantorelInstructionState state_;
};

}  // namespace velkor::settings_midi
