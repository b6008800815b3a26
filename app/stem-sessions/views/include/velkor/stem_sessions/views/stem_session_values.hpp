/*
 * Wraps the store's records in copyable gadgets, so that they can be property values and signal
 * arguments, and registers three existing classes under QML names. C++ reaches the full record
 * through the public stem, stems or document member, while QML sees only the read-only ids, names
 * and counts. Presenters unwrap a value in their setters and wrap a copy in their getters, so an
 * edit has to go through the store and not through the value.
 */
#pragma once
// The stem session records as QML holds them: value copies of a stem, of a
// list of stems and of a whole document, and the application's store, engine
// and undo manager named for the views (handed in, never made there).

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <vector>

#include "velkor/foundation/undo_manager.hpp"
#include "velkor/stem_sessions/engine/stem_engine.hpp"
#include "velkor/stem_sessions/store/stem_session_models.hpp"
#include "velkor/stem_sessions/store/stem_session_store.hpp"

namespace velkor::stem_sessions::views {

class SessionStemValue {
    Q_GADGET
    QML_VALUE_TYPE(sessionStemValue)
    Q_PROPERTY(QString id READ idText FINAL)
    Q_PROPERTY(QString displayName READ displayName FINAL)
    Q_PROPERTY(QString fileName READ fileName FINAL)
  public:
    SessionStemValue() = default;
    explicit SessionStemValue(store::SessionStem s) : stem(std::move(s)) {}
    QString idText() const { return store::uuidText(stem.id); }
    QString displayName() const { return stem.displayName; }
    QString fileName() const { return stem.fileName; }
    store::SessionStem stem;
    // Compares the whole record, not just the id, so the same stem with another gain is a
    // different value.
    bool operator==(const SessionStemValue&) const = default;
};

class SessionStemListValue {
    Q_GADGET
    QML_VALUE_TYPE(sessionStemListValue)
    Q_PROPERTY(int count READ count FINAL)
  public:
    SessionStemListValue() = default;
    explicit SessionStemListValue(std::vector<store::SessionStem> s) : stems(std::move(s)) {}
    int count() const { return int(stems.size()); }
    std::vector<store::SessionStem> stems;
    bool operator==(const SessionStemListValue&) const = default;
};

class StemSessionDocumentValue {
    Q_GADGET
    QML_VALUE_TYPE(stemSessionDocumentValue)
    Q_PROPERTY(QString id READ idText FINAL)
    Q_PROPERTY(QString name READ name FINAL)
    Q_PROPERTY(int stemCount READ stemCount FINAL)
  public:
    StemSessionDocumentValue() = default;
    explicit StemSessionDocumentValue(store::StemSessionDocument d) : document(std::move(d)) {}
    QString idText() const {
        // A null id becomes empty text, which lets QML test for a document without an id;
        // SessionStemValue makes no such exception.
        return document.id.isNull() ? QString() : store::uuidText(document.id);
    }
    QString name() const { return document.name; }
    int stemCount() const { return int(document.stems.size()); }
    store::StemSessionDocument document;
    bool operator==(const StemSessionDocumentValue&) const = default;
};

// Only carries the registration macros, so the engine's own header needs none of them. QML can use
// the type's name for a property but not create one; the text is the reason given when it tries.
struct StemEngineForeign {
    Q_GADGET
    QML_FOREIGN(velkor::stem_sessions::engine::StemEngine)
    QML_NAMED_ELEMENT(StemEngine)
    QML_UNCREATABLE("the Stems tab's one engine")
};
struct StemSessionStoreForeign {
    Q_GADGET
    QML_FOREIGN(velkor::stem_sessions::store::StemSessionStore)
    QML_NAMED_ELEMENT(StemSessionStore)
    QML_UNCREATABLE("the application's one stem session store")
};
struct UndoManagerForeign {
    Q_GADGET
    QML_FOREIGN(velkor::foundation::UndoManager)
    QML_NAMED_ELEMENT(UndoManager)
    QML_UNCREATABLE("the window's undo manager")
};

}  // namespace velkor::stem_sessions::views
