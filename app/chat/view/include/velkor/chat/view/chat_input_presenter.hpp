#pragma once
// What the chat input decides: whether Return sends, when the editor gets the
// focus, whether the buttons may be used and what they read. The typed text
// and the generating flag belong to the chat view.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace velkor::chat::view {

enum class ReturnKeyDecision { send, passToEditor };

// The editor's own key handling: the main Return key without Shift sends when
// the text is not blank (Ctrl and Alt+Return send too); everything else,
// keypad Enter included, reaches the editor, which inserts a line break.
ReturnKeyDecision returnKeyDecision(int key, Qt::KeyboardModifiers modifiers, const QString& text);

// The key hint, the keys named by their native texts.
QString chatInputKeyHint();

class ChatInputPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString keyHint READ keyHint CONSTANT FINAL)

  public:
    // How long after the editor appears it takes the focus.
    static constexpr double kFocusDelaySeconds = 0.5;

    explicit ChatInputPresenter(QObject* parent = nullptr);
    ~ChatInputPresenter() override;

    QString keyHint() const { return chatInputKeyHint(); }

    // The editor is on screen: `focusRequested` follows after half a second.
    Q_INVOKABLE void editorShown();
    // Whether a key event in the editor sends (the event is then accepted).
    Q_INVOKABLE static bool sendsOnReturn(int key, int modifiers, const QString& text);
    // The send button looks only at the text as typed: "" no, "  " yes.
    Q_INVOKABLE static bool canSend(const QString& text) { return !text.isEmpty(); }
    Q_INVOKABLE static bool generateEnabled(bool canGenerate, bool isGenerating) {
        return canGenerate && !isGenerating;
    }
    Q_INVOKABLE static QString generateLabel(bool isGenerating);

  signals:
    void focusRequested();

  private:
    std::uint64_t focusTimer_ = 0;
};

}  // namespace velkor::chat::view
