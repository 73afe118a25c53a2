/*
 * Turns an error message into the text the default error report shows.
 */
#include "core/error.h"

namespace kavro {

QString ErrorReportText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

QString MessageOf(const std::exception& error) {
    // Error keeps the QString it was built from, so no local-encoding round trip.
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        return own->Message();
    }
    return QString::fromLocal8Bit(error.what());
}

}  // namespace kavro
