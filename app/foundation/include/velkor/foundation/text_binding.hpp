#pragma once
// One editable text shared by a form and its owner: the owner keeps the
// object, the form's field reads and writes `text`, and both follow its
// change signal. Signals only on a real change.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace velkor::foundation {

class TextBinding : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
  public:
    explicit TextBinding(QObject* parent = nullptr) : QObject(parent) {}
    explicit TextBinding(QString text, QObject* parent = nullptr)
        : QObject(parent), text_(std::move(text)) {}

    const QString& text() const { return text_; }
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        emit textChanged();
    }

  signals:
    void textChanged();

  private:
    QString text_;
};

}  // namespace velkor::foundation
