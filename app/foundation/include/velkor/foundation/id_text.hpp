#pragma once
// The one text of a QUuid the interface stores, shows and sends: 8-4-4-4-12
// upper-case hexadecimal without braces, the form Uuid::text() writes.

#include <QString>
#include <QUuid>

namespace velkor::foundation {

inline QString idText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace velkor::foundation
