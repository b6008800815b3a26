#pragma once
// The suggestion drop-down of a one-line text field, without Quick: which
// suggestions show for the bound text, and when the list is open. The field
// mirrors its keyboard focus here and forwards Return, Escape and a picked
// row; the model writes the bound text and asks the field to give up focus.
// While the list cannot show (no focus, or closed) the matches are not
// followed: they are brought up to date once as it opens.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "velkor/foundation/text_binding.hpp"

namespace velkor::library::dialogs {

class AutocompleteModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::foundation::TextBinding* text READ text WRITE setText NOTIFY textChanged FINAL)
    Q_PROPERTY(QList<QString> suggestions READ suggestions WRITE setSuggestions NOTIFY
                   suggestionsChanged FINAL)
    Q_PROPERTY(bool isShowingDropdown READ isShowingDropdown NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool isFocused READ isFocused NOTIFY stateChanged FINAL)
    Q_PROPERTY(QStringList filteredSuggestions READ filteredSuggestions NOTIFY matchesChanged FINAL)
    // The first eight matches: the drop-down's rows.
    Q_PROPERTY(QStringList rows READ rows NOTIFY matchesChanged FINAL)
    Q_PROPERTY(bool dropdownVisible READ dropdownVisible NOTIFY dropdownVisibleChanged FINAL)

  public:
    explicit AutocompleteModel(QObject* parent = nullptr);

    foundation::TextBinding* text() const { return text_; }
    void setText(foundation::TextBinding* text);
    const QStringList& suggestions() const { return suggestions_; }
    void setSuggestions(const QStringList& suggestions);
    bool isShowingDropdown() const { return isShowingDropdown_; }
    bool isFocused() const { return isFocused_; }
    const QStringList& filteredSuggestions() const { return filtered_; }
    QStringList rows() const;
    bool dropdownVisible() const { return canShow() && !filtered_.isEmpty(); }

    // The field's keyboard focus came or went.
    Q_INVOKABLE void setFocused(bool focused);
    // Return: the list closes, the text and the focus stay.
    Q_INVOKABLE void returnPressed();
    // Escape: the list closes and the field lets the focus go.
    Q_INVOKABLE void escapePressed();
    // A row clicked: its text exactly as offered, the list closed, the focus gone.
    Q_INVOKABLE void pick(const QString& suggestion);

  signals:
    void textChanged();
    void suggestionsChanged();
    void stateChanged();
    void matchesChanged();
    void dropdownVisibleChanged();
    // The field should give up its keyboard focus.
    void releaseFocus();

  private:
    void textDidChange();
    void refilter();
    void setState(bool showing, bool focused);
    bool canShow() const { return isShowingDropdown_ && isFocused_; }

    QPointer<foundation::TextBinding> text_;
    QMetaObject::Connection textConnection_;
    QStringList suggestions_;
    QStringList filtered_;
    bool isShowingDropdown_ = false;
    bool isFocused_ = false;
    bool lastVisible_ = false;
    bool stale_ = false;
};

}  // namespace velkor::library::dialogs
