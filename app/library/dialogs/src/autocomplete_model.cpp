#include "velkor/library/dialogs/autocomplete_model.hpp"

#include "velkor/library/autocomplete.hpp"

namespace velkor::library::dialogs {

AutocompleteModel::AutocompleteModel(QObject* parent) : QObject(parent) {
    refilter();
}

void AutocompleteModel::setText(foundation::TextBinding* text) {
    if (text == text_) return;
    disconnect(textConnection_);
    text_ = text;
    if (text_)
        textConnection_ = connect(text_.data(), &foundation::TextBinding::textChanged, this,
                                  &AutocompleteModel::textDidChange);
    emit textChanged();
    refilter();
}

void AutocompleteModel::setSuggestions(const QStringList& suggestions) {
    if (suggestions == suggestions_) return;
    suggestions_ = suggestions;
    emit suggestionsChanged();
    refilter();
}

QStringList AutocompleteModel::rows() const {
    return filtered_.mid(0, autocompleteMaxRows);
}

void AutocompleteModel::textDidChange() {
    refilter();
    // Whoever changes the text while the field has focus opens the list.
    if (isFocused_) setState(true, isFocused_);
}

void AutocompleteModel::refilter() {
    // A closed list's rows are made by nobody's wish: thousands of names
    // changing at a library's load would remake them for nothing.
    if (!canShow()) {
        stale_ = true;
        return;
    }
    stale_ = false;
    QStringList next = autocompleteMatches(suggestions_, text_ ? text_->text() : QString());
    if (next != filtered_) {
        filtered_ = std::move(next);
        emit matchesChanged();
    }
    if (dropdownVisible() != lastVisible_) {
        lastVisible_ = dropdownVisible();
        emit dropdownVisibleChanged();
    }
}

void AutocompleteModel::setState(bool showing, bool focused) {
    if (showing == isShowingDropdown_ && focused == isFocused_) return;
    isShowingDropdown_ = showing;
    isFocused_ = focused;
    emit stateChanged();
    if (stale_ && canShow()) {
        refilter();
        return;
    }
    if (dropdownVisible() != lastVisible_) {
        lastVisible_ = dropdownVisible();
        emit dropdownVisibleChanged();
    }
}

void AutocompleteModel::setFocused(bool focused) {
    // Gaining focus asks for the list; losing it only hides it.
    setState(focused ? true : isShowingDropdown_, focused);
}

void AutocompleteModel::returnPressed() {
    setState(false, isFocused_);
}

void AutocompleteModel::escapePressed() {
    setState(false, isFocused_);
    emit releaseFocus();
}

void AutocompleteModel::pick(const QString& suggestion) {
    if (text_) text_->setText(suggestion);
    setState(false, isFocused_);
    emit releaseFocus();
}

}  // namespace velkor::library::dialogs
