/*
 * Passes on foundation::publishingHost() as the site name, asking for it anew at each call.
 */
#include "velkor/publisher/screens/publisher_style.hpp"

#include "velkor/foundation/publishing_host.hpp"

namespace velkor::publisher::screens {

QString PublisherStyle::siteName() const {
    return foundation::publishingHost();
}

}  // namespace velkor::publisher::screens
