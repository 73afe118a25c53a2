// The program's own error type: it carries the message the user reads.
#pragma once

#include <stdexcept>

#include <QString>

namespace kavro {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& Message() const noexcept { return message_; }

private:
    QString message_;
};

// The text of the default error report: the message, plus a full stop when the
// message is not empty and its last character sorts after ".".
QString ErrorReportText(const QString& message);

// The message of any escaping exception, as the error report shows it.
QString MessageOf(const std::exception& error);

}  // namespace kavro
